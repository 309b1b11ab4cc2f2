#include "ui/Keyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QListWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "ui/capture/CaptureController.h"
#include "ui/diagnosis/OrganGroup.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordsUiControls.h"
#include "ui/Scaling.h"

namespace usws {

namespace {

// Controls whose tops differ by less than this stand in one row.
constexpr int kRowTolerance = 12;

bool takesTab(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; }

QList<QWidget*> childWidgets(QWidget* parent) {
    QList<QWidget*> kids;
    for (QObject* o : parent->children())
        if (auto* k = qobject_cast<QWidget*>(o); k && !k->isWindow()) kids << k;
    // Rows first, each row left to right.
    std::stable_sort(kids.begin(), kids.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    const int tolerance = widgetUnits(parent, kRowTolerance);
    QList<QWidget*> sorted;
    for (qsizetype i = 0; i < kids.size();) {
        qsizetype j = i + 1;
        while (j < kids.size() && kids[j]->y() - kids[i]->y() < tolerance) ++j;
        QList<QWidget*> row = kids.mid(i, j - i);
        std::stable_sort(row.begin(), row.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        sorted << row;
        i = j;
    }
    return sorted;
}

void collect(QWidget* w, QList<QWidget*>& out) {
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
        if (scroll->widget()) collect(scroll->widget(), out);
        return;
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) collect(tabs->widget(i), out);
        return;
    }
    if (takesTab(w) && !w->focusProxy()) {
        out << w;
        return;
    }
    for (QWidget* k : childWidgets(w)) collect(k, out);
}

// The button's own hover texts stay; the shortcut is added once.
void showShortcut(QAbstractButton* b, const QKeySequence& key) {
    b->setToolTip(b->text() + QStringLiteral("（") + key.toString(QKeySequence::NativeText) + QStringLiteral("）"));
}

// Only the main window itself: a dialog (modal or not) or the template window keeps the keys.
bool mainWindowHasTheKeys(const MainWindow& w) {
    return QApplication::activeModalWidget() == nullptr && QApplication::activeWindow() == &w;
}

void clickIfUsable(QAbstractButton* b) {
    if (b && b->isVisible() && b->isEnabled()) b->click();
}

class PatientLineEnter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || mods != Qt::NoModifier) return false;
        // Enter is Tab here: the next box of the form, whatever the Tab order says it is.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(watched, &tab);
        return true;
    }
};

class DateBoxTab : public QObject {
public:
    explicit DateBoxTab(MainWindow& w) : QObject(&w), w_(w) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab) return false;
        return w_.moveFocus(key == Qt::Key_Tab);
    }

private:
    MainWindow& w_;
};

// 记录: the tree, the form and the search as they read, then the row under the form left to right.
// The export range belongs to that row although it is built into the tree's frame, which would
// otherwise take it before the form.
QList<QWidget*> recordsOrder(MainWindow& w) {
    QWidget* page = w.page(MainWindow::RecordsPageIndex);
    const QWidget* print = w.controls().records.print;
    const QWidget* form = w.controls().records.form;
    QList<QWidget*> order = readingOrder(page), row;
    if (!print || !form) return order;
    const int rowTop = print->mapTo(page, QPoint()).y(), tolerance = widgetUnits(page, kRowTolerance);
    for (QWidget* x : order) {
        const QPoint at = x->mapTo(page, QPoint());
        if (std::abs(at.y() - rowTop) < tolerance && at.x() > form->x() - tolerance) row << x;
    }
    for (QWidget* x : row) order.removeOne(x);
    std::stable_sort(row.begin(), row.end(),
                     [page](QWidget* a, QWidget* b) { return a->mapTo(page, QPoint()).x() < b->mapTo(page, QPoint()).x(); });
    return order << row;
}

}  // namespace

QList<QWidget*> readingOrder(QWidget* root) {
    QList<QWidget*> out;
    for (QWidget* k : childWidgets(root)) collect(k, out);
    return out;
}

void chainTabOrder(const QList<QWidget*>& order) {
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void attachKeyboard(MainWindow& w, const OrganControls& organs, const SearchControls& search, const CaptureControls& capture) {
    const MainWindowControls& c = w.controls();
    const DiagnosisControls& d = c.diagnosis;
    const PatientLine& p = d.patient;

    // 诊断: the patient line, the organ boxes, the three report boxes, date and doctors, then the
    // buttons and the rest of the page as it reads.
    QList<QWidget*> diagnosis{p.name, p.sex, p.age, p.address, p.department};
    if (organs.tabs) diagnosis << readingOrder(organs.tabs);
    diagnosis << QList<QWidget*>{d.templateButton, d.findings, d.impression, d.remark, d.examDate, d.referrer, d.examiner};
    // The row of buttons under the form, left to right (other subsystems add to it).
    QList<QWidget*> buttons;
    for (QWidget* x : childWidgets(w.page(MainWindow::DiagnosisPageIndex)))
        if (takesTab(x) && std::abs(x->y() - d.file->y()) < kRowTolerance) buttons << x;
    diagnosis << buttons;
    for (QWidget* x : readingOrder(w.page(MainWindow::DiagnosisPageIndex)))
        if (!diagnosis.contains(x) && (!organs.popup || !organs.popup->isAncestorOf(x))) diagnosis << x;
    // Tab from the disease popup's list stays in the popup (its two buttons), Esc leaves it.
    if (organs.popup) chainTabOrder({organs.diseases, organs.clearLines, organs.confirm});

    // The pages in turn behind the page tabs: each page's last control leads on to hidden controls
    // only, so Tab comes round to the tabs and then to the page's first control again.
    QWidget* settingsScroll = w.page(MainWindow::SettingsPageIndex);
    settingsScroll->setFocusPolicy(Qt::NoFocus);
    QList<QWidget*> all{c.pages->tabBar()};
    const QList<QWidget*> records = recordsOrder(w);
    all << readingOrder(w.page(MainWindow::LoginPageIndex)) << diagnosis << records << readingOrder(settingsScroll);
    all.removeAll(nullptr);
    chainTabOrder(all);
    const int pages[] = {MainWindow::LoginPageIndex, MainWindow::DiagnosisPageIndex, MainWindow::RecordsPageIndex,
                         MainWindow::SettingsPageIndex};
    for (int page : pages) {
        QList<QWidget*> cycle{c.pages->tabBar()};
        cycle << (page == MainWindow::DiagnosisPageIndex ? diagnosis
                  : page == MainWindow::RecordsPageIndex  ? records
                  : page == MainWindow::SettingsPageIndex ? readingOrder(settingsScroll)
                                                          : readingOrder(w.page(page)));
        cycle.removeAll(nullptr);
        w.setTabCycle(page, cycle);
    }

    // A date box is one stop: its year, month and day are reached with the arrow keys.
    auto* dateTab = new DateBoxTab(w);
    for (QWidget* x : all)
        if (qobject_cast<QDateTimeEdit*>(x)) x->installEventFilter(dateTab);

    // Enter in the patient line moves on, as Tab does.
    auto* enter = new PatientLineEnter(&w);
    for (QWidget* box : std::initializer_list<QWidget*>{p.name, p.sex, p.age, p.address, p.department})
        box->installEventFilter(enter);
    if (p.department->lineEdit()) p.department->lineEdit()->installEventFilter(enter);

    // Shortcuts.
    struct Key {
        QKeySequence key;
        std::function<void()> act;
    };
    auto onPage = [&w](int page) { return w.pages()->currentIndex() == page; };
    const Key keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_S),
         [&w, onPage, d] {
             if (onPage(MainWindow::DiagnosisPageIndex)) clickIfUsable(d.file);
         }},
        {QKeySequence(Qt::CTRL | Qt::Key_P),
         [&w, onPage, d, c] {
             if (onPage(MainWindow::DiagnosisPageIndex)) clickIfUsable(d.print);
             else if (onPage(MainWindow::RecordsPageIndex)) clickIfUsable(c.records.print);
         }},
        {QKeySequence(Qt::CTRL | Qt::Key_N),
         [&w, onPage, d] {
             if (onPage(MainWindow::DiagnosisPageIndex)) clickIfUsable(d.newExam);
         }},
        {QKeySequence(Qt::CTRL | Qt::Key_F),
         [&w, keyword = search.keyword] {
             if (!keyword || !w.workPagesVisible()) return;
             w.pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
             keyword->setFocus(Qt::ShortcutFocusReason);
             keyword->selectAll();
         }},
    };
    for (const Key& k : keys) {
        auto* s = new QShortcut(k.key, &w);
        s->setContext(Qt::WindowShortcut);
        QObject::connect(s, &QShortcut::activated, &w, [&w, act = k.act] {
            if (mainWindowHasTheKeys(w)) act();
        });
    }
    showShortcut(d.file, QKeySequence(Qt::CTRL | Qt::Key_S));
    showShortcut(d.print, QKeySequence(Qt::CTRL | Qt::Key_P));
    showShortcut(c.records.print, QKeySequence(Qt::CTRL | Qt::Key_P));
    showShortcut(d.newExam, QKeySequence(Qt::CTRL | Qt::Key_N));
    if (capture.grab) showShortcut(capture.grab, QKeySequence(Qt::Key_F4));
    if (search.keyword)
        search.keyword->setToolTip(QStringLiteral("关键字（%1）").arg(QKeySequence(Qt::CTRL | Qt::Key_F).toString(QKeySequence::NativeText)));
}

}  // namespace usws

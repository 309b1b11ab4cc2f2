#include "ui/diagnosis/OrganGroup.h"

#include <QCheckBox>

#include <algorithm>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QListWidget>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolButton>

#include "report/Generators.h"
#include "ui/MainWindow.h"
#include "ui/Scaling.h"
#include "ui/UiHelpers.h"

namespace usws {

namespace {

using namespace report;

const QColor kMarked(0, 0, 255);
const QColor kPlain(0, 0, 0);
const char* kOrganProperty = "organIndex";

// The generators write CR LF; the text boxes hold Qt's plain line breaks.
QString boxText(const std::string& generated) {
    QString t = qs(generated);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

// The generators return the whole new text, which always starts with the current one; only the
// added part is inserted, at the end, so the box keeps its undo history and nothing is removed.
void appendToBox(QPlainTextEdit* box, const std::string& current, const std::string& generated) {
    if (generated.size() <= current.size()) return;
    QTextCursor c(box->document());
    c.movePosition(QTextCursor::End);
    c.insertText(boxText(generated.substr(current.size())));
}

template <class W>
W* withName(W* w, const char* name) {
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

}  // namespace

OrganGroup::OrganGroup(MainWindow& w, const DiagnosisControls& form)
    : QObject(&w), w_(w), form_(form), model_(form.organs->x(), form.organs->y(), 67) {
    setObjectName(QStringLiteral("器官分组"));
    build();
    redraw();
}


void OrganGroup::build() {
    QGroupBox* group = form_.organs;
    ui_.tabs = named(new QTabWidget(group), "器官高级选择夹");
    ui_.tabs->setGeometry(67, 7, 388, 136);
    ui_.tabs->tabBar()->hide();  // the page buttons turn the pages
    ui_.tabs->setDocumentMode(true);  // no pane frame: the pages get the whole 388 x 136
    // The boxes keep the form's 48-pixel width; a smaller caption font and indicator let
    // three-character captions fit.
    ui_.tabs->setStyleSheet(QStringLiteral("QCheckBox { font-size: 11px; spacing: 2px; }"
                                           "QCheckBox::indicator { width: 11px; height: 11px; }"));
    QWidget* pages[2] = {new QWidget, new QWidget};
    ui_.tabs->addTab(pages[0], QStringLiteral("1"));
    ui_.tabs->addTab(pages[1], QStringLiteral("2"));

    for (const OrganEntry& e : organEntries()) {
        auto* box = withName(new QCheckBox(qs(std::string(e.caption)), pages[e.page - 1]), e.control.data());
        box->setGeometry(e.left, e.top, e.width, e.height);
        box->setProperty(kOrganProperty, e.index);
        box->installEventFilter(this);
        connect(box, &QCheckBox::clicked, this, [this, i = e.index](bool checked) { boxClicked(i, checked); });
        ui_.boxes[e.index] = box;
    }
    fitCaptions();

    ui_.nextPage = named(new QToolButton(pages[0]), "图形按钮1");
    ui_.nextPage->setArrowType(Qt::RightArrow);
    ui_.nextPage->setGeometry(362, 118, 18, 18);
    ui_.previousPage = named(new QToolButton(pages[1]), "图形按钮2");
    ui_.previousPage->setArrowType(Qt::LeftArrow);
    ui_.previousPage->setGeometry(362, 118, 18, 18);
    connect(ui_.nextPage, &QToolButton::clicked, this, [this] {
        model_.pageButton1();
        redraw();
    });
    connect(ui_.previousPage, &QToolButton::clicked, this, [this] {
        model_.pageButton2();
        redraw();
    });

    auto* clear = ui_.clearChoices = withName(new QPushButton(QStringLiteral("清空选择"), group), "清空选择按钮");
    clear->setGeometry(14, 18, 60, 26);
    connect(clear, &QPushButton::clicked, this, [this] {
        model_.clearChoices();
        redraw();
    });
    auto* describe = ui_.describe = withName(new QPushButton(QStringLiteral("快速描述"), group), "快速描述按钮");
    describe->setGeometry(14, 51, 60, 26);
    connect(describe, &QPushButton::clicked, this, &OrganGroup::quickDescription);
    auto* conclude = ui_.conclude = withName(new QPushButton(QStringLiteral("快速结论"), group), "快速结论按钮");
    conclude->setGeometry(14, 85, 60, 26);
    connect(conclude, &QPushButton::clicked, this, &OrganGroup::quickConclusion);

    buildPopup();
}

namespace {

// Page 2's second row holds six long captions that do not fit at the captions' size in the
// form's 63-pixel steps; the page's third row is free, so the row is spread over two. Page 1 keeps
// the form's places.
struct Place {
    int index, left, top;
};
constexpr Place kPage2Places[] = {
    {29, 24, 46}, {30, 87, 46}, {31, 171, 46}, {32, 24, 80}, {33, 87, 80}, {34, 150, 80},
};

const OrganEntry* entryOf(int index) {
    for (const OrganEntry& e : organEntries())
        if (e.index == index) return &e;
    return nullptr;
}

}  // namespace

// The form's box widths were made for a narrower bitmap font: a caption that does not fit grows its
// box to the right as far as the next box of the row (or the page edge). Captions keep their size.
void OrganGroup::fitCaptions() {
    for (const Place& p : kPage2Places) moveDesign(ui_.boxes[p.index], QPoint(p.left, p.top));
    for (const OrganEntry& e : organEntries()) {
        QCheckBox* box = ui_.boxes[e.index];
        int limit = ui_.tabs->width() - 1;
        for (const OrganEntry& o : organEntries()) {
            const QCheckBox* other = ui_.boxes[o.index];
            if (o.page == e.page && other->y() == box->y() && other->x() > box->x())
                limit = std::min(limit, other->x() - 1);
        }
        const int room = limit - box->x();
        box->ensurePolished();
        // The caption's width comes from the font, in screen pixels; the boxes may still be in design ones.
        const int need = fromScreen(box, box->sizeHint().width());
        box->resize(std::max(widgetUnits(box, e.width), std::min(need, room)), widgetUnits(box, e.height));
    }
}

void OrganGroup::buildPopup() {
    ui_.popup = named(new QFrame(form_.organs->parentWidget()), "疾病选择外形框");
    ui_.popup->setFrameShape(QFrame::Box);
    ui_.popup->setAutoFillBackground(true);
    ui_.popup->resize(OrganBoxesModel::PopupWidth, OrganBoxesModel::PopupHeight);
    ui_.popup->hide();
    ui_.diseases = named(new QListWidget(ui_.popup), "疾病选择列表框");
    ui_.diseases->setGeometry(1, 1, 214, 206);
    ui_.diseases->installEventFilter(this);
    connect(ui_.diseases, &QListWidget::itemChanged, this, &OrganGroup::lineChanged);
    auto* clearLines = ui_.clearLines = withName(new QPushButton(QStringLiteral("清空所有项"), ui_.popup), "清空所有项按钮");
    clearLines->setGeometry(6, 211, 80, 24);
    connect(clearLines, &QPushButton::clicked, this, [this] {
        model_.clearAllLines();
        redraw();
    });
    auto* confirm = ui_.confirm = withName(new QPushButton(QStringLiteral("确认并退出"), ui_.popup), "确认并退出按钮");
    confirm->setGeometry(130, 211, 80, 24);
    clearLines->installEventFilter(this);
    confirm->installEventFilter(this);
    connect(confirm, &QPushButton::clicked, this, [this] {
        model_.confirm();
        redraw();
    });
}

bool OrganGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool inPopup = watched == ui_.diseases || watched == ui_.clearLines || watched == ui_.confirm;
        if (inPopup && k->key() == Qt::Key_Escape) {
            // The ticks are already in the selection: Esc leaves the popup as 确认并退出 does.
            const int organ = model_.popupOrgan();
            model_.confirm();
            redraw();
            if (organ >= 1 && organ <= organ::Count) ui_.boxes[organ]->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // The Menu key and Shift+F10 are the keyboard's right click.
        const bool menuKey = k->key() == Qt::Key_Menu ||
                             (k->key() == Qt::Key_F10 && k->modifiers() == Qt::ShiftModifier);
        if (!inPopup && menuKey && watched->property(kOrganProperty).isValid()) {
            openPopupByKeyboard(watched->property(kOrganProperty).toInt());
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu && watched->property(kOrganProperty).isValid()) {
        // What the platform makes of the Menu key; a mouse right click is handled on the press.
        if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard)
            openPopupByKeyboard(watched->property(kOrganProperty).toInt());
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            const int i = watched->property(kOrganProperty).toInt();
            if (model_.rightClick(i)) fillPopupList();
            redraw();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void OrganGroup::openPopupByKeyboard(int i) {
    if (model_.rightClick(i)) fillPopupList();
    redraw();
    if (!model_.popupVisible() || model_.popupOrgan() != i) return;
    // Arrow keys move through the diseases, Space ticks, Esc closes.
    ui_.diseases->setFocus(Qt::OtherFocusReason);
    if (ui_.diseases->count() > 0 && !ui_.diseases->currentItem()) ui_.diseases->setCurrentRow(0);
}

void OrganGroup::fillPopupList() {
    const QSignalBlocker block(ui_.diseases);
    ui_.diseases->clear();
    listOrgan_ = model_.popupOrgan();
    for (std::string_view line : model_.listLines()) {
        auto* item = new QListWidgetItem(qs(std::string(line)), ui_.diseases);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void OrganGroup::boxClicked(int i, bool nowTicked) {
    model_.leftClick(i, nowTicked);
    redraw();
}

void OrganGroup::lineChanged(QListWidgetItem* item) {
    if (syncing_ || !item) return;
    model_.lineToggled(ui_.diseases->row(item) + 1, item->checkState() == Qt::Checked);
    redraw();
}

void OrganGroup::redraw() {
    const OrganControls& c = ui_;
    for (int i = 1; i <= organ::Count; ++i) {
        QCheckBox* box = c.boxes[i];
        {
            const QSignalBlocker block(box);
            box->setChecked(model_.ticked(i));
        }
        QPalette p = box->palette();
        p.setColor(QPalette::WindowText, model_.marked(i) ? kMarked : kPlain);
        p.setColor(QPalette::ButtonText, model_.marked(i) ? kMarked : kPlain);
        box->setPalette(p);
    }
    c.tabs->setCurrentIndex(model_.page() - 1);
    // The list keeps its lines until the next right click rebuilds it; only the ticks follow the model.
    if (listOrgan_ == model_.popupOrgan()) {
        syncing_ = true;
        const auto& ticks = model_.listTicks();
        for (int k = 0; k < c.diseases->count() && k < int(ticks.size()); ++k)
            c.diseases->item(k)->setCheckState(ticks[k] ? Qt::Checked : Qt::Unchecked);
        syncing_ = false;
    }
    // The model places the popup by the form's place of its box; a box moved on page 2 takes it along.
    QPoint shift;
    if (const OrganEntry* e = entryOf(model_.popupOrgan()))
        shift = designGeometry(c.boxes[e->index]).topLeft() - QPoint(e->left, e->top);
    moveDesign(c.popup, QPoint(model_.popupLeft() + shift.x(), model_.popupTop() + shift.y()));
    if (model_.popupVisible()) {
        c.popup->show();
        c.popup->raise();
    } else {
        c.popup->hide();
    }
}

void OrganGroup::newExamination() {
    model_.newExamination();
    redraw();
}

void OrganGroup::quickDescription() {
    QPlainTextEdit* box = form_.findings;
    const std::string current = ss(box->toPlainText());
    appendToBox(box, current,
                composeDescription(model_.tickedBoxes(), model_.selection(), w_.state().colourReport, current));
}

void OrganGroup::quickConclusion() {
    QPlainTextEdit* box = form_.impression;
    const std::string current = ss(box->toPlainText());
    appendToBox(box, current, composeConclusion(model_.tickedBoxes(), model_.selection(), current));
}

OrganGroup* attachOrganGroup(MainWindow& w) { return new OrganGroup(w, w.controls().diagnosis); }

}  // namespace usws

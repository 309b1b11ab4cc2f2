/*
 * Runs the 个人模板 window. It has an edit page and a call page, each with an organ combo, a disease
 * combo and description and conclusion boxes, next to the template tree handled by
 * TemplateTreeEditor. Choosing a tree node or a combo entry loads the matching template into a
 * page. shown_ records, for each page, which organ and disease its boxes hold, so that a repeated
 * choice does not reload and restore knows what to read. The tree editor's signals patch the
 * combos and shown_ after a rename, delete or move. Saving writes to the store and refills the
 * tree and the combos; confirm appends the call page's text to the main window's diagnosis boxes.
 */
#include "ui/templates/TemplateWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

#include "common/Seams.h"
#include "common/Text.h"
#include "settings/AppState.h"
#include "ui/Hints.h"
#include "ui/MainWindow.h"
#include "ui/Scaling.h"
#include "ui/templates/TemplateTreeEditor.h"
#include "ui/UiHelpers.h"

namespace usws {
namespace {

// The boxes show line breaks as the edit control does ("\n"); a template written by hand may hold CR LF.
QString boxText(const std::string& s) {
    // CR LF is replaced before lone CR. In the other order, each CR LF would become two line
    // breaks.
    QString t = qs(s);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// Returns the index of the first entry whose text matches exactly, or -1 if none does.
int indexOfText(QComboBox* combo, const std::string& text) {
    for (int i = 0; i < combo->count(); ++i)
        if (ss(combo->itemText(i)) == text) return i;
    return -1;
}

// With no match, nothing is selected, and an editable combo's edit text is emptied as well.
void selectText(QComboBox* combo, const std::string& text) {
    int i = indexOfText(combo, text);
    combo->setCurrentIndex(i);
    if (i < 0 && combo->isEditable()) combo->setEditText(QString());
}

void clearSelection(QComboBox* combo) {
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) combo->setEditText(QString());
}

}  // namespace

TemplateWindow::TemplateWindow(MainWindow& main, QWidget* parent)
    : QWidget(parent, Qt::Window), main_(main), store_(main.state().templatePath()) {
    setObjectName(QStringLiteral("个人模板"));
    setWindowTitle(QStringLiteral("个人模板"));
    resize(961, 343);
    setMouseTracking(true);

    // The pages are wired before the tree editor exists, and the editor's signals are connected
    // straight after it is created.
    ui_ = buildTemplateWindow(this);
    for (Page p : {EditPage, CallPage}) wirePage(p);
    treeEditor_ = new TemplateTreeEditor(*this, ui_, store_);
    connect(treeEditor_, &TemplateTreeEditor::organRenamed, this, &TemplateWindow::updateAfterRenameOrgan);
    connect(treeEditor_, &TemplateTreeEditor::diseaseRenamed, this, &TemplateWindow::updateAfterRenameDisease);
    connect(treeEditor_, &TemplateTreeEditor::organDeleted, this, &TemplateWindow::updateAfterDeleteOrgan);
    connect(treeEditor_, &TemplateTreeEditor::diseaseDeleted, this, &TemplateWindow::updateAfterDeleteDisease);
    connect(treeEditor_, &TemplateTreeEditor::moved, this, &TemplateWindow::refillAfterMove);
    connect(ui_.fontSizes, &QMenu::triggered, this, [this](QAction* a) { setInputFontSize(a->data().toInt()); });

    // Esc and Ctrl+W close the window, with or without a window manager to draw a close control.
    // Esc reaches the window only when the control with the focus has no use for it (a label being
    // renamed in the tree takes its Esc back first).
    auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    closeKey->setContext(Qt::WindowShortcut);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);

    // The four boxes take the report's input font size.
    for (const TemplatePageControls& pg : ui_.pages)
        for (QPlainTextEdit* e : {pg.description, pg.conclusion}) {
            QFont f = e->font();
            f.setPointSizeF(pointSize(main_.state().inputFontSize));
            e->setFont(f);
        }

    // The window opens with the tree filled, the organ list filled, and nothing selected in either
    // combo on either page. This matches the empty shown_.
    treeEditor_->rebuild();
    const auto organs = store_.organs();
    for (const TemplatePageControls& pg : ui_.pages) {
        fillComboBox(pg.organCombo, organs, {});
        clearSelection(pg.organCombo);
        clearSelection(pg.diseaseCombo);
    }

    // This is connected after the first rebuild. Even so, later refills and node removals are
    // skipped through rebuilding().
    connect(ui_.tree, &QTreeWidget::currentItemChanged, this, [this] {
        if (!treeEditor_->rebuilding()) syncPageWithSelection();
    });
    // Switching tabs puts the focus in the call page's description box, whichever tab was chosen.
    connect(ui_.tabs, &QTabWidget::currentChanged, this, [this] { ui_.pages[CallPage].description->setFocus(); });

    // Hints: every control reports the mouse entering it; the bare window and pages report moves.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    installEventFilter(this);

    // Top edge at 0, the client area 343 pixels high.
    move(std::max(0, main_.x() + (main_.width() - width()) / 2), 0);
    ui_.pages[CallPage].description->setFocus();
}

// The edit page's button saves and the call page's button confirms. Both combos react to
// activated, which Qt emits only for a choice the user makes, so fillComboBox refills never
// trigger organChosen or diseaseChosen.
void TemplateWindow::wirePage(Page p) {
    const TemplatePageControls& pg = ui_.pages[p];
    if (p == EditPage) connect(pg.act, &QPushButton::clicked, this, &TemplateWindow::save);
    else connect(pg.act, &QPushButton::clicked, this, &TemplateWindow::confirm);
    connect(pg.restore, &QPushButton::clicked, this, [this, p] { reload(p); });
    connect(pg.organCombo, qOverload<int>(&QComboBox::activated), this, [this, p] { organChosen(p); });
    connect(pg.diseaseCombo, qOverload<int>(&QComboBox::activated), this, [this, p] { diseaseChosen(p); });
}

void TemplateWindow::renameSelected() { treeEditor_->renameSelected(); }
void TemplateWindow::markSelected() { treeEditor_->markSelected(); }
void TemplateWindow::moveToSelected(bool after) { treeEditor_->moveToSelected(after); }
void TemplateWindow::deleteSelected() { treeEditor_->deleteSelected(); }
QPoint TemplateWindow::treeMenuPosition(const QPoint& globalMouse) const { return treeEditor_->menuPosition(globalMouse); }

void TemplateWindow::clearBoxes(Page p) {
    ui_.pages[p].description->clear();
    ui_.pages[p].conclusion->clear();
}

void TemplateWindow::readInto(Page p, const std::string& organ, const std::string& disease) {
    templates::Template t = store_.read(organ, disease);
    ui_.pages[p].description->setPlainText(boxText(t.description));
    ui_.pages[p].conclusion->setPlainText(boxText(t.conclusion));
}

// Acts on the page whose tab is current. The organ and disease combos are reset and the boxes
// cleared when the node's organ differs from the one shown. On the edit page this also happens
// when the organ combo holds a different name, for instance one the user typed. For a disease
// node, the template is then read unconditionally, replacing any text typed into the boxes.
void TemplateWindow::syncPageWithSelection() {
    std::string organ, disease;
    if (!treeEditor_->selectedNode(organ, disease)) return;
    const Page p = ui_.tabs->currentIndex() == EditPage ? EditPage : CallPage;
    const TemplatePageControls& pg = ui_.pages[p];
    Shown& shown = shown_[p];
    const bool typedOther = p == EditPage && templates::normalizeName(ss(pg.organCombo->currentText())) != organ;
    if (organ != shown.organ || typedOther) {
        shown.organ = organ;
        shown.disease.clear();
        selectText(pg.organCombo, organ);
        clearBoxes(p);
        fillComboBox(pg.diseaseCombo, store_.diseases(organ), {});
    }
    if (!disease.empty()) {
        shown.disease = disease;
        selectText(pg.diseaseCombo, disease);
        readInto(p, organ, disease);
    }
}

// Choosing the organ already shown keeps the boxes as they are. Any other organ empties the boxes
// and lists that organ's diseases, with none selected.
void TemplateWindow::organChosen(Page p) {
    const TemplatePageControls& pg = ui_.pages[p];
    const std::string organ = templates::normalizeName(ss(pg.organCombo->currentText()));
    if (organ == shown_[p].organ) return;
    shown_[p].organ = organ;
    shown_[p].disease.clear();
    clearBoxes(p);
    fillComboBox(pg.diseaseCombo, store_.diseases(organ), {});
}

// The template is read for the organ as the combo currently shows it, normalized, not for the
// organ in shown_.
void TemplateWindow::diseaseChosen(Page p) {
    const TemplatePageControls& pg = ui_.pages[p];
    const std::string disease = templates::normalizeName(ss(pg.diseaseCombo->currentText()));
    if (disease == shown_[p].disease) return;
    shown_[p].disease = disease;
    readInto(p, templates::normalizeName(ss(pg.organCombo->currentText())), disease);
}

// Both names are checked before anything is written. newOrgan is taken before the write so that
// saveMessage can word a failure. Note that shown_ is updated whatever the result. After a
// successful save, the tree is rebuilt with the saved organ opened, and the edit combos select the
// saved pair. The call page's combos are refilled but keep their own selection, since the organ
// list may have grown.
void TemplateWindow::save() {
    const TemplatePageControls& pg = ui_.pages[EditPage];
    const std::string organ = templates::normalizeName(ss(pg.organCombo->currentText()));
    const std::string disease = templates::normalizeName(ss(pg.diseaseCombo->currentText()));
    for (const std::string& problem : {templates::organNameProblem(organ), templates::diseaseNameProblem(disease)}) {
        if (!problem.empty()) {
            MessageBox::inform(problem, "提示");
            return;
        }
    }
    shown_[EditPage] = {organ, disease};
    const auto before = store_.organs();
    const bool newOrgan = std::find(before.begin(), before.end(), organ) == before.end();
    templates::SaveResult r = store_.save(organ, disease, ss(pg.description->toPlainText()), ss(pg.conclusion->toPlainText()));
    if (r != templates::SaveResult::Saved) {
        MessageBox::inform(templates::saveMessage(r, newOrgan), "提示");
        return;
    }
    treeEditor_->rebuild();
    treeEditor_->expandOrgan(organ);
    const auto organs = store_.organs();
    fillComboBox(pg.organCombo, organs, organ);
    fillComboBox(pg.diseaseCombo, store_.diseases(organ), disease);
    const TemplatePageControls& call = ui_.pages[CallPage];
    const Shown& callShown = shown_[CallPage];
    fillComboBox(call.organCombo, organs, callShown.organ);
    fillComboBox(call.diseaseCombo, store_.diseases(callShown.organ), callShown.disease);
}

// On the edit page, restore does nothing when either combo's text differs from the pair the boxes
// were loaded from. The call page always rereads the template it shows.
void TemplateWindow::reload(Page p) {
    const TemplatePageControls& pg = ui_.pages[p];
    const Shown& shown = shown_[p];
    if (p == EditPage && (templates::normalizeName(ss(pg.organCombo->currentText())) != shown.organ ||
                          templates::normalizeName(ss(pg.diseaseCombo->currentText())) != shown.disease))
        return;
    readInto(p, shown.organ, shown.disease);
}

// Appends the call page's description to the main window's findings and its conclusion to the
// impression. Trailing spaces are trimmed first, and nothing is inserted between the old text and
// the new.
void TemplateWindow::confirm() {
    const TemplatePageControls& pg = ui_.pages[CallPage];
    const DiagnosisControls& form = main_.controls().diagnosis;
    const std::pair<QPlainTextEdit*, QPlainTextEdit*> targets[] = {{pg.description, form.findings},
                                                                    {pg.conclusion, form.impression}};
    for (const auto& [from, box] : targets) {
        QTextCursor c(box->document());
        c.movePosition(QTextCursor::End);
        c.insertText(qs(trimRightSpaces(ss(from->toPlainText()))));
    }
}

// A move only reorders entries, so each page keeps its organ. Its disease stays selected if it is
// still listed; otherwise the disease is cleared and the boxes are emptied.
void TemplateWindow::refillAfterMove() {
    const auto organs = store_.organs();
    for (Page p : {EditPage, CallPage}) {
        const TemplatePageControls& pg = ui_.pages[p];
        Shown& shown = shown_[p];
        fillComboBox(pg.organCombo, organs, shown.organ);
        const auto diseases = store_.diseases(shown.organ);
        if (std::find(diseases.begin(), diseases.end(), shown.disease) != diseases.end() && !shown.disease.empty()) {
            fillComboBox(pg.diseaseCombo, diseases, shown.disease);
        } else {
            fillComboBox(pg.diseaseCombo, diseases, {});
            shown.disease.clear();
            clearBoxes(p);
        }
    }
}

// Whether the page showed the old name is read before any item is renamed. Every entry with the
// old name is relabelled. shown_ follows the new name, so that choosing the renamed organ later is
// not treated as a change of organ.
void TemplateWindow::updateAfterRenameOrgan(const std::string& oldName, const std::string& newName) {
    for (Page p : {EditPage, CallPage}) {
        const TemplatePageControls& pg = ui_.pages[p];
        const bool isShown = ss(pg.organCombo->currentText()) == oldName;
        for (int i = 0; i < pg.organCombo->count(); ++i)
            if (ss(pg.organCombo->itemText(i)) == oldName) pg.organCombo->setItemText(i, qs(newName));
        if (isShown && pg.organCombo->isEditable()) pg.organCombo->setEditText(qs(newName));
        if (shown_[p].organ == oldName) shown_[p].organ = newName;
    }
}

// Only pages whose organ combo shows this disease's organ are touched; the disease combo of any
// other page lists another organ's diseases.
void TemplateWindow::updateAfterRenameDisease(const std::string& organ, const std::string& oldName,
                                              const std::string& newName) {
    for (Page p : {EditPage, CallPage}) {
        const TemplatePageControls& pg = ui_.pages[p];
        if (templates::normalizeName(ss(pg.organCombo->currentText())) != organ) continue;
        const bool isShown = ss(pg.diseaseCombo->currentText()) == oldName;
        for (int i = 0; i < pg.diseaseCombo->count(); ++i)
            if (ss(pg.diseaseCombo->itemText(i)) == oldName) pg.diseaseCombo->setItemText(i, qs(newName));
        if (isShown && pg.diseaseCombo->isEditable()) pg.diseaseCombo->setEditText(qs(newName));
        if (shown_[p].organ == organ && shown_[p].disease == oldName) shown_[p].disease = newName;
    }
}

// Items are removed from the back, so the indices still to be visited stay valid. Only a page
// whose current item was the deleted organ is emptied and has shown_ reset; a page showing another
// organ keeps its selection.
void TemplateWindow::updateAfterDeleteOrgan(const std::string& organ) {
    for (Page p : {EditPage, CallPage}) {
        const TemplatePageControls& pg = ui_.pages[p];
        const int cur = pg.organCombo->currentIndex();
        const bool selected = cur >= 0 && ss(pg.organCombo->itemText(cur)) == organ;
        for (int i = pg.organCombo->count() - 1; i >= 0; --i)
            if (ss(pg.organCombo->itemText(i)) == organ) pg.organCombo->removeItem(i);
        if (selected) {
            clearSelection(pg.organCombo);
            pg.diseaseCombo->clear();
            clearSelection(pg.diseaseCombo);
            clearBoxes(p);
            shown_[p] = {};
        }
    }
}

// Works like the organ case, but shown_ keeps its organ and only the disease is cleared.
void TemplateWindow::updateAfterDeleteDisease(const std::string& organ, const std::string& disease) {
    for (Page p : {EditPage, CallPage}) {
        const TemplatePageControls& pg = ui_.pages[p];
        if (templates::normalizeName(ss(pg.organCombo->currentText())) != organ) continue;
        const int cur = pg.diseaseCombo->currentIndex();
        const bool selected = cur >= 0 && ss(pg.diseaseCombo->itemText(cur)) == disease;
        for (int i = pg.diseaseCombo->count() - 1; i >= 0; --i)
            if (ss(pg.diseaseCombo->itemText(i)) == disease) pg.diseaseCombo->removeItem(i);
        if (selected) {
            clearSelection(pg.diseaseCombo);
            clearBoxes(p);
            shown_[p].disease.clear();
        }
    }
}

// Sets the font size of all four boxes here, then hands the same size to applyInputFontSize with
// the main window.
void TemplateWindow::setInputFontSize(int points) {
    for (const TemplatePageControls& pg : ui_.pages)
        for (QPlainTextEdit* e : {pg.description, pg.conclusion}) {
            QFont f = e->font();
            f.setPointSizeF(pointSize(points));
            e->setFont(f);
        }
    applyInputFontSize(main_, points);
}

// Among the actions whose object name ends in 清空, only the one named after this box followed by 清空
// is shown, and only when the box holds text.
void TemplateWindow::showInputMenu(QPlainTextEdit* box, const QPoint& globalPos) {
    for (QAction* a : ui_.inputMenu->actions())
        if (a->objectName().endsWith(QStringLiteral("清空")))
            a->setVisible(a->objectName() == box->objectName() + QStringLiteral("清空") && !box->toPlainText().isEmpty());
    ui_.inputMenu->popup(globalPos);
}

// Walks from the control up through its parents. The tab widget gives the current page's hint, and
// reaching the window itself clears the hint line.
void TemplateWindow::showHintFor(QWidget* w) {
    // The control's own hint, else its parent's (a combo box's line edit, a text box's viewport).
    for (; w; w = w->parentWidget()) {
        if (const char* hint = hints::templateWindowHint(w->objectName())) {
            ui_.hint->setText(QString::fromUtf8(hint));
            return;
        }
        if (w == ui_.tabs) {
            ui_.hint->setText(QString::fromUtf8(hints::templateWindowPageHint(ui_.tabs->currentIndex() == EditPage)));
            return;
        }
        if (w == this) {
            ui_.hint->clear();
            return;
        }
    }
}

// A mouse move updates the hint only on tracked widgets with no button held, using the child under
// the pointer. Focus entering the tree resyncs the page with the current node, even when the
// selection does not change. A right press on a box's viewport opens the input menu and is
// consumed, so the box never receives it.
bool TemplateWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Enter:
        if (w) showHintFor(w);
        break;
    case QEvent::MouseMove:
        if (w && w->hasMouseTracking() && !static_cast<QMouseEvent*>(event)->buttons()) {
            QWidget* under = w->childAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            showHintFor(under ? under : w);
        }
        break;
    case QEvent::Wheel:
        if (w && w->objectName() == QStringLiteral("调用器官名称标签")) ui_.hint->setText(QStringLiteral("选择已录入器官"));
        break;
    case QEvent::FocusIn:
        if (watched == ui_.tree && !treeEditor_->rebuilding()) syncPageWithSelection();
        break;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && w) {
            for (const TemplatePageControls& pg : ui_.pages)
                for (QPlainTextEdit* box : {pg.description, pg.conclusion})
                    if (watched == box->viewport()) {
                        showInputMenu(box, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                        return true;
                    }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TemplateWindow::keyPressEvent(QKeyEvent* event) {
    // Esc pressed with any modifier goes to the default handling instead.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void attachTemplateButton(MainWindow& w) {
    QAbstractButton* button = w.controls().diagnosis.templateButton;
    // The QPointer is held in a shared_ptr so that the copied lambda shares a single slot across
    // clicks. The window is deleted on close, which nulls the pointer, so the next click builds a
    // new window with its own store.
    auto open = std::make_shared<QPointer<TemplateWindow>>();
    QObject::connect(button, &QAbstractButton::clicked, &w, [&w, open] {
        if (!*open) {
            *open = new TemplateWindow(w, &w);
            (*open)->setAttribute(Qt::WA_DeleteOnClose);
        }
        (*open)->show();
        (*open)->raise();
        (*open)->activateWindow();
    });
}

}  // namespace usws

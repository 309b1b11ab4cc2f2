/*
 * Keeps the two-level organ/disease tree in step with the template store. The constructor wires
 * the tree menu's actions, the folder icon swaps on expand and collapse, the context menu and the
 * end of label edits, and makes the editor the tree's event filter. Renaming, moving and deleting
 * each ask the store first and change the tree only when the store reports success, then emit a
 * signal so the window can update its pages. rebuild refills the whole tree from the store, while
 * deleteSelected removes a single node. Both raise rebuilding_, so that handlers of the tree's
 * signals can tell those changes from the user's.
 */
#include "ui/templates/TemplateTreeEditor.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QFocusEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "common/Seams.h"
#include "common/Text.h"
#include "ui/templates/TemplateWindowControls.h"
#include "ui/UiHelpers.h"

namespace usws {
namespace {

// The label editor of the tree. The stock delegate ends an edit whenever its window loses the activation;
// the closing tree menu can take it for a moment right after 重命名 opened the editor, which then shut
// before a key was typed. An edit ends on Enter, Esc or a click elsewhere; switching windows keeps it.
class LabelEditDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Returning false for a FocusOut caused by window activation passes the event on to the editor
    // without the stock filter committing and closing it. Every other event, including a FocusOut
    // for any other reason, gets the stock handling.
    bool eventFilter(QObject* editor, QEvent* event) override {
        if (event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason)
            return false;
        return QStyledItemDelegate::eventFilter(editor, event);
    }
};

// A folder or leaf icon with a selected variant tinted in the selection colour.
QIcon treeIcon(QStyle* style, QStyle::StandardPixmap which, const QColor& tint) {
    // The normal 16x16 pixmap is copied into the selected variant. SourceAtop paints the tint only
    // where the icon already has opaque pixels, at alpha 90 of 255, so the icon still shows
    // through the tint.
    QIcon base = style->standardIcon(which);
    QPixmap normal = base.pixmap(16, 16);
    QPixmap selected = normal;
    {
        // The painter lives in its own block so that painting ends before the pixmap is added to
        // the icon.
        QPainter p(&selected);
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        QColor c = tint;
        c.setAlpha(90);
        p.fillRect(selected.rect(), c);
    }
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(selected, QIcon::Selected);
    return icon;
}

}  // namespace

TemplateTreeEditor::TemplateTreeEditor(QWidget& window, const TemplateWindowControls& ui,
                                       templates::TemplateStore& store)
    : QObject(&window), window_(window), tree_(ui.tree), menu_(ui.treeMenu), store_(store) {
    // The delegate is parented to the tree. The closeEditor connection below is made on
    // tree_->itemDelegate(), so it must come after this line to reach this delegate.
    tree_->setItemDelegate(new LabelEditDelegate(tree_));
    connect(ui.rename, &QAction::triggered, this, &TemplateTreeEditor::renameSelected);
    connect(ui.mark, &QAction::triggered, this, &TemplateTreeEditor::markSelected);
    connect(ui.moveBefore, &QAction::triggered, this, [this] { moveToSelected(false); });
    connect(ui.moveAfter, &QAction::triggered, this, [this] { moveToSelected(true); });
    connect(ui.remove, &QAction::triggered, this, &TemplateTreeEditor::deleteSelected);

    // Only organ nodes, which are top-level, swap between the open and closed folder icons.
    // Nothing is swapped while rebuilding, because rebuild gives every organ the closed icon
    // anyway.
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) {
        if (!rebuilding_ && !i->parent()) setFolderIcon(i, true);
    });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) {
        if (!rebuilding_ && !i->parent()) setFolderIcon(i, false);
    });
    // The menu does not open at the click point; it opens at the row-snapped position that
    // menuPosition computes.
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        menu_->popup(menuPosition(tree_->viewport()->mapToGlobal(pos)));
    });
    // editing_ is set only by renameSelected. An editor closing with no rename pending therefore
    // leaves the store alone.
    connect(tree_->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        if (editing_) labelEditEnded(editing_);
    });
    tree_->installEventFilter(this);
}

// Any loss of focus by the tree, except to a pop-up, clears the store's mark. A mark therefore
// lasts only while the tree keeps the focus.
bool TemplateTreeEditor::eventFilter(QObject* watched, QEvent* event) {
    // A pop-up menu of the tree takes the focus for a moment; the mark must survive it.
    if (watched == tree_ && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        store_.clearMark();
    return QObject::eventFilter(watched, event);
}

// Snaps the menu's top edge to a 30-pixel row grid measured from the tree's top, 25 pixels into
// the row that was clicked. For example, with the tree at global y 100 and a click at y 170, n is
// 2 and the menu opens at y 185. The x coordinate is kept.
QPoint TemplateTreeEditor::menuPosition(const QPoint& globalMouse) const {
    const int top = tree_->mapToGlobal(QPoint(0, 0)).y();
    const int n = (globalMouse.y() - top) / 30;
    return {globalMouse.x(), top + 25 + 30 * n};
}

void TemplateTreeEditor::setFolderIcon(QTreeWidgetItem* item, bool open) {
    const QColor tint = window_.palette().color(QPalette::Highlight);
    item->setIcon(0, treeIcon(window_.style(), open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon, tint));
}

// The UserRole number is the node's 1-based position among its siblings, restarting at 1 under
// each organ. Updates are switched off so that the clear and the refill paint only once. The tree
// comes back collapsed, with every organ showing the closed icon.
void TemplateTreeEditor::rebuild() {
    rebuilding_ = true;
    tree_->setUpdatesEnabled(false);
    tree_->clear();
    const QColor tint = window_.palette().color(QPalette::Highlight);
    const QIcon closed = treeIcon(window_.style(), QStyle::SP_DirClosedIcon, tint);
    const QIcon leaf = treeIcon(window_.style(), QStyle::SP_FileIcon, tint);
    int organNo = 0;
    for (const auto& organ : store_.organs()) {
        auto* item = new QTreeWidgetItem(tree_, QStringList{qs(organ)});
        item->setIcon(0, closed);
        item->setData(0, Qt::UserRole, ++organNo);
        int diseaseNo = 0;
        for (const auto& disease : store_.diseases(organ)) {
            auto* child = new QTreeWidgetItem(item, QStringList{qs(disease)});
            child->setIcon(0, leaf);
            child->setData(0, Qt::UserRole, ++diseaseNo);
        }
    }
    tree_->setUpdatesEnabled(true);
    rebuilding_ = false;
}

// A node with a parent is a disease, and its organ is the parent's label. Both names are taken
// from the labels as they are shown.
bool TemplateTreeEditor::selectedNode(std::string& organ, std::string& disease) const {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item) return false;
    if (item->parent()) {
        organ = ss(item->parent()->text(0));
        disease = ss(item->text(0));
    } else {
        organ = ss(item->text(0));
        disease.clear();
    }
    return true;
}

// If no organ label matches, the current item is left as it was. If the disease is not found under
// the organ, the organ itself becomes current. With duplicate disease labels, the last match wins.
void TemplateTreeEditor::selectNode(const std::string& organ, const std::string& disease) {
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* o = tree_->topLevelItem(i);
        if (ss(o->text(0)) != organ) continue;
        QTreeWidgetItem* target = o;
        if (!disease.empty()) {
            o->setExpanded(true);
            for (int k = 0; k < o->childCount(); ++k)
                if (ss(o->child(k)->text(0)) == disease) target = o->child(k);
        }
        tree_->setCurrentItem(target);
        return;
    }
}

// Only the first organ with this label is opened; if none matches, nothing changes.
void TemplateTreeEditor::expandOrgan(const std::string& organ) {
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* o = tree_->topLevelItem(i);
        if (ss(o->text(0)) == organ) {
            o->setExpanded(true);
            setFolderIcon(o, true);
            return;
        }
    }
}

// Clears the mark, then records the old name and the organ for labelEditEnded. The item is made
// editable only for this edit; labelEditEnded removes the flag again.
void TemplateTreeEditor::renameSelected() {
    store_.clearMark();
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item) return;
    editOldName_ = ss(item->text(0));
    editOrgan_ = item->parent() ? ss(item->parent()->text(0)) : std::string();
    editing_ = item;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    tree_->editItem(item);
}

// editing_ is cleared first, so a later closeEditor with no rename pending is ignored. The store
// receives the text as typed, while the label and the signals use the normalized name. On any
// result other than Renamed, the old label is restored and a message is shown only if
// renameMessage gives one.
void TemplateTreeEditor::labelEditEnded(QTreeWidgetItem* item) {
    editing_ = nullptr;
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    const bool organ = !item->parent();
    const std::string typed = ss(item->text(0));
    const std::string newName = templates::normalizeName(typed);
    templates::RenameResult r = organ ? store_.renameOrgan(editOldName_, typed)
                                      : store_.renameDisease(editOrgan_, editOldName_, typed);
    if (r != templates::RenameResult::Renamed) {
        item->setText(0, qs(editOldName_));
        const std::string msg = templates::renameMessage(r, organ, newName);
        if (!msg.empty()) MessageBox::inform(msg, "提示");
        return;
    }
    item->setText(0, qs(newName));
    if (organ) emit organRenamed(editOldName_, newName);
    else emit diseaseRenamed(editOrgan_, editOldName_, newName);
}

// An organ node marks the organ, and a disease node marks the disease within its organ.
void TemplateTreeEditor::markSelected() {
    std::string organ, disease;
    if (!selectedNode(organ, disease)) return;
    if (disease.empty()) store_.markOrgan(organ);
    else store_.markDisease(organ, disease);
}

// A WriteFailed result always shows its own message here, replacing whatever moveMessage gives.
// Only Moved refills the tree, which loses the selection, so the node is reselected by name before
// moved is emitted.
void TemplateTreeEditor::moveToSelected(bool after) {
    std::string organ, disease;
    if (!selectedNode(organ, disease)) return;
    templates::MoveResult r = after ? store_.moveAfter(organ, disease) : store_.moveBefore(organ, disease);
    std::string msg = templates::moveMessage(r);
    if (r == templates::MoveResult::WriteFailed) msg = "个人模板文件无法写入，本次平移取消。";
    if (!msg.empty()) MessageBox::inform(msg, "提示");
    if (r != templates::MoveResult::Moved) return;
    rebuild();
    selectNode(organ, disease);
    emit moved();
}

// The store deletes first; if the write fails, the tree stays as it is.
void TemplateTreeEditor::deleteSelected() {
    QTreeWidgetItem* item = tree_->currentItem();
    std::string organ, disease;
    if (!item || !selectedNode(organ, disease)) return;
    const bool ok = disease.empty() ? store_.deleteOrgan(organ) : store_.deleteDisease(organ, disease);
    if (!ok) {
        MessageBox::inform("个人模板文件无法写入，本次删除取消。", "提示");
        return;
    }
    // The node goes without another node taking over the pages.
    rebuilding_ = true;
    // rebuilding_ stays raised through the delete and the clearing of the current item. This stops
    // the window's currentItemChanged handler from loading whichever node Qt would make current
    // next.
    QTreeWidgetItem* parent = item->parent();
    delete item;
    const int count = parent ? parent->childCount() : tree_->topLevelItemCount();
    // The remaining siblings are renumbered 1 to count, so the UserRole numbers stay the 1-based
    // positions that rebuild assigns.
    for (int i = 0; i < count; ++i) (parent ? parent->child(i) : tree_->topLevelItem(i))->setData(0, Qt::UserRole, i + 1);
    tree_->setCurrentItem(nullptr);
    tree_->clearSelection();
    rebuilding_ = false;
    if (disease.empty()) emit organDeleted(organ);
    else emit diseaseDeleted(organ, disease);
}

}  // namespace usws

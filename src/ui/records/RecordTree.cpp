#include "ui/records/RecordTree.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <map>

#include "common/Seams.h"
#include "records/Deletion.h"
#include "records/ExamDatabase.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordsForm.h"
#include "ui/UiHelpers.h"

namespace usws {

using records::RecordTreeModel;
namespace img = records::img;

void RecordTreeView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        // The menu acts on the item under the mouse: it becomes the selected item first, so a right
        // click never deletes the item that happened to be selected before. Empty space opens nothing.
        e->accept();
        const QModelIndex at = indexAt(e->position().toPoint());
        if (!at.isValid()) return;
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        emit rightPressed(e->globalPosition().toPoint());
        return;
    }
    userSelecting_ = true;
    QTreeView::mousePressEvent(e);
    userSelecting_ = false;
}

void RecordTreeView::keyPressEvent(QKeyEvent* e) {
    // A row highlighted with the arrow keys is shown like a clicked one: the page never shows one
    // patient while the tree marks another.
    userSelecting_ = true;
    QTreeView::keyPressEvent(e);
    userSelecting_ = false;
}

// ---------------------------------------------------------------- pictures

QPixmap RecordTreeController::picture(int image) {
    static std::map<int, QPixmap> cache;
    auto it = cache.find(image);
    if (it != cache.end()) return it->second;
    const bool selected = image % 2 == 1;
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (image < img::FolderClosed) {
        // A person: head and shoulders; the female figure wears a skirt.
        const bool male = image < img::Female;
        QColor c = male ? QColor(30, 90, 200) : QColor(210, 50, 110);
        if (selected) {
            p.setBrush(c);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRectF(0, 0, 16, 16), 3, 3);
            c = Qt::white;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(5, 1.5, 6, 6));
        QPainterPath body;
        if (male) {
            body.addRoundedRect(QRectF(3.5, 8, 9, 7), 3, 3);
        } else {
            body.moveTo(8, 8);
            body.lineTo(13.5, 15);
            body.lineTo(2.5, 15);
            body.closeSubpath();
        }
        p.drawPath(body);
    } else {
        // A folder, closed or open; the selected variant is darker with an outline.
        const bool open = image >= img::FolderOpen;
        QColor back = selected ? QColor(200, 150, 20) : QColor(235, 190, 60);
        QColor front = selected ? QColor(230, 175, 40) : QColor(255, 220, 110);
        p.setPen(QPen(selected ? QColor(120, 80, 0) : QColor(170, 120, 20), 1));
        p.setBrush(back);
        QPainterPath tab;
        tab.moveTo(1.5, 3.5);
        tab.lineTo(6, 3.5);
        tab.lineTo(7.5, 5);
        tab.lineTo(14.5, 5);
        tab.lineTo(14.5, 13.5);
        tab.lineTo(1.5, 13.5);
        tab.closeSubpath();
        p.drawPath(tab);
        p.setBrush(front);
        QPainterPath lid;
        if (open) {
            lid.moveTo(3.5, 7.5);
            lid.lineTo(15.5, 7.5);
            lid.lineTo(13, 13.5);
            lid.lineTo(1.5, 13.5);
        } else {
            lid.addRect(QRectF(1.5, 6.5, 13, 7));
        }
        lid.closeSubpath();
        p.drawPath(lid);
    }
    p.end();
    cache[image] = pm;
    return pm;
}

QIcon RecordTreeController::icon(int image, int selectedImage) {
    static std::map<std::pair<int, int>, QIcon> cache;
    auto key = std::make_pair(image, selectedImage);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    QIcon i;
    i.addPixmap(picture(image), QIcon::Normal);
    i.addPixmap(picture(selectedImage), QIcon::Selected);
    cache[key] = i;
    return i;
}

// ---------------------------------------------------------------- controller

RecordTreeController::RecordTreeController(MainWindow& w, QFrame* frame, RecordsForm& form)
    : QObject(&w), w_(w), form_(form) {
    view_ = named(new RecordTreeView(frame), "树型框1");
    view_->setGeometry(0, 5, 216, 637);
    view_->setHeaderHidden(true);
    view_->setUniformRowHeights(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    model_.setDecoration([](int image, int sel) { return QVariant(icon(image, sel)); });
    view_->setModel(&model_);
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& c) { onCurrentChanged(c); });
    connect(view_, &QTreeView::expanded, this, [this](const QModelIndex& i) { onExpanded(i); });
    connect(view_, &QTreeView::collapsed, this, [this](const QModelIndex& i) { onCollapsed(i); });
    connect(view_, &RecordTreeView::rightPressed, this, [this](QPoint p) { rightButton(p); });

    menu_ = new QMenu(view_);
    menu_->setObjectName(QStringLiteral("树形框右键"));
    auto add = [&](const char* caption, void (RecordTreeController::*fn)()) {
        QAction* a = menu_->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromUtf8(caption));
        connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
    };
    add("统计此日人数", &RecordTreeController::countDay);
    add("统计此月人数", &RecordTreeController::countMonth);
    add("统计此年人数", &RecordTreeController::countYear);
    menu_->addSeparator()->setObjectName(QStringLiteral("-"));
    add("删除此项", &RecordTreeController::deleteItemCommand);
    add("删除此月全部记录", &RecordTreeController::deleteMonth);
    add("删除此年全部记录", &RecordTreeController::deleteYear);
}

RecordTreeController::~RecordTreeController() {
    if (view_) view_->setModel(nullptr);
}

void RecordTreeController::rebuildTree() {
    AppState& st = w_.state();
    st.treeRebuilding = true;
    view_->setUpdatesEnabled(false);
    model_.rebuild(w_.store().exam());
    view_->setUpdatesEnabled(true);
    st.treeRebuilding = false;
}

void RecordTreeController::clearTree() {
    AppState& st = w_.state();
    st.treeRebuilding = true;
    model_.clear();
    st.treeRebuilding = false;
    emit cleared();
}

int RecordTreeController::addItem(int parentItem, const std::string& label, int image, int selectedImage) {
    return model_.addItem(parentItem, label, image, selectedImage);
}

void RecordTreeController::selectItem(int n) {
    QModelIndex i = model_.indexOf(n);
    if (!i.isValid()) return;
    view_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    view_->scrollTo(i);
}

void RecordTreeController::expandItem(int n) {
    QModelIndex i = model_.indexOf(n);
    if (i.isValid()) view_->expand(i);
}

int RecordTreeController::selectedItem() const {
    QModelIndex c = view_->selectionModel()->currentIndex();
    if (!c.isValid() || !view_->selectionModel()->isSelected(c)) return -1;
    return model_.itemNumber(c);
}

int RecordTreeController::parentItem(int n) { return model_.parentItem(n); }
int RecordTreeController::itemImage(int n) { return model_.itemImage(n); }
std::string RecordTreeController::itemLabel(int n) { return model_.itemLabel(n); }

int RecordTreeController::subtreeEnd(int n) {
    auto* db = w_.store().exam();
    return db ? db->subtreeEnd(n) : -1;
}

void RecordTreeController::onCurrentChanged(const QModelIndex& current) {
    if (!view_->userSelecting() || !current.isValid()) return;
    form_.showRow(model_.itemNumber(current));
}

void RecordTreeController::onExpanded(const QModelIndex& index) {
    if (w_.state().treeRebuilding) return;
    auto* db = w_.store().exam();
    int n = model_.itemNumber(index);
    if (!db || n < 0) return;
    auto [image, sel] = db->setExpanded(n, true);
    if (image >= 0 && image != model_.itemImage(n)) model_.setItemImages(n, image, sel);
}

void RecordTreeController::onCollapsed(const QModelIndex& index) {
    if (w_.state().treeRebuilding) return;
    auto* db = w_.store().exam();
    int n = model_.itemNumber(index);
    if (!db || n < 0) return;
    auto [image, sel] = db->setExpanded(n, false);
    if (image >= 0 && image != model_.itemImage(n)) model_.setItemImages(n, image, sel);
    // A selection strictly inside the collapsed subtree moves to the collapsed item.
    int s = selectedItem();
    if (s < 0 || s == n) return;
    for (int a = model_.parentItem(s), guard = 0; a >= 0 && guard < 64; a = model_.parentItem(a), ++guard) {
        if (a == n) {
            view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            form_.showRow(n);
            return;
        }
    }
}

QPoint RecordTreeController::menuPosition(QPoint globalPos) const {
    const int top = view_->mapToGlobal(QPoint(0, 0)).y();
    const int dy = globalPos.y() - top;
    const int row = dy >= 0 ? dy / 30 : -((-dy + 29) / 30);  // floor
    return {globalPos.x(), top + 30 * row + 22};
}

void RecordTreeController::rightButton(QPoint globalPos) {
    const int s = selectedItem();
    if (s < 0) return;  // nothing selected: nothing to count or delete
    const int image = model_.itemImage(s);
    const int parent = model_.parentItem(s);
    form_.showRow(s);
    const bool exam = image < img::FolderClosed;
    const bool year = !exam && parent == -1;
    const bool month = !exam && parent != -1;
    auto show = [&](const char* name, bool visible) {
        for (QAction* a : menu_->actions())
            if (a->objectName() == QString::fromUtf8(name)) a->setVisible(visible);
    };
    show("统计此日人数", exam);
    show("删除此项", exam);
    show("统计此月人数", month);
    show("删除此月全部记录", month);
    show("统计此年人数", year);
    show("删除此年全部记录", year);
    show("-", true);
    menu_->popup(menuPosition(globalPos));
}

void RecordTreeController::countDay() {
    auto* db = w_.store().exam();
    int s = selectedItem();
    if (!db || s < 0) return;
    MessageBox::inform("此日人数为：" + std::to_string(db->countDay(s)), "提示", MsgIcon::None);
}

void RecordTreeController::countMonth() {
    auto* db = w_.store().exam();
    int s = selectedItem();
    if (!db || s < 0) return;
    MessageBox::inform("此月人数为：" + std::to_string(db->countMonth(s)), "提示", MsgIcon::None);
}

void RecordTreeController::countYear() {
    auto* db = w_.store().exam();
    int s = selectedItem();
    if (!db || s < 0) return;
    MessageBox::inform("此年人数为：" + std::to_string(db->countYear(s)), "提示", MsgIcon::None);
}

void RecordTreeController::deleteItemCommand() { deleteSelected(records::RowKind::Examination); }
void RecordTreeController::deleteMonth() { deleteSelected(records::RowKind::Month); }
void RecordTreeController::deleteYear() { deleteSelected(records::RowKind::Year); }

void RecordTreeController::deleteSelected(records::RowKind kind) {
    auto* db = w_.store().exam();
    const int n = selectedItem();
    if (!db || n < 0) return;
    const auto target = records::deletionTarget(*db, n);
    if (!target || target->kind != kind) return;
    // A deletion is final: the question names what goes, and Enter answers No.
    if (!MessageBox::askDestructive(records::deletionQuestion(*target), "询问", MsgIcon::None)) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int parent = model_.parentItem(n);
    const Status deleted = db->deleteSubtree(n);
    if (deleted) {
        model_.deleteItems(n, target->lastIndex);
        // The page's print button must not print another patient's picture under a renumbered row.
        AppState& st = w_.state();
        st.shownRecordNumber = records::recordNumberAfterDeletion(st.shownRecordNumber, *target);
        if (st.shownRecordNumber == 0) st.shownRecordName.clear();
        // The next sibling when there is one, else the row just before the deleted subtree.
        auto next = db->row(n, false);
        int select = next && next->parent == parent ? n : n - 1;
        if (select >= 0) selectItem(select);
        else view_->selectionModel()->clearSelection();
        form_.showRow(select);
        emit rowsDeleted();
        QApplication::restoreOverrideCursor();
        return;
    }
    QApplication::restoreOverrideCursor();
    // The deletion is one transaction: when it fails, every row is still there.
    MessageBox::inform("删除失败，数据库未改变。\r\n" + reportFailure(deleted.failure(), "删除记录"), "提示");
}

}  // namespace usws

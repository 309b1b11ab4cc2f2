/*
 * Presents the examination database's tree rows as a lazily filled Qt item model. Every Node is
 * owned by owned_ (root_ apart), indexed by item number in byNumber_, and linked to its parent's
 * children vector by raw pointer. rebuild reads years and months at once; load, find and index
 * read a month's examinations on first access, and hasChildren answers for unread nodes with a
 * one-row SQL probe. addItem and deleteItems change count_ and the node numbers the same way the
 * database numbers its rows, so the model must be told of each insertion and deletion.
 */
#include "records/RecordTreeModel.h"

#include <sqlite3.h>

#include <algorithm>

namespace usws::records {

// The root is marked loaded so that load() never reads children(-1) again on top of the rows
// rebuild adds.
RecordTreeModel::RecordTreeModel(QObject* parent) : QAbstractItemModel(parent), root_(new Node) { root_->loaded = true; }

RecordTreeModel::~RecordTreeModel() = default;

void RecordTreeModel::setDecoration(std::function<QVariant(int, int)> fn) { decoration_ = std::move(fn); }

// Each node made is recorded both in owned_ and in byNumber_; a second node with the same index
// would replace the first in byNumber_.
RecordTreeModel::Node* RecordTreeModel::make(const TreeRow& r, Node* parent) const {
    auto n = std::make_unique<Node>();
    n->number = r.index;
    n->image = r.image;
    n->selectedImage = r.selectedImage;
    n->label = QString::fromStdString(r.name);
    n->parent = parent;
    // Examinations never have children.
    if (r.image < img::FolderClosed) n->loaded = true, n->hasChildren = 0;
    Node* raw = n.get();
    owned_.push_back(std::move(n));
    byNumber_[r.index] = raw;
    return raw;
}

// Everything is replaced between beginResetModel and endResetModel, so attached views drop all
// indexes they hold before the nodes are freed.
void RecordTreeModel::rebuild(ExamDatabase* db) {
    beginResetModel();
    db_ = db;
    owned_.clear();
    byNumber_.clear();
    root_ = std::make_unique<Node>();
    root_->loaded = true;
    count_ = 0;
    if (db_) {
        count_ = db_->rowCount();
        // Years and their months now; examinations when a month is first opened.
        for (const auto& y : db_->children(-1)) {
            Node* yn = make(y, root_.get());
            root_->children.push_back(yn);
            // A top-level row that make already marked loaded (a non-folder image) gets no month
            // query.
            if (yn->loaded) continue;
            for (const auto& m : db_->children(y.index)) yn->children.push_back(make(m, yn));
            yn->loaded = true;
            yn->hasChildren = yn->children.empty() ? 0 : 1;
        }
    }
    endResetModel();
}

void RecordTreeModel::load(Node* n) const {
    if (n->loaded) return;
    n->loaded = true;
    if (!db_) return;
    for (const auto& r : db_->children(n->number)) {
        // A number already present in byNumber_ is skipped, so a row never gets a second node.
        if (byNumber_.count(r.index)) continue;
        n->children.push_back(make(r, n));
    }
    n->hasChildren = n->children.empty() ? 0 : 1;
}

RecordTreeModel::Node* RecordTreeModel::node(const QModelIndex& i) const {
    return i.isValid() ? static_cast<Node*>(i.internalPointer()) : root_.get();
}

RecordTreeModel::Node* RecordTreeModel::find(int n) {
    // Numbers outside 0..count_-1 are rejected before any database read.
    if (n < 0 || n >= count_) return nullptr;
    auto it = byNumber_.find(n);
    if (it != byNumber_.end()) return it->second;
    if (!db_) return nullptr;
    // Load the path from the top down: the parent's children include n.
    auto r = db_->row(n, false);
    // A parent numbered at or after n is refused; because parents must come first, each recursive
    // find moves to a smaller number and cannot loop. Example: n=57, parent 40, grandparent 3
    // means find(40), then find(3), then the children of each are loaded downward.
    if (!r || r->parent >= n) return nullptr;
    Node* p = r->parent < 0 ? root_.get() : find(r->parent);
    if (!p) return nullptr;
    if (!p->loaded) {
        // Children are about to appear under p: announce them to attached views.
        auto rows = db_->children(p->number);
        QModelIndex pi = indexOfNode(p);
        // beginInsertRows is called only for a non-empty range, because first > last is not a
        // valid range.
        if (!rows.empty()) beginInsertRows(pi, 0, int(rows.size()) - 1);
        p->loaded = true;
        for (const auto& c : rows)
            if (!byNumber_.count(c.index)) p->children.push_back(make(c, p));
        p->hasChildren = p->children.empty() ? 0 : 1;
        if (!rows.empty()) endInsertRows();
    }
    it = byNumber_.find(n);
    return it == byNumber_.end() ? nullptr : it->second;
}

int RecordTreeModel::rowOf(const Node* n) const {
    if (!n->parent) return 0;
    const auto& c = n->parent->children;
    // Children are kept in item-number order.
    auto it = std::lower_bound(c.begin(), c.end(), n->number, [](const Node* a, int num) { return a->number < num; });
    // The binary search relies on number order; when it does not land on n, a linear scan gives
    // the row.
    return it != c.end() && *it == n ? int(it - c.begin()) : int(std::find(c.begin(), c.end(), n) - c.begin());
}

QModelIndex RecordTreeModel::indexOfNode(Node* n) const {
    if (!n || n == root_.get()) return {};
    return createIndex(rowOf(n), 0, n);
}

QModelIndex RecordTreeModel::indexOf(int n) { return indexOfNode(find(n)); }

int RecordTreeModel::itemNumber(const QModelIndex& index) const { return index.isValid() ? node(index)->number : -1; }

bool RecordTreeModel::exists(int n) { return find(n) != nullptr; }

int RecordTreeModel::parentItem(int n) {
    Node* x = find(n);
    return x && x->parent ? x->parent->number : -1;
}

int RecordTreeModel::itemImage(int n) {
    Node* x = find(n);
    return x ? x->image : -1;
}

int RecordTreeModel::itemSelectedImage(int n) {
    Node* x = find(n);
    return x ? x->selectedImage : -1;
}

std::string RecordTreeModel::itemLabel(int n) {
    Node* x = find(n);
    return x ? x->label.toStdString() : std::string();
}

void RecordTreeModel::setItemImages(int n, int image, int selectedImage) {
    Node* x = find(n);
    if (!x) return;
    x->image = image;
    x->selectedImage = selectedImage;
    QModelIndex i = indexOfNode(x);
    emit dataChanged(i, i, {Qt::DecorationRole, ImageRole, SelectedImageRole});
}

int RecordTreeModel::addItem(int parentItem, const std::string& label, int image, int selectedImage) {
    Node* p = parentItem < 0 ? root_.get() : find(parentItem);
    if (!p) return -1;
    // The new number is the count before the insertion. Under an unread parent no node is made:
    // the row is read from the database when the parent is first opened, and hasChildren is set so
    // the parent still shows an expander.
    int number = count_++;
    if (!p->loaded) {
        // The new row is read with the others when p is first opened.
        p->hasChildren = 1;
        return number;
    }
    TreeRow r{number, parentItem, image, selectedImage, label};
    int row = int(p->children.size());
    QModelIndex pi = indexOfNode(p);
    beginInsertRows(pi, row, row);
    Node* x = make(r, p);
    // make leaves folder images unread, which would query the database; a folder just added is
    // known to be empty, so it is marked loaded.
    if (image >= img::FolderClosed) x->loaded = true, x->hasChildren = 0;  // a new folder is empty
    p->children.push_back(x);
    p->hasChildren = 1;
    endInsertRows();
    return number;
}

// Only n's own row is removed from its parent in the view; its descendants go with it. Example:
// n=10, e=14 gives size 5, drops numbers 10..14 from byNumber_, and turns node 20 into 15.
void RecordTreeModel::deleteItems(int n, int e) {
    if (n < 0 || e < n || n >= count_) return;
    const int size = e - n + 1;
    Node* x = find(n);
    int p = x && x->parent ? x->parent->number : -1;
    if (x) {
        Node* parent = x->parent;
        int row = rowOf(x);
        beginRemoveRows(indexOfNode(parent), row, row);
        parent->children.erase(parent->children.begin() + row);
        endRemoveRows();
    }
    // Forget every node of the subtree, renumber the later ones; node pointers stay, so views keep
    // their expansion and selection.
    std::unordered_map<int, Node*> renumbered;
    renumbered.reserve(byNumber_.size());
    for (auto& [num, nd] : byNumber_) {
        if (num >= n && num <= e) continue;
        if (num > e) nd->number = num - size;
        renumbered[nd->number] = nd;
    }
    byNumber_.swap(renumbered);
    // A dropped node can keep an old number that a moved node now has (dropped 12 and moved
    // 17→12). The pointer comparison frees the dropped node and keeps the moved one.
    std::erase_if(owned_, [&](const std::unique_ptr<Node>& nd) {
        auto it = byNumber_.find(nd->number);
        return it == byNumber_.end() || it->second != nd.get();
    });
    (void)p;
    count_ -= size;
}

QModelIndex RecordTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    Node* p = node(parent);
    // load is const but fills mutable members, so a view asking for rows triggers the lazy read.
    load(p);
    if (row >= int(p->children.size())) return {};
    return createIndex(row, 0, p->children[std::size_t(row)]);
}

QModelIndex RecordTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    Node* p = node(child)->parent;
    return p == root_.get() || !p ? QModelIndex() : createIndex(rowOf(p), 0, p);
}

int RecordTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    Node* p = node(parent);
    load(p);
    return int(p->children.size());
}

int RecordTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool RecordTreeModel::hasChildren(const QModelIndex& parent) const {
    Node* p = node(parent);
    if (p->loaded) return !p->children.empty();
    // The probe result is cached in hasChildren, and the shared statement is reset so it can be
    // reused. With no database the answer is no children.
    if (p->hasChildren < 0) {
        sqlite3_stmt* s = db_ ? db_->table().statement("SELECT 1 FROM records WHERE \"父项索引\"=?1 LIMIT 1") : nullptr;
        p->hasChildren = 0;
        if (s) {
            sqlite3_bind_int(s, 1, p->number);
            p->hasChildren = sqlite3_step(s) == SQLITE_ROW ? 1 : 0;
            sqlite3_reset(s);
        }
    }
    return p->hasChildren > 0;
}

QVariant RecordTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    Node* n = node(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return n->label;
    // Without a decoration function the decoration is a null QVariant.
    case Qt::DecorationRole: return decoration_ ? decoration_(n->image, n->selectedImage) : QVariant();
    case ItemNumberRole: return n->number;
    case ImageRole: return n->image;
    case SelectedImageRole: return n->selectedImage;
    default: return {};
    }
}

// Items can be enabled and selected but are never editable.
Qt::ItemFlags RecordTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace usws::records

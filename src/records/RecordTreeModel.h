#pragma once
// The RecordTree as an item model over the ExamDatabase: one item per row, addressed by an item number
// equal to the row's 项目索引. Folders are read when the tree is built (a few hundred rows even for
// 200,000 examinations); the examinations of a month are read the first time the month is opened, so
// logging in costs O(folders), not O(rows).
#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "records/ExamDatabase.h"

namespace usws::records {

class RecordTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Roles { ItemNumberRole = Qt::UserRole + 1, ImageRole, SelectedImageRole };

    explicit RecordTreeModel(QObject* parent = nullptr);
    ~RecordTreeModel() override;

    // The decoration of an item from its (image, selected image); set by the view's owner.
    void setDecoration(std::function<QVariant(int image, int selectedImage)> fn);

    // Empties the tree and builds it from db (nullptr: stays empty).
    void rebuild(ExamDatabase* db);
    void clear() { rebuild(nullptr); }
    ExamDatabase* database() const { return db_; }

    // Item numbers (= 项目索引).
    int itemCount() const { return count_; }
    QModelIndex indexOf(int n);  // loads the path to n when needed; invalid for no such item
    int itemNumber(const QModelIndex& index) const;
    bool exists(int n);
    int parentItem(int n);
    int itemImage(int n);
    int itemSelectedImage(int n);
    std::string itemLabel(int n);
    void setItemImages(int n, int image, int selectedImage);
    // Appends an item as the last child of parentItem (-1: top level); returns its number (the item
    // count before). The row must already be in the database.
    int addItem(int parentItem, const std::string& label, int image, int selectedImage);
    // Removes items n..e (the subtree of n) and renumbers the later items down by e − n + 1, as the
    // database's deletion does; parents after the subtree move with it.
    void deleteItems(int n, int e);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node {
        int number = -1;
        int image = 0, selectedImage = 0;
        QString label;
        Node* parent = nullptr;
        std::vector<Node*> children;
        bool loaded = false;
        int hasChildren = -1;  // -1 unknown
    };
    Node* node(const QModelIndex& i) const;
    Node* find(int n);
    void load(Node* n) const;
    int rowOf(const Node* n) const;
    QModelIndex indexOfNode(Node* n) const;
    Node* make(const TreeRow& r, Node* parent) const;

    ExamDatabase* db_ = nullptr;
    std::unique_ptr<Node> root_;
    mutable std::vector<std::unique_ptr<Node>> owned_;
    mutable std::unordered_map<int, Node*> byNumber_;
    int count_ = 0;
    std::function<QVariant(int, int)> decoration_;
};

}  // namespace usws::records

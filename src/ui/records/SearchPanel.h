#pragma once
// The group "搜索分组框" of the 记录 page: four criteria, "清空" and "搜索", and the result list
// "搜索结果超级列表框" (title, 性别, path, running number; item value = 项目索引).
#include <QObject>

class QTreeWidget;

namespace usws {

class MainWindow;
class RecordTreeController;
class RecordsForm;

class SearchPanel : public QObject {
    Q_OBJECT
public:
    SearchPanel(MainWindow& w, RecordTreeController& tree, RecordsForm& form);

    void search();
    void clearSearch();
    // The chosen result: selected in the tree, expanded and shown.
    void openResult();
    QTreeWidget* results() const { return results_; }

private:
    MainWindow& w_;
    RecordTreeController& tree_;
    RecordsForm& form_;
    QTreeWidget* results_ = nullptr;
};

}  // namespace usws

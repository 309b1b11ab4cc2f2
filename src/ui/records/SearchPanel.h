#pragma once
// The group "搜索分组框" of the 记录 page: four criteria, "清空" and "搜索", and the result list
// "搜索结果超级列表框" (title, 性别, path, running number; item value = 项目索引).
#include <QObject>

#include "ui/records/RecordsUiControls.h"

class QGroupBox;

namespace usws {

class MainWindow;
class RecordTreeController;
class RecordsForm;

// Builds the criteria, the two buttons and the result list into the group (the panel's setupUi).
SearchControls buildSearchPanel(QGroupBox* group);

class SearchPanel : public QObject {
    Q_OBJECT
public:
    // Builds its controls into the 记录 page's group 搜索分组框.
    SearchPanel(MainWindow& w, QGroupBox* group, RecordTreeController& tree, RecordsForm& form);
    const SearchControls& controls() const { return ui_; }

    void search();
    void clearSearch();
    // The chosen result: selected in the tree, expanded and shown.
    void openResult();
    QTreeWidget* results() const { return ui_.results; }

private:
    MainWindow& w_;
    RecordTreeController& tree_;
    RecordsForm& form_;
    const SearchControls ui_;
};

}  // namespace usws

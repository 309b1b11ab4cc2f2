#pragma once
// The group "搜索分组框" of the 记录 page: four criteria, "清空" and "搜索", and the result list
// "搜索结果超级列表框" (title, 性别, path, running number, date, 患者编号; item value = 项目索引).
#include <QObject>

#include <functional>

#include "records/ExamDatabase.h"
#include "ui/records/RecordsUiControls.h"

class QGroupBox;
class QTreeWidget;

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
    // The chosen result: selected in the tree, expanded and shown, once its row is checked to be the
    // examination the result names. A result whose examination has gone, or moved, refreshes the
    // list; a gone one says so and opens nothing.
    void openResult();
    QTreeWidget* results() const { return ui_.results; }
    // The department's scope: the hook takes a search it runs elsewhere (returns true), fills the
    // list itself with items carrying no 项目索引 (opening one is the hook's business) and gives the
    // button its caption back.
    void setDepartmentSearch(std::function<bool(const records::SearchCriteria&)> hook) { department_ = std::move(hook); }

    // Rows were deleted and renumbered: the list is made again from the criteria it
    // was made with, keeping the chosen result when it is still there.
    void refresh();
    // Another database is open: the list is emptied and its criteria forgotten.
    void clearResults();

    // The result list's columns: the item's data keeps the first four where the list always had them;
    // later ones are appended (their place on screen is set by the header).
    enum Column { TitleColumn = 0, SexColumn = 1, PathColumn = 2, NumberColumn = 3, DateColumn = 4, PatientIdColumn = 5, ColumnCount = 6 };
    // The date a tree path names: "2024年\3月\5—张三" gives "2024-03-05", a month folder "2024-03",
    // a year folder "2024"; empty when the path names no date.
    static QString pathDate(const QString& path);
    // Sizes the columns for the list's contents: name, sex, date and number within the visible width.
    static void layoutColumns(QTreeWidget* results);

private:
    void fill(const std::vector<records::SearchHit>& hits);
    MainWindow& w_;
    RecordTreeController& tree_;
    RecordsForm& form_;
    const SearchControls ui_;
    records::SearchCriteria listed_;  // what the list shows hits of
    bool hasList_ = false;
    std::function<bool(const records::SearchCriteria&)> department_;
};

}  // namespace usws

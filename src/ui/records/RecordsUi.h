#pragma once
// The record store's behaviour on the main window: login (登录 page), the record tree, the read-only
// record form and the search group (记录 page). One RecordsUi object per window, handed to filing,
// printing, backup and the history panel when they attach.
#include <QObject>

#include <memory>
#include <string>

#include "ui/records/RecordsUiControls.h"

namespace usws {

class MainWindow;
class LoginController;
class RecordTreeController;
class RecordsForm;
class SearchPanel;

class RecordsUi : public QObject {
    Q_OBJECT
public:
    explicit RecordsUi(MainWindow& w);
    ~RecordsUi() override;

    MainWindow& window() { return w_; }
    LoginController& login() { return *login_; }
    RecordTreeController& tree() { return *tree_; }
    RecordsForm& form() { return *form_; }
    SearchPanel& search() { return *search_; }
    // What it built into the 记录 page.
    RecordsUiControls controls() const;

    // Shows the row with 项目索引 k / the last row on the 记录 page.
    Q_INVOKABLE void showRow(int k);
    Q_INVOKABLE void showLastRow();

private:
    MainWindow& w_;
    std::unique_ptr<RecordsForm> form_;
    std::unique_ptr<RecordTreeController> tree_;
    std::unique_ptr<SearchPanel> search_;
    std::unique_ptr<LoginController> login_;
};

// Creates the RecordsUi of the window (called once from attachControllers).
RecordsUi* attachRecords(MainWindow& w);

}  // namespace usws

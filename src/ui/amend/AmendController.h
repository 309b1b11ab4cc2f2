#pragma once
// "更正报告": a filed report loaded back into the 诊断 page's form in a plainly shown 更正 state, filed
// again in place of the shown version with a reason (records/Amend.h), and the 记录 page's
// "已更正（共 N 版）" with the list of versions.
#include <QObject>

#include <QByteArray>
#include <optional>
#include <string>

#include "ui/diagnosis/DiagnosisControls.h"

class QAction;
class QLabel;
class QPushButton;

namespace usws {

class CaptureController;
class FilingController;
class MainWindow;
class RecordsUi;

struct AmendControls {
    QPushButton* amend = nullptr;     // 更正报告按钮 (记录 page, in the shown report's caption row)
    QPushButton* versions = nullptr;  // 更正版本按钮: "已更正（共 N 版）", hidden for a report never amended
    QLabel* strip = nullptr;          // 更正状态标签 (诊断 page): "正在更正 2024-03-05 张三 的报告"
    QAction* treeAction = nullptr;    // 更正报告 in the tree's menu 树形框右键
};

class AmendController : public QObject {
    Q_OBJECT
public:
    AmendController(MainWindow& w, RecordsUi& records, FilingController& filing, CaptureController& capture,
                    const DiagnosisControls& form);
    const AmendControls& controls() const { return ui_; }

    // Loads examination `index` into the 诊断 page's form and enters the 更正 state (asking first
    // when another amendment holds changes). False when there is no such examination.
    bool startAmending(int index);
    bool amending() const { return index_ >= 0; }
    // 记录备案 in the 更正 state: asks the reason and stores the new version. True when stored.
    bool commit();
    // Leaves the 更正 state; the form keeps its texts.
    void leave();
    // Drops the amendment in progress (asking first when it holds changes): leaves the 更正 state
    // and empties the form, so the old report cannot later be filed as a new examination. True when
    // dropped or when there was none; false when the user keeps it.
    bool dropAmendment();
    // The list of versions of the shown examination (a modal window).
    void showVersions();

    // The text of the 更正 strip for an examination.
    static QString stripText(const std::string& timeText, const std::string& name);
    // The reason window: its text, nullopt when cancelled.
    std::optional<std::string> askReason();

private:
    void shownOnRecordsPage(int index);
    bool changed() const;
    void pageChanged(int index);
    void emptyForm();

    MainWindow& w_;
    RecordsUi& records_;
    FilingController& filing_;
    CaptureController& capture_;
    const DiagnosisControls form_;
    AmendControls ui_;
    int index_ = -1;           // the examination being amended
    long long rowid_ = 0;      // and its storage key, so a deletion meanwhile is noticed
    std::string loadedKey_;    // the form as loaded, to tell changes
    QByteArray loadedPicture_; // the stored picture as loaded into the report picture
    int page_ = -1;            // the page shown, to tell when the 诊断 page is left
};

AmendController* attachAmend(MainWindow& w, RecordsUi& records, FilingController& filing, CaptureController& capture);

}  // namespace usws

#pragma once
// Filing the examination of the diagnosis form ("记录备案") and starting the next one ("新建", and the
// right mouse button on it, which also grabs the report picture from the live video).
//
// The controller reads the form into an ExamRecord, hands it to records::fileExamination (one
// transaction; see records/Filing.h) and recordNames (set.dll), then updates the widgets: the button
// reads "记录成功！" only once the examination is on disk, "记录失败！" when the filing failed or was
// interrupted (the database is then as it was).
#include <QElapsedTimer>
#include <QImage>
#include <QObject>

#include <functional>
#include <optional>
#include <string>

#include "records/ExamDatabase.h"
#include "records/Filing.h"
#include "ui/diagnosis/DiagnosisControls.h"
#include "ui/diagnosis/OrganGroup.h"

class QComboBox;
class QPushButton;

namespace usws {

class CaptureController;
class MainWindow;
class RecordsUi;
struct NameListAdditions;

// The filing rules and their test hook, under the names the window's code and tests know.
using records::encodeReportPicture;
using records::setFilingStepHook;

// The other pages' lists that learn the names a filing adds.
struct NameListCombos {
    QComboBox* departments = nullptr;         // 送检科室设置组合框
    QComboBox* referrerDepartment = nullptr;  // 送检医师所在科组合框
    QComboBox* referrers = nullptr;           // 送检医师设置组合框
    QComboBox* examiners = nullptr;           // 检查医师设置组合框
    QComboBox* exportDepartment = nullptr;    // 导出科组合框
};

class FilingController : public QObject {
    Q_OBJECT
public:
    // The organ group's "清空选择" is pressed for a new examination; `capture` gives the report
    // picture, `records` the tree and page that show what was filed.
    FilingController(MainWindow& w, const DiagnosisControls& form, const OrganControls& organs,
                     const NameListCombos& lists, CaptureController& capture, RecordsUi& records);

    // "记录备案". Returns true when the examination was filed. A form without name, findings and
    // impression is refused with the reason on the HintLine.
    bool fileExamination();
    // A press of "记录备案": files, unless the same form was filed less than a second ago.
    void filePressed();
    // "新建": asks first when the form holds unfiled work; the age unit returns to 岁 and the address
    // caption to the one set.dll keeps.
    void newExamination();
    // The right mouse button on "新建" (the same question and captions).
    void newExaminationWithPicture();

    // The examination as the diagnosis form shows it (without the picture).
    records::ExamRecord formRecord() const;
    // The full-size report picture (the blank canvas when there is none).
    QImage reportPicture() const;
    // The lists that learn new names.
    const NameListCombos& nameLists() const { return lists_; }

    // While a filed report is being amended (ui/amend), asked first. file = true: a press of
    // "记录备案" (true: taken by the amendment). file = false: "新建" (nullopt: not amending, else
    // whether the form may be emptied).
    std::function<std::optional<bool>(bool file)> amending;

signals:
    // An examination was filed and committed (its 项目索引).
    void filed(int examination);
    // 新建 is emptying the form for the next patient (sent before the grab of 新建's right press); the
    // last one's examination, and its worklist order, end here.
    void examinationStarted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCaption(const QString& text);
    void clearForm();
    // The form holds a name or report text that is not what was filed last.
    bool unfiledWork() const;
    // True when the form may be emptied: nothing unfiled, or the user said so.
    bool mayClearForm();
    void resetCaptions();
    void addToTree(const records::ExamDatabase::Filed& filed, const records::ExamRecord& exam);
    void selectAndShow(int item);
    void showNewNames(const NameListAdditions& added);

    MainWindow& w_;
    const DiagnosisControls ui_;
    QPushButton* const clearChoices_;
    const NameListCombos lists_;
    CaptureController& capture_;
    RecordsUi& records_;
    bool filing_ = false;
    QElapsedTimer lastFiled_;   // since the last successful press of "记录备案"
    std::string lastFiledKey_;  // the form it filed
};

// Attaches filing to the window's diagnosis form (one line in attachControllers).
FilingController* attachFiling(MainWindow& w, const OrganControls& organs, CaptureController& capture,
                               RecordsUi& records);

}  // namespace usws

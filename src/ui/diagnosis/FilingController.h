#pragma once
// Filing the examination of the diagnosis form ("记录备案") and starting the next one ("新建", and the
// right mouse button on it, which also grabs the report picture from the live video).
//
// One filing writes its rows (folders, examination with its picture) in one transaction: a filing
// that fails or is interrupted leaves the database as it was and the button reading "记录失败！";
// once the button reads "记录成功！" the examination is on disk (the database syncs fully on commit).
#include <QElapsedTimer>
#include <QImage>
#include <QObject>

#include <functional>
#include <string>

#include "records/ExamDatabase.h"

class QPushButton;

namespace usws {

class MainWindow;

// The report picture as it is stored: JPEG at quality 75, encoded in memory. The bytes are those
// the encoder writes to a .jpg file for the same picture.
std::string encodeReportPicture(const QImage& picture);

// Writes the rows of one examination in one transaction: the last year folder and its last month
// folder when their names are those of exam.time, new folders at the end otherwise, then the
// examination row (项目名称 "day—name", images and 性别 from exam.sex: 1 male, anything else 2).
// Returns the indexes (-1 everywhere when nothing was written).
records::ExamDatabase::Filed fileRecord(records::ExamDatabase& db, const records::ExamRecord& exam);

// Test hook: called inside fileRecord after each row is written (1 year folder decided or written,
// 2 month folder, 3 examination row, all before the commit) and by the controller after the commit
// (4) and after the names reached set.dll (5).
void setFilingStepHook(std::function<void(int step)> hook);

class FilingController : public QObject {
    Q_OBJECT
public:
    explicit FilingController(MainWindow& w);

    // The controller attached to a window, or nullptr.
    static FilingController* of(const MainWindow& w);

    // "记录备案". Returns true when the examination was filed. A form without name, findings and
    // impression is refused with the reason on the HintLine.
    bool fileExamination();
    // A press of "记录备案": files, unless the same form was filed less than a second ago.
    void filePressed();
    // "新建".
    void newExamination();
    // The right mouse button on "新建".
    void newExaminationWithPicture();

    // The examination as the diagnosis form shows it (without the picture).
    records::ExamRecord formRecord() const;
    // The full-size report picture (the blank canvas when there is none).
    QImage reportPicture() const;

signals:
    // An examination was filed and committed (its 项目索引).
    void filed(int examination);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCaption(const QString& text);
    void clearForm();
    void clearOrganSelection();
    void addToTree(const records::ExamDatabase::Filed& filed, const records::ExamRecord& exam);
    void selectAndShow(int item);
    void recordNames(const std::string& department, const std::string& referrer, const std::string& examiner);
    void appendTo(const char* combo, const std::string& item);

    MainWindow& w_;
    QPushButton* fileButton_ = nullptr;
    QPushButton* newButton_ = nullptr;
    bool filing_ = false;
    QElapsedTimer lastFiled_;   // since the last successful press of "记录备案"
    std::string lastFiledKey_;  // the form it filed
};

// Attaches filing to the window (one line in attachControllers).
FilingController* attachFiling(MainWindow& w);

}  // namespace usws

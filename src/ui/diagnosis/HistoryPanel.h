#pragma once
// The 历史检查 strip of the 诊断 page: the earlier examinations of the patient on the form, newest
// first (date, examiner, the impression's first line), as soon as the patient is known. It opens over
// the lower part of the video group from the "历史检查" button in the free place of the button row, so
// that no control of the page moves; closed, nothing of it covers the page.
//
// The patient is looked up after the typing pauses (never while a key is pressed). A patient linked
// by id (worklist, the same typed 门诊号/住院号 with the same name and sex) shows at once; a patient of
// the same name, sex and a consistent age is only offered as "可能是同一患者" and shows nothing until
// the physician confirms, after which the filing links the examination to that patient. Every such
// candidate is listed (id, sex, birth date, number of examinations); with several, the physician
// picks one before "是同一患者" links anything.
#include <QObject>
#include <QTimer>

#include <optional>
#include <string>

#include "records/PatientIndex.h"
#include "ui/diagnosis/DiagnosisControls.h"

class QFrame;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace usws {

class FilingController;
class MainWindow;
class RecordsUi;

struct HistoryControls {
    QPushButton* toggle = nullptr;        // 历史检查按钮
    QFrame* strip = nullptr;              // 历史检查面板
    QLabel* patient = nullptr;            // 历史患者标签
    QTreeWidget* list = nullptr;          // 历史检查列表
    QTreeWidget* candidates = nullptr;    // 候选患者列表 (in the list's place while candidates are offered)
    QPushButton* confirm = nullptr;       // 确认同一患者按钮
    QPushButton* copyFindings = nullptr;  // 复制所见按钮
    QPushButton* compare = nullptr;       // 对比按钮
};

class HistoryController : public QObject {
    Q_OBJECT
public:
    HistoryController(MainWindow& w, const DiagnosisControls& form, FilingController& filing);
    ~HistoryController() override;
    const HistoryControls& controls() const { return ui_; }

    // Looks the form's patient up now (the pause timer calls it).
    void refresh();
    // The patient whose history is shown, and the candidates offered (for tests).
    const std::optional<records::Patient>& shownPatient() const { return shown_; }
    const std::vector<records::Patient>& candidates() const { return candidates_; }

private:
    records::ExamRecord formRow() const;
    void confirmCandidate();
    void fillCandidates();
    void showReport();
    void copyFindings();
    void compare();
    std::optional<records::ExamRecord> selectedReport() const;

    MainWindow& w_;
    const DiagnosisControls form_;
    FilingController& filing_;  // reads the form as filing does, tells of each filing
    HistoryControls ui_;
    QTimer pause_;
    std::optional<records::Patient> shown_;
    std::vector<records::Patient> candidates_;
    long long confirmed_ = 0;          // a candidate the physician confirmed, for confirmedName_
    std::string confirmedName_;
    int choiceSource_ = 0;
};

// Builds the strip on the 诊断 page (one line in attachControllers).
HistoryController* attachHistoryPanel(MainWindow& w, FilingController& filing, RecordsUi& records);

}  // namespace usws

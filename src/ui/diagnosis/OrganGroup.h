#pragma once
// The organ group "快捷" of the diagnosis page: the two-page tab control with the 34 organ boxes,
// the disease popup, "清空选择", "快速描述" and "快速结论". A thin layer: each widget event calls one
// OrganBoxesModel operation and the widgets are redrawn from the model.
#include <QObject>

#include <array>

#include "report/OrganBoxesModel.h"
#include "ui/diagnosis/DiagnosisControls.h"

class QCheckBox;
class QFrame;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace usws {

class MainWindow;

// The controls OrganGroup builds in "快捷分组框" (the popup sits on the page, above the group).
struct OrganControls {
    QTabWidget* tabs = nullptr;              // 器官高级选择夹
    // boxes[i] is organ i's box (1..34), named as report::organEntry(i)->control ("肝脏选择框").
    std::array<QCheckBox*, report::organ::Count + 1> boxes{};
    QToolButton* nextPage = nullptr;         // 图形按钮1
    QToolButton* previousPage = nullptr;     // 图形按钮2
    QPushButton* clearChoices = nullptr;     // 清空选择按钮
    QPushButton* describe = nullptr;         // 快速描述按钮
    QPushButton* conclude = nullptr;         // 快速结论按钮
    QFrame* popup = nullptr;                 // 疾病选择外形框
    QListWidget* diseases = nullptr;         // 疾病选择列表框
    QPushButton* clearLines = nullptr;       // 清空所有项按钮
    QPushButton* confirm = nullptr;          // 确认并退出按钮
};

class OrganGroup : public QObject {
    Q_OBJECT
public:
    // Builds into form.organs; the quick buttons write into form.findings / form.impression.
    OrganGroup(MainWindow& w, const DiagnosisControls& form);

    const report::OrganBoxesModel& model() const { return model_; }
    const OrganControls& controls() const { return ui_; }
    // A new examination: every box unticked, black and empty, the popup hidden.
    void newExamination();
    // "快速描述" and "快速结论": append the generated text to the findings / impression box.
    void quickDescription();
    void quickConclusion();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void buildPopup();
    void fitCaptions();
    void fillPopupList();
    // The Menu key or Shift+F10 on box i: the popup opens with the focus in its list.
    void openPopupByKeyboard(int i);
    void redraw();
    void boxClicked(int i, bool nowTicked);
    void lineChanged(QListWidgetItem* item);

    MainWindow& w_;
    const DiagnosisControls form_;
    report::OrganBoxesModel model_;
    OrganControls ui_;
    int listOrgan_ = 0;     // the organ whose lines the list holds
    bool syncing_ = false;  // the program is setting line ticks itself
};

// Creates the organ group in the window's diagnosis form (one line in attachControllers).
OrganGroup* attachOrganGroup(MainWindow& w);

}  // namespace usws

#pragma once
// The organ group "快捷" of the diagnosis page: the two-page tab control with the 34 organ boxes,
// the disease popup, "清空选择", "快速描述" and "快速结论". A thin layer: each widget event calls one
// OrganBoxesModel operation and the widgets are redrawn from the model.
#include <QObject>

#include <array>

#include "report/OrganBoxesModel.h"

class QCheckBox;
class QFrame;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace usws {

class MainWindow;

class OrganGroup : public QObject {
    Q_OBJECT
public:
    explicit OrganGroup(MainWindow& w);

    // The group attached to a window, or nullptr.
    static OrganGroup* of(const MainWindow& w);

    const report::OrganBoxesModel& model() const { return model_; }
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
    void redraw();
    void boxClicked(int i, bool nowTicked);
    void lineChanged(QListWidgetItem* item);

    MainWindow& w_;
    report::OrganBoxesModel model_;
    QTabWidget* tabs_ = nullptr;
    std::array<QCheckBox*, report::organ::Count + 1> boxes_{};
    QToolButton* pageButton1_ = nullptr;
    QToolButton* pageButton2_ = nullptr;
    QFrame* popup_ = nullptr;
    QListWidget* list_ = nullptr;
    int listOrgan_ = 0;     // the organ whose lines the list holds
    bool syncing_ = false;  // the program is setting line ticks itself
};

// Creates the organ group for the window (one line in attachControllers).
OrganGroup* attachOrganGroup(MainWindow& w);

}  // namespace usws

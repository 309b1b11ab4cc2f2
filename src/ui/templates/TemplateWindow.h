#pragma once
// The window "个人模板": the template tree on the left (TemplateTreeEditor), the pages "编辑模板"
// (write and save) and "调用模板" (append a template to the report) on the right, built by
// buildTemplateWindow. It works beside the main window and keeps nothing of its own between
// openings apart from the file. Its hover hints are a table of ui/Hints, shown on its own label.
#include <QWidget>

#include <string>

#include "templates/TemplateStore.h"
#include "ui/templates/TemplateWindowControls.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QTreeWidget;

namespace usws {

class MainWindow;
class TemplateTreeEditor;

class TemplateWindow : public QWidget {
    Q_OBJECT
public:
    enum Page { EditPage = 0, CallPage = 1 };

    explicit TemplateWindow(MainWindow& main, QWidget* parent = nullptr);

    templates::TemplateStore& store() { return store_; }
    const TemplateWindowControls& controls() const { return ui_; }
    QTreeWidget* tree() const { return ui_.tree; }
    QMenu* treeMenu() const { return ui_.treeMenu; }
    QMenu* inputMenu() const { return ui_.inputMenu; }
    QLabel* hintLabel() const { return ui_.hint; }
    const std::string& currentOrgan(Page p) const { return shown_[p].organ; }
    const std::string& currentDisease(Page p) const { return shown_[p].disease; }

    // The tree menu's actions on the selected node (also reached through treeMenu()).
    void renameSelected();
    void markSelected();
    void moveToSelected(bool after);
    void deleteSelected();
    // "保存", the two "复原" and "确认".
    void save();
    void reload(Page p);
    void confirm();
    // Where "树形框右键" opens for a right click at a global mouse position.
    QPoint treeMenuPosition(const QPoint& globalMouse) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What a page shows: its current organ and disease.
    struct Shown {
        std::string organ;
        std::string disease;
    };

    void wirePage(Page p);
    void syncPageWithSelection();
    void organChosen(Page p);
    void diseaseChosen(Page p);
    void readInto(Page p, const std::string& organ, const std::string& disease);
    void clearBoxes(Page p);
    void refillAfterMove();
    void updateAfterRenameOrgan(const std::string& oldName, const std::string& newName);
    void updateAfterRenameDisease(const std::string& organ, const std::string& oldName, const std::string& newName);
    void updateAfterDeleteOrgan(const std::string& organ);
    void updateAfterDeleteDisease(const std::string& organ, const std::string& disease);
    void setInputFontSize(int points);
    void showInputMenu(QPlainTextEdit* box, const QPoint& globalPos);
    void showHintFor(QWidget* w);

    MainWindow& main_;
    templates::TemplateStore store_;
    TemplateWindowControls ui_;
    TemplateTreeEditor* treeEditor_ = nullptr;
    Shown shown_[2];
};

// Attaches "个人模板按钮" of the diagnosis form: a click opens the window (or brings an open one to
// the front).
void attachTemplateButton(MainWindow& w);

}  // namespace usws

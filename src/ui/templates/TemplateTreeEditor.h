#pragma once
// The template tree of the window "个人模板" and its menu "树形框右键": organs with their diseases
// in the file's order, renamed in place, moved by "平移此项" and "移动到此项前/后", deleted. Every
// change is written to the template file first; the tree follows only what was written. The window
// hears of each change through the signals and brings its pages up to date.
#include <QObject>
#include <QPoint>

#include <string>

#include "templates/TemplateStore.h"

class QEvent;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace usws {

struct TemplateWindowControls;

class TemplateTreeEditor : public QObject {
    Q_OBJECT
public:
    // Works on the tree and tree menu of `ui`, inside `window` (its colours tint the icons).
    TemplateTreeEditor(QWidget& window, const TemplateWindowControls& ui, templates::TemplateStore& store);

    // Fills the tree from the file.
    void rebuild();
    // True while the tree is being refilled or a node removed: its selection changes then are not
    // the user's.
    bool rebuilding() const { return rebuilding_; }

    // The selected node: (organ, disease); disease empty for an organ node. False when none.
    bool selectedNode(std::string& organ, std::string& disease) const;
    void selectNode(const std::string& organ, const std::string& disease);
    // Shows an organ open (after a save into it).
    void expandOrgan(const std::string& organ);

    // The menu's actions on the selected node.
    void renameSelected();
    void markSelected();
    void moveToSelected(bool after);
    void deleteSelected();
    // Where "树形框右键" opens for a right click at a global mouse position.
    QPoint menuPosition(const QPoint& globalMouse) const;

signals:
    void organRenamed(const std::string& oldName, const std::string& newName);
    void diseaseRenamed(const std::string& organ, const std::string& oldName, const std::string& newName);
    void organDeleted(const std::string& organ);
    void diseaseDeleted(const std::string& organ, const std::string& disease);
    void moved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void labelEditEnded(QTreeWidgetItem* item);
    void setFolderIcon(QTreeWidgetItem* item, bool open);

    QWidget& window_;
    QTreeWidget* const tree_;
    QMenu* const menu_;
    templates::TemplateStore& store_;
    bool rebuilding_ = false;
    // Label editing: the node, its old name and, for a disease, its organ.
    QTreeWidgetItem* editing_ = nullptr;
    std::string editOldName_, editOrgan_;
};

}  // namespace usws

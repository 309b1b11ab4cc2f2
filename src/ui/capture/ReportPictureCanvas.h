#pragma once
// "诊断画板": the visible 472 x 184 report picture. Takes dropped image files, removes the image
// under a double-click, offers "清空图片" on a right press, and accepts images dragged from the
// image list (ImageListPanel calls dropFile).
#include <QWidget>

#include <functional>

class QAction;
class QMenu;

namespace usws {
namespace capture {
class ReportPicture;
}

class ReportPictureCanvas : public QWidget {
    Q_OBJECT
public:
    ReportPictureCanvas(capture::ReportPicture& picture, QWidget* parent = nullptr);

    // Places the file's picture; `local` is the drop point in this widget. False when the file
    // could not be read (missing, too large); nothing changes then.
    bool dropFile(const QString& path, QPoint local);
    // True when the point (in this widget) lies on the canvas, edges included.
    bool accepts(QPoint local) const;
    // The picture changed from outside (cleared, grabbed to the report): redraw.
    void refresh() { update(); }

    QMenu* menu() const { return menu_; }
    // The point of the full-size picture under a point of this widget (the picture is shown stretched).
    QPoint toPicture(QPoint local) const;
    // The tile holding an image under a point of this widget, or -1.
    int imageTileAt(QPoint local) const;

signals:
    // A short notice for the hint line (a file too large to use).
    void notice(const QString& text);
    // "标注此图" on the image of tile i (tile order).
    void annotateRequested(int tile);
    // A picture was placed by a drop (its marks, if it is a marked grab, are added then).
    void placed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    capture::ReportPicture& picture_;
    QMenu* menu_ = nullptr;
    QAction* annotate_ = nullptr;
    int menuTile_ = -1;
    // Reordering by dragging one image onto another tile.
    int pressTile_ = -1;
    QPoint pressAt_;
    bool moving_ = false;
};

}  // namespace usws

#pragma once
// "诊断画板": the visible 472 x 184 report picture. Takes dropped image files, removes the image
// under a double-click, offers "清空图片" on a right press, and accepts images dragged from the
// image list (ImageListPanel calls dropFile).
#include <QWidget>

#include <functional>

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

signals:
    // A short notice for the hint line (a file too large to use).
    void notice(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    capture::ReportPicture& picture_;
    QMenu* menu_ = nullptr;
};

}  // namespace usws

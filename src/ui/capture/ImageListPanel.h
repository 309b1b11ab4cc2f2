#pragma once
// "截图超级列表框": the grabbed images with their thumbnails. A left press arms a drag of the
// current item; releasing it over the report picture places the file there. Its menu
// "图片列表右键" views, opens with a chosen program, or removes the item.
#include <QListWidget>

class QMenu;

namespace usws {
namespace capture {
class ImageList;
}
class ReportPictureCanvas;
class ImageViewer;

class ImageListPanel : public QListWidget {
    Q_OBJECT
public:
    ImageListPanel(capture::ImageList& list, ReportPictureCanvas* canvas, ImageViewer* viewer,
                   QWidget* parent = nullptr);

    // Makes the items follow the list (after a grab, a removal, a clear).
    void refresh();
    // Item `row` shows its entry's thumbnail again (after marks were made on it).
    void refreshThumbnail(int row);
    // Menu commands, also for tests; they act on the current item and do nothing without one.
    void viewCurrent();
    void openCurrentWith();
    void removeCurrent(bool deleteFile);
    void clearAll(bool deleteFiles);

    QMenu* menu() const { return menu_; }
    bool dragArmed() const { return armed_; }

signals:
    void hint(const QString& text);

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void clearDrag();
    // Icon and cell sizes for which a thumbnail with its caption fits above the scroll bar.
    void fitItems();

    capture::ImageList& list_;
    ReportPictureCanvas* canvas_;
    ImageViewer* viewer_;
    QMenu* menu_ = nullptr;
    bool armed_ = false;
    bool dragging_ = false;
    QString draggedPath_;
};

}  // namespace usws

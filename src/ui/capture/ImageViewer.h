#pragma once
// The image viewer window "图片": one window, showing one file at its own size. Pictures larger
// than the screen are shown scaled down to fit it, keeping their aspect ratio. Its "标注" button
// annotates what it shows when that is a grab of the examination being written or a filed still;
// the marks are drawn over the picture, never into it.
#include <QImage>
#include <QWidget>

#include <string>

class QLabel;
class QToolButton;

namespace usws {

class ImageViewer : public QWidget {
    Q_OBJECT
public:
    explicit ImageViewer(QWidget* parent = nullptr);
    // Opens the window (at the screen's top-left corner) or refreshes it, and brings it to the front.
    void showImage(const QString& path);
    // The same for a picture held in memory (a still filed with an examination); `what` names it
    // beside the caption.
    void showPicture(const QImage& picture, const QString& what);
    QString path() const { return path_; }

    // What is shown, for "标注": a plain file (nothing to keep marks with), a grab of the image list
    // (key: its serial) or a still filed with an examination (key: its id).
    enum class Shown { File, Grab, FiledStill };
    // Says what the picture just shown is and draws its marks; "标注" is enabled from then on.
    void setAnnotatable(Shown kind, long long key, const std::string& overlay);
    // Draws these marks over the shown picture (after they were edited).
    void setOverlay(const std::string& overlay);
    Shown shown() const { return shown_; }
    long long shownKey() const { return key_; }
    QToolButton* annotateButton() const { return annotate_; }

signals:
    // "标注" was clicked on an annotatable picture.
    void annotateRequested();

protected:
    void display(const QImage& img);
    void forgetMarks();
    void closeEvent(QCloseEvent*) override;

private:
    QLabel* caption_ = nullptr;
    QToolButton* close_ = nullptr;
    QToolButton* annotate_ = nullptr;
    QLabel* picture_ = nullptr;
    QString path_;
    QImage image_;  // the picture as read, before it is scaled to the window
    std::string overlay_;
    Shown shown_ = Shown::File;
    long long key_ = 0;
};

}  // namespace usws

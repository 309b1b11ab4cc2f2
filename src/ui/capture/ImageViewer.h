#pragma once
// The image viewer window "图片": one window, showing one file at its own size. Pictures larger
// than the screen are shown scaled down to fit it, keeping their aspect ratio.
#include <QImage>
#include <QWidget>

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

protected:
    void display(const QImage& img);
    void closeEvent(QCloseEvent*) override;

private:
    QLabel* caption_ = nullptr;
    QToolButton* close_ = nullptr;
    QLabel* picture_ = nullptr;
    QString path_;
};

}  // namespace usws

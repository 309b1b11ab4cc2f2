/*
 * Shows one picture in a top-level window with a caption bar above it, scaled down to fit the
 * primary screen when larger. showImage and showPicture both reset the annotation state through
 * forgetMarks before handing the image to display, so setAnnotatable has to come after them, once
 * image_ holds the new picture. display keeps the unscaled image in image_, paints the marks onto
 * a scaled copy only, and sizes the window to picture plus bar. Closing drops the path, the image
 * and the marks.
 */
#include "ui/capture/ImageViewer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>

#include "capture/Annotations.h"
#include "capture/ImageDecode.h"
#include "ui/Scaling.h"

namespace usws {

ImageViewer::ImageViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("图片"));
    setWindowTitle(QStringLiteral("图片"));
    caption_ = new QLabel(QStringLiteral("查看图片"), this);
    caption_->setObjectName(QStringLiteral("标签1"));
    caption_->move(8, 4);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("图形按钮1"));
    close_->setAccessibleName(QStringLiteral("关闭"));
    close_->setText(QStringLiteral("×"));
    close_->resize(22, 22);
    connect(close_, &QToolButton::clicked, this, &QWidget::close);
    annotate_ = new QToolButton(this);
    annotate_->setObjectName(QStringLiteral("标注图片按钮"));
    annotate_->setAccessibleName(QStringLiteral("标注"));
    annotate_->setText(QStringLiteral("标注"));
    annotate_->resize(44, 22);
    annotate_->setEnabled(false);
    annotate_->setToolTip(QStringLiteral("只有本次检查的截图和已备案的图片可以标注"));
    // For a plain file the click does nothing; the signal goes out only for a grab or a filed
    // still.
    connect(annotate_, &QToolButton::clicked, this, [this] {
        if (shown_ != Shown::File) emit annotateRequested();
    });
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("查看图片框"));
    picture_->setAccessibleName(picture_->objectName());
    picture_->move(0, 31);
}

void ImageViewer::showImage(const QString& path) {
    // Marks belong to the previous picture; the caller re-enables "标注" with setAnnotatable
    // afterwards.
    forgetMarks();
    path_ = path;
    caption_->setText(QStringLiteral("查看图片"));
    QImage img;
    // An unreadable file leaves img null, which display shows as an empty 160 x 120 (scaled)
    // window.
    if (auto bytes = capture::readPictureFile(path)) img = capture::decodeBounded(*bytes).image;
    display(img);
}

void ImageViewer::showPicture(const QImage& picture, const QString& what) {
    forgetMarks();
    path_.clear();
    // With what = "X" the caption reads "查看图片  X"; an empty `what` gives the plain caption.
    caption_->setText(what.isEmpty() ? QStringLiteral("查看图片") : QStringLiteral("查看图片  ") + what);
    caption_->adjustSize();
    display(picture);
}

void ImageViewer::forgetMarks() {
    shown_ = Shown::File;
    key_ = 0;
    overlay_.clear();
    annotate_->setEnabled(false);
    annotate_->setToolTip(QStringLiteral("只有本次检查的截图和已备案的图片可以标注"));
}

void ImageViewer::setAnnotatable(Shown kind, long long key, const std::string& overlay) {
    // image_ is set by display, so an unreadable file cannot be annotated; kind File means the
    // same as dropping the marks.
    if (kind == Shown::File || image_.isNull()) {
        forgetMarks();
        return;
    }
    shown_ = kind;
    key_ = key;
    annotate_->setEnabled(true);
    annotate_->setToolTip(QStringLiteral("在此图上加体标、箭头、文字和测量线"));
    setOverlay(overlay);
}

void ImageViewer::setOverlay(const std::string& overlay) {
    // Unchanged marks skip the rescale; while hidden the marks are only stored and appear with the
    // next display.
    if (overlay == overlay_) return;
    overlay_ = overlay;
    if (isVisible() && !image_.isNull()) display(image_);
}

void ImageViewer::display(const QImage& img) {
    image_ = img;
    // Taken before show(), so only the first display of an opening moves the window.
    const bool opening = !isVisible();
    ensurePolished();  // from here on in screen pixels
    const int bar = px(31);
    QSize size = img.isNull() ? px(QSize(160, 120)) : img.size();
    // Limited to the screen: the window and its caption bar must stay reachable.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Room left for the picture: screen minus the caption bar and a px(40) margin. At scale 1
        // with 1920 x 1040 available, avail is 1920 x 969, and a 2000 x 1000 image becomes 1920 x
        // 960.
        const QSize avail = screen->availableGeometry().size() - QSize(0, bar + px(40));
        if (size.width() > avail.width() || size.height() > avail.height())
            size = size.scaled(avail, Qt::KeepAspectRatio);
    }
    size = size.expandedTo(QSize(px(40), 1));
    picture_->resize(size);
    QImage shown = img.isNull() || img.size() == size ? img : img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!shown.isNull() && !overlay_.empty()) {
        // The marks over the shown copy only: the picture itself stays as read.
        shown = shown.convertToFormat(QImage::Format_RGB32);
        QPainter p(&shown);
        // Given the target rectangle and the unscaled size, so marks can be mapped to the shown
        // scale.
        capture::paintOverlay(p, overlay_, QRectF(shown.rect()), img.size());
    }
    picture_->setPixmap(shown.isNull() ? QPixmap() : QPixmap::fromImage(shown));
    setFixedSize(size.width(), size.height() + bar);
    close_->move(size.width() - px(26), px(4));
    annotate_->move(size.width() - px(26 + 50), px(4));
    // Later refreshes keep the window where the user left it.
    if (opening) {
        move(0, 0);
        show();
    }
    raise();
    activateWindow();
}

// After closing, path() is empty and no image is held until the next show.
void ImageViewer::closeEvent(QCloseEvent* e) {
    path_.clear();
    picture_->clear();
    image_ = QImage();
    forgetMarks();
    e->accept();
}

}  // namespace usws

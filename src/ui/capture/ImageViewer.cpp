#include "ui/capture/ImageViewer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>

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
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("查看图片框"));
    picture_->setAccessibleName(picture_->objectName());
    picture_->move(0, 31);
}

void ImageViewer::showImage(const QString& path) {
    path_ = path;
    caption_->setText(QStringLiteral("查看图片"));
    QImage img;
    if (auto bytes = capture::readPictureFile(path)) img = capture::decodeBounded(*bytes).image;
    display(img);
}

void ImageViewer::showPicture(const QImage& picture, const QString& what) {
    path_.clear();
    caption_->setText(what.isEmpty() ? QStringLiteral("查看图片") : QStringLiteral("查看图片  ") + what);
    caption_->adjustSize();
    display(picture);
}

void ImageViewer::display(const QImage& img) {
    const bool opening = !isVisible();
    ensurePolished();  // from here on in screen pixels
    const int bar = px(31);
    QSize size = img.isNull() ? px(QSize(160, 120)) : img.size();
    // Limited to the screen: the window and its caption bar must stay reachable.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize avail = screen->availableGeometry().size() - QSize(0, bar + px(40));
        if (size.width() > avail.width() || size.height() > avail.height())
            size = size.scaled(avail, Qt::KeepAspectRatio);
    }
    size = size.expandedTo(QSize(px(40), 1));
    picture_->resize(size);
    picture_->setPixmap(img.isNull() ? QPixmap()
                                     : QPixmap::fromImage(img.size() == size
                                                              ? img
                                                              : img.scaled(size, Qt::IgnoreAspectRatio,
                                                                           Qt::SmoothTransformation)));
    setFixedSize(size.width(), size.height() + bar);
    close_->move(size.width() - px(26), px(4));
    if (opening) {
        move(0, 0);
        show();
    }
    raise();
    activateWindow();
}

void ImageViewer::closeEvent(QCloseEvent* e) {
    path_.clear();
    picture_->clear();
    e->accept();
}

}  // namespace usws

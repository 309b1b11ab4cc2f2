#include "ui/capture/ReportPictureCanvas.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "capture/ImageDecode.h"
#include "capture/ReportPicture.h"

namespace usws {

ReportPictureCanvas::ReportPictureCanvas(capture::ReportPicture& picture, QWidget* parent)
    : QWidget(parent), picture_(picture) {
    setObjectName(QStringLiteral("诊断画板"));
    setAccessibleName(objectName());
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("图片框右键"));
    auto* clear = menu_->addAction(QStringLiteral("清空图片"));
    clear->setObjectName(QStringLiteral("清空图片"));
    connect(clear, &QAction::triggered, this, [this] {
        picture_.clear();
        update();
    });
}

bool ReportPictureCanvas::accepts(QPoint local) const {
    return local.x() >= 0 && local.x() <= width() && local.y() >= 0 && local.y() <= height();
}

bool ReportPictureCanvas::dropFile(const QString& path, QPoint local) {
    bool tooLarge = false;
    const auto bytes = capture::readPictureFile(path, &tooLarge);
    if (!bytes) {
        if (tooLarge) emit notice(QStringLiteral("图片文件过大，无法放入诊断图片框。"));
        return false;
    }
    if (bytes->isEmpty()) return false;  // an empty file is no picture at all
    // Right of the middle goes to the right half.
    picture_.place(*bytes, local.x() > width() / 2);
    update();
    return true;
}

void ReportPictureCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (picture_.isEmpty() && picture_.previous().isEmpty()) return;
    // The full-size picture is the single image fitted, or the two-image composite: showing it
    // scaled keeps the screen like the printed report.
    const QImage& full = picture_.fullSizePicture();
    if (full.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), full);
}

void ReportPictureCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    picture_.removeAt(e->position().toPoint().x(), width());
    update();
}

void ReportPictureCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) menu_->popup(e->globalPosition().toPoint());
}

void ReportPictureCanvas::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void ReportPictureCanvas::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void ReportPictureCanvas::dropEvent(QDropEvent* e) {
    // Several files dropped at once: the first local one, like a single drop.
    for (const QUrl& url : e->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        dropFile(url.toLocalFile(), e->position().toPoint());
        break;
    }
    e->acceptProposedAction();
}

}  // namespace usws

/*
 * Draws the shared ReportPicture stretched over the whole widget and turns drops, double-clicks,
 * right presses and left drags into edits of it. Widget points become full-size picture points
 * through toPicture; with three or more images the tile layout from ReportPicture decides which
 * image a point hits, while one or two images are told apart by the widget's left and right
 * halves. A left press on a picture of two or more images records its tile, a move past the drag
 * distance starts outlining the target tile, and the release moves the image there. The widget
 * holds no copy of the picture: every paint reads it anew.
 */
#include "ui/capture/ReportPictureCanvas.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QUrl>

#include "capture/ImageDecode.h"
#include "capture/ReportPicture.h"
#include "capture/ReportTiles.h"

namespace usws {

ReportPictureCanvas::ReportPictureCanvas(capture::ReportPicture& picture, QWidget* parent)
    : QWidget(parent), picture_(picture) {
    setObjectName(QStringLiteral("诊断画板"));
    setAccessibleName(objectName());
    setAcceptDrops(true);
    // paintEvent fills the whole rect white first, so Qt need not erase the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("图片框右键"));
    auto* clear = menu_->addAction(QStringLiteral("清空图片"));
    clear->setObjectName(QStringLiteral("清空图片"));
    // Clearing does not emit placed(); only the redraw follows.
    connect(clear, &QAction::triggered, this, [this] {
        picture_.clear();
        update();
    });
    annotate_ = menu_->addAction(QStringLiteral("标注此图"));
    annotate_->setObjectName(QStringLiteral("标注此图"));
    connect(annotate_, &QAction::triggered, this, [this] {
        // menuTile_ is set by the right press that opened the menu; -1 leaves the action disabled.
        if (menuTile_ >= 0) emit annotateRequested(menuTile_);
    });
}

QPoint ReportPictureCanvas::toPicture(QPoint local) const {
    const QSize full = picture_.fullSize();
    // Before the widget has a size the point is returned unchanged instead of dividing by zero.
    if (width() <= 0 || height() <= 0) return local;
    // Inverse of the stretch in paintEvent: with a 472 x 184 widget and a 944 x 368 picture, (236,
    // 92) maps to (472, 184).
    return {int(double(local.x()) * full.width() / width()), int(double(local.y()) * full.height() / height())};
}

int ReportPictureCanvas::imageTileAt(QPoint local) const {
    const int images = int(picture_.images().size());
    if (images == 0) return -1;
    if (picture_.imageCount() < 3) {
        // One image fills the picture; two share it by halves, as a double-click tells them apart.
        if (images == 1) return 0;
        const double middle = width() / 2.0;
        // With width 472 the middle is 236.0: x 100 gives 0, x 300 gives 1, and x 236 exactly
        // gives -1.
        return local.x() == middle ? -1 : local.x() < middle ? 0 : 1;
    }
    const int tile = capture::tileAt(picture_.tiles(), toPicture(local));
    // A tile past the last image is an empty slot and counts as no image; a miss from tileAt stays
    // -1.
    return tile < images ? tile : -1;
}

bool ReportPictureCanvas::accepts(QPoint local) const {
    // width() and height() themselves count, so the far edges are included.
    return local.x() >= 0 && local.x() <= width() && local.y() >= 0 && local.y() <= height();
}

bool ReportPictureCanvas::dropFile(const QString& path, QPoint local) {
    bool tooLarge = false;
    // A missing file and a file above the size limit both give no bytes; tooLarge tells them apart
    // for the notice.
    const auto bytes = capture::readPictureFile(path, &tooLarge);
    if (!bytes) {
        if (tooLarge) emit notice(QStringLiteral("图片文件过大，无法放入诊断图片框。"));
        return false;
    }
    if (bytes->isEmpty()) return false;  // an empty file is no picture at all
    // Right of the middle goes to the right half; with three or four tiles, onto the tile under it.
    if (picture_.imageCount() >= 3) picture_.placeAt(*bytes, toPicture(local));
    else picture_.place(*bytes, local.x() > width() / 2);
    // Sent only after a successful placement, so listeners can add the marks of a marked grab.
    emit placed();
    update();
    return true;
}

void ReportPictureCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // Blank white only when both the picture and its previous() are empty.
    if (picture_.isEmpty() && picture_.previous().isEmpty()) return;
    // While an image is dragged to another tile, the tile it would land on is outlined.
    // The full-size picture is the single image fitted, or the two-image composite: showing it
    // scaled keeps the screen like the printed report.
    const QImage& full = picture_.fullSizePicture();
    if (full.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the full widget, aspect ratio not kept; toPicture undoes exactly this mapping.
    p.drawImage(rect(), full);
    if (moving_) {
        p.setPen(QPen(QColor(0, 120, 215), 2, Qt::DashLine));
        // The paint event carries no mouse position, so the target is read from the cursor;
        // mouseMoveEvent calls update on each move.
        const int target = imageTileAt(mapFromGlobal(QCursor::pos()));
        if (target >= 0 && target != pressTile_) {
            const QSize full = picture_.fullSize();
            const std::vector<QRect> tiles = picture_.tiles();
            if (target < int(tiles.size()) && !full.isEmpty()) {
                const QRect t = tiles[std::size_t(target)];
                // Tile scaled from picture to widget coordinates: with 944 picture pixels over 472
                // widget pixels, a tile at x 472 is drawn from x 236; the -1 keeps the right and
                // bottom edges inside the tile.
                p.drawRect(QRect(t.x() * width() / full.width(), t.y() * height() / full.height(),
                                 t.width() * width() / full.width() - 1, t.height() * height() / full.height() - 1));
            }
        }
    }
}

void ReportPictureCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The press of the double-click may have armed a drag; it is cancelled so the release moves
    // nothing.
    pressTile_ = -1;
    moving_ = false;
    if (picture_.imageCount() >= 3) {
        const int tile = capture::tileAt(picture_.tiles(), toPicture(e->position().toPoint()));
        if (tile >= 0) picture_.removeTile(tile);
    } else {
        // One or two images: ReportPicture decides from x and the width which half to remove.
        picture_.removeAt(e->position().toPoint().x(), width());
    }
    update();
}

void ReportPictureCanvas::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        menuTile_ = imageTileAt(at);
        // The annotate entry is offered only over a tile that holds an image; "清空图片" is always
        // shown.
        annotate_->setEnabled(menuTile_ >= 0);
        menu_->popup(e->globalPosition().toPoint());
        return;
    }
    // With fewer than two images there is nothing to reorder, so pressTile_ stays -1 and moves are
    // ignored.
    if (e->button() == Qt::LeftButton && picture_.images().size() >= 2) {
        pressTile_ = imageTileAt(at);
        pressAt_ = at;
    }
}

void ReportPictureCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (pressTile_ < 0 || !(e->buttons() & Qt::LeftButton)) return;
    // The drag distance keeps a plain click or double-click from becoming a move.
    if (!moving_ && (e->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        moving_ = true;
        setCursor(Qt::ClosedHandCursor);
    }
    if (moving_) update();
}

void ReportPictureCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const bool moved = moving_;
    const int from = pressTile_;
    moving_ = false;
    pressTile_ = -1;
    unsetCursor();
    // A release without a started drag, or one that began off an image, changes nothing.
    if (!moved || from < 0) return;
    const int to = imageTileAt(e->position().toPoint());
    // Dropping on the same tile or off any image leaves the order; the update still clears the
    // outline.
    if (to >= 0 && to != from) picture_.moveTile(from, to);
    update();
}

void ReportPictureCanvas::dragEnterEvent(QDragEnterEvent* e) {
    // Any URL list is accepted here; non-local ones are skipped only at the drop.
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
    // Accepted even when no URL was local or the file could not be placed.
    e->acceptProposedAction();
}

}  // namespace usws

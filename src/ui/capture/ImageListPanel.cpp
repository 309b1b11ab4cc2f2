#include "ui/capture/ImageListPanel.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QProcess>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "capture/ImageList.h"
#include "common/Seams.h"
#include "ui/capture/ImageViewer.h"
#include "ui/capture/ReportPictureCanvas.h"
#include "ui/Scaling.h"
#include "ui/UiHelpers.h"

namespace usws {

ImageListPanel::ImageListPanel(capture::ImageList& list, ReportPictureCanvas* canvas, ImageViewer* viewer,
                               QWidget* parent)
    : QListWidget(parent), list_(list), canvas_(canvas), viewer_(viewer) {
    setObjectName(QStringLiteral("截图超级列表框"));
    setAccessibleName(objectName());
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setMovement(QListView::Static);
    setDragEnabled(false);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitItems();

    connect(this, &QListWidget::currentRowChanged, this, [this](int) {
        emit hint(QStringLiteral("图片列表中的图片可以直接拖放到诊断图片框中。双击图片列表框中某图片，可展开浏览该图片。"));
    });

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("图片列表右键"));
    connect(menu_->addAction(QStringLiteral("查看图片")), &QAction::triggered, this, &ImageListPanel::viewCurrent);
    connect(menu_->addAction(QStringLiteral("打开方式")), &QAction::triggered, this, &ImageListPanel::openCurrentWith);
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("删此项不删文件")), &QAction::triggered, this,
            [this] { removeCurrent(false); });
    connect(menu_->addAction(QStringLiteral("删此项且删文件")), &QAction::triggered, this,
            [this] { removeCurrent(true); });
    // Focus goes back to the list when the menu closes.
    connect(menu_, &QMenu::aboutToHide, this, [this] { setFocus(); });
}

void ImageListPanel::fitItems() {
    // The list is 82 pixels high: a 64-pixel thumbnail and its caption would run under the scroll
    // bar that five or more images bring, so the thumbnails are shown as large as the room above
    // the bar allows (the same size with or without the bar, so nothing jumps).
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, horizontalScrollBar());
    const int cell = height() - 2 * frameWidth() - bar;
    const QFontMetrics fm(font());
    const int side = std::clamp(cell - fm.height() - px(8), px(16), px(64));
    setIconSize(QSize(side, side));
    setGridSize(QSize(std::max(side, fm.horizontalAdvance(QStringLiteral(" 00-00-00"))) + px(8), cell));
}

void ImageListPanel::resizeEvent(QResizeEvent* e) {
    fitItems();
    QListWidget::resizeEvent(e);
}

void ImageListPanel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) fitItems();
    QListWidget::changeEvent(e);
}

void ImageListPanel::refresh() {
    const auto& entries = list_.entries();
    // Appends are the common case: the items already shown stay when they still match the list.
    bool prefix = count() <= int(entries.size());
    for (int i = 0; prefix && i < count(); ++i)
        prefix = item(i)->data(Qt::UserRole).toString() == qs(entries[i].path);
    if (!prefix) clear();
    for (int i = count(); i < int(entries.size()); ++i) {
        auto* it = new QListWidgetItem(QIcon(QPixmap::fromImage(entries[i].thumbnail)), qs(entries[i].caption));
        it->setData(Qt::UserRole, qs(entries[i].path));
        addItem(it);
    }
}

void ImageListPanel::viewCurrent() {
    const int row = currentRow();
    if (row < 0 || row >= list_.size() || !viewer_) return;
    viewer_->showImage(qs(list_.pathAt(row)));
    // A grab of the examination being written can be marked there; the marks stay with the grab.
    const capture::ImageListEntry& e = list_.entries()[std::size_t(row)];
    if (e.thisExamination && !e.still.isNull()) viewer_->setAnnotatable(ImageViewer::Shown::Grab, e.serial, e.overlay);
}

void ImageListPanel::refreshThumbnail(int row) {
    if (row < 0 || row >= count() || row >= list_.size()) return;
    item(row)->setIcon(QIcon(QPixmap::fromImage(list_.entries()[std::size_t(row)].thumbnail)));
}

void ImageListPanel::openCurrentWith() {
    const int row = currentRow();
    if (row < 0 || row >= list_.size()) return;
    const std::string program = FileDialog::getOpenFileName("选择程序", "/usr/bin", "程序 (*)");
    if (program.empty()) return;
    // An argument vector: the image path reaches the program as one argument, never through a shell.
    if (!QProcess::startDetached(qs(program), {qs(list_.pathAt(row))}))
        MessageBox::inform("无法启动所选程序。", "提示");
}

void ImageListPanel::removeCurrent(bool deleteFile) {
    const int row = currentRow();
    if (row < 0 || row >= list_.size()) return;
    list_.removeAt(row, deleteFile);
    // The view is rebuilt from the list: items 1..n again with their thumbnails re-indexed.
    clear();
    refresh();
}

void ImageListPanel::clearAll(bool deleteFiles) {
    list_.clear(deleteFiles);
    clear();
}

void ImageListPanel::clearDrag() {
    armed_ = false;
    dragging_ = false;
    draggedPath_.clear();
}

void ImageListPanel::mousePressEvent(QMouseEvent* e) {
    QListWidget::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) {
        const int row = currentRow();
        if (row >= 0 && row < list_.size() && itemAt(e->position().toPoint())) {
            armed_ = true;
            dragging_ = false;
            draggedPath_ = qs(list_.pathAt(row));
        } else {
            clearDrag();
        }
    } else if (e->button() == Qt::RightButton) {
        if (currentRow() >= 0 && currentRow() < list_.size()) menu_->popup(e->globalPosition().toPoint());
    }
}

void ImageListPanel::mouseMoveEvent(QMouseEvent* e) {
    if (armed_ && (e->buttons() & Qt::LeftButton)) {
        if (!dragging_) setCursor(Qt::DragCopyCursor);
        dragging_ = true;
        return;  // the list itself does not rubber-band or scroll while an image is dragged
    }
    QListWidget::mouseMoveEvent(e);
}

void ImageListPanel::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && dragging_ && canvas_) {
        // Qt keeps the mouse grabbed by this list from the press on, wherever the pointer goes.
        const QPoint onCanvas = canvas_->mapFromGlobal(e->globalPosition().toPoint());
        if (canvas_->isVisible() && canvas_->accepts(onCanvas)) canvas_->dropFile(draggedPath_, onCanvas);
    }
    if (e->button() == Qt::LeftButton) {
        if (dragging_) unsetCursor();
        clearDrag();
    }
    QListWidget::mouseReleaseEvent(e);
}

void ImageListPanel::mouseDoubleClickEvent(QMouseEvent* e) {
    QListWidget::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton && itemAt(e->position().toPoint())) viewCurrent();
}

}  // namespace usws

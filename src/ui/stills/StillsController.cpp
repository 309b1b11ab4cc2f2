/*
 * Handles examination stills outside the capture screen. It shows a thumbnail strip of filed
 * stills on the records page and a storage-format choice on the settings page. It also files the
 * current examination's grabs and opens the annotation window for a grab, a filed still or a
 * report-picture tile. Marks are kept as overlay text beside unchanged pixels. After each edit
 * they are copied to every other place showing the same image: list thumbnails, the viewer, and
 * report-picture tiles matched by decoding their bytes. The tile paths return early until
 * attachCapture has set picture_.
 */
#include "ui/stills/StillsController.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTreeWidget>

#include "capture/Annotations.h"
#include "capture/ImageDecode.h"
#include "capture/ImageList.h"
#include "capture/ReportPicture.h"
#include "common/Seams.h"
#include "records/Filing.h"
#include "settings/SettingsKeys.h"
#include "ui/capture/CaptureController.h"
#include "ui/capture/ImageListPanel.h"
#include "ui/capture/ImageViewer.h"
#include "ui/capture/ReportPictureCanvas.h"
#include "ui/diagnosis/FilingController.h"
#include "ui/HintLine.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordsForm.h"
#include "ui/records/RecordsUi.h"
#include "ui/records/RecordsUiControls.h"
#include "ui/settings/SettingsPage.h"
#include "ui/stills/AnnotationEditor.h"
#include "ui/stills/ReportLayoutChoice.h"
#include "ui/UiHelpers.h"

namespace usws {

namespace {

constexpr int kStripHeight = 124;  // taken from the foot of the search results for the stills
// The thumbnail size; the list's grid adds 8 pixels across and 22 below for the caption.
const QSize kIcon(64, 48);

// Returns a null image when the bytes cannot be decoded; callers check isNull.
QImage decodeStill(const std::string& data) {
    QImage img;
    img.loadFromData(reinterpret_cast<const uchar*>(data.data()), int(data.size()));
    return img;
}

// The still as shown in the list: with its marks drawn over a copy.
QIcon thumbnail(const std::string& data, const std::string& overlay) {
    // Marks are burned into a decoded copy only. A still that cannot be decoded yields a plain
    // white icon.
    QImage img = decodeStill(data);
    if (!overlay.empty() && !img.isNull()) img = capture::burnIn(img, capture::overlayFromText(overlay));
    QImage t(kIcon, QImage::Format_RGB32);
    t.fill(Qt::white);
    if (!img.isNull()) {
        const QImage s = img.scaled(kIcon, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&t);
        // The scaled still is centred on the white 64×48 field, so every icon has one size.
        p.drawImage((kIcon.width() - s.width()) / 2, (kIcon.height() - s.height()) / 2, s);
    }
    return QIcon(QPixmap::fromImage(t));
}

}  // namespace

StillsController::StillsController(MainWindow& w, capture::ImageList& list, FilingController& filing, RecordsForm& form,
                                   const SearchControls& search, ImageViewer* viewer)
    : QObject(&w), w_(w), list_(list), viewer_(viewer) {
    setObjectName(QStringLiteral("StillsController"));

    // 记录 page: the stills take the foot of the search group, below a shorter result list.
    QTreeWidget* results = search.results;
    auto* group = static_cast<QWidget*>(results->parentWidget());
    const QRect r = results->geometry();
    // The strip takes kStripHeight pixels from the bottom of the result list. With results 400
    // high, the list becomes 276 high and the caption starts at y + 280.
    results->setGeometry(r.x(), r.y(), r.width(), r.height() - kStripHeight);
    const int top = r.y() + r.height() - kStripHeight + 4;
    auto* caption = new QLabel(QStringLiteral("检查图片"), group);
    caption->setObjectName(QStringLiteral("检查图片标签"));
    caption->setGeometry(r.x() + 2, top, 120, 22);
    ui_.exportAll = named(new QPushButton(QStringLiteral("导出图片"), group), "导出图片按钮");
    ui_.exportAll->setGeometry(r.x() + r.width() - 74, top, 74, 24);
    ui_.exportAll->setEnabled(false);
    ui_.list = named(new QListWidget(group), "检查图片列表框");
    ui_.list->setGeometry(r.x(), top + 28, r.width(), kStripHeight - 30);
    // The icons form a single non-wrapping row that scrolls sideways; the vertical bar stays off.
    ui_.list->setViewMode(QListView::IconMode);
    ui_.list->setFlow(QListView::LeftToRight);
    ui_.list->setWrapping(false);
    ui_.list->setIconSize(kIcon);
    ui_.list->setMovement(QListView::Static);
    ui_.list->setGridSize(QSize(kIcon.width() + 8, kIcon.height() + 22));
    ui_.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ui_.list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui_.list->setToolTip(QStringLiteral("双击图片可展开浏览"));
    connect(ui_.list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) { openStill(ui_.list->row(it)); });
    connect(ui_.exportAll, &QPushButton::clicked, this, [this] { exportShown(); });
    menu_ = new QMenu(ui_.list);
    menu_->setObjectName(QStringLiteral("检查图片右键"));
    QAction* view = menu_->addAction(QStringLiteral("查看图片"));
    QAction* mark = menu_->addAction(QStringLiteral("标注图片"));
    ui_.list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_.list, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        // Right-clicking an item makes it current first, since both menu actions act on the
        // current row. A click on empty space opens no menu.
        if (QListWidgetItem* it = ui_.list->itemAt(at)) {
            ui_.list->setCurrentItem(it);
            menu_->popup(ui_.list->viewport()->mapToGlobal(at));
        }
    });
    connect(view, &QAction::triggered, this, [this] { openStill(ui_.list->currentRow()); });
    connect(mark, &QAction::triggered, this, [this] { annotateStill(ui_.list->currentRow()); });
    // Each time the form shows a record, the strip is rebuilt for that record's index.
    connect(&form, &RecordsForm::shown, this, [this](int index) { showStillsOf(index); });

    // 设置 page: how the stills are stored.
    ui_.formatGroup = w.controls().settingsPage->addGroup("图片保存格式分组框", QStringLiteral("检查图片保存格式"), 64);
    ui_.jpeg = named(new QRadioButton(QStringLiteral("JPEG（质量90，文件小）"), ui_.formatGroup), "JPEG格式单选框");
    ui_.jpeg->setGeometry(16, 26, 220, 24);
    ui_.png = named(new QRadioButton(QStringLiteral("PNG（无损，文件大）"), ui_.formatGroup), "PNG格式单选框");
    ui_.png->setGeometry(250, 26, 220, 24);
    format_ = records::stillFormatFromSetting(
        keys::read(w.state().settingsPath(), keys::kStillFormat));
    (format_ == records::StillFormat::Png ? ui_.png : ui_.jpeg)->setChecked(true);
    // Each radio button reacts only when turned on, so a switch calls setFormat once, not once per
    // button.
    connect(ui_.jpeg, &QRadioButton::toggled, this, [this](bool on) {
        if (on) setFormat(records::StillFormat::Jpeg);
    });
    connect(ui_.png, &QRadioButton::toggled, this, [this](bool on) {
        if (on) setFormat(records::StillFormat::Png);
    });

    // Filing: the grabs since the last 新建 go with the examination.
    connect(&filing, &FilingController::examinationStarted, this, [this] { list_.startExamination(); });
    // The list gets an encoder for the stored format before any grab arrives.
    useFormatForGrabs();
    if (viewer_) connect(viewer_, &ImageViewer::annotateRequested, this, [this] { annotateViewed(); });
    // The returned handle is removed in the destructor, so filing stops calling this controller
    // once it is gone.
    writer_ = records::addFilingWriter([this](records::ExamDatabase& db, long long rowid) { return fileStills(db, rowid); });
}

StillsController::~StillsController() { records::removeFilingWriter(writer_); }

void StillsController::useFormatForGrabs() {
    // Each grab is encoded as it is listed, off the window's thread: filing then only stores bytes.
    const records::StillFormat f = format_;
    // The format is captured by value; setFormat installs a fresh encoder rather than changing
    // this one.
    list_.setEncoder(records::stillFormatExtension(f), [f](const QImage& img) { return records::encodeStill(img, f); });
}

void StillsController::setFormat(records::StillFormat f) {
    format_ = f;
    useFormatForGrabs();
    // The format applies for the session even when the setting cannot be written, and the hint
    // says so.
    const bool ok = keys::write(w_.state().settingsPath(), keys::kStillFormat, records::stillFormatSetting(f));
    if (auto* h = w_.hintLine())
        h->show(!ok ? QStringLiteral("无法写入设置文件，图片保存格式未保存。")
                : f == records::StillFormat::Png ? QStringLiteral("记录备案时检查图片将以PNG无损格式保存。")
                                                 : QStringLiteral("记录备案时检查图片将以JPEG格式（质量90）保存。"));
}

bool StillsController::fileStills(records::ExamDatabase& db, long long rowid) {
    std::vector<records::Still> stills;
    // Every still in one filing uses the current format.
    const std::string kind = records::stillFormatExtension(format_);
    for (const capture::ImageListEntry* e : list_.examinationEntries()) {
        // Encoded at the grab as a rule; a grab whose encoding is missing or of the other format is
        // encoded now.
        std::string bytes = capture::ImageList::encodedStill(*e, kind);
        // An empty result means no usable encoding, so the still is encoded from its pixels here.
        stills.push_back(bytes.empty() ? records::makeStill(e->still, e->grabbed, format_)
                                       : records::makeStill(std::move(bytes), e->still.size(), e->grabbed, format_));
        // The marks made before filing go with the still; its pixels stay as grabbed.
        stills.back().overlay = e->overlay;
    }
    return records::storeStills(db, rowid, stills);
}

void StillsController::showStillsOf(int index) {
    ui_.list->clear();
    shownIds_.clear();
    // The strip is cleared before the lookup, so with no database or a negative index it stays
    // empty and export stays disabled.
    shownRowid_ = 0;
    auto* db = w_.store().exam();
    if (db && index >= 0) {
        shownRowid_ = db->rowidOf(index);
        for (const records::Still& s : records::stillsOf(*db, shownRowid_, true)) {
            // For the caption, stamps of at least 19 characters lose their first 11 characters;
            // the tooltip keeps the full stamp.
            const QString time = QString::fromStdString(s.taken.size() >= 19 ? s.taken.substr(11) : s.taken);
            auto* it = new QListWidgetItem(thumbnail(s.data, s.overlay), time, ui_.list);
            it->setToolTip(QStringLiteral("%1 × %2，%3").arg(s.width).arg(s.height).arg(QString::fromStdString(s.taken)));
            // shownIds_ keeps the list's row order, so a row number maps straight to a still id.
            shownIds_.push_back(s.id);
        }
    }
    ui_.exportAll->setEnabled(!shownIds_.empty());
}

void StillsController::openStill(int row) {
    auto* db = w_.store().exam();
    // Rows outside the shown ids, such as -1 for no current item, are ignored.
    if (!db || row < 0 || row >= int(shownIds_.size()) || !viewer_) return;
    const records::Still s = records::stillById(*db, shownIds_[std::size_t(row)]);
    viewer_->showPicture(decodeStill(s.data), QString::fromStdString(s.taken));
    // The viewer is told what it shows, so its annotate request comes back to annotateFiled with
    // this id.
    viewer_->setAnnotatable(ImageViewer::Shown::FiledStill, s.id, s.overlay);
}

void StillsController::exportShown() {
    auto* db = w_.store().exam();
    if (!db || shownIds_.empty()) return;
    const std::string start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    const std::string folder = FileDialog::getExistingDirectory("导出图片到文件夹", start);
    // An empty folder means the dialog was cancelled.
    if (folder.empty()) return;
    std::string why;
    // Each still as filed, and beside a marked one a copy with its marks drawn in.
    const auto files = records::exportStills(*db, shownRowid_, folder, &why, [](const QImage& pixels, const std::string& overlay) {
        return capture::burnIn(pixels, capture::overlayFromText(overlay));
    });
    // Any reason set by exportStills counts as failure, and no hint is shown.
    if (!why.empty()) {
        MessageBox::inform("图片导出失败：" + why, "提示", MsgIcon::Information);
        return;
    }
    if (auto* h = w_.hintLine())
        h->show(files.size() > shownIds_.size()
                    ? QStringLiteral("已导出%1张图片及%2张带标注的副本到 %3")
                          .arg(shownIds_.size())
                          .arg(files.size() - shownIds_.size())
                          .arg(QString::fromStdString(folder))
                    : QStringLiteral("已导出%1张图片到 %2").arg(files.size()).arg(QString::fromStdString(folder)));
}

void StillsController::annotateStill(int row) {
    if (row < 0 || row >= int(shownIds_.size())) return;
    annotateFiled(shownIds_[std::size_t(row)]);
}

void StillsController::annotateFiled(long long id) {
    auto* db = w_.store().exam();
    if (!db) return;
    const records::Still s = records::stillById(*db, id);
    const QImage img = decodeStill(s.data);
    if (img.isNull()) return;
    capture::Overlay o = capture::overlayFromText(s.overlay);
    // An overlay without its own scale takes the still's stored scale.
    if (o.mmPerPixel <= 0) o.mmPerPixel = s.mmPerPixel;
    AnnotationEditor editor(img, o, &w_);
    if (editor.exec() != QDialog::Accepted) return;
    // An overlay with no marks and no scale is stored as empty text.
    const std::string overlay = editor.overlay().empty() && editor.overlay().mmPerPixel <= 0
                                    ? std::string()
                                    : capture::overlayToText(editor.overlay());
    // On a failed write nothing else is updated, so thumbnails and the viewer keep the old marks.
    if (!records::setStillOverlay(*db, s.id, overlay)) {
        MessageBox::inform("标注未能保存：无法写入数据库。", "提示", MsgIcon::Information);
        return;
    }
    // The marks show wherever the still is shown.
    for (std::size_t row = 0; row < shownIds_.size(); ++row)
        if (shownIds_[row] == id && int(row) < ui_.list->count()) ui_.list->item(int(row))->setIcon(thumbnail(s.data, overlay));
    if (viewer_ && viewer_->shown() == ImageViewer::Shown::FiledStill && viewer_->shownKey() == id) viewer_->setOverlay(overlay);
    if (auto* h = w_.hintLine()) h->show(QStringLiteral("标注已保存，原图像素未改动。"));
}

void StillsController::attachCapture(capture::ReportPicture& picture, ReportPictureCanvas* canvas, ImageListPanel* panel) {
    picture_ = &picture;
    canvas_ = canvas;
    panel_ = panel;
    if (!canvas_) return;
    connect(canvas_, &ReportPictureCanvas::annotateRequested, this, [this](int tile) { annotateTile(tile); });
    connect(canvas_, &ReportPictureCanvas::placed, this, [this] { marksToPlacedTiles(); });
}

void StillsController::annotateViewed() {
    if (!viewer_) return;
    // The key is the list serial for a grab and the still id for a filed still; a plain file is
    // not annotated.
    const long long key = viewer_->shownKey();
    switch (viewer_->shown()) {
    case ImageViewer::Shown::Grab: annotateGrab(key); break;
    case ImageViewer::Shown::FiledStill: annotateFiled(key); break;
    case ImageViewer::Shown::File: break;
    }
}

void StillsController::annotateGrab(long long serial) {
    const int row = list_.indexOf(serial);
    if (row < 0) return;
    const capture::ImageListEntry& e = list_.entries()[std::size_t(row)];
    // Only grabs of the current examination that have pixels can be annotated.
    if (!e.thisExamination || e.still.isNull()) return;
    AnnotationEditor editor(e.still, capture::overlayFromText(e.overlay), &w_);
    if (editor.exec() != QDialog::Accepted) return;
    // The list may have changed while the window was open: the grab is looked up again.
    const int now = list_.indexOf(serial);
    if (now >= 0) setGrabMarks(now, capture::overlayToText(editor.overlay()));
}

void StillsController::setGrabMarks(int row, const std::string& overlay) {
    // When the list rejects the overlay, nothing else changes.
    if (!list_.setOverlay(row, overlay)) return;
    const capture::ImageListEntry& e = list_.entries()[std::size_t(row)];
    if (panel_) panel_->refreshThumbnail(row);
    if (viewer_ && viewer_->shown() == ImageViewer::Shown::Grab && viewer_->shownKey() == e.serial)
        viewer_->setOverlay(e.overlay);
    // The tiles of the report picture showing this grab are marked alike.
    if (!picture_) return;
    const auto images = picture_->images();
    bool changed = false;
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Tiles already carrying these marks are skipped before the costlier decode. This also
        // keeps annotateTile's call from touching its own tile again.
        if (images[i].overlay == e.overlay) continue;
        // A tile belongs to this grab when the list reports the decoded tile image as showing this
        // row.
        if (list_.entryShowing(capture::decodeBounded(images[i].bytes).image) != row) continue;
        picture_->setOverlay(int(i), e.overlay);
        changed = true;
    }
    if (changed && canvas_) canvas_->refresh();
}

void StillsController::annotateTile(int tile) {
    if (!picture_) return;
    const auto images = picture_->images();
    if (tile < 0 || tile >= int(images.size())) return;
    const QImage img = capture::decodeBounded(images[std::size_t(tile)].bytes).image;
    if (img.isNull()) return;
    AnnotationEditor editor(img, capture::overlayFromText(images[std::size_t(tile)].overlay), &w_);
    if (editor.exec() != QDialog::Accepted) return;
    const std::string overlay = capture::overlayToText(editor.overlay());
    picture_->setOverlay(tile, overlay);
    if (canvas_) canvas_->refresh();
    // The edited tile's image is matched to a grab, which gets the same marks and passes them on
    // to its other tiles.
    const int row = list_.entryShowing(img);
    if (row >= 0) setGrabMarks(row, overlay);
}

void StillsController::marksToPlacedTiles() {
    if (!picture_) return;
    bool any = false;
    // Checks the examination's grabs for any marks before decoding a single tile.
    for (const capture::ImageListEntry* e : list_.examinationEntries()) any = any || !e->overlay.empty();
    if (!any) return;  // nothing to carry over: no decoding on each drop
    const auto images = picture_->images();
    bool changed = false;
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Tiles that already have marks keep them; only unmarked tiles take on their grab's marks.
        if (!images[i].overlay.empty()) continue;
        const int row = list_.entryShowing(capture::decodeBounded(images[i].bytes).image);
        if (row < 0 || list_.entries()[std::size_t(row)].overlay.empty()) continue;
        picture_->setOverlay(int(i), list_.entries()[std::size_t(row)].overlay);
        changed = true;
    }
    if (changed && canvas_) canvas_->refresh();
}

StillsController* attachStills(MainWindow& w, CaptureController& capture, FilingController& filing, RecordsUi& records) {
    // The controller is parented to the window, which owns it.
    auto* c = new StillsController(w, capture.session().list(), filing, records.form(), records.controls().search,
                                   capture.viewer());
    capture::ReportPicture& picture = capture.session().picture();
    // The layout choice is parented to the window through its QObject base, so the window owns
    // this bare new.
    new ReportLayoutChoice(w, picture, capture.canvas());
    // Runs after construction, so the tile paths work from here on.
    c->attachCapture(picture, capture.canvas(), capture.listPanel());
    return c;
}

}  // namespace usws

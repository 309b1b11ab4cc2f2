/*
 * Builds the image-acquisition widgets on the diagnosis page and connects them to a
 * capture::CaptureSession, which holds the video, the grabber, the image list and the report
 * picture. The constructor creates the session first and then builds the video box, report canvas,
 * image list, region bars and method menu in that order, because later builders use widgets made
 * by earlier ones. Every video start goes through showRunningState, which shows either the live
 * picture with its buttons or the no-device labels. An event filter catches right-button releases
 * on the start and grab buttons: on start it stops the video, and on grab it pops up the method
 * menu.
 */
#include "ui/capture/CaptureController.h"

#include <QActionGroup>
#include <algorithm>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "common/Seams.h"
#include "ui/capture/CaptureRegionBar.h"
#include "ui/capture/ImageListPanel.h"
#include "ui/capture/ImageViewer.h"
#include "ui/MainWindow.h"
#include "ui/capture/ReportPictureCanvas.h"
#include "ui/Scaling.h"
#include "ui/UiHelpers.h"
#include "ui/capture/VideoDialogs.h"
#include "ui/capture/VideoView.h"

namespace usws {

namespace {
// Creates a named push button at fixed geometry; the parent owns it through Qt's parent-child
// ownership.
QPushButton* button(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(x, y, w, h);
    return b;
}
}  // namespace

// The diagnosis controls are kept by value, and only the two capture method radio buttons are
// taken from the settings controls.
CaptureController::CaptureController(MainWindow& w, const DiagnosisControls& form, const SettingsControls& settings)
    : QObject(&w), w_(w), form_(form), cardRadio_(settings.captureByCard), boxRadio_(settings.captureByVideoBox) {
    setObjectName(QStringLiteral("图像采集"));
    // Must come before the build calls, since each of them reads session_.
    session_ = std::make_unique<capture::CaptureSession>(w.state());
    // Created before buildImageList, which hands the viewer to the list panel.
    viewer_ = new ImageViewer(&w);
    buildVideoBox();
    // Runs before buildImageList because the panel receives ui_.canvas; built later, the panel
    // would get a null canvas and dropping onto the picture would do nothing.
    buildReportCanvas();
    buildImageList();
    // Runs after buildVideoBox because the bars' offset is measured from the placed video view.
    buildBars();
    wireMethod();

    // When grabbing by video box, the grabber asks the VideoView for its current preview image
    // through this lambda.
    session_->grabber().setPreviewGrabber([this] { return ui_.video->previewImage(); });
    // Only a stored video-box method is re-applied here; for Card nothing is called.
    if (w.state().captureMethod == CaptureMethod::VideoBox)
        session_->grabber().applyStoredMethod(CaptureMethod::VideoBox);

    // The video window is created and started only when the main window emits firstActivated, not
    // in the constructor.
    connect(&w, &MainWindow::firstActivated, this, [this] {
        session_->video().createWindow();
        startVideo();
    });
    connect(&w, &MainWindow::hotkeyPressed, this, &CaptureController::hotkeyGrab);
    // The driver is disconnected when the main window emits closing.
    connect(&w, &MainWindow::closing, this, [this] { session_->video().disconnectDriver(); });
}

CaptureController::~CaptureController() = default;


void CaptureController::buildVideoBox() {
    // The box starts with the not-started caption until startVideo reports a result.
    form_.video->setTitle(QStringLiteral("视频未启动"));

    // Lowered so that every widget built after it in the box lies above it.
    auto* under = ui_.videoUnder = named(new QLabel(form_.video), "视频底面透明标签");
    under->setGeometry(10, 361, 448, 37);
    under->lower();

    // The picture's top is at least 14: a caption 18 design pixels tall puts the picture at y 18,
    // while any shorter caption keeps it at 14.
    ui_.video = named(new VideoView(session_->video(), form_.video), "视频标签");
    // Below the box's caption, which tells the video state: a caption font taller than the old
    // 12-pixel one moves the picture down by the difference (the region bars follow the picture).
    ui_.video->setGeometry(1, std::max(14, fromScreen(ui_.video, form_.video->fontMetrics().height())), 458, 343);

    ui_.noDevice = named(new QLabel(QStringLiteral("      无法连接视频设备哦"), form_.video), "无法连接标签");
    ui_.noDevice->setGeometry(1, 16, 458, 40);
    ui_.noDeviceReasons = named(new QLabel(QStringLiteral("\r\n    1、您的视频设备没有安装驱动程序？\r\n\r\n"
                                                       "    2、您的视频设备没有连接到电脑？或者接触不良？\r\n\r\n"
                                                       "    3、其他软件正占用视频设备？请关闭其他所有视频软件。\r\n\r\n"
                                                       "    4、您还没有视频设备？"),
                                        form_.video),
                             "无法连接原因标签");
    ui_.noDeviceReasons->setGeometry(1, 48, 458, 310);
    ui_.noDeviceReasons->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Five 68-pixel buttons share one row at y 363, with a 76-pixel step between them.
    ui_.grab = button(form_.video, "采集图像按钮", "采集图像", 76, 363, 68, 26);
    ui_.region = button(form_.video, "采集区域按钮", "采集区域", 152, 363, 68, 26);
    ui_.format = button(form_.video, "视频格式按钮", "视频格式", 228, 363, 68, 26);
    ui_.device = button(form_.video, "视频设备按钮", "视频设备", 304, 363, 68, 26);
    ui_.start = button(form_.video, "启动视频按钮", "启动/停止", 380, 363, 68, 26);

    // Before the first start: the picture label and the four video buttons wait hidden.
    ui_.video->hide();
    // Only the start button stays visible, so the user can start the video.
    for (QWidget* b : {static_cast<QWidget*>(ui_.grab), static_cast<QWidget*>(ui_.region),
                       static_cast<QWidget*>(ui_.format), static_cast<QWidget*>(ui_.device)})
        b->hide();
    ui_.noDevice->hide();
    ui_.noDeviceReasons->hide();

    connect(ui_.grab, &QPushButton::clicked, this, [this] { grabStill(true); });
    connect(ui_.region, &QPushButton::clicked, this, &CaptureController::toggleRegionBars);
    connect(ui_.start, &QPushButton::clicked, this, &CaptureController::startVideo);
    // Both buttons are filtered so that eventFilter sees their right-button releases.
    ui_.start->installEventFilter(this);
    ui_.grab->installEventFilter(this);

    // On accept, the chosen settings replace the current ones and are saved, and a running video
    // is restarted with them. On cancel, the Card method still re-measures the device frame.
    connect(ui_.device, &QPushButton::clicked, this, [this] {
        VideoDeviceDialog dlg(session_->video().settings(), &w_);
        const bool changed = dlg.exec() == QDialog::Accepted;
        if (changed) {
            session_->video().setSettings(dlg.chosen());
            session_->video().settings().save(w_.state().settingsPath());
            if (running()) startVideo();  // reconnects to the chosen device and measures it
            return;
        }
        if (w_.state().captureMethod == CaptureMethod::Card) session_->grabber().measureDeviceFrame();
    });
    // Same flow as the device dialog, but for the video format.
    connect(ui_.format, &QPushButton::clicked, this, [this] {
        VideoFormatDialog dlg(session_->video().settings(), &w_);
        const bool changed = dlg.exec() == QDialog::Accepted;
        if (changed) {
            session_->video().setSettings(dlg.chosen());
            session_->video().settings().save(w_.state().settingsPath());
            if (running()) startVideo();
            return;
        }
        if (w_.state().captureMethod == CaptureMethod::Card) session_->grabber().measureDeviceFrame();
    });
}

void CaptureController::buildBars() {
    // For example, if the preview maps to design point 15,50 on the page, the offset is 4,8, and
    // each bar is shifted by that amount.
    QWidget* page = w_.page(MainWindow::DiagnosisPageIndex);
    // Page-control coordinates put the preview's top-left at 11,42; the bars' parent is the page.
    const QPoint offset = toDesign(page, ui_.video->mapTo(page, QPoint(0, 0))) - QPoint(11, 42);
    // Each bar is stored at its enum's integer value, so the Bar values must fit the four slots of
    // bars_.
    for (auto b : {capture::Bar::Top, capture::Bar::Bottom, capture::Bar::Left, capture::Bar::Right}) {
        // All four bars edit the same captureRegion in the window state by reference.
        auto* bar = new CaptureRegionBar(b, w_.state().captureRegion, page);
        bar->setOffset(offset);
        bar->follow();
        bar->hide();
        // After a drag that changed the region, the grabber's sizes are recomputed and only the
        // dragged bar's keys are saved.
        bar->onDragEnd = [this](capture::Bar which) {
            session_->grabber().recomputeSizes();
            capture::saveRegionKeys(w_.state().settingsPath(), w_.state().captureRegion, which);
        };
        bars_[int(b)] = bar;
    }
}

void CaptureController::buildImageList() {
    QWidget* page = w_.page(MainWindow::DiagnosisPageIndex);
    ui_.imageList = new ImageListPanel(session_->list(), ui_.canvas, viewer_, form_.imageListFrame);
    ui_.imageList->setGeometry(5, 1, 342, 82);
    connect(ui_.imageList, &ImageListPanel::hint, this, &CaptureController::hint);

    // These buttons are children of the page, so their design y is shifted up by kPageTop.
    auto* keep = ui_.clearKeep = button(page, "清空不删除按钮", " 清空不删除图片", 364, 442 - kPageTop, 106, 28);
    auto* drop = ui_.clearDelete = button(page, "清空且删除按钮", " 清空且删除图片", 364, 477 - kPageTop, 106, 28);
    connect(keep, &QPushButton::clicked, this, [this] { clearImageList(false); });
    connect(drop, &QPushButton::clicked, this, [this] { clearImageList(true); });
}

void CaptureController::buildReportCanvas() {
    ui_.canvas = new ReportPictureCanvas(session_->picture(), form_.form);
    ui_.canvas->setGeometry(12, 46, capture::kReportCanvasWidth, capture::kReportCanvasHeight);
    connect(ui_.canvas, &ReportPictureCanvas::notice, this, &CaptureController::hint);
}

void CaptureController::wireMethod() {
    // The QActionGroup makes the two checkable actions mutually exclusive.
    methodMenu_ = new QMenu(&w_);
    methodMenu_->setObjectName(QStringLiteral("采集方式右键"));
    auto* group = new QActionGroup(methodMenu_);
    cardAction_ = methodMenu_->addAction(QStringLiteral("通过采集卡取图"));
    boxAction_ = methodMenu_->addAction(QStringLiteral("通过视频框取图"));
    for (QAction* a : {cardAction_, boxAction_}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    connect(cardAction_, &QAction::triggered, this, [this] { setMethod(CaptureMethod::Card); });
    connect(boxAction_, &QAction::triggered, this, [this] { setMethod(CaptureMethod::VideoBox); });

    auto focusPages = [this] { w_.pages()->setFocus(); };
    connect(cardRadio_, &QRadioButton::clicked, this, [this, focusPages] {
        setMethod(CaptureMethod::Card);
        focusPages();
    });
    connect(boxRadio_, &QRadioButton::clicked, this, [this, focusPages] {
        setMethod(CaptureMethod::VideoBox);
        focusPages();
    });
    // The menu's check marks start from the stored method.
    const bool box = w_.state().captureMethod == CaptureMethod::VideoBox;
    cardAction_->setChecked(!box);
    boxAction_->setChecked(box);
}

// Keeps the radios, the menu and the grabber in step. setChecked does not emit clicked, so the
// radio handlers are not called again.
void CaptureController::setMethod(CaptureMethod m) {
    const bool box = m == CaptureMethod::VideoBox;
    cardRadio_->setChecked(!box);
    boxRadio_->setChecked(box);
    cardAction_->setChecked(!box);
    boxAction_->setChecked(box);
    session_->grabber().setMethod(m);
}

void CaptureController::showRunningState(bool running) {
    if (running) {
        form_.video->setTitle(QStringLiteral("视频"));
        // With the Card method, the device frame is measured on each successful start.
        if (w_.state().captureMethod == CaptureMethod::Card) session_->grabber().measureDeviceFrame();
        ui_.noDevice->hide();
        ui_.noDeviceReasons->hide();
        for (QWidget* wdg : {static_cast<QWidget*>(ui_.video), static_cast<QWidget*>(ui_.device),
                             static_cast<QWidget*>(ui_.format), static_cast<QWidget*>(ui_.grab),
                             static_cast<QWidget*>(ui_.region)})
            wdg->show();
    } else {
        form_.video->setTitle(QStringLiteral("视频未启动"));
        for (QWidget* wdg : {static_cast<QWidget*>(ui_.video), static_cast<QWidget*>(ui_.device),
                             static_cast<QWidget*>(ui_.format), static_cast<QWidget*>(ui_.grab),
                             static_cast<QWidget*>(ui_.region)})
            wdg->hide();
        ui_.noDevice->show();
        ui_.noDeviceReasons->show();
    }
}

// A failed start shows the no-device labels instead of the picture.
void CaptureController::startVideo() { showRunningState(session_->video().start()); }

// Unlike a failed start, the video label stays visible (repainted empty) and the no-device labels
// stay hidden; the start button remains for restarting.
void CaptureController::stopVideo() {
    if (!running()) return;
    session_->video().stop();
    form_.video->setTitle(QStringLiteral("视频已停止"));
    for (QWidget* wdg : {static_cast<QWidget*>(ui_.device), static_cast<QWidget*>(ui_.format),
                         static_cast<QWidget*>(ui_.grab), static_cast<QWidget*>(ui_.region)})
        wdg->hide();
    ui_.video->update();  // no live picture any more
}

bool CaptureController::grabStill(bool byButton) {
    // A failed grab leaves the list view untouched.
    if (!session_->grabStill()) return false;
    ui_.imageList->refresh();
    if (byButton) hint(QStringLiteral("如果对所采集的图像位置不满意，可点击<采集区域>按钮重新设置。"));
    return true;
}

void CaptureController::hotkeyGrab() {
    // Does nothing unless the video runs, the user is logged in and the work pages are visible.
    if (!running() || !w_.state().loggedIn || !w_.workPagesVisible()) return;
    if (w_.pages()->currentIndex() != MainWindow::DiagnosisPageIndex) {
        w_.pages()->setCurrentIndex(MainWindow::DiagnosisPageIndex);
        // Events are processed for about 50 ms, in slices of up to 10 ms, so the page switch is
        // handled before the grab.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    grabStill(false);
}

void CaptureController::toggleRegionBars() {
    // The button's text holds the toggle state: "采集区域" means the bars are hidden.
    if (ui_.region->text() == QStringLiteral("采集区域")) {
        if (!running()) {
            MessageBox::inform("显示视频后才能设置采集区域", "提示：", MsgIcon::Information);
            return;
        }
        ui_.region->setText(QStringLiteral("确认设置"));
        // follow runs before show so each bar appears at the current region, and raise puts it
        // above its siblings.
        for (auto* b : bars_) {
            b->follow();
            b->show();
            b->raise();
        }
        hint(QStringLiteral("拖动蓝条可设置采集区域（即4根蓝条包围的区域），设置完毕点击<确认设置>按钮将蓝条隐藏。"));
    } else {
        ui_.region->setText(QStringLiteral("采集区域"));
        for (auto* b : bars_) b->hide();
        // An empty hint clears the hint line.
        hint(QString());
    }
}

void CaptureController::clearReportPicture() {
    session_->picture().clear();
    ui_.canvas->refresh();
}

// The canvases are not refreshed.
void CaptureController::dropPreviousReportImage() { session_->picture().dropPrevious(); }

bool CaptureController::grabToReport() {
    if (!session_->grabToReport()) return false;
    ui_.imageList->refresh();
    ui_.canvas->refresh();
    hint(QStringLiteral("如果对所采集的图像位置不满意，可点击<采集区域>按钮重新设置。"));
    return true;
}

void CaptureController::clearImageList(bool deleteFiles) {
    // Deleting the stills cannot be undone: the question names how many go, and Enter answers No.
    const int count = session_->list().size();
    if (deleteFiles && count > 0 &&
        !MessageBox::askDestructive("将从磁盘删除 " + std::to_string(count) + " 张图片，无法恢复。是否继续？", "询问"))
        return;
    ui_.imageList->clearAll(deleteFiles);
}

void CaptureController::hint(const QString& text) {
    // Does nothing when the window has no hint line.
    if (auto* h = w_.hintLine()) h->show(text);
}

bool CaptureController::eventFilter(QObject* o, QEvent* e) {
    // Only right-button releases on the start and grab buttons are consumed; every other event
    // goes to the base filter.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        if (o == ui_.start) {
            stopVideo();
            return true;
        }
        if (o == ui_.grab) {
            methodMenu_->popup(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
            return true;
        }
    }
    return QObject::eventFilter(o, e);
}

CaptureController* attachCapture(MainWindow& w) {
    // The controller's QObject parent is the window, so the window owns the returned object.
    return new CaptureController(w, w.controls().diagnosis, w.controls().settings);
}

}  // namespace usws

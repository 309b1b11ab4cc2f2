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
#include "ui/UiHelpers.h"
#include "ui/capture/VideoDialogs.h"
#include "ui/capture/VideoView.h"

namespace usws {

namespace {
QPushButton* button(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(x, y, w, h);
    return b;
}
}  // namespace

CaptureController::CaptureController(MainWindow& w) : QObject(&w), w_(w) {
    setObjectName(QStringLiteral("图像采集"));
    session_ = std::make_unique<capture::CaptureSession>(w.state());
    viewer_ = new ImageViewer(&w);
    buildVideoBox();
    buildReportCanvas();
    buildImageList();
    buildBars();
    wireMethod();

    session_->grabber().setPreviewGrabber([this] { return view_->previewImage(); });
    if (w.state().captureMethod == CaptureMethod::VideoBox)
        session_->grabber().applyStoredMethod(CaptureMethod::VideoBox);

    connect(&w, &MainWindow::firstActivated, this, [this] {
        session_->video().createWindow();
        startVideo();
    });
    connect(&w, &MainWindow::hotkeyPressed, this, &CaptureController::hotkeyGrab);
    connect(&w, &MainWindow::closing, this, [this] { session_->video().disconnectDriver(); });
}

CaptureController::~CaptureController() = default;

CaptureController* CaptureController::of(const MainWindow& w) { return w.findChild<CaptureController*>(); }

void CaptureController::buildVideoBox() {
    videoBox_ = w_.named<QGroupBox>("视频分组框");
    if (!videoBox_) {
        videoBox_ = named(new QGroupBox(w_.page(MainWindow::DiagnosisPageIndex)), "视频分组框");
        videoBox_->setGeometry(10, 28 - kPageTop, 460, 396);
    }
    videoBox_->setTitle(QStringLiteral("视频未启动"));

    auto* under = named(new QLabel(videoBox_), "视频底面透明标签");
    under->setGeometry(10, 361, 448, 37);
    under->lower();

    view_ = named(new VideoView(session_->video(), videoBox_), "视频标签");
    // Below the box's caption, which tells the video state: a caption font taller than the old
    // 12-pixel one moves the picture down by the difference (the region bars follow the picture).
    view_->setGeometry(1, std::max(14, videoBox_->fontMetrics().height()), 458, 343);

    noDevice_ = named(new QLabel(QStringLiteral("      无法连接视频设备哦"), videoBox_), "无法连接标签");
    noDevice_->setGeometry(1, 16, 458, 40);
    noDeviceReasons_ = named(new QLabel(QStringLiteral("\r\n    1、您的视频设备没有安装驱动程序？\r\n\r\n"
                                                       "    2、您的视频设备没有连接到电脑？或者接触不良？\r\n\r\n"
                                                       "    3、其他软件正占用视频设备？请关闭其他所有视频软件。\r\n\r\n"
                                                       "    4、您还没有视频设备？"),
                                        videoBox_),
                             "无法连接原因标签");
    noDeviceReasons_->setGeometry(1, 48, 458, 310);
    noDeviceReasons_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    grabButton_ = button(videoBox_, "采集图像按钮", "采集图像", 76, 363, 68, 26);
    regionButton_ = button(videoBox_, "采集区域按钮", "采集区域", 152, 363, 68, 26);
    formatButton_ = button(videoBox_, "视频格式按钮", "视频格式", 228, 363, 68, 26);
    deviceButton_ = button(videoBox_, "视频设备按钮", "视频设备", 304, 363, 68, 26);
    startButton_ = button(videoBox_, "启动视频按钮", "启动/停止", 380, 363, 68, 26);

    // Before the first start: the picture label and the four video buttons wait hidden.
    view_->hide();
    for (QWidget* b : {static_cast<QWidget*>(grabButton_), static_cast<QWidget*>(regionButton_),
                       static_cast<QWidget*>(formatButton_), static_cast<QWidget*>(deviceButton_)})
        b->hide();
    noDevice_->hide();
    noDeviceReasons_->hide();

    connect(grabButton_, &QPushButton::clicked, this, [this] { grabStill(true); });
    connect(regionButton_, &QPushButton::clicked, this, &CaptureController::toggleRegionBars);
    connect(startButton_, &QPushButton::clicked, this, &CaptureController::startVideo);
    startButton_->installEventFilter(this);
    grabButton_->installEventFilter(this);

    connect(deviceButton_, &QPushButton::clicked, this, [this] {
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
    connect(formatButton_, &QPushButton::clicked, this, [this] {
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
    QWidget* page = w_.page(MainWindow::DiagnosisPageIndex);
    // Page-control coordinates put the preview's top-left at 11,42; the bars' parent is the page.
    const QPoint offset = view_->mapTo(page, QPoint(0, 0)) - QPoint(11, 42);
    for (auto b : {capture::Bar::Top, capture::Bar::Bottom, capture::Bar::Left, capture::Bar::Right}) {
        auto* bar = new CaptureRegionBar(b, w_.state().captureRegion, page);
        bar->setOffset(offset);
        bar->follow();
        bar->hide();
        bar->onDragEnd = [this](capture::Bar which) {
            session_->grabber().recomputeSizes();
            capture::saveRegionKeys(w_.state().settingsPath(), w_.state().captureRegion, which);
        };
        bars_[int(b)] = bar;
    }
}

void CaptureController::buildImageList() {
    QWidget* page = w_.page(MainWindow::DiagnosisPageIndex);
    QWidget* frame = w_.named<QWidget>("外形框2");
    list_ = new ImageListPanel(session_->list(), canvas_, viewer_, frame ? frame : page);
    if (frame)
        list_->setGeometry(5, 1, 342, 82);
    else
        list_->setGeometry(15, 432 - kPageTop, 342, 82);
    connect(list_, &ImageListPanel::hint, this, &CaptureController::hint);

    auto* keep = button(page, "清空不删除按钮", " 清空不删除图片", 364, 442 - kPageTop, 106, 28);
    auto* drop = button(page, "清空且删除按钮", " 清空且删除图片", 364, 477 - kPageTop, 106, 28);
    connect(keep, &QPushButton::clicked, this, [this] { clearImageList(false); });
    connect(drop, &QPushButton::clicked, this, [this] { clearImageList(true); });
}

void CaptureController::buildReportCanvas() {
    QWidget* form = w_.named<QWidget>("诊断分组框");
    canvas_ = new ReportPictureCanvas(session_->picture(), form ? form : w_.page(MainWindow::DiagnosisPageIndex));
    canvas_->setGeometry(12, 46, capture::kReportCanvasWidth, capture::kReportCanvasHeight);
    connect(canvas_, &ReportPictureCanvas::notice, this, &CaptureController::hint);
}

void CaptureController::wireMethod() {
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

    cardRadio_ = w_.named<QRadioButton>("采集卡取图单选框");
    boxRadio_ = w_.named<QRadioButton>("视频框取图单选框");
    auto focusPages = [this] { w_.pages()->setFocus(); };
    if (cardRadio_)
        connect(cardRadio_, &QRadioButton::clicked, this, [this, focusPages] {
            setMethod(CaptureMethod::Card);
            focusPages();
        });
    if (boxRadio_)
        connect(boxRadio_, &QRadioButton::clicked, this, [this, focusPages] {
            setMethod(CaptureMethod::VideoBox);
            focusPages();
        });
    const bool box = w_.state().captureMethod == CaptureMethod::VideoBox;
    cardAction_->setChecked(!box);
    boxAction_->setChecked(box);
}

void CaptureController::setMethod(CaptureMethod m) {
    const bool box = m == CaptureMethod::VideoBox;
    if (cardRadio_) cardRadio_->setChecked(!box);
    if (boxRadio_) boxRadio_->setChecked(box);
    cardAction_->setChecked(!box);
    boxAction_->setChecked(box);
    session_->grabber().setMethod(m);
}

void CaptureController::showRunningState(bool running) {
    if (running) {
        videoBox_->setTitle(QStringLiteral("视频"));
        if (w_.state().captureMethod == CaptureMethod::Card) session_->grabber().measureDeviceFrame();
        noDevice_->hide();
        noDeviceReasons_->hide();
        for (QWidget* wdg : {static_cast<QWidget*>(view_), static_cast<QWidget*>(deviceButton_),
                             static_cast<QWidget*>(formatButton_), static_cast<QWidget*>(grabButton_),
                             static_cast<QWidget*>(regionButton_)})
            wdg->show();
    } else {
        videoBox_->setTitle(QStringLiteral("视频未启动"));
        for (QWidget* wdg : {static_cast<QWidget*>(view_), static_cast<QWidget*>(deviceButton_),
                             static_cast<QWidget*>(formatButton_), static_cast<QWidget*>(grabButton_),
                             static_cast<QWidget*>(regionButton_)})
            wdg->hide();
        noDevice_->show();
        noDeviceReasons_->show();
    }
}

void CaptureController::startVideo() { showRunningState(session_->video().start()); }

void CaptureController::stopVideo() {
    if (!running()) return;
    session_->video().stop();
    videoBox_->setTitle(QStringLiteral("视频已停止"));
    for (QWidget* wdg : {static_cast<QWidget*>(deviceButton_), static_cast<QWidget*>(formatButton_),
                         static_cast<QWidget*>(grabButton_), static_cast<QWidget*>(regionButton_)})
        wdg->hide();
    view_->update();  // no live picture any more
}

bool CaptureController::grabStill(bool byButton) {
    if (!session_->grabStill()) return false;
    list_->refresh();
    if (byButton) hint(QStringLiteral("如果对所采集的图像位置不满意，可点击<采集区域>按钮重新设置。"));
    return true;
}

void CaptureController::hotkeyGrab() {
    if (!running() || !w_.state().loggedIn || !w_.workPagesVisible()) return;
    if (w_.pages()->currentIndex() != MainWindow::DiagnosisPageIndex) {
        w_.pages()->setCurrentIndex(MainWindow::DiagnosisPageIndex);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    grabStill(false);
}

void CaptureController::toggleRegionBars() {
    if (regionButton_->text() == QStringLiteral("采集区域")) {
        if (!running()) {
            MessageBox::inform("显示视频后才能设置采集区域", "提示：", MsgIcon::Information);
            return;
        }
        regionButton_->setText(QStringLiteral("确认设置"));
        for (auto* b : bars_) {
            b->follow();
            b->show();
            b->raise();
        }
        hint(QStringLiteral("拖动蓝条可设置采集区域（即4根蓝条包围的区域），设置完毕点击<确认设置>按钮将蓝条隐藏。"));
    } else {
        regionButton_->setText(QStringLiteral("采集区域"));
        for (auto* b : bars_) b->hide();
        hint(QString());
    }
}

void CaptureController::clearReportPicture() {
    session_->picture().clear();
    canvas_->refresh();
}

void CaptureController::dropPreviousReportImage() { session_->picture().dropPrevious(); }

bool CaptureController::grabToReport() {
    if (!session_->grabToReport()) return false;
    list_->refresh();
    canvas_->refresh();
    hint(QStringLiteral("如果对所采集的图像位置不满意，可点击<采集区域>按钮重新设置。"));
    return true;
}

void CaptureController::clearImageList(bool deleteFiles) { list_->clearAll(deleteFiles); }

void CaptureController::hint(const QString& text) {
    if (auto* h = w_.hintLine()) h->show(text);
}

bool CaptureController::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        if (o == startButton_) {
            stopVideo();
            return true;
        }
        if (o == grabButton_) {
            methodMenu_->popup(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
            return true;
        }
    }
    return QObject::eventFilter(o, e);
}

CaptureController* attachCapture(MainWindow& w) { return new CaptureController(w); }

}  // namespace usws

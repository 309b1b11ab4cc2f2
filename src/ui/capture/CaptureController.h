#pragma once
// Image acquisition on the main window: the video box with its buttons and labels, the four region
// bars, the capture method (settings page radio buttons and the "采集方式右键" menu), grabbing by
// button and F4, the image list with its clear buttons, the report picture and the image viewer.
#include <QObject>
#include <QPointer>

#include <array>
#include <memory>
#include <optional>

#include "capture/CaptureRegion.h"
#include "capture/CaptureSession.h"
#include "ui/diagnosis/DiagnosisControls.h"
#include "ui/settings/SettingsControls.h"

class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QAction;

namespace usws {

class MainWindow;
class VideoView;
class ImageListPanel;
class ReportPictureCanvas;
class ImageViewer;
class CaptureRegionBar;

// The controls CaptureController builds on the 诊断 page: in "视频分组框", beside "外形框2" and in
// "诊断分组框".
struct CaptureControls {
    QLabel* videoUnder = nullptr;        // 视频底面透明标签
    VideoView* video = nullptr;          // 视频标签
    QLabel* noDevice = nullptr;          // 无法连接标签
    QLabel* noDeviceReasons = nullptr;   // 无法连接原因标签
    QPushButton* grab = nullptr;         // 采集图像按钮
    QPushButton* region = nullptr;       // 采集区域按钮
    QPushButton* format = nullptr;       // 视频格式按钮
    QPushButton* device = nullptr;       // 视频设备按钮
    QPushButton* start = nullptr;        // 启动视频按钮
    ImageListPanel* imageList = nullptr; // 截图超级列表框
    QPushButton* clearKeep = nullptr;    // 清空不删除按钮
    QPushButton* clearDelete = nullptr;  // 清空且删除按钮
    ReportPictureCanvas* canvas = nullptr;  // 诊断画板
};

class CaptureController : public QObject {
    Q_OBJECT
public:
    // Builds into the diagnosis page's groups; the settings page's capture method buttons follow
    // the method.
    CaptureController(MainWindow& w, const DiagnosisControls& form, const SettingsControls& settings);
    ~CaptureController() override;

    capture::CaptureSession& session() { return *session_; }

    // Video (first activation, "启动/停止").
    void startVideo();
    void stopVideo();
    bool running() const { return session_->video().running(); }

    // Grabs into the folder and the list; `byButton` also writes the hint. False without video.
    bool grabStill(bool byButton);
    // F4: only while the video runs and the 诊断 page can be shown; switches to it first.
    void hotkeyGrab();
    void setMethod(CaptureMethod m);
    // "采集区域" / "确认设置".
    void toggleRegionBars();

    // For a new examination: the report picture emptied (both images, both canvases).
    void clearReportPicture();
    // Drops the report picture's earlier image and leaves the canvases as they are.
    void dropPreviousReportImage();
    // Grabs the region, files and lists it and makes it the only report image (new examination
    // with picture); writes the grab hint. False without video (the picture keeps its image).
    bool grabToReport();
    // The full-size report picture as it is printed and filed (white when empty).
    QImage reportPicture() const { return session_->picture().fullSizePicture(); }
    // The image list emptied, with or without deleting the files.
    void clearImageList(bool deleteFiles);

    const CaptureControls& controls() const { return ui_; }
    VideoView* videoView() const { return ui_.video; }
    ImageListPanel* listPanel() const { return ui_.imageList; }
    ReportPictureCanvas* canvas() const { return ui_.canvas; }
    ImageViewer* viewer() const { return viewer_; }
    CaptureRegionBar* bar(capture::Bar b) const { return bars_[int(b)]; }
    QMenu* methodMenu() const { return methodMenu_; }

private:
    void buildVideoBox();
    void buildBars();
    void buildImageList();
    void buildReportCanvas();
    void wireMethod();
    void showRunningState(bool running);
    void placeBars();
    void hint(const QString& text);
    bool eventFilter(QObject* o, QEvent* e) override;

    MainWindow& w_;
    const DiagnosisControls form_;
    QRadioButton* const cardRadio_;  // 采集卡取图单选框 (settings page)
    QRadioButton* const boxRadio_;   // 视频框取图单选框 (settings page)
    std::unique_ptr<capture::CaptureSession> session_;
    CaptureControls ui_;
    std::array<CaptureRegionBar*, 4> bars_{};
    QMenu* methodMenu_ = nullptr;
    QAction* cardAction_ = nullptr;
    QAction* boxAction_ = nullptr;
    ImageViewer* viewer_ = nullptr;
    friend class CaptureRegionBar;
};

// Attaches image acquisition to the window (one line in attachControllers).
CaptureController* attachCapture(MainWindow& w);

}  // namespace usws

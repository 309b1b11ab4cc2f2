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

class CaptureController : public QObject {
    Q_OBJECT
public:
    explicit CaptureController(MainWindow& w);
    ~CaptureController() override;

    // The controller attached to a window, or nullptr.
    static CaptureController* of(const MainWindow& w);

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

    VideoView* videoView() const { return view_; }
    ImageListPanel* listPanel() const { return list_; }
    ReportPictureCanvas* canvas() const { return canvas_; }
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
    std::unique_ptr<capture::CaptureSession> session_;
    QGroupBox* videoBox_ = nullptr;
    VideoView* view_ = nullptr;
    QLabel* noDevice_ = nullptr;
    QLabel* noDeviceReasons_ = nullptr;
    QPushButton* grabButton_ = nullptr;
    QPushButton* regionButton_ = nullptr;
    QPushButton* formatButton_ = nullptr;
    QPushButton* deviceButton_ = nullptr;
    QPushButton* startButton_ = nullptr;
    std::array<CaptureRegionBar*, 4> bars_{};
    QMenu* methodMenu_ = nullptr;
    QAction* cardAction_ = nullptr;
    QAction* boxAction_ = nullptr;
    QRadioButton* cardRadio_ = nullptr;
    QRadioButton* boxRadio_ = nullptr;
    ImageListPanel* list_ = nullptr;
    ReportPictureCanvas* canvas_ = nullptr;
    ImageViewer* viewer_ = nullptr;
    friend class CaptureRegionBar;
};

// Attaches image acquisition to the window (one line in attachControllers).
CaptureController* attachCapture(MainWindow& w);

}  // namespace usws

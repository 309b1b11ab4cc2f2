// Live preview cost and grab latency on videotestsrc.
//   bench_capture [seconds]     (QT_QPA_PLATFORM=offscreen, or under xvfb-run for a real X server)
// Prints the CPU share of one core while a 720 x 576, 25 fps source is shown in the 458 x 343
// preview, the same with the source alone (no drawing), and the time from a grab request to the
// thumbnail listed in the image list.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "capture/CaptureSession.h"
#include "ui/capture/ImageListPanel.h"
#include "ui/capture/VideoView.h"

using namespace usws;

namespace {

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

capture::VideoSettings source() {
    capture::VideoSettings s;
    s.source = "videotestsrc";
    // A capture card delivers packed YUV; the conversion to RGB is part of the cost.
    s.format = {"YUY2", 720, 576, 25, 1};
    return s;
}

struct Run {
    double cpuShare;
    double fps;
};

Run runPreview(double seconds, bool draw) {
    capture::VideoCapture video;
    video.setSettings(source());
    video.createWindow();
    QWidget window;
    VideoView* view = nullptr;
    if (draw) {
        view = new VideoView(video, &window);
        view->setGeometry(0, 0, 458, 343);
        window.resize(458, 343);
        window.show();
    }
    if (!video.start()) {
        std::fprintf(stderr, "video did not start: %s\n", video.lastError().c_str());
        return {-1, 0};
    }
    // Settle, then measure.
    auto runFor = [](int ms) {
        // A real event loop: the GUI thread sleeps between frames as it does in the program.
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(1000);
    QElapsedTimer t;
    const double cpu0 = cpuSeconds();
    const quint64 frames0 = draw ? view->paintedFrames() : video.frameCount();
    t.restart();
    runFor(int(seconds * 1000));
    const double wall = t.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpu0;
    const quint64 frames = (draw ? view->paintedFrames() : video.frameCount()) - frames0;
    video.stop();
    return {100.0 * cpu / wall, frames / wall};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));

    const Run alone = runPreview(seconds, false);
    std::printf("source + convert only : %5.1f %% of one core, %.1f frames/s\n", alone.cpuShare, alone.fps);
    const Run shown = runPreview(seconds, true);
    std::printf("live preview 458x343  : %5.1f %% of one core, %.1f frames drawn/s  (target <= 20 %%)\n",
                shown.cpuShare, shown.fps);

    // Grab to listed thumbnail.
    QTemporaryDir dir;
    AppState state;
    state.runDirectory = dir.path().toStdString();
    state.desktopDirectory = (dir.path() + "/desktop").toStdString();
    QDir().mkpath(QString::fromStdString(state.desktopDirectory));
    state.derivePaths();
    capture::CaptureSession session(state);
    session.video().setSettings(source());
    session.video().createWindow();
    if (!session.video().start()) return 1;
    session.grabber().measureDeviceFrame();
    ImageListPanel panel(session.list(), nullptr, nullptr);
    panel.resize(342, 82);
    panel.show();
    std::vector<double> ms;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        session.grabStill();
        panel.refresh();
        QApplication::processEvents();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("grab to listed thumbnail (720x576 frame, full region, %d grabs): median %.1f ms, max %.1f ms  "
                "(target <= 200 ms)\n",
                int(ms.size()), ms[ms.size() / 2], ms.back());
    return 0;
}

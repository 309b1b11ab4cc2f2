#pragma once
// Live video through GStreamer: <source> ! [format caps] ! videoconvert ! BGRx ! appsink. Frames
// arrive on a streaming thread; the newest one is kept and the GUI thread is told once per frame
// (never queued up: a slow GUI skips frames instead of falling behind).
#include <QImage>
#include <QObject>

#include <atomic>
#include <mutex>
#include <string>

typedef struct _GstElement GstElement;
typedef struct _GstAppSink GstAppSink;

namespace usws::capture {

// A chosen format of the device; empty fields leave the choice to the device.
struct VideoFormat {
    std::string pixelFormat;  // GStreamer raw format name, e.g. "YUY2"
    int width = 0;
    int height = 0;
    int fpsNum = 0;
    int fpsDen = 1;
    bool empty() const { return width <= 0 || height <= 0; }
    std::string toText() const;                    // "YUY2,720,576,25/1"
    static VideoFormat fromText(const std::string&);  // strict; anything odd gives an empty format
    std::string label() const;                     // "720 x 576  YUY2  25 帧/秒"
    bool operator==(const VideoFormat&) const = default;
};

struct VideoSettings {
    std::string source = "v4l2src";  // GStreamer element factory name
    std::string device;              // device path for v4l2src, e.g. /dev/video0; empty = the first one
    int input = -1;                  // v4l2 input index; -1 = leave the device's choice
    VideoFormat format;

    // set.dll section "video": "source", "device", "input", "format".
    static VideoSettings load(const std::string& settingsPath);
    void save(const std::string& settingsPath) const;
};

class VideoCapture : public QObject {
    Q_OBJECT
public:
    explicit VideoCapture(QObject* parent = nullptr);
    ~VideoCapture() override;

    void setSettings(const VideoSettings& s) { settings_ = s; }
    const VideoSettings& settings() const { return settings_; }

    // The preview area exists (the GUI made it); start needs it.
    bool createWindow();
    bool windowCreated() const { return windowCreated_; }

    // (Re)connects to the source; returns and keeps `running`. Waits up to `firstFrameMs` for a
    // first frame so that a frame can be saved right after.
    bool start(int firstFrameMs = 2000);
    // Disconnects; only when running.
    void stop();
    // Disconnects without touching `running` (window closing).
    void disconnectDriver();
    bool running() const { return running_; }

    // The newest full-size frame (null before the first).
    QImage latestFrame() const;
    quint64 frameCount() const { return frames_.load(); }
    // Writes the newest full-size frame as a BMP file; false when there is none or the write failed.
    bool saveFrame(const std::string& path) const;

    // Why the last start failed (for the log of a developer; the GUI shows its fixed labels).
    const std::string& lastError() const { return lastError_; }

signals:
    void frameReady();

private:
    static int onNewSample(GstAppSink* sink, void* self);
    void teardown();

    VideoSettings settings_;
    bool windowCreated_ = false;
    bool running_ = false;
    GstElement* pipeline_ = nullptr;
    mutable std::mutex mutex_;
    QImage frame_;
    std::atomic<quint64> frames_{0};
    std::atomic<bool> notifyPending_{false};
    std::string lastError_;
};

// Makes sure GStreamer is initialised (once per process).
void ensureGstreamer();

}  // namespace usws::capture

/*
 * Keeps the video settings (text form, load and save) and runs the live capture pipeline. start
 * builds source, capsfilter, videoconvert and appsink into one pipeline, then blocks until a first
 * frame, a bus error or the timeout. onNewSample runs on GStreamer's streaming thread. It copies
 * each BGRx frame into frame_ under mutex_, counts it in frames_, and posts at most one pending
 * frameReady to the object's thread, guarded by notifyPending_. teardown stops and releases the
 * pipeline, and is shared by start's failure paths, stop, disconnectDriver and the destructor.
 */
#include "capture/VideoCapture.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QMetaObject>

#include <chrono>
#include <thread>

#include "capture/ImageFolder.h"
#include "capture/VideoDevices.h"
#include "settings/SettingsKeys.h"

namespace usws::capture {

void ensureGstreamer() {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

// --- formats and settings ---------------------------------------------------------------------

std::string VideoFormat::toText() const {
    // An empty format is stored as an empty string, which fromText reads back as an empty format.
    if (empty()) return {};
    return pixelFormat + "," + std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(fpsNum) +
           "/" + std::to_string(fpsDen);
}

namespace {
bool parseInt(const std::string& s, int& out, int lo, int hi) {
    // Nine digits at most (999999999) keep the accumulation below within int.
    if (s.empty() || s.size() > 9) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}
bool validFormatName(const std::string& s) {
    if (s.empty() || s.size() > 16) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}
}  // namespace

VideoFormat VideoFormat::fromText(const std::string& text) {
    VideoFormat f;
    std::vector<std::string> parts;
    std::string cur;
    // Empty fields are kept, so "a,,b" gives three parts; an empty part later fails parseInt or
    // validFormatName.
    for (char c : text) {
        if (c == ',') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    // Exactly four fields: "YUY2,720,576,25/1" splits into YUY2, 720, 576 and 25/1.
    if (parts.size() != 4) return {};
    const auto slash = parts[3].find('/');
    if (slash == std::string::npos) return {};
    VideoFormat r;
    // A zero rate numerator is allowed (no fixed rate), but a zero denominator is not. Any failure
    // returns the untouched default f, so r is never returned half filled.
    if (!validFormatName(parts[0]) || !parseInt(parts[1], r.width, 1, 16384) ||
        !parseInt(parts[2], r.height, 1, 16384) || !parseInt(parts[3].substr(0, slash), r.fpsNum, 0, 100000) ||
        !parseInt(parts[3].substr(slash + 1), r.fpsDen, 1, 100000))
        return f;
    r.pixelFormat = parts[0];
    return r;
}

std::string VideoFormat::label() const {
    if (empty()) return "设备默认格式";
    std::string s = std::to_string(width) + " x " + std::to_string(height) + "  " + pixelFormat;
    // The rate is shown only when known, and a whole rate drops its "/1".
    if (fpsNum > 0) {
        if (fpsDen == 1)
            s += "  " + std::to_string(fpsNum) + " 帧/秒";
        else
            s += "  " + std::to_string(fpsNum) + "/" + std::to_string(fpsDen) + " 帧/秒";
    }
    return s;
}

VideoSettings VideoSettings::load(const std::string& settingsPath) {
    VideoSettings s;
    const std::string src = keys::read(settingsPath, keys::kVideoSource);
    // An empty stored source keeps the default element name.
    if (!src.empty()) s.source = src;
    s.device = keys::read(settingsPath, keys::kVideoDevice);
    int input = -1;
    // A missing or out-of-range input leaves -1, which leaves the choice to the device.
    if (parseInt(keys::read(settingsPath, keys::kVideoInput), input, 0, 1000)) s.input = input;
    s.format = VideoFormat::fromText(keys::read(settingsPath, keys::kVideoFormat));
    return s;
}

void VideoSettings::save(const std::string& settingsPath) const {
    keys::write(settingsPath, keys::kVideoSource, source);
    keys::write(settingsPath, keys::kVideoDevice, device);
    // -1 is written as an empty value, which load turns back into -1.
    keys::write(settingsPath, keys::kVideoInput, input >= 0 ? std::to_string(input) : std::string());
    keys::write(settingsPath, keys::kVideoFormat, format.toText());
}

// --- capture ----------------------------------------------------------------------------------

VideoCapture::VideoCapture(QObject* parent) : QObject(parent) { ensureGstreamer(); }

VideoCapture::~VideoCapture() { teardown(); }

bool VideoCapture::createWindow() {
    windowCreated_ = true;
    return true;
}

void VideoCapture::teardown() {
    if (!pipeline_) return;
    // The pipeline goes to NULL state before its reference is dropped, so streaming stops before
    // the elements are released.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
}

int VideoCapture::onNewSample(GstAppSink* sink, void* data) {
    auto* self = static_cast<VideoCapture*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    // Returning OK even without a sample keeps the pipeline flowing.
    if (!sample) return GST_FLOW_OK;
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (caps && buffer && gst_video_info_from_caps(&info, caps) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int w = GST_VIDEO_INFO_WIDTH(&info);
        const int h = GST_VIDEO_INFO_HEIGHT(&info);
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        // The mapped buffer must hold h rows of stride bytes; smaller buffers are skipped.
        if (w > 0 && h > 0 && map.size >= gsize(stride) * h) {
            // BGRx in memory is QImage::Format_RGB32 on little-endian machines.
            QImage frame(w, h, QImage::Format_RGB32);
            const int rowBytes = w * 4;
            // The copy goes row by row because the source stride may include padding beyond w * 4
            // bytes.
            for (int y = 0; y < h; ++y) memcpy(frame.scanLine(y), map.data + gsize(y) * stride, rowBytes);
            {
                std::lock_guard<std::mutex> lock(self->mutex_);
                // Only the move happens under the lock, so latestFrame never sees a half-copied
                // image and the copy itself does not block readers.
                self->frame_ = std::move(frame);
            }
            self->frames_.fetch_add(1);
            // Only the first frame since the last delivery posts a call; later frames just replace
            // frame_ until the queued lambda runs and clears the flag.
            if (!self->notifyPending_.exchange(true)) {
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        // The flag is cleared before emitting, so a frame arriving while slots run
                        // posts a fresh notification.
                        self->notifyPending_.store(false);
                        emit self->frameReady();
                    },
                    Qt::QueuedConnection);
            }
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

bool VideoCapture::start(int firstFrameMs) {
    teardown();
    // The teardown above has stopped any earlier pipeline, so running_ stays false until this
    // start succeeds.
    running_ = false;
    lastError_.clear();
    if (!windowCreated_) {
        lastError_ = "no preview window";
        return false;
    }
    GstElement* source = gst_element_factory_make(settings_.source.c_str(), "source");
    if (!source) {
        lastError_ = "no element " + settings_.source;
        return false;
    }
    GObjectClass* klass = G_OBJECT_GET_CLASS(source);
    // Properties are set only when the element class has them, so sources without a device or
    // is-live property are still accepted.
    if (!settings_.device.empty() && g_object_class_find_property(klass, "device"))
        g_object_set(source, "device", settings_.device.c_str(), nullptr);
    if (g_object_class_find_property(klass, "is-live")) g_object_set(source, "is-live", TRUE, nullptr);
    // The input is chosen through a separate open of the device before the pipeline starts; with
    // no device set, /dev/video0 is used.
    if (settings_.source == "v4l2src" && settings_.input >= 0)
        setV4l2Input(settings_.device.empty() ? "/dev/video0" : settings_.device, settings_.input);

    pipeline_ = gst_pipeline_new("usws-video");
    GstElement* filter = gst_element_factory_make("capsfilter", "format");
    GstElement* convert = gst_element_factory_make("videoconvert", "convert");
    GstElement* sinkElement = gst_element_factory_make("appsink", "sink");
    if (!pipeline_ || !filter || !convert || !sinkElement) {
        lastError_ = "missing GStreamer base elements";
        // These elements are not in a bin yet, so each is released here; teardown handles only the
        // pipeline.
        if (filter) gst_object_unref(filter);
        if (convert) gst_object_unref(convert);
        if (sinkElement) gst_object_unref(sinkElement);
        gst_object_unref(source);
        teardown();
        return false;
    }
    // With an empty format the capsfilter gets no caps and passes whatever the source negotiates.
    if (!settings_.format.empty()) {
        GstCaps* c = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, settings_.format.width, "height",
                                         G_TYPE_INT, settings_.format.height, nullptr);
        if (!settings_.format.pixelFormat.empty())
            gst_caps_set_simple(c, "format", G_TYPE_STRING, settings_.format.pixelFormat.c_str(), nullptr);
        if (settings_.format.fpsNum > 0)
            gst_caps_set_simple(c, "framerate", GST_TYPE_FRACTION, settings_.format.fpsNum, settings_.format.fpsDen,
                                nullptr);
        g_object_set(filter, "caps", c, nullptr);
        gst_caps_unref(c);
    }
    // BGRx is the layout onNewSample copies as RGB32.
    GstCaps* sinkCaps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    auto* sink = GST_APP_SINK(sinkElement);
    gst_app_sink_set_caps(sink, sinkCaps);
    gst_caps_unref(sinkCaps);
    // Up to two queued buffers, with old ones dropped when full, so a slow consumer loses frames
    // instead of stalling the source. With sync off, frames are handed over as they arrive rather
    // than by the clock.
    gst_app_sink_set_max_buffers(sink, 2);
    gst_app_sink_set_drop(sink, TRUE);
    g_object_set(sinkElement, "sync", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    // A lambda without captures converts to the C callback type; this object, passed as user data,
    // comes back as onNewSample's data.
    callbacks.new_sample = [](GstAppSink* s, gpointer d) -> GstFlowReturn {
        return static_cast<GstFlowReturn>(onNewSample(s, d));
    };
    gst_app_sink_set_callbacks(sink, &callbacks, this, nullptr);

    // From here the bin owns all four elements, so later failures need only teardown.
    gst_bin_add_many(GST_BIN(pipeline_), source, filter, convert, sinkElement, nullptr);
    if (!gst_element_link_many(source, filter, convert, sinkElement, nullptr)) {
        lastError_ = "cannot link " + settings_.source;
        teardown();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared so that a frame from an earlier run is not mistaken for this run's first.
        frame_ = QImage();
    }
    // Taken before PLAYING, so the wait below ends as soon as any new frame is counted.
    const quint64 before = frames_.load();
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        lastError_ = "cannot start " + settings_.source;
        teardown();
        return false;
    }
    // Wait for the first frame or an error, whichever comes first.
    GstBus* bus = gst_element_get_bus(pipeline_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(firstFrameMs);
    bool failed = false;
    while (frames_.load() == before && std::chrono::steady_clock::now() < deadline) {
        // Waits in 10 ms steps so the frame count is rechecked often; only error messages are
        // taken off the bus.
        GstMessage* msg = gst_bus_timed_pop_filtered(bus, 10 * GST_MSECOND, GST_MESSAGE_ERROR);
        if (msg) {
            GError* err = nullptr;
            gst_message_parse_error(msg, &err, nullptr);
            lastError_ = err ? err->message : "error";
            if (err) g_error_free(err);
            gst_message_unref(msg);
            failed = true;
            break;
        }
    }
    gst_object_unref(bus);
    // A timeout without an error still counts as success, so the caller may have no frame yet.
    if (failed) {
        teardown();
        return false;
    }
    running_ = true;
    return true;
}

void VideoCapture::disconnectDriver() { teardown(); }

void VideoCapture::stop() {
    // Unlike disconnectDriver, this does nothing when not running.
    if (!running_) return;
    teardown();
    running_ = false;
}

QImage VideoCapture::latestFrame() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frame_;
}

bool VideoCapture::saveFrame(const std::string& path) const {
    const QImage f = latestFrame();
    // With no frame yet, nothing is written.
    if (f.isNull()) return false;
    return saveBitmapPrivately(f, path);
}

}  // namespace usws::capture

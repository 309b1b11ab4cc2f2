/*
 * Lists video capture devices and the formats they offer for the dialogs, and reads or sets the
 * input of a V4L2 device through its ioctls. monitorDevices asks a GStreamer device monitor for
 * video sources and returns owned references, which listVideoDevices and listFormats each release.
 * listFormats takes the caps of the matching device, or else the source element's source pad
 * templates. addFormats turns those caps into concrete formats, and the result is then sorted and
 * deduplicated.
 */
#include "capture/VideoDevices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gst/gst.h>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace usws::capture {

namespace {

std::string devicePathOf(GstDevice* dev) {
    GstStructure* props = gst_device_get_properties(dev);
    std::string path;
    if (props) {
        // The first key that holds an absolute path wins.
        for (const char* key : {"device.path", "api.v4l2.path", "object.path"}) {
            const gchar* v = gst_structure_get_string(props, key);
            if (v && v[0] == '/') {
                path = v;
                break;
            }
        }
        gst_structure_free(props);
    }
    return path;
}

std::vector<GstDevice*> monitorDevices() {
    ensureGstreamer();
    std::vector<GstDevice*> out;
    GstDeviceMonitor* mon = gst_device_monitor_new();
    gst_device_monitor_add_filter(mon, "Video/Source", nullptr);
    if (gst_device_monitor_start(mon)) {
        GList* list = gst_device_monitor_get_devices(mon);
        // Each listed device carries a reference the caller must unref; only the list itself is
        // freed here.
        for (GList* l = list; l; l = l->next) out.push_back(GST_DEVICE(l->data));  // we own the refs
        g_list_free(list);
        gst_device_monitor_stop(mon);
    }
    gst_object_unref(mon);
    return out;
}

void addFormats(const GstCaps* caps, std::vector<VideoFormat>& out) {
    // Fixed sizes stand in for a width/height range; only those inside both ranges are offered.
    static const std::pair<int, int> kSizes[] = {{640, 480}, {720, 480}, {720, 576}, {768, 576},
                                                 {800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}};
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        if (!gst_structure_has_name(s, "video/x-raw")) continue;  // compressed formats are not offered
        std::vector<std::string> formats;
        const GValue* fv = gst_structure_get_value(s, "format");
        if (fv && G_VALUE_HOLDS_STRING(fv)) {
            formats.push_back(g_value_get_string(fv));
        } else if (fv && GST_VALUE_HOLDS_LIST(fv)) {
            for (guint k = 0; k < gst_value_list_get_size(fv); ++k) {
                const GValue* e = gst_value_list_get_value(fv, k);
                if (G_VALUE_HOLDS_STRING(e)) formats.push_back(g_value_get_string(e));
            }
            // Offer the common ones of a long list only.
            std::vector<std::string> common;
            for (const char* c : {"YUY2", "UYVY", "I420", "NV12", "BGRx", "RGB"})
                if (std::find(formats.begin(), formats.end(), c) != formats.end()) common.push_back(c);
            // When none of the common names is present, the whole list is kept.
            if (!common.empty()) formats = common;
        }
        if (formats.empty()) continue;
        std::vector<std::pair<int, int>> sizes;
        int w = 0, h = 0;
        // Fixed width and height give one size, and int ranges are expanded from kSizes. Any other
        // form gives no sizes, so the structure adds nothing.
        if (gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h)) {
            sizes.push_back({w, h});
        } else {
            const GValue* wv = gst_structure_get_value(s, "width");
            const GValue* hv = gst_structure_get_value(s, "height");
            if (wv && hv && GST_VALUE_HOLDS_INT_RANGE(wv) && GST_VALUE_HOLDS_INT_RANGE(hv)) {
                for (auto [cw, ch] : kSizes)
                    if (cw >= gst_value_get_int_range_min(wv) && cw <= gst_value_get_int_range_max(wv) &&
                        ch >= gst_value_get_int_range_min(hv) && ch <= gst_value_get_int_range_max(hv))
                        sizes.push_back({cw, ch});
            }
        }
        std::vector<std::pair<int, int>> rates;
        const GValue* rv = gst_structure_get_value(s, "framerate");
        if (rv && GST_VALUE_HOLDS_FRACTION(rv)) {
            rates.push_back({gst_value_get_fraction_numerator(rv), gst_value_get_fraction_denominator(rv)});
        } else if (rv && GST_VALUE_HOLDS_LIST(rv)) {
            for (guint k = 0; k < gst_value_list_get_size(rv); ++k) {
                const GValue* e = gst_value_list_get_value(rv, k);
                if (GST_VALUE_HOLDS_FRACTION(e))
                    rates.push_back({gst_value_get_fraction_numerator(e), gst_value_get_fraction_denominator(e)});
            }
        } else if (rv && GST_VALUE_HOLDS_FRACTION_RANGE(rv)) {
            // A range of rates is offered as 25 and 30 frames per second.
            rates = {{25, 1}, {30, 1}};
        }
        // An unknown rate becomes 0/1, which leaves the rate to the device.
        if (rates.empty()) rates.push_back({0, 1});
        for (const auto& f : formats)
            for (auto [cw, ch] : sizes)
                for (auto [n, d] : rates)
                    if (n > 0 || rates.size() == 1) out.push_back({f, cw, ch, n, d});
    }
}

}  // namespace

std::vector<VideoDeviceInfo> listVideoDevices() {
    std::vector<VideoDeviceInfo> out;
    for (GstDevice* d : monitorDevices()) {
        gchar* name = gst_device_get_display_name(d);
        out.push_back({name ? name : "", devicePathOf(d)});
        g_free(name);
        gst_object_unref(d);
    }
    return out;
}

std::vector<std::string> listV4l2Inputs(const std::string& devicePath) {
    std::vector<std::string> out;
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return out;
    // Indices are tried from 0 until the driver refuses one, up to 64.
    for (int i = 0; i < 64; ++i) {
        v4l2_input in;
        std::memset(&in, 0, sizeof in);
        in.index = i;
        if (::ioctl(fd, VIDIOC_ENUMINPUT, &in) < 0) break;
        // The name array need not end in a NUL, so its length is bounded by the array size.
        out.emplace_back(reinterpret_cast<const char*>(in.name), strnlen(reinterpret_cast<const char*>(in.name), sizeof in.name));
    }
    ::close(fd);
    return out;
}

bool setV4l2Input(const std::string& devicePath, int index) {
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int i = index;
    // Returns true only when the driver accepted the index.
    const bool ok = ::ioctl(fd, VIDIOC_S_INPUT, &i) == 0;
    ::close(fd);
    return ok;
}

std::vector<VideoFormat> listFormats(const VideoSettings& settings) {
    std::vector<VideoFormat> out;
    bool fromDevice = false;
    if (settings.source == "v4l2src") {
        const auto devices = monitorDevices();
        for (GstDevice* d : devices) {
            const std::string path = devicePathOf(d);
            // With no device set, the first listed device supplies the formats; the rest are only
            // released.
            if (!fromDevice && (settings.device.empty() || path == settings.device)) {
                if (GstCaps* caps = gst_device_get_caps(d)) {
                    addFormats(caps, out);
                    gst_caps_unref(caps);
                }
                fromDevice = true;
            }
            // Every monitored device is released, whether it matched or not.
            gst_object_unref(d);
        }
    }
    if (!fromDevice) {
        ensureGstreamer();
        // The fallback reads the source pad templates of the element factory; it is used for other
        // sources or when no device matched.
        if (GstElementFactory* f = gst_element_factory_find(settings.source.c_str())) {
            for (const GList* t = gst_element_factory_get_static_pad_templates(f); t; t = t->next) {
                auto* tmpl = static_cast<GstStaticPadTemplate*>(t->data);
                if (tmpl->direction != GST_PAD_SRC) continue;
                GstCaps* caps = gst_static_pad_template_get_caps(tmpl);
                addFormats(caps, out);
                gst_caps_unref(caps);
            }
            gst_object_unref(f);
        }
    }
    // Sorted by size, then pixel format, then highest rate first (fpsNum is negated), so 25/1
    // comes before 15/1 at the same size and format.
    auto key = [](const VideoFormat& f) { return std::tuple(f.width, f.height, f.pixelFormat, -f.fpsNum, f.fpsDen); };
    std::sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    // unique compares all fields through VideoFormat's ==, so only exact copies, adjacent after
    // sorting, are removed.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace usws::capture

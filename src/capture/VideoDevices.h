#pragma once
// What the device and format dialogs offer: the capture devices GStreamer sees, the inputs of a
// V4L2 device, and the formats a device (or a source element) can deliver.
#include <string>
#include <vector>

#include "capture/VideoCapture.h"

namespace usws::capture {

struct VideoDeviceInfo {
    std::string name;  // as the driver names it
    std::string path;  // e.g. /dev/video0; empty when the device has none
};

std::vector<VideoDeviceInfo> listVideoDevices();
// Names of the inputs of a V4L2 device (empty when it has none or cannot be opened).
std::vector<std::string> listV4l2Inputs(const std::string& devicePath);
bool setV4l2Input(const std::string& devicePath, int index);
// Formats of the device at `devicePath` when one is found, else what the source element offers,
// with common frame sizes standing in for ranges. Sorted, without duplicates.
std::vector<VideoFormat> listFormats(const VideoSettings& settings);

}  // namespace usws::capture

#pragma once
// "视频设备" and "视频格式": our own dialogs choosing the capture device with its input, and the
// device's frame size, pixel format and frame rate. Both return whether the user confirmed a change.
#include <QDialog>

#include <vector>

#include "capture/VideoCapture.h"
#include "capture/VideoDevices.h"

class QListWidget;
class QComboBox;

namespace usws {

class VideoDeviceDialog : public QDialog {
    Q_OBJECT
public:
    VideoDeviceDialog(const capture::VideoSettings& current, QWidget* parent = nullptr);
    // The choice made (device path and input); valid after accept.
    capture::VideoSettings chosen() const;

private:
    void fillInputs();
    capture::VideoSettings current_;
    std::vector<capture::VideoDeviceInfo> devices_;
    QListWidget* list_ = nullptr;
    QComboBox* inputs_ = nullptr;
};

class VideoFormatDialog : public QDialog {
    Q_OBJECT
public:
    VideoFormatDialog(const capture::VideoSettings& current, QWidget* parent = nullptr);
    capture::VideoSettings chosen() const;

private:
    capture::VideoSettings current_;
    std::vector<capture::VideoFormat> formats_;
    QListWidget* list_ = nullptr;
};

}  // namespace usws

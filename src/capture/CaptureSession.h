#pragma once
// Everything image acquisition keeps for one run: the video, the grabber, the image list and the
// report picture. Filing and printing use `picture` (fullSizePicture) and `newExamination`.
#include <optional>

#include "capture/ImageGrabber.h"
#include "capture/ImageList.h"
#include "capture/ReportPicture.h"
#include "capture/VideoCapture.h"

namespace usws::capture {

class CaptureSession {
public:
    explicit CaptureSession(AppState& state);

    AppState& state() { return state_; }
    VideoCapture& video() { return video_; }
    ImageGrabber& grabber() { return grabber_; }
    ImageList& list() { return list_; }
    ReportPicture& picture() { return picture_; }

    // Grabs, files and lists one image; nothing when the video is not running.
    std::optional<GrabbedImage> grabStill();
    // Grabs, files and lists one image and makes it the only image of the report picture.
    std::optional<GrabbedImage> grabToReport();

private:
    AppState& state_;
    VideoCapture video_;
    ImageGrabber grabber_;
    ImageList list_;
    ReportPicture picture_;
};

}  // namespace usws::capture

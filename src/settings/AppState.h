#pragma once
// The process-wide state shared by every subsystem. One instance lives from start-up to shutdown;
// tests build their own with explicit folders.
#include <string>
#include <vector>

namespace usws {

enum class PaperSize { Paper16K, PaperA4 };
enum class CaptureMethod { Card, VideoBox };

struct CaptureRegionValues {
    int left = 0;
    int width = 458;
    int top = 0;
    int height = 343;
};

struct AppState {
    // Folders. runDirectory has no trailing "/".
    std::string runDirectory;
    std::string desktopDirectory;
    std::string documentsDirectory;
    std::string tempDirectory;
    // The installed program's read-only data (/usr/share/usws: the help file); empty when the
    // program runs from a build tree or an unpacked folder.
    std::string installedDataDirectory;

    std::string tempBitmapPath;    // runDirectory/临时图片.bmp
    std::string tempJpegPath;      // runDirectory/临时图片.jpg
    std::string sortTablePath;     // runDirectory/排序库.edb
    std::string scratchTablePath;  // runDirectory/临时库.edb

    std::string databasePath;
    bool loggedIn = false;
    std::string heldPassword;
    // The personal account logged in (empty with the shared password) and whether it is an administrator.
    std::string accountName;
    bool accountAdmin = false;

    std::vector<std::string> departments;
    std::string examinerText;
    std::vector<std::string> examiners;

    int inputFontSize = 10;
    std::string reportTitle = "XX医院超声影像报告单";
    PaperSize paperSize = PaperSize::Paper16K;
    bool colourReport = true;
    CaptureRegionValues captureRegion;
    CaptureMethod captureMethod = CaptureMethod::Card;
    std::string templateButtonMode = "默认";

    std::string logoMode = "默认";        // "bztp": 默认, 自选, 不显
    std::string lastLogoChoice = "默认";  // "mctp"
    std::string ownLogoFlag = "默认";     // "mczx"

    int hotkeyId = 0;
    bool treeRebuilding = false;

    // The examination shown on the 记录 page.
    int shownRecordNumber = 0;
    std::string shownRecordName;

    std::string settingsPath() const { return runDirectory + "/set.dll"; }
    std::string templatePath() const { return runDirectory + "/个人模板.txt"; }
    // Sets the four derived paths from runDirectory.
    void derivePaths();
};

}  // namespace usws

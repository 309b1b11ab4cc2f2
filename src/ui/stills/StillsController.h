#pragma once
// The stills kept with each examination, on the main window: the grabs since the last 新建 are filed
// with the examination (in its transaction); the 记录 page lists the shown examination's stills as
// thumbnails (a double-click opens the image viewer) and writes them out with "导出图片"; the 设置 page
// chooses how they are stored (JPEG at quality 90, or lossless PNG).
#include <QObject>

#include <vector>

#include "records/Stills.h"

class QGroupBox;
class QMenu;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace usws {

class MainWindow;
class ImageViewer;
class FilingController;
class RecordsForm;
struct SearchControls;
class ImageListPanel;
class ReportPictureCanvas;
namespace capture {
class ImageList;
class ReportPicture;
}

// The controls it builds: at the foot of 搜索分组框 on the 记录 page, and a group on the 设置 page.
struct StillsControls {
    QListWidget* list = nullptr;       // 检查图片列表框
    QPushButton* exportAll = nullptr;  // 导出图片按钮
    QGroupBox* formatGroup = nullptr;  // 图片保存格式分组框
    QRadioButton* jpeg = nullptr;      // JPEG格式单选框
    QRadioButton* png = nullptr;       // PNG格式单选框
};

class StillsController : public QObject {
    Q_OBJECT
public:
    StillsController(MainWindow& w, capture::ImageList& list, FilingController& filing, RecordsForm& form,
                     const SearchControls& search, ImageViewer* viewer);
    ~StillsController() override;

    const StillsControls& controls() const { return ui_; }
    records::StillFormat format() const { return format_; }
    void setFormat(records::StillFormat f);

    // The stills of the examination with this 项目索引 as thumbnails (-1: none).
    void showStillsOf(int index);
    // "导出图片": the shown examination's stills into a folder chosen in the folder dialog.
    void exportShown();
    // Opens the listed still in the image viewer.
    void openStill(int row);
    // "标注图片" on the listed still: the annotation window, its overlay stored on 确定.
    void annotateStill(int row);

    // The report picture and the image list on the 诊断 page, whose marks follow each other.
    void attachCapture(capture::ReportPicture& picture, ReportPictureCanvas* canvas, ImageListPanel* panel);
    // "标注" in the image viewer: on the grab or the filed still it shows.
    void annotateViewed();
    // "标注此图" on tile i of the report picture: burnt into the composed picture, and kept with the
    // grab the tile shows so that the filed still carries them too.
    void annotateTile(int tile);
    // After a drop: a tile without marks that shows a marked grab takes the grab's marks.
    void marksToPlacedTiles();

private:
    bool fileStills(records::ExamDatabase& db, long long rowid);
    void useFormatForGrabs();
    void annotateFiled(long long id);
    void annotateGrab(long long serial);
    // Keeps the marks with grab `row` and shows them wherever that grab is shown.
    void setGrabMarks(int row, const std::string& overlay);

    MainWindow& w_;
    capture::ImageList& list_;
    ImageViewer* viewer_;
    capture::ReportPicture* picture_ = nullptr;
    ReportPictureCanvas* canvas_ = nullptr;
    ImageListPanel* panel_ = nullptr;
    StillsControls ui_;
    records::StillFormat format_ = records::StillFormat::Jpeg;
    int writer_ = 0;
    QMenu* menu_ = nullptr;
    long long shownRowid_ = 0;
    std::vector<long long> shownIds_;
};

class CaptureController;
class RecordsUi;
class ReportLayoutChoice;
// Attaches the stills, the report layout choice and the annotation of report images and stills.
StillsController* attachStills(MainWindow& w, CaptureController& capture, FilingController& filing, RecordsUi& records);

}  // namespace usws

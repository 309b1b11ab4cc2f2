// The stills on the window: the grabs since 新建 are filed with the examination, listed on the 记录
// page, opened in the viewer, written out by 导出图片; the 设置 page's format choice; the layout
// buttons beside the report picture and what the composed picture is filed with.
#include <sys/stat.h>

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "FilingTestUtil.h"
#include "capture/ImageDecode.h"
#include "capture/ReportTiles.h"
#include "records/SampleData.h"
#include "records/Stills.h"
#include "settings/SettingsKeys.h"
#include "ui/capture/ImageListPanel.h"
#include "ui/capture/ImageViewer.h"
#include "ui/stills/AnnotationEditor.h"
#include "ui/stills/ReportLayoutChoice.h"
#include "ui/stills/StillsController.h"

namespace usws::test {
namespace {

QImage frame(QColor c, int w = 320, int h = 240) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    for (int x = 0; x < w; x += 7) img.setPixel(x, x % h, qRgb(255, 255, 255));
    return img;
}

class StillsGui : public FilingTest {
protected:
    CaptureController& capture() { return *controllers().capture; }
    // A grab as the grabber lists it: the file in the folder and the entry with its pixels.
    void grab(QColor c) {
        const std::string file = path("desktop") + "/grab" + std::to_string(++grabs_) + ".bmp";
        const QImage img = frame(c);
        ASSERT_TRUE(img.save(QString::fromStdString(file)));
        capture().session().list().append(file, img);
        capture().listPanel()->refresh();
    }
    void fileAs(const char* name) {
        find<QLineEdit>("姓名编辑框")->setText(QString::fromUtf8(name));
        find<QPushButton>("记录备案按钮")->click();
        ASSERT_EQ(find<QPushButton>("记录备案按钮")->text(), QStringLiteral("记录成功！"));
    }
    std::vector<records::Still> storedOfLast() {
        auto& db = *window().store().exam();
        return records::stillsOf(db, db.rowidOf(db.lastRow(false)->index));
    }
    // The middle of tile i on "诊断画板" (the picture is shown stretched over it).
    QPoint onCanvas(int i) {
        auto& picture = capture().session().picture();
        auto* canvas = find<ReportPictureCanvas>("诊断画板");
        const QRect t = picture.tiles().at(std::size_t(i));
        return {t.center().x() * canvas->width() / picture.fullSize().width(),
                t.center().y() * canvas->height() / picture.fullSize().height()};
    }
    // Answers the annotation window the next action opens: adds `marks`, then 确定 (or 取消);
    // `opened` (when given) gets the overlay the window opened with.
    void whenAnnotating(std::vector<capture::Mark> marks, bool ok = true, capture::Overlay* opened = nullptr) {
        QTimer::singleShot(0, [marks, ok, opened] {
            auto* editor = qobject_cast<AnnotationEditor*>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr) << "no annotation window open";
            if (opened) *opened = editor->overlay();
            for (const capture::Mark& m : marks) editor->addMark(m);
            (ok ? editor->controls().ok : editor->controls().cancel)->click();
        });
    }
    // With USWS_SHOT_DIR set (under a display) the widget is also saved as a picture there.
    void shoot(QWidget* w, const char* name) {
        QApplication::processEvents();
        const QString shots = qEnvironmentVariable("USWS_SHOT_DIR");
        if (!shots.isEmpty()) w->grab().save(shots + "/" + name + ".png");
    }
    std::string lastGrabFile() const { return path("desktop") + "/grab" + std::to_string(grabs_) + ".bmp"; }
    int grabs_ = 0;
};

capture::Mark arrowMark(double x) {
    capture::Mark m;
    m.kind = capture::Mark::Kind::Arrow;
    m.a = {x, 0.2};
    m.b = {x + 0.2, 0.6};
    return m;
}

capture::Mark bodyMark(capture::BodyRegion r) {
    capture::Mark m;
    m.kind = capture::Mark::Kind::BodyMark;
    m.a = {0.8, 0.2};
    m.region = r;
    return m;
}

std::string marksText(std::vector<capture::Mark> marks) { return capture::overlayToText(capture::Overlay{std::move(marks), 0}); }

TEST_F(StillsGui, TheGrabsSinceNewAreFiledListedViewedAndExported) {
    startLoggedIn();
    grab(Qt::red);  // the patient before
    find<QPushButton>("新建按钮")->click();
    const QColor colours[] = {Qt::darkGreen, Qt::darkBlue, Qt::darkCyan, Qt::darkMagenta};
    for (QColor c : colours) grab(c);
    fileAs("张三");

    const auto stored = storedOfLast();
    ASSERT_EQ(stored.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(stored[i].format, "jpg");
        QImage img;
        ASSERT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(stored[i].data.data()), int(stored[i].data.size())));
        EXPECT_EQ(img.size(), QSize(320, 240));
        const QColor centre = img.pixelColor(160, 121);
        EXPECT_LT(std::abs(centre.green() - QColor(colours[i]).green()) + std::abs(centre.blue() - QColor(colours[i]).blue()), 30) << i;
    }

    // The 记录 page shows the filed examination with its four thumbnails.
    auto* list = find<QListWidget>("检查图片列表框");
    ASSERT_EQ(list->count(), 4);
    auto* exportButton = find<QPushButton>("导出图片按钮");
    EXPECT_TRUE(exportButton->isEnabled());

    emit list->itemDoubleClicked(list->item(2));
    auto* viewer = find<ImageViewer>("图片");
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(find<QLabel>("查看图片框")->size(), QSize(320, 240));
    viewer->close();

    const std::string out = path("导出");
    QDir().mkpath(QString::fromStdString(out));
    FileDialog::setNextFileName(out);
    exportButton->click();
    const QStringList files = QDir(QString::fromStdString(out)).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const std::string f = out + "/" + files[i].toStdString();
        EXPECT_EQ(readFile(f), stored[std::size_t(i)].data) << f;
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }

    // The next patient: 新建 and no grab files no stills, and the list follows the shown row.
    find<QPushButton>("新建按钮")->click();
    fileAs("李四");
    EXPECT_TRUE(storedOfLast().empty());
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(exportButton->isEnabled());
}

TEST_F(StillsGui, TheFormatChoiceIsRememberedAndUsedAtTheNextFiling) {
    startLoggedIn();
    find<QRadioButton>("PNG格式单选框")->click();
    EXPECT_EQ(keys::read(setDll(), keys::kStillFormat), "1");
    find<QPushButton>("新建按钮")->click();
    grab(Qt::darkYellow);
    fileAs("王五");
    const auto stored = storedOfLast();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].format, "png");
    QImage img;
    ASSERT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(stored[0].data.data()), int(stored[0].data.size())));
    EXPECT_EQ(img.convertToFormat(QImage::Format_RGB32), frame(Qt::darkYellow));
    stop();
    start();
    EXPECT_TRUE(find<QRadioButton>("PNG格式单选框")->isChecked());
}

TEST_F(StillsGui, TheLayoutButtonsChooseTheTilesAndAreRemembered) {
    startLoggedIn();
    auto& picture = capture().session().picture();
    EXPECT_EQ(picture.imageCount(), 2);  // as the report picture always was
    EXPECT_TRUE(find<QToolButton>("二图布局按钮")->isChecked());
    find<QToolButton>("四图布局按钮")->click();
    EXPECT_EQ(picture.imageCount(), 4);
    EXPECT_EQ(keys::read(setDll(), keys::kReportImages), "4");

    // Four dropped files fill the four tiles; the filed picture is the composed one.
    auto* canvas = find<ReportPictureCanvas>("诊断画板");
    const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::darkYellow};
    for (int i = 0; i < 4; ++i) {
        const QString file = QString::fromStdString(path("drop" + std::to_string(i) + ".png"));
        ASSERT_TRUE(frame(colours[i]).save(file));
        ASSERT_TRUE(canvas->dropFile(file, onCanvas(i)));
    }
    const auto tiles = picture.tiles();
    ASSERT_EQ(tiles.size(), 4u);
    fileAs("赵六");
    QImage filed;
    const std::string jpeg = window().store().exam()->lastRow(true)->picture;
    ASSERT_TRUE(filed.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), int(jpeg.size())));
    ASSERT_EQ(filed.size(), picture.fullSize());
    for (int i = 0; i < 4; ++i) {
        const QColor got = filed.pixelColor(tiles[std::size_t(i)].center() + QPoint(3, 3));
        const QColor want = colours[i];
        EXPECT_LT(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) + std::abs(got.blue() - want.blue()), 40) << i;
    }

    // Dragging tile 0 onto tile 3 on the canvas reorders them.
    auto centre = [&](int i) {
        const QRect t = tiles[std::size_t(i)];
        return QPoint(t.center().x() * canvas->width() / picture.fullSize().width(),
                      t.center().y() * canvas->height() / picture.fullSize().height());
    };
    const QByteArray first = picture.images()[0].bytes;
    QTest::mousePress(canvas, Qt::LeftButton, {}, centre(0));
    QMouseEvent move(QEvent::MouseMove, QPointF(centre(3)), canvas->mapToGlobal(QPointF(centre(3))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, centre(3));
    EXPECT_EQ(picture.images()[3].bytes, first);

    stop();
    start();
    EXPECT_TRUE(find<QToolButton>("四图布局按钮")->isChecked());
    EXPECT_EQ(controllers().capture->session().picture().imageCount(), 4);
}

// "标注" in the image viewer: a grab of this examination keeps its marks until it is filed with them;
// the filed still keeps the grab's pixels (byte for byte the encoding made at the grab) and takes
// further marks from the viewer opened on the 记录 page; a grab of an earlier patient cannot be marked.
TEST_F(StillsGui, MarksMadeInTheViewerStayWithTheGrabAndTheFiledStill) {
    startLoggedIn();
    find<QPushButton>("新建按钮")->click();
    grab(Qt::darkGreen);
    grab(Qt::darkBlue);
    auto* panel = capture().listPanel();
    auto* viewer = find<ImageViewer>("图片");
    auto* annotate = find<QToolButton>("标注图片按钮");
    auto* shown = find<QLabel>("查看图片框");
    panel->setCurrentRow(0);
    panel->viewCurrent();
    ASSERT_TRUE(viewer->isVisible());
    ASSERT_TRUE(annotate->isEnabled());
    const QImage plain = shown->pixmap().toImage();
    const QImage plainThumb = panel->item(0)->icon().pixmap(64, 64).toImage();

    whenAnnotating({arrowMark(0.1)}, /*ok=*/false);  // 取消 keeps nothing
    annotate->click();
    EXPECT_EQ(capture().session().list().entries()[0].overlay, "");

    whenAnnotating({arrowMark(0.1)});
    annotate->click();
    const std::string marks = marksText({arrowMark(0.1)});
    EXPECT_EQ(capture().session().list().entries()[0].overlay, marks);
    EXPECT_EQ(capture().session().list().entries()[1].overlay, "");
    EXPECT_NE(shown->pixmap().toImage(), plain);  // the viewer shows the marks
    EXPECT_NE(panel->item(0)->icon().pixmap(64, 64).toImage(), plainThumb);  // and so does the list
    shoot(viewer, "viewer-grab-marked");
    // Opened again, the window starts from the grab's marks.
    capture::Overlay opened;
    whenAnnotating({}, true, &opened);
    annotate->click();
    EXPECT_EQ(capture::overlayToText(opened), marks);
    viewer->close();

    fileAs("钱一");
    auto stored = storedOfLast();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].overlay, marks);
    EXPECT_EQ(stored[1].overlay, "");
    EXPECT_EQ(stored[0].data, records::encodeStill(frame(Qt::darkGreen), records::StillFormat::Jpeg));
    EXPECT_EQ(stored[1].data, records::encodeStill(frame(Qt::darkBlue), records::StillFormat::Jpeg));

    // The 记录 page's viewer marks the filed still; its pixels stay as filed.
    auto* list = find<QListWidget>("检查图片列表框");
    ASSERT_EQ(list->count(), 2);
    emit list->itemDoubleClicked(list->item(0));
    ASSERT_TRUE(annotate->isEnabled());
    EXPECT_EQ(viewer->shown(), ImageViewer::Shown::FiledStill);
    whenAnnotating({bodyMark(capture::BodyRegion::Thyroid)}, true, &opened);
    annotate->click();
    EXPECT_EQ(capture::overlayToText(opened), marks);
    const records::Still again = records::stillById(*window().store().exam(), stored[0].id);
    EXPECT_EQ(again.overlay, marksText({arrowMark(0.1), bodyMark(capture::BodyRegion::Thyroid)}));
    EXPECT_EQ(again.data, stored[0].data);
    shoot(viewer, "viewer-filed-marked");
    // 导出图片: both stills as filed, and the marked one once more with its marks drawn in.
    const std::string out = path("导出标注");
    QDir().mkpath(QString::fromStdString(out));
    FileDialog::setNextFileName(out);
    find<QPushButton>("导出图片按钮")->click();
    const QStringList files = QDir(QString::fromStdString(out)).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3) << files.join(' ').toStdString();
    EXPECT_EQ(readFile(out + "/" + records::stillFileName(stored[0])), stored[0].data);
    EXPECT_EQ(readFile(out + "/" + records::stillFileName(stored[1])), stored[1].data);
    QImage marked;
    ASSERT_TRUE(marked.load(QString::fromStdString(out + "/" + records::markedStillFileName(stored[0]))));
    EXPECT_EQ(marked.size(), QSize(320, 240));
    window().pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    shoot(&window(), "records-stills-marked");
    viewer->close();

    // After 新建 the earlier grabs are only files: the viewer shows them without "标注".
    find<QPushButton>("新建按钮")->click();
    panel->setCurrentRow(1);
    panel->viewCurrent();
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_FALSE(annotate->isEnabled());
    EXPECT_EQ(viewer->shown(), ImageViewer::Shown::File);
}

// A tile's marks go to the grab it shows (and so to its filed still); a marked grab dropped onto
// the report picture brings its marks, burnt into the composed picture.
TEST_F(StillsGui, MarksFollowAGrabBetweenTheImageListAndTheReportPicture) {
    startLoggedIn();
    find<QPushButton>("新建按钮")->click();
    find<QToolButton>("四图布局按钮")->click();
    auto& list = capture().session().list();
    auto& picture = capture().session().picture();
    auto* canvas = find<ReportPictureCanvas>("诊断画板");
    grab(Qt::darkRed);
    const QString first = QString::fromStdString(lastGrabFile());
    grab(Qt::darkCyan);
    const QString second = QString::fromStdString(lastGrabFile());
    const QString other = QString::fromStdString(path("other.png"));
    ASSERT_TRUE(frame(Qt::gray).save(other));

    // A tile showing the second grab, marked: the grab has the marks too.
    ASSERT_TRUE(canvas->dropFile(other, onCanvas(0)));
    ASSERT_TRUE(canvas->dropFile(second, onCanvas(1)));
    whenAnnotating({bodyMark(capture::BodyRegion::Abdomen), arrowMark(0.3)});
    emit canvas->annotateRequested(1);
    const std::string tileMarks = marksText({bodyMark(capture::BodyRegion::Abdomen), arrowMark(0.3)});
    EXPECT_EQ(picture.images()[1].overlay, tileMarks);
    EXPECT_EQ(list.entries()[1].overlay, tileMarks);
    EXPECT_EQ(list.entries()[0].overlay, "");
    // A tile of a file that is no grab of this examination keeps its marks to itself.
    whenAnnotating({arrowMark(0.5)});
    emit canvas->annotateRequested(0);
    EXPECT_EQ(picture.images()[0].overlay, marksText({arrowMark(0.5)}));
    EXPECT_EQ(list.entries()[0].overlay, "");

    // The first grab marked in the viewer, then dropped: its tile shows the marks.
    capture().listPanel()->setCurrentRow(0);
    capture().listPanel()->viewCurrent();
    whenAnnotating({arrowMark(0.05)});
    find<QToolButton>("标注图片按钮")->click();
    const QImage before = picture.fullSizePicture().copy();
    ASSERT_TRUE(canvas->dropFile(first, onCanvas(2)));
    ASSERT_EQ(picture.images().size(), 3u);
    EXPECT_EQ(picture.images()[2].overlay, marksText({arrowMark(0.05)}));
    // Marking the grab again in the viewer marks its tile alike.
    whenAnnotating({arrowMark(0.6)});
    find<QToolButton>("标注图片按钮")->click();
    EXPECT_EQ(picture.images()[2].overlay, marksText({arrowMark(0.05), arrowMark(0.6)}));
    EXPECT_NE(picture.fullSizePicture(), before);
    find<ImageViewer>("图片")->close();
    window().show();
    shoot(&window(), "diagnosis-marks-follow-grabs");

    fileAs("孙二");
    const auto stored = storedOfLast();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].overlay, marksText({arrowMark(0.05), arrowMark(0.6)}));
    EXPECT_EQ(stored[1].overlay, tileMarks);
    EXPECT_EQ(stored[1].data, records::encodeStill(frame(Qt::darkCyan), records::StillFormat::Jpeg));
}

// Every member of the controls the stills build is set and is the widget of its control name.
TEST_F(StillsGui, TheirControlsAreTheNamedWidgets) {
    start();
    struct Row {
        const QObject* control;
        const char* name;
    };
    const auto* stills = window().findChild<StillsController*>();
    const auto* layout = window().findChild<ReportLayoutChoice*>();
    ASSERT_NE(stills, nullptr);
    ASSERT_NE(layout, nullptr);
    const StillsControls& s = stills->controls();
    const ReportLayoutControls& l = layout->controls();
    AnnotationEditor editor(frame(Qt::gray), {});
    const AnnotationControls& a = editor.controls();
    const std::vector<Row> rows = {
        {s.list, "检查图片列表框"}, {s.exportAll, "导出图片按钮"}, {s.formatGroup, "图片保存格式分组框"},
        {s.jpeg, "JPEG格式单选框"}, {s.png, "PNG格式单选框"},
        {l.images[0], "一图布局按钮"}, {l.images[1], "二图布局按钮"}, {l.images[2], "三图布局按钮"}, {l.images[3], "四图布局按钮"},
        {a.canvas, "标注画板"}, {a.region, "体标组合框"}, {a.body, "体标按钮"}, {a.arrow, "箭头按钮"}, {a.text, "文字按钮"},
        {a.ruler, "测量按钮"}, {a.select, "选择标注按钮"}, {a.turnLeft, "探头左转按钮"}, {a.turnRight, "探头右转按钮"},
        {a.remove, "删除标注按钮"}, {a.undo, "撤销按钮"}, {a.textEdit, "标注文字编辑框"}, {a.ok, "标注确定按钮"},
        {a.cancel, "标注取消按钮"},
    };
    for (const Row& r : rows) {
        ASSERT_NE(r.control, nullptr) << r.name;
        EXPECT_EQ(r.control->objectName().toStdString(), r.name);
    }
}

// The window as a physician sees it, in each layout, with an annotated tile, the 记录 page's stills
// and the annotation window: the assertions hold everywhere; with USWS_SHOT_DIR set (under a
// display) each view is also saved as a picture there.
TEST_F(StillsGui, LayoutsStillsAndAnnotationsAsShown) {
    startLoggedIn();
    window().show();
    const QString shots = qEnvironmentVariable("USWS_SHOT_DIR");
    auto shoot = [&](QWidget* w, const char* name) {
        QApplication::processEvents();
        if (!shots.isEmpty()) w->grab().save(shots + "/" + name + ".png");
    };
    auto& picture = capture().session().picture();
    auto* canvas = find<ReportPictureCanvas>("诊断画板");
    std::vector<QString> files;
    for (unsigned i = 0; i < 4; ++i) {
        files.push_back(QString::fromStdString(path("still" + std::to_string(i) + ".jpg")));
        writeFile(files.back().toStdString(), records::samplePicture(40 + i, 640, 480));
    }
    const char* buttons[] = {"一图布局按钮", "二图布局按钮", "三图布局按钮", "四图布局按钮"};
    for (int n = 1; n <= 4; ++n) {
        find<QToolButton>(buttons[n - 1])->click();
        picture.clear();
        for (int i = 0; i < n; ++i) ASSERT_TRUE(canvas->dropFile(files[std::size_t(i)], onCanvas(i)));
        EXPECT_EQ(int(picture.images().size()), n);
        shoot(&window(), ("layout-" + std::to_string(n)).c_str());
    }

    // The annotation window on the first tile: a body mark, an arrow, a text and a measuring line.
    const QImage still = capture::decodeBounded(picture.images()[0].bytes).image;
    AnnotationEditor editor(still, {}, &window());
    editor.controls().region->setCurrentIndex(4);  // 甲状腺
    editor.show();
    QApplication::processEvents();
    auto* area = editor.controls().canvas;
    auto at = [&](double x, double y) { return area->fromStill(QPointF(x, y)).toPoint(); };
    QTest::mouseClick(area, Qt::LeftButton, {}, at(0.84, 0.18));
    editor.turnProbe(30);
    editor.setTool(AnnotationEditor::Tool::Arrow);
    QTest::mousePress(area, Qt::LeftButton, {}, at(0.2, 0.25));
    QMouseEvent move(QEvent::MouseMove, QPointF(at(0.42, 0.45)), area->mapToGlobal(QPointF(at(0.42, 0.45))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &move);
    QTest::mouseRelease(area, Qt::LeftButton, {}, at(0.42, 0.45));
    editor.setTool(AnnotationEditor::Tool::Ruler);
    QTest::mousePress(area, Qt::LeftButton, {}, at(0.45, 0.6));
    QTest::mouseRelease(area, Qt::LeftButton, {}, at(0.75, 0.6));
    editor.setTool(AnnotationEditor::Tool::Text);
    QTest::mouseClick(area, Qt::LeftButton, {}, at(0.08, 0.9));
    editor.controls().textEdit->setText(QStringLiteral("左叶低回声结节"));
    QTest::keyClick(editor.controls().textEdit, Qt::Key_Return);
    ASSERT_EQ(editor.overlay().marks.size(), 4u);
    EXPECT_EQ(editor.overlay().marks[0].region, capture::BodyRegion::Thyroid);
    EXPECT_EQ(editor.overlay().marks[0].angle, 30);
    EXPECT_EQ(editor.overlay().marks[3].text, QStringLiteral("左叶低回声结节"));
    shoot(&editor, "annotated-still");
    // Undo takes the text back; the selected mark is deleted by itself.
    editor.undo();
    EXPECT_EQ(editor.overlay().marks.size(), 3u);
    editor.select(1);
    QTest::keyClick(&editor, Qt::Key_Delete);
    ASSERT_EQ(editor.overlay().marks.size(), 2u);
    EXPECT_EQ(editor.overlay().marks[1].kind, capture::Mark::Kind::Ruler);
    editor.undo();
    editor.close();

    // Burnt into the composed picture; the tile's image is as it was dropped.
    const QByteArray dropped = picture.images()[0].bytes;
    const QImage plain = picture.fullSizePicture().copy();
    picture.setOverlay(0, capture::overlayToText(editor.overlay()));
    canvas->refresh();
    EXPECT_NE(picture.fullSizePicture(), plain);
    EXPECT_EQ(picture.images()[0].bytes, dropped);
    shoot(&window(), "layout-4-annotated");
    // Filed, the examination's picture is the composed one, marks and all (the PDF prints it).
    fileAs("周八");
    {
        QImage filed;
        const std::string jpeg = window().store().exam()->lastRow(true)->picture;
        ASSERT_TRUE(filed.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), int(jpeg.size())));
        EXPECT_EQ(filed.size(), picture.fullSize());
    }
    if (!shots.isEmpty()) QFile::copy(QString::fromStdString(dbPath), shots + "/stills.edb");

    // Filed with four grabs: the 记录 page lists them.
    find<QPushButton>("新建按钮")->click();
    for (int i = 0; i < 4; ++i) {
        QImage img;
        const std::string bytes = records::samplePicture(60 + unsigned(i), 640, 480);
        img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
        const std::string file = path("desktop") + "/g" + std::to_string(i) + ".bmp";
        img.save(QString::fromStdString(file));
        capture().session().list().append(file, img);
    }
    fileAs("孙七");
    window().pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    EXPECT_EQ(find<QListWidget>("检查图片列表框")->count(), 4);
    shoot(&window(), "records-stills");
    window().pages()->setCurrentIndex(MainWindow::SettingsPageIndex);
    if (auto* group = find<QGroupBox>("图片保存格式分组框")) {
        if (auto* area = qobject_cast<QScrollArea*>(group->parentWidget()->parentWidget()->parentWidget()))
            area->ensureWidgetVisible(group);
    }
    shoot(&window(), "settings-format");
}

}  // namespace
}  // namespace usws::test

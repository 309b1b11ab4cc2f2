// The stills on the window: the grabs since 新建 are filed with the examination, listed on the 记录
// page, opened in the viewer, written out by 导出图片; the 设置 page's format choice; the layout
// buttons beside the report picture and what the composed picture is filed with.
#include <sys/stat.h>

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QRadioButton>
#include <QToolButton>

#include "FilingTestUtil.h"
#include "capture/ImageDecode.h"
#include "capture/ReportTiles.h"
#include "records/SampleData.h"
#include "records/Stills.h"
#include "settings/SettingsKeys.h"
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
    int grabs_ = 0;
};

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

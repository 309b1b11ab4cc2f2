// Image acquisition on the main window with live test video: video states, grabbing by button and
// F4, region bars, capture method, the image list with its drag onto the report picture, drops,
// double-clicks, menus, clear buttons and the viewer.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QListWidget>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QUrl>

#include "capture/ImageFolder.h"
#include "common/AtomicFile.h"
#include "common/Clock.h"
#include "common/Seams.h"
#include "settings/IniFile.h"
#include "support/TestSupport.h"
#include "ui/capture/CaptureController.h"
#include "ui/capture/CaptureRegionBar.h"
#include "ui/capture/ImageListPanel.h"
#include "ui/capture/ImageViewer.h"
#include "ui/MainWindow.h"
#include "ui/capture/ReportPictureCanvas.h"
#include "ui/capture/VideoDialogs.h"
#include "ui/capture/VideoView.h"

using namespace usws;

namespace {

// Sends a mouse event synchronously, with its global point derived from the widget-local one and
// no keyboard modifiers.
void sendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A mouse event for `w` whose global point is `global` (the pointer may be far outside `w`).
void sendMouseGlobal(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // The local point comes from mapFromGlobal, so it may be negative or lie beyond the widget's
    // size when the pointer is dragged away.
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QString hintText(MainWindow& w) { return w.hintLine()->text(); }

}  // namespace

// Fixture that uses the temp directory as the run directory, with a 桌面 subfolder as the desktop
// where the image folder is created. The video settings are written before any window opens.
class CaptureGui : public usws::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state.runDirectory = path();
        state.desktopDirectory = path("桌面");
        QDir().mkpath(QString::fromStdString(state.desktopDirectory));
        // Paths are derived after the directories are set, so settingsPath points into the temp
        // directory before useTestVideo writes to it.
        state.derivePaths();
        useTestVideo();
    }
    // Writes the source, device and format keys of the video section. The default format gives 720
    // x 576 frames, which the card-mode size checks depend on.
    void useTestVideo(const char* source = "videotestsrc", const char* device = "") {
        ini::writeValue(state.settingsPath(), "video", "source", source);
        ini::writeValue(state.settingsPath(), "video", "device", device);
        ini::writeValue(state.settingsPath(), "video", "format", "I420,720,576,25/1");
    }
    // Only the capture controller is attached. Emitting firstActivated stands in for the window's
    // first activation, which the capture side reacts to.
    void open() {
        w = std::make_unique<MainWindow>(state);
        c = attachCapture(*w);
        emit w->firstActivated();
    }
    template <class T>
    T* named(const char* name) {
        return test::findNamed<T>(w, name);
    }
    QGroupBox* box() { return named<QGroupBox>("视频分组框"); }
    // These four buttons are shown only while the video runs.
    std::vector<QWidget*> videoButtons() {
        return {named<QWidget>("视频设备按钮"), named<QWidget>("视频格式按钮"), named<QWidget>("采集图像按钮"),
                named<QWidget>("采集区域按钮")};
    }
    std::string folder() { return state.desktopDirectory + "/超声检查图片"; }

    AppState state;
    std::unique_ptr<MainWindow> w;
    CaptureController* c = nullptr;
};

// Right-clicking the start button stops the video and hides the video buttons; a left click starts
// it again.
TEST_F(CaptureGui, RunningStoppedAndRestarted) {
    open();
    EXPECT_EQ(box()->title(), QStringLiteral("视频"));
    EXPECT_FALSE(named<QWidget>("视频标签")->isHidden());
    EXPECT_TRUE(named<QWidget>("无法连接标签")->isHidden());
    EXPECT_TRUE(named<QWidget>("无法连接原因标签")->isHidden());
    for (QWidget* b : videoButtons()) EXPECT_FALSE(b->isHidden()) << b->objectName().toStdString();
    // Card: the device canvas is the test source's frame.
    EXPECT_EQ(c->session().grabber().deviceSize(), QSize(720, 576));

    auto* start = named<QPushButton>("启动视频按钮");
    EXPECT_EQ(start->text(), QStringLiteral("启动/停止"));
    for (int i = 0; i < 2; ++i) {  // the second right click finds it stopped already
        sendMouse(start, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
        sendMouse(start, QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton, Qt::NoButton);
        EXPECT_FALSE(c->running());
        EXPECT_EQ(box()->title(), QStringLiteral("视频已停止"));
        for (QWidget* b : videoButtons()) EXPECT_TRUE(b->isHidden());
        EXPECT_FALSE(named<QWidget>("视频标签")->isHidden());
        EXPECT_TRUE(named<QWidget>("无法连接标签")->isHidden());
    }
    // Grabbing while stopped does nothing.
    EXPECT_FALSE(c->grabStill(true));
    // A left click restarts the stopped video and brings the title and buttons back.
    start->click();
    EXPECT_TRUE(c->running());
    EXPECT_EQ(box()->title(), QStringLiteral("视频"));
    for (QWidget* b : videoButtons()) EXPECT_FALSE(b->isHidden());
}

// A v4l2 source on a device path that does not exist cannot start. The video label is replaced by
// the two labels that explain why.
TEST_F(CaptureGui, NoDeviceShowsTheReasonsAndGrabsNothing) {
    useTestVideo("v4l2src", "/dev/usws-no-such-video");
    open();
    EXPECT_EQ(box()->title(), QStringLiteral("视频未启动"));
    EXPECT_TRUE(named<QWidget>("视频标签")->isHidden());
    for (QWidget* b : videoButtons()) EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(named<QWidget>("无法连接标签")->isHidden());
    EXPECT_EQ(named<QLabel>("无法连接标签")->text(), QStringLiteral("      无法连接视频设备哦"));
    EXPECT_TRUE(named<QLabel>("无法连接原因标签")->text().startsWith(QStringLiteral("\r\n    1、您的视频设备")));

    // Logged in by hand so the hotkey and the grab button are allowed to act. Neither captures
    // anything, and the image folder is never created.
    state.loggedIn = true;
    w->unlockWorkPages();
    emit w->hotkeyPressed();
    named<QPushButton>("采集图像按钮")->click();
    EXPECT_EQ(c->listPanel()->count(), 0);
    EXPECT_FALSE(QDir(QString::fromStdString(folder())).exists());

    // Without video the region button only shows a message: its text does not change and the bars
    // stay hidden.
    named<QPushButton>("采集区域按钮")->click();
    ASSERT_EQ(MessageBox::shown().size(), 1u);
    EXPECT_EQ(MessageBox::shown()[0].text, "显示视频后才能设置采集区域");
    EXPECT_EQ(MessageBox::shown()[0].title, "提示：");
    EXPECT_EQ(named<QPushButton>("采集区域按钮")->text(), QStringLiteral("采集区域"));
    EXPECT_TRUE(c->bar(capture::Bar::Left)->isHidden());
}

// With this region set before opening, a button grab lists the image under its time and writes a
// 360 x 287 bitmap. The file name uses the fixed clock without zero padding: 2024-3-5 9-7-30.bmp.
TEST_F(CaptureGui, ButtonGrabListsTheImageAndHints) {
    state.captureRegion = {100, 229, 50, 171};
    open();
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 30)));
    named<QPushButton>("采集图像按钮")->click();
    ASSERT_EQ(c->listPanel()->count(), 1);
    EXPECT_EQ(c->listPanel()->item(0)->text(), QStringLiteral(" 9-7-30"));
    EXPECT_EQ(hintText(*w), QStringLiteral("如果对所采集的图像位置不满意，可点击<采集区域>按钮重新设置。"));
    const QImage filed(QString::fromStdString(folder() + "/2024-3-5 9-7-30.bmp"));
    EXPECT_EQ(filed.size(), QSize(360, 287));
}

// Not logged in, the hotkey does nothing. Logged in, it switches from the records page to the
// diagnosis page and grabs, but unlike the button it does not put up the region hint.
TEST_F(CaptureGui, HotkeySwitchesToTheDiagnosisPageAndGrabsWithoutHint) {
    open();
    emit w->hotkeyPressed();  // not logged in: nothing
    EXPECT_EQ(c->listPanel()->count(), 0);
    state.loggedIn = true;
    w->unlockWorkPages();
    w->pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    // An earlier hint is placed first so the check below shows that the hotkey does not replace it
    // with the region tip.
    w->hintLine()->show(QStringLiteral("旧提示"));
    emit w->hotkeyPressed();
    EXPECT_EQ(w->pages()->currentIndex(), int(MainWindow::DiagnosisPageIndex));
    EXPECT_EQ(c->listPanel()->count(), 1);
    EXPECT_NE(hintText(*w), QStringLiteral("如果对所采集的图像位置不满意，可点击<采集区域>按钮重新设置。"));
}

TEST_F(CaptureGui, RegionBarsDragClampAndSaveTheirKeys) {
    open();
    auto* regionButton = named<QPushButton>("采集区域按钮");
    regionButton->click();
    EXPECT_EQ(regionButton->text(), QStringLiteral("确认设置"));
    EXPECT_EQ(hintText(*w), QStringLiteral("拖动蓝条可设置采集区域（即4根蓝条包围的区域），设置完毕点击<确认设置>按钮将蓝条隐藏。"));
    auto* right = c->bar(capture::Bar::Right);
    auto* top = c->bar(capture::Bar::Top);
    ASSERT_FALSE(right->isHidden());
    // The vertical bars are 5 wide and 382 tall, and the horizontal ones 482 wide and 5 tall.
    EXPECT_EQ(right->size(), QSize(5, 382));
    EXPECT_EQ(top->size(), QSize(482, 5));
    // The bars sit just outside the preview picture's edges.
    auto* view = named<QWidget>("视频标签");
    QWidget* page = right->parentWidget();
    // The preview picture is 458 pixels wide, so the right bar starts at preview x 458 mapped into
    // the page.
    EXPECT_EQ(right->x(), view->mapTo(page, QPoint(458, 0)).x());
    // The top bar ends exactly at the preview's top edge.
    EXPECT_EQ(top->y() + 5, view->mapTo(page, QPoint(0, 0)).y());

    // The right bar dragged far to the left: the pointer leaves the thin bar, the grab keeps it.
    const QPoint g = right->mapToGlobal(QPoint(2, 100));
    // The press lands at (2, 100) on the bar, so the bar grabs the mouse before the pointer moves.
    sendMouseGlobal(right, QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton);
    // The pointer moves in 50-pixel steps up to 900 pixels to the left; the width stops at 15
    // instead of shrinking further.
    for (int dx = -50; dx >= -900; dx -= 50)
        sendMouseGlobal(right, QEvent::MouseMove, g + QPoint(dx, 30), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(state.captureRegion.width, 15);
    EXPECT_EQ(ini::readValue(state.settingsPath(), "set", "jtqkd", "-"), "-") << "saved only when the drag ends";
    sendMouseGlobal(right, QEvent::MouseButtonRelease, g + QPoint(-900, 30), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(ini::readValue(state.settingsPath(), "set", "jtqkd", "-"), "15");
    // Only the right edge moved, so only the width key jtqkd is written and the left key jtqzb
    // stays unset.
    EXPECT_EQ(ini::readValue(state.settingsPath(), "set", "jtqzb", "-"), "-");
    // The crop is scaled from preview pixels to the 720-pixel frame: 720 * 15 / 458 = 10800 / 458,
    // truncated to 23.
    EXPECT_EQ(c->session().grabber().sizes().crop.width(), int(720 * 15 / 458));

    // The top bar moved down by 40: top 40, height 303, both keys written.
    const QPoint t = top->mapToGlobal(QPoint(100, 2));
    sendMouseGlobal(top, QEvent::MouseButtonPress, t, Qt::LeftButton, Qt::LeftButton);
    sendMouseGlobal(top, QEvent::MouseMove, t + QPoint(0, 40), Qt::NoButton, Qt::LeftButton);
    sendMouseGlobal(top, QEvent::MouseButtonRelease, t + QPoint(0, 40), Qt::LeftButton, Qt::NoButton);
    // Moving the top edge down by 40 from 0 shortens the 343-pixel preview height to 343 - 40 =
    // 303, and both keys are saved on release.
    EXPECT_EQ(state.captureRegion.top, 40);
    EXPECT_EQ(state.captureRegion.height, 303);
    EXPECT_EQ(ini::readValue(state.settingsPath(), "set", "jtqdb", "-"), "40");
    EXPECT_EQ(ini::readValue(state.settingsPath(), "set", "jtqgd", "-"), "303");

    // The second click confirms: the button text returns, the bars hide and the hint is cleared.
    regionButton->click();
    EXPECT_EQ(regionButton->text(), QStringLiteral("采集区域"));
    EXPECT_TRUE(right->isHidden());
    EXPECT_EQ(hintText(*w), QString());
}

// The two radio buttons and the two-item method menu stay in step. The cjfs key becomes 1 for the
// video box and empty for the card, and the device canvas switches between 458 x 343 and 720 x
// 576.
TEST_F(CaptureGui, MethodFollowsRadioButtonsAndMenu) {
    open();
    auto* card = named<QRadioButton>("采集卡取图单选框");
    auto* box = named<QRadioButton>("视频框取图单选框");
    ASSERT_TRUE(card && box);
    QMenu* menu = c->methodMenu();
    EXPECT_EQ(menu->objectName(), QStringLiteral("采集方式右键"));
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* cardItem = menu->actions()[0];
    QAction* boxItem = menu->actions()[1];
    EXPECT_EQ(cardItem->text(), QStringLiteral("通过采集卡取图"));
    EXPECT_TRUE(cardItem->isChecked());

    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(card->isChecked());
    EXPECT_TRUE(boxItem->isChecked());
    EXPECT_EQ(ini::readValue(state.settingsPath(), "set", "cjfs", "-"), "1");
    EXPECT_EQ(c->session().grabber().deviceSize(), QSize(458, 343));

    // A grab through the preview: the region of what the preview shows, at preview scale.
    named<QPushButton>("采集图像按钮")->click();
    ASSERT_EQ(c->session().list().size(), 1);
    // A grab in video-box mode writes an image at the preview's 458 x 343 size.
    EXPECT_EQ(QImage(QString::fromStdString(c->session().list().pathAt(0))).size(), QSize(458, 343));

    // Triggering the card item checks the card radio button and unchecks the other menu item.
    cardItem->trigger();
    EXPECT_TRUE(card->isChecked());
    EXPECT_FALSE(boxItem->isChecked());
    EXPECT_EQ(ini::readValue(state.settingsPath(), "set", "cjfs", "-"), "");
    EXPECT_EQ(c->session().grabber().deviceSize(), QSize(720, 576));
}

// A video-box method already in the state before open sizes the device canvas to the preview at
// start and checks the menu's second item.
TEST_F(CaptureGui, StoredVideoBoxMethodSizesTheDeviceCanvasAtStart) {
    state.captureMethod = CaptureMethod::VideoBox;
    open();
    EXPECT_EQ(c->session().grabber().deviceSize(), QSize(458, 343));
    EXPECT_TRUE(c->methodMenu()->actions()[1]->isChecked());
}

TEST_F(CaptureGui, ListItemDraggedOntoTheReportPicture) {
    open();
    state.loggedIn = true;
    w->unlockWorkPages();
    w->show();
    auto* list = c->listPanel();
    auto* canvas = c->canvas();
    // The report canvas is 472 x 184, so its middle is at x 236.
    EXPECT_EQ(canvas->size(), QSize(472, 184));
    for (int s = 1; s <= 2; ++s) {
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(9, 7, s)));
        // Each grab uses a different fixed second, so the two images get distinct files and list
        // entries.
        c->grabStill(true);
    }
    ASSERT_EQ(list->count(), 2);
    // Selecting a list row puts up the hint about dragging and double-clicking.
    list->setCurrentRow(0);
    EXPECT_EQ(hintText(*w), QStringLiteral("图片列表中的图片可以直接拖放到诊断图片框中。双击图片列表框中某图片，可展开浏览该图片。"));

    // All events go to the list's viewport even when the pointer is over the canvas. The press on
    // the item centre arms the drag, the moves first 30 pixels short of the target and then onto
    // it register motion, and the release places the image.
    auto drag = [&](int row, QPoint canvasPoint) {
        const QPoint itemPoint = list->visualItemRect(list->item(row)).center();
        QWidget* vp = list->viewport();
        sendMouse(vp, QEvent::MouseButtonPress, itemPoint, Qt::LeftButton, Qt::LeftButton);
        EXPECT_TRUE(list->dragArmed());
        const QPoint g = canvas->mapToGlobal(canvasPoint);
        sendMouseGlobal(vp, QEvent::MouseMove, g - QPoint(30, 30), Qt::NoButton, Qt::LeftButton);
        sendMouseGlobal(vp, QEvent::MouseMove, g, Qt::NoButton, Qt::LeftButton);
        sendMouseGlobal(vp, QEvent::MouseButtonRelease, g, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(list->dragArmed());
    };
    // The files' bytes are read so the canvas content can be compared byte for byte with what was
    // dropped.
    const QByteArray first = QByteArray::fromStdString(usws::test::readFile(c->session().list().pathAt(0)));
    const QByteArray second = QByteArray::fromStdString(usws::test::readFile(c->session().list().pathAt(1)));
    drag(0, {100, 90});
    EXPECT_EQ(c->session().picture().current(), first);
    drag(1, {237, 90});  // right of the middle (236)
    EXPECT_EQ(c->session().picture().current(), second);
    // The second drop lands right of the middle and puts the second image in place with layout 0.
    EXPECT_EQ(c->session().picture().layout(), 0);
    // Released outside the canvas: nothing placed.
    drag(0, {100, 190});
    EXPECT_EQ(c->session().picture().current(), second);
    drag(0, {-2, 90});
    EXPECT_EQ(c->session().picture().current(), second);
    // The edge counts as the canvas.
    drag(0, {236, 184});
    EXPECT_EQ(c->session().picture().current(), first);
    EXPECT_EQ(c->session().picture().layout(), 1);
    // A click without moving places nothing.
    const QPoint p = list->visualItemRect(list->item(1)).center();
    sendMouse(list->viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    sendMouse(list->viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(c->session().picture().current(), first);
}

TEST_F(CaptureGui, FilesDroppedOnTheReportPicture) {
    open();
    auto* canvas = c->canvas();
    // Mimics a desktop drag: a drag-enter then a drop, each carrying one local file URL as a copy.
    auto drop = [&](const std::string& file, QPoint at) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
        // As from the desktop: the drag enters, then drops.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &enter);
        QDropEvent e(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    // A 300 x 200 blue image is saved in every format except GIF.
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 200));
    // Qt writes no GIF: a one-pixel black GIF by hand.
    usws::test::writeFile(path("pic.GIF"), std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                                                       "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                                                       35));
    for (const char* fmt : {"JPEG", "PNG", "BMP", "GIF", "TIFF"}) {
        const std::string f = path(std::string("pic.") + fmt);
        // GIF is skipped here because its file was written by hand above.
        if (std::string(fmt) != "GIF") { ASSERT_TRUE(img.save(QString::fromStdString(f), fmt)) << fmt; }
        // The picture is cleared before each drop, so the centre-pixel check sees only this
        // format's drop.
        c->clearReportPicture();
        drop(f, {50, 50});

        const QImage full = c->reportPicture();
        EXPECT_NE(full.pixel(full.width() / 2, full.height() / 2), qRgb(255, 255, 255)) << fmt;
    }
    // A text file dropped on the left half places nothing, so the centre stays white.
    usws::test::writeFile(path("notes.txt"), "not a picture");
    c->clearReportPicture();
    drop(path("notes.txt"), {50, 50});
    // Card with a 720 x 576 frame: the full picture is 1477 x 576, halves of 735.
    const int fw = c->reportPicture().width(), fh = c->reportPicture().height();
    ASSERT_EQ(fw, 1477);
    EXPECT_EQ(c->reportPicture().pixel(fw / 2, fh / 2), qRgb(255, 255, 255));
    // A drop at x 400 falls in the right half of the 472-wide canvas. The left quarter stays white
    // and the right quarter takes the picture.
    drop(path("pic.PNG"), {400, 50});
    EXPECT_EQ(c->reportPicture().pixel(fw / 4, fh / 2), qRgb(255, 255, 255));  // the broken half stays white
    EXPECT_NE(c->reportPicture().pixel(fw * 3 / 4, fh / 2), qRgb(255, 255, 255));
    // Dropping a file that does not exist shows no message.
    drop(path("missing.png"), {50, 50});
    EXPECT_TRUE(MessageBox::shown().empty());

    // Double-clicks: the left half (the text file), then the only image.
    sendMouse(canvas, QEvent::MouseButtonDblClick, {236, 90}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(c->session().picture().previous().isEmpty());
    sendMouse(canvas, QEvent::MouseButtonDblClick, {100, 90}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(c->session().picture().previous().isEmpty());
    EXPECT_NE(c->reportPicture().pixel(fw / 2, fh / 2), qRgb(255, 255, 255));
    sendMouse(canvas, QEvent::MouseButtonDblClick, {400, 90}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(c->session().picture().isEmpty());

    // "清空图片" of the canvas's menu.
    drop(path("pic.PNG"), {50, 50});
    QMenu* menu = canvas->menu();
    EXPECT_EQ(menu->objectName(), QStringLiteral("图片框右键"));
    menu->actions()[0]->trigger();
    EXPECT_TRUE(c->session().picture().isEmpty());
}

TEST_F(CaptureGui, ListMenuClearButtonsAndViewer) {
    open();
    for (int s = 1; s <= 3; ++s) {
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(9, 7, s)));
        c->grabStill(true);
    }
    auto* list = c->listPanel();
    const std::vector<std::string> files = {c->session().list().pathAt(0), c->session().list().pathAt(1),
                                            c->session().list().pathAt(2)};
    // The menu's actions are listed by text, with each separator written as "-".
    QStringList items;
    for (QAction* a : list->menu()->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("查看图片"), QStringLiteral("打开方式"), QStringLiteral("-"),
                                  QStringLiteral("删此项不删文件"), QStringLiteral("删此项且删文件")}));

    // No current item: the commands do nothing.
    list->setCurrentRow(-1);
    list->removeCurrent(true);
    EXPECT_EQ(list->count(), 3);

    // Removing the middle entry without its file leaves 9-7-1 and 9-7-3 listed, and the file stays
    // on disk.
    list->setCurrentRow(1);
    list->menu()->actions()[3]->trigger();  // 删此项不删文件
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral(" 9-7-1"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral(" 9-7-3"));
    EXPECT_TRUE(fileExists(files[1]));

    // The fifth action also deletes the image's file from disk.
    list->setCurrentRow(0);
    list->menu()->actions()[4]->trigger();  // 删此项且删文件
    ASSERT_EQ(list->count(), 1);
    EXPECT_FALSE(fileExists(files[0]));

    // 打开方式: the chosen program gets the path as one argument; a program that cannot start says so.
    list->setCurrentRow(0);
    // The file dialog seam returns /bin/true as the chosen program. It starts, the dialog is
    // titled 选择程序 and no message appears.
    FileDialog::setNextFileName("/bin/true");
    list->menu()->actions()[1]->trigger();
    ASSERT_EQ(FileDialog::requests().size(), 1u);
    EXPECT_EQ(FileDialog::requests()[0].title, "选择程序");
    EXPECT_TRUE(MessageBox::shown().empty());
    // A program path that does not exist brings up the 无法启动所选程序。 message.
    FileDialog::setNextFileName(path("no-such-program"));
    list->menu()->actions()[1]->trigger();
    ASSERT_EQ(MessageBox::shown().size(), 1u);
    EXPECT_EQ(MessageBox::shown()[0].text, "无法启动所选程序。");

    // Viewer: the window takes the picture's size plus the caption row.
    list->menu()->actions()[0]->trigger();
    // The remaining image is files[2]. The viewer sits 31 pixels below the caption row, with
    // button 图形按钮1 placed 26 pixels in from the right edge.
    ImageViewer* v = c->viewer();
    ASSERT_TRUE(v->isVisible());
    EXPECT_EQ(v->windowTitle(), QStringLiteral("图片"));
    const QSize s = QImage(QString::fromStdString(files[2])).size();
    EXPECT_EQ(v->size(), QSize(s.width(), s.height() + 31));
    EXPECT_EQ(v->findChild<QWidget*>(QStringLiteral("图形按钮1"))->x(), s.width() - 26);
    EXPECT_EQ(v->findChild<QWidget*>(QStringLiteral("查看图片框"))->geometry(), QRect(0, 31, s.width(), s.height()));
    // A picture larger than the screen is shown scaled to it.
    QImage big(6000, 3000, QImage::Format_RGB32);
    big.fill(Qt::gray);
    big.save(QString::fromStdString(path("big.png")));
    v->showImage(QString::fromStdString(path("big.png")));
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_LE(v->width(), screen.width());
    EXPECT_LE(v->height(), screen.height());
    // Clicking 图形按钮1 through the meta-object system hides the viewer and clears its path.
    v->findChild<QWidget*>(QStringLiteral("图形按钮1"))->metaObject()->invokeMethod(
        v->findChild<QWidget*>(QStringLiteral("图形按钮1")), "click");
    EXPECT_FALSE(v->isVisible());
    EXPECT_TRUE(v->path().isEmpty());

    // The two clear buttons leave the report picture alone.
    c->grabToReport();
    ASSERT_FALSE(c->session().picture().isEmpty());
    const std::vector<std::string> left = {c->session().list().pathAt(0), c->session().list().pathAt(1)};
    // 清空不删除 empties the list but leaves every image file on disk.
    named<QPushButton>("清空不删除按钮")->click();
    EXPECT_EQ(list->count(), 0);
    for (const auto& f : left) EXPECT_TRUE(fileExists(f));
    c->grabStill(true);
    const std::string last = c->session().list().pathAt(0);
    MessageBox::setNextAnswer(true);  // "将从磁盘删除 1 张图片…"
    named<QPushButton>("清空且删除按钮")->click();
    EXPECT_EQ(list->count(), 0);
    // Clearing with deletion also resets the thumbnail counter to 0 and removes the image file.
    // The folder's 说明.txt stays, and the report picture is left as it was.
    EXPECT_EQ(c->session().list().thumbnailCounter(), 0);
    EXPECT_FALSE(fileExists(last));
    EXPECT_TRUE(fileExists(folder() + "/说明.txt"));
    EXPECT_FALSE(c->session().picture().isEmpty());
    EXPECT_EQ(named<QPushButton>("清空不删除按钮")->text(), QStringLiteral(" 清空不删除图片"));
}

// The format dialog is built on its own from settings. Item 0 is the device default, which yields
// an empty format, and the row matching the settings is preselected.
TEST_F(CaptureGui, FormatDialogListsTheSourceFormatsAndKeepsTheChoice) {
    capture::VideoSettings s;
    s.source = "videotestsrc";
    s.format = {"YUY2", 720, 576, 25, 1};
    VideoFormatDialog dlg(s);
    auto* list = dlg.findChild<QListWidget*>(QStringLiteral("视频格式列表框"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("设备默认格式"));
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("720 x 576  YUY2  25 帧/秒"));
    // The 640 x 480 YUY2 30 row is found by its text, so this check depends on the test source
    // offering that format.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == QStringLiteral("640 x 480  YUY2  30 帧/秒")) list->setCurrentRow(i);
    const capture::VideoFormat chosen = dlg.chosen().format;
    EXPECT_EQ(chosen, (capture::VideoFormat{"YUY2", 640, 480, 30, 1}));
    list->setCurrentRow(0);
    EXPECT_TRUE(dlg.chosen().format.empty());
}

TEST_F(CaptureGui, DeviceDialogWithoutDevicesOffersNothingToConfirm) {
    // This only runs on a machine with no capture devices. The list then shows a single
    // placeholder item, OK is disabled and the chosen source stays v4l2src.
    if (!capture::listVideoDevices().empty()) GTEST_SKIP() << "this machine has capture devices";
    VideoDeviceDialog dlg(capture::VideoSettings{});
    auto* list = dlg.findChild<QListWidget*>(QStringLiteral("视频设备列表框"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("未找到视频采集设备"));
    auto* ok = dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(dlg.chosen().source, "v4l2src");
}

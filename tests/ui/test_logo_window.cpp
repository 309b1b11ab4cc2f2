// The logo window "选择医疗标志" and the logo picture.
#include <QBuffer>
#include <QCheckBox>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "TestSupport.h"
#include "settings/IniFile.h"
#include "common/AtomicFile.h"
#include "ui/logo/Logo.h"
#include "ui/logo/LogoWindow.h"

namespace usws::test {
namespace {

using logo::LogoWindow;

QByteArray encoded(const char* format, QColor colour) {
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(img);
    return bytes;
}

class LogoWindowTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state.runDirectory = path();
        state.documentsDirectory = path("文档");
        QDir().mkpath(QString::fromStdString(state.documentsDirectory));
    }
    void TearDown() override {
        if (auto* w = LogoWindow::current()) delete w;
        TempDirTest::TearDown();
    }
    std::string key(const char* k) { return ini::readValue(state.settingsPath(), "BZTP", k, "(none)"); }
    void store(const char* k, const char* v) { ini::writeValue(state.settingsPath(), "BZTP", k, v); }
    void loadKeys() { logo::readLogoSettings(state); }
    LogoWindow* openWindow() { return LogoWindow::open(state, picture, &showLogo); }
    std::string ownPngAt(const std::string& name) {
        writeFile(path(name), encoded("PNG", Qt::red).toStdString());
        return path(name);
    }

    AppState state;
    QImage picture;
    QCheckBox showLogo;
};

TEST_F(LogoWindowTest, LayoutAndTexts) {
    auto* w = openWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("选择医疗标志"));
    EXPECT_EQ(w->height(), 143);
    struct Expect { const char* name; QRect rect; const char* text; } expected[] = {
        {"默认标志单选框", {8, 8, 96, 24}, "使用默认标志"},
        {"自选标志单选框", {8, 36, 96, 24}, "使用自选标志"},
        {"标志图片框", {112, 4, 56, 56}, ""},
        {"标签2", {8, 64, 80, 20}, "更换自选标志："},
        {"浏览标志", {196, 64, 36, 20}, "浏览"},
        {"标签1", {16, 92, 212, 12}, "规格：bmp、jpg、gif格式，正方形图片"},
        {"按钮1", {84, 112, 68, 24}, "确定"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        auto* widget = w->findChild<QWidget*>(QString::fromUtf8(e.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), e.rect);
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(widget)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(widget)) text = l->text();
        EXPECT_EQ(text, QString::fromUtf8(e.text));
    }
    EXPECT_EQ(LogoWindow::open(state, picture, &showLogo), w) << "one window at a time";
}

TEST_F(LogoWindowTest, OpeningFollowsTheLastChoiceAndSwitchesNoLogoBackOn) {
    struct Case {
        const char* lastChoice;
        bool ownFileThere;
        const char* expectedMode;
        bool ownChecked;
    } cases[] = {
        {"默认", false, "默认", false},
        {"自选", true, "自选", true},
        {nullptr, false, "默认", false},  // nothing stored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastChoice ? c.lastChoice : "(none)");
        removeFile(state.settingsPath());
        removeFile(logo::ownLogoPath(state));
        store("bztp", "不显");
        if (c.lastChoice) store("mctp", c.lastChoice);
        if (c.ownFileThere) writeFile(logo::ownLogoPath(state), encoded("PNG", Qt::red).toStdString());
        loadKeys();
        picture = QImage();
        auto* w = openWindow();
        EXPECT_EQ(state.logoMode, c.expectedMode);
        EXPECT_EQ(key("bztp"), c.expectedMode);
        EXPECT_EQ(w->ownButton()->isChecked(), c.ownChecked);
        EXPECT_EQ(w->builtInButton()->isChecked(), !c.ownChecked);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.pixelColor(16, 16) == QColor(Qt::red), c.ownFileThere);
        EXPECT_FALSE(w->preview()->pixmap().isNull());
        delete w;
    }
}

TEST_F(LogoWindowTest, OwnLogoBeforeAnyPictureWasChosenKeepsTheBuiltInOne) {
    auto* w = openWindow();
    QTest::mouseClick(w->ownButton(), Qt::LeftButton);
    EXPECT_TRUE(w->ownButton()->isChecked());
    EXPECT_EQ(state.logoMode, "默认");
    EXPECT_EQ(key("bztp"), "默认");
    EXPECT_EQ(key("mctp"), "默认");
    EXPECT_EQ(picture, logo::builtInLogo());
}

TEST_F(LogoWindowTest, BrowsingCopiesThePictureBytesUnchanged) {
    auto* w = openWindow();
    const std::string png = ownPngAt("文档/医院标志.png");
    FileDialog::setNextFileName(png);
    QTest::mouseClick(w->browseButton(), Qt::LeftButton);

    ASSERT_EQ(FileDialog::requests().size(), 1u);
    const auto& request = FileDialog::requests()[0];
    EXPECT_FALSE(request.save);
    EXPECT_EQ(request.title, "选择自定义标志");
    EXPECT_EQ(request.directory, state.documentsDirectory);
    EXPECT_EQ(request.filter, "标志图片 (*.bmp *.jpg *.gif *.png *.tiff *.jpeg)");

    EXPECT_EQ(readFile(path("标志图片.bmp")), readFile(png));
    EXPECT_TRUE(w->ownButton()->isChecked());
    EXPECT_FALSE(w->builtInButton()->isChecked());
    for (const char* k : {"bztp", "mctp", "mczx"}) EXPECT_EQ(key(k), "自选") << k;
    EXPECT_EQ(state.logoMode, "自选");
    EXPECT_EQ(state.ownLogoFlag, "自选");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(3, 3), QColor(Qt::red));
    // Start-up reads it back the same way: a PNG named .bmp.
    EXPECT_EQ(logo::loadLogoPicture(state).pixelColor(3, 3), QColor(Qt::red));

    // Back to the built-in one, then to the own one again: the copy is used now.
    QTest::mouseClick(w->builtInButton(), Qt::LeftButton);
    EXPECT_EQ(key("bztp"), "默认");
    EXPECT_EQ(picture, logo::builtInLogo());
    QTest::mouseClick(w->ownButton(), Qt::LeftButton);
    EXPECT_EQ(key("bztp"), "自选");
    EXPECT_EQ(key("mctp"), "自选");
    EXPECT_EQ(picture.pixelColor(3, 3), QColor(Qt::red));
}

TEST_F(LogoWindowTest, CancelledOrUnreadableChoiceChangesNothing) {
    auto* w = openWindow();
    const QImage before = picture;
    FileDialog::setNextFileName("");
    w->browseClicked();
    FileDialog::setNextFileName(path("文档/不存在.png"));
    w->browseClicked();
    EXPECT_EQ(picture, before);
    EXPECT_EQ(key("mczx"), "(none)");
    EXPECT_FALSE(fileExists(logo::ownLogoPath(state)));
    ASSERT_EQ(MessageBox::shown().size(), 1u);
    EXPECT_EQ(MessageBox::shown()[0].title, "提示");
}

TEST_F(LogoWindowTest, FileThatIsNoPictureLeavesNoLogo) {
    auto* w = openWindow();
    writeFile(path("文档/说明.txt"), "不是图片");
    FileDialog::setNextFileName(path("文档/说明.txt"));
    w->browseClicked();
    EXPECT_EQ(readFile(logo::ownLogoPath(state)), "不是图片");
    EXPECT_TRUE(picture.isNull());
    EXPECT_TRUE(w->preview()->pixmap().isNull());
    EXPECT_TRUE(MessageBox::shown().empty());
}

TEST_F(LogoWindowTest, ClosingInAnyWayChecksTheShowLogoBox) {
    showLogo.setChecked(false);
    auto* w = openWindow();
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    EXPECT_TRUE(showLogo.isChecked());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(LogoWindow::current(), nullptr);

    showLogo.setChecked(false);
    openWindow()->close();
    EXPECT_TRUE(showLogo.isChecked());
}

TEST_F(LogoWindowTest, BuiltInLogoIsASquareJpeg) {
    const QByteArray bytes = logo::builtInLogoBytes();
    ASSERT_GT(bytes.size(), 1000);
    EXPECT_TRUE(bytes.startsWith("\xff\xd8\xff"));
    const QImage img = logo::builtInLogo();
    EXPECT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), img.height());
}

TEST_F(LogoWindowTest, StartUpPictureByMode) {
    writeFile(logo::ownLogoPath(state), encoded("PNG", Qt::red).toStdString());
    state.logoMode = "默认";
    EXPECT_EQ(logo::loadLogoPicture(state), logo::builtInLogo());
    state.logoMode = "自选";
    EXPECT_EQ(logo::loadLogoPicture(state).pixelColor(0, 0), QColor(Qt::red));
    state.logoMode = "不显";
    EXPECT_TRUE(logo::loadLogoPicture(state).isNull());
    removeFile(logo::ownLogoPath(state));
    state.logoMode = "自选";
    EXPECT_TRUE(logo::loadLogoPicture(state).isNull());
}

}  // namespace
}  // namespace usws::test

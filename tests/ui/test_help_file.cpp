// The held help file, its restoration and the page reader.
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTextDocument>
#include <set>

#include "TestSupport.h"
#include "common/AtomicFile.h"
#include "ui/help/HelpBrowser.h"
#include "ui/help/HelpChm.h"
#include "ui/help/HelpFile.h"
#include "ui/help/HelpHeldCopy.h"

namespace usws::test {
namespace {

using help::HelpFile;

const std::vector<std::string> kPages = {
    "/参考值.htm", "/头颅.htm",     "/颈部.htm",     "/胸部.htm",     "/腹部.htm",
    "/外阴.htm",   "/四肢.htm",     "/体表.htm",     "/妇科.htm",     "/孕产.htm",
    "/帮助首页.htm", "/物理连接.htm", "/软件使用.htm", "/技术支持.htm", "/其他软件.htm"};

class HelpFileTest : public TempDirTest {
protected:
    std::string helpPath() const { return help::helpFilePath(path()); }
};

TEST_F(HelpFileTest, HeldDigestIsTheMd5OfTheHeldCopy) {
    const auto copy = help::heldCopy();
    ASSERT_GT(copy.size(), 1000u);
    const QByteArray md5 = QCryptographicHash::hash(QByteArray(copy.data(), copy.size()), QCryptographicHash::Md5);
    EXPECT_EQ(help::heldDigest(), md5.toHex().toStdString());
    EXPECT_EQ(help::heldDigest().size(), 32u);
}

TEST_F(HelpFileTest, MissingOrAlteredFileIsPutBack) {
    const std::string held(help::heldCopy());
    std::string sameSizeOneByteOff = held;
    sameSizeOneByteOff[sameSizeOneByteOff.size() / 2] ^= 0x5a;
    struct Case {
        const char* what;
        std::optional<std::string> before;
    } cases[] = {
        {"missing", std::nullopt},
        {"junk", std::string("这不是帮助文件\r\n")},
        {"empty", std::string()},
        {"one byte changed", sameSizeOneByteOff},
        {"longer", held + "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        removeFile(helpPath());
        if (c.before) writeFile(helpPath(), *c.before);
        EXPECT_EQ(HelpFile::ensure(path()), HelpFile::Outcome::Written);
        EXPECT_EQ(readFile(helpPath()), held);
        EXPECT_EQ(help::fileDigest(helpPath()), help::heldDigest());
    }
}

TEST_F(HelpFileTest, RightFileIsLeftAlone) {
    ASSERT_EQ(HelpFile::ensure(path()), HelpFile::Outcome::Written);
    const auto inode = QFileInfo(QString::fromStdString(helpPath())).fileTime(QFileDevice::FileModificationTime);
    EXPECT_EQ(HelpFile::ensure(path()), HelpFile::Outcome::AlreadyRight);
    EXPECT_EQ(QFileInfo(QString::fromStdString(helpPath())).fileTime(QFileDevice::FileModificationTime), inode);
}

TEST_F(HelpFileTest, UnwritableFolderIsReportedNotThrown) {
    EXPECT_EQ(HelpFile::ensure(path("no/such/folder")), HelpFile::Outcome::WriteFailed);
    // A folder in the way of the file: it cannot be replaced, nothing inside it is touched.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(helpPath())));
    writeFile(helpPath() + "/keep.txt", "x");
    EXPECT_EQ(HelpFile::ensure(path()), HelpFile::Outcome::WriteFailed);
    EXPECT_EQ(readFile(helpPath() + "/keep.txt"), "x");
}

// An installed program (/usr/share/usws) reads that copy; a user folder gets one only when the
// installed copy is missing or not the held one, and the installed copy is never written.
TEST_F(HelpFileTest, InstalledCopyIsShownWhenItIsTheHeldOne) {
    const std::string held(help::heldCopy());
    std::string damaged = held;
    damaged[damaged.size() / 3] ^= 0x21;
    struct Case {
        const char* what;
        bool installedProgram;
        std::optional<std::string> installedCopy;
        bool installedShown;
    } cases[] = {
        {"installed, copy right", true, held, true},
        {"installed, copy missing", true, std::nullopt, false},
        {"installed, copy damaged", true, damaged, false},
        {"installed, copy cut short", true, held.substr(0, held.size() / 2), false},
        {"not installed", false, std::nullopt, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string run = path("run" + std::to_string(n)), share = path("share" + std::to_string(n));
        ++n;
        QDir().mkpath(QString::fromStdString(run));
        QDir().mkpath(QString::fromStdString(share));
        if (c.installedCopy) writeFile(help::helpFilePath(share), *c.installedCopy);
        const std::string shown = HelpFile::fileToShow(run, c.installedProgram ? share : std::string());
        EXPECT_EQ(shown, help::helpFilePath(c.installedShown ? share : run));
        EXPECT_EQ(fileExists(help::helpFilePath(run)), !c.installedShown);
        EXPECT_EQ(help::fileDigest(shown), help::heldDigest());
        if (c.installedCopy) { EXPECT_EQ(readFile(help::helpFilePath(share)), *c.installedCopy); }
    }
}

TEST_F(HelpFileTest, HeldCopyHoldsEveryPageAndEverythingThePagesReferTo) {
    ASSERT_EQ(HelpFile::ensure(path()), HelpFile::Outcome::Written);
    help::ChmArchive archive(helpPath());
    ASSERT_TRUE(archive.isOpen());
    const auto listed = archive.list();
    const std::set<std::string> objects(listed.begin(), listed.end());
    static const QRegularExpression ref(QStringLiteral(R"re((?:src|href)="([^"#:]+)")re"));
    for (const auto& page : kPages) {
        SCOPED_TRACE(page);
        auto bytes = archive.read(page);
        ASSERT_TRUE(bytes.has_value());
        const QString html = QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size()));
        EXPECT_TRUE(html.contains(QStringLiteral("charset=utf-8")));
        EXPECT_TRUE(html.contains(QStringLiteral("<h1>")));
        for (auto it = ref.globalMatch(html); it.hasNext();) {
            const std::string target = "/" + it.next().captured(1).toStdString();
            EXPECT_TRUE(objects.count(target)) << "broken reference " << target;
        }
    }
    EXPECT_FALSE(archive.read("/没有这一页.htm").has_value());
}

TEST_F(HelpFileTest, JunkIsNoHelpFile) {
    writeFile(path("junk.chm"), std::string(5000, '\x7f'));
    help::ChmArchive junk(path("junk.chm"));
    EXPECT_FALSE(junk.read("/参考值.htm").has_value());
    help::ChmArchive missing(path("missing.chm"));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.read("/参考值.htm").has_value());
    EXPECT_TRUE(missing.list().empty());
}

TEST_F(HelpFileTest, BrowserShowsPageWithStyleSheetAndPictures) {
    ASSERT_EQ(HelpFile::ensure(path()), HelpFile::Outcome::Written);
    help::HelpBrowser browser;
    ASSERT_TRUE(browser.showPage(QString::fromStdString(helpPath()), QStringLiteral("/帮助首页.htm")));
    EXPECT_EQ(browser.currentPage(), QStringLiteral("/帮助首页.htm"));
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("欢迎使用澄影超声工作站")));
    // The picture came out of the help file.
    const QVariant logo = browser.document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("标志.jpg")));
    ASSERT_TRUE(logo.isValid());
    QImage picture;
    if (logo.canConvert<QImage>()) picture = logo.value<QImage>();
    if (picture.isNull()) picture = QImage::fromData(logo.toByteArray());
    EXPECT_FALSE(picture.isNull());
    // The style sheet's heading colour reached the document.
    EXPECT_TRUE(browser.toHtml().contains(QStringLiteral("#0b4f71"), Qt::CaseInsensitive));

    // Following a link between pages stays inside the help file.
    browser.setSource(QUrl(QStringLiteral("参考值.htm")));
    EXPECT_EQ(browser.currentPage(), QStringLiteral("/参考值.htm"));
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("常用超声正常参考值")));
}

TEST_F(HelpFileTest, BrowserSaysWhatIsMissing) {
    help::HelpBrowser browser;
    EXPECT_FALSE(browser.showPage(QString::fromStdString(helpPath()), QStringLiteral("/参考值.htm")));
    EXPECT_TRUE(browser.toPlainText().startsWith(QStringLiteral("无法打开帮助文件：")));

    writeFile(helpPath(), "junk");
    EXPECT_FALSE(browser.showPage(QString::fromStdString(helpPath()), QStringLiteral("/参考值.htm")));
    EXPECT_TRUE(browser.toPlainText().startsWith(QStringLiteral("无法打开帮助文件：")));

    ASSERT_EQ(HelpFile::ensure(path()), HelpFile::Outcome::Written);
    EXPECT_FALSE(browser.showPage(QString::fromStdString(helpPath()), QStringLiteral("/没有.htm")));
    EXPECT_EQ(browser.toPlainText(), QStringLiteral("帮助文件中没有此页：/没有.htm"));
}

TEST_F(HelpFileTest, BrowserWithAnExpectedDigestOpensNothingElse) {
    ASSERT_EQ(HelpFile::ensure(path()), HelpFile::Outcome::Written);
    // A real help file, but not ours: the pages are not read out of it.
    std::string other(help::heldCopy());
    other[other.size() - 1] ^= 1;
    writeFile(path("other.chm"), other);
    help::HelpBrowser browser;
    browser.setExpectedDigest(QString::fromLatin1(help::heldDigest().data(), 32));
    EXPECT_FALSE(browser.showPage(QString::fromStdString(path("other.chm")), QStringLiteral("/参考值.htm")));
    EXPECT_TRUE(browser.toPlainText().startsWith(QStringLiteral("无法打开帮助文件：")));
    EXPECT_TRUE(browser.showPage(QString::fromStdString(helpPath()), QStringLiteral("/参考值.htm")));
}

}  // namespace
}  // namespace usws::test

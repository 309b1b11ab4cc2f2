// Where the program keeps its files when it runs from a build tree, an unpacked folder or an
// installation (a package), and the version it shows.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QVersionNumber>

#include <unistd.h>

#include "app/ExamWorkstation.h"
#include "common/AtomicFile.h"
#include "support/WorkstationFixture.h"
#include "ui/MainWindow.h"

using namespace usws;

namespace {

class InstallLayoutTest : public test::TempDirTest {
protected:
    QString dir(const std::string& name) const {
        const QString d = QString::fromStdString(path(name));
        QDir().mkpath(d);
        return d;
    }
};

TEST_F(InstallLayoutTest, OnlyAnInstalledProgramKeepsItsFilesInThePerUserFolder) {
    struct Case {
        const char* what;
        const char* programDir;
        const char* dataDir;     // created beside it, or nullptr
        bool dataDirIsAFile;
        bool installed;
    } cases[] = {
        {"build tree", "build", nullptr, false, false},
        {"unpacked folder", "usws-3.1", nullptr, false, false},
        {"a bin folder of something else", "opt/bin", nullptr, false, false},
        {"share/usws is a file, not our folder", "odd/bin", "odd/share/usws", true, false},
        {"installed under a prefix", "root/usr/bin", "root/usr/share/usws", false, true},
        {"installed under /usr/local", "local/usr/local/bin", "local/usr/local/share/usws", false, true},
    };
    const QString perUser = QString::fromStdString(path("home/.local/share/usws"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString programDir = dir(c.programDir);
        if (c.dataDir && c.dataDirIsAFile) test::writeFile(path(c.dataDir), "x");
        else if (c.dataDir) dir(c.dataDir);

        const std::string installed = installedDataDirectory(programDir);
        EXPECT_EQ(installed, c.installed ? QFileInfo(QString::fromStdString(path(c.dataDir))).canonicalFilePath().toStdString()
                                         : std::string());
        // Root may write to /usr/bin: an installation is recognised by its layout, not by rights.
        EXPECT_EQ(chooseRunDirectory(programDir, perUser), (c.installed ? perUser : programDir).toStdString());
    }
    EXPECT_TRUE(QFileInfo(perUser).isDir());  // made when chosen
}

TEST_F(InstallLayoutTest, AReadOnlyProgramFolderAlsoUsesThePerUserFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes to read-only folders";
    const QString programDir = dir("ro");
    QFile::setPermissions(programDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString perUser = QString::fromStdString(path("data/usws"));
    EXPECT_EQ(chooseRunDirectory(programDir, perUser), perUser.toStdString());
    QFile::setPermissions(programDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The real program, copied into each layout and started as a user would; closed by SIGTERM.
TEST_F(InstallLayoutTest, TheProgramStartsAndClosesCleanlyInEachLayout) {
    const QString built = QStringLiteral(USWS_BINARY_DIR "/usws");
    if (!QFileInfo::exists(built)) GTEST_SKIP() << "usws not built";
    struct Case {
        const char* what;
        const char* programDir;
        const char* dataDir;
        const char* runDir;  // where set.dll, the templates and the scratch table go
    } cases[] = {
        {"unpacked folder", "unpacked", nullptr, "unpacked"},
        {"installed", "root/usr/bin", "root/usr/share/usws", "home/.local/share/usws"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString program = dir(c.programDir) + QStringLiteral("/usws");
        ASSERT_TRUE(QFile::copy(built, program));
        ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(built)));
        if (c.dataDir) dir(c.dataDir);
        const std::string runDir = path(c.runDir);
        const std::string home = path(std::string("home-") + c.programDir);
        QDir().mkpath(QString::fromStdString(home));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), QString::fromStdString(c.dataDir ? path("home") : home));
        const QString tmp = dir(std::string("tmp-") + c.what), runtime = dir(std::string("runtime-") + c.what);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        QProcess usws;
        usws.setProcessEnvironment(env);
        usws.start(program, {});
        ASSERT_TRUE(usws.waitForStarted());
        const std::string scratch = runDir + "/临时库.edb";
        for (int i = 0; i < 200 && !fileExists(scratch) && usws.state() == QProcess::Running; ++i) QTest::qWait(50);
        ASSERT_TRUE(fileExists(scratch)) << usws.readAllStandardError().toStdString();
        EXPECT_TRUE(fileExists(runDir + "/个人模板.txt"));
        // The single-instance marker is the session's, not in the /tmp that all users share.
        EXPECT_TRUE(QFileInfo::exists(runtime + QStringLiteral("/cyusws.txt")));
        EXPECT_FALSE(QFileInfo::exists(tmp + QStringLiteral("/cyusws.txt")));
        if (c.dataDir) {  // nothing beside an installed program
            EXPECT_EQ(QDir(dir(c.programDir)).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"usws"});
        }

        // The launcher on the user's desktop starts this program file and shows the theme's icon.
        const std::string launcher = (c.dataDir ? path("home") : home) + "/Desktop/澄影超声工作站.desktop";
        for (int i = 0; i < 40 && !fileExists(launcher); ++i) QTest::qWait(50);
        const std::string text = test::readFile(launcher);
        EXPECT_NE(text.find("Exec=\"" + program.toStdString() + "\"\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("Icon=") + kIconName + "\n"), std::string::npos) << text;

        // SIGTERM closes it as the close button does: exit code 0, the auxiliary tables removed.
        usws.terminate();
        ASSERT_TRUE(usws.waitForFinished(10000));
        EXPECT_EQ(usws.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(usws.exitCode(), 0);
        EXPECT_FALSE(fileExists(scratch));
        EXPECT_TRUE(fileExists(runDir + "/个人模板.txt"));  // the user's files stay
    }
}

class VersionTest : public test::WorkstationTest {};

// The caption "澄影超声工作站 V3.1" and the login page's version line follow the project version.
TEST_F(VersionTest, WindowShowsTheProjectVersion) {
    MainWindow& w = start();
    const QVersionNumber v = QVersionNumber::fromString(QStringLiteral(USWS_VERSION));
    ASSERT_GE(v.segmentCount(), 2);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("澄影超声工作站 V%1.%2").arg(v.majorVersion()).arg(v.minorVersion()));
    auto* version = find<QLabel>("版本标签");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("澄影超声工作站 版本 " USWS_VERSION));
    EXPECT_FALSE(version->isHidden());
}

}  // namespace

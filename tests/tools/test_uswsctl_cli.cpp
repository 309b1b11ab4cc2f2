// The tool's own command line: help for every command, arguments that stay the tool's, quiet output.
#include "RunTool.h"

using usws::test::runUswsctl;

TEST(UswsctlCli, EveryCommandAnswersHelpOnStdout) {
    const QStringList commands[] = {{"compose"}, {"db"}, {"db", "create"}, {"db", "check"}, {"db", "tree"},
                                    {"db", "sample"}, {"db", "delete"}, {"export"}, {"print"}};
    for (const QStringList& c : commands) {
        const auto r = runUswsctl(c + QStringList{"--help"});
        EXPECT_EQ(r.code, 0) << c.join(' ').toStdString() << ": " << r.err;
        EXPECT_NE(r.out.find("uswsctl " + c.join(' ').toStdString()), std::string::npos)
            << c.join(' ').toStdString() << ": " << r.out;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    const auto r = runUswsctl({"nosuch"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("未知命令"), std::string::npos);
}

TEST(UswsctlCli, QtOptionsAmongTheArgumentsAreTheCommandsOwn) {
    // Qt would take "-platform xcb" for itself (and abort without a display) or drop "-reverse".
    auto r = runUswsctl({"compose", "--findings", "-platform", "xcb"});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("-platform"), std::string::npos) << r.err;
    r = runUswsctl({"db", "check", "-reverse"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("-reverse"), std::string::npos) << r.err;
}

TEST(UswsctlCli, PlainShellGetsNoQtNoise) {
    // cron and ssh run without XDG_RUNTIME_DIR and without QT_QPA_PLATFORM.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    env.remove("QT_QPA_PLATFORM");
    const auto r = runUswsctl({"compose", "--impression", "2"}, 30000, env);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "胆未见明显异常声像。");
    EXPECT_EQ(r.err, "");
}

// uswsctl: the workstation's command-line tool for the clinic's IT person and for integration.
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Command.h"

namespace uswsctl {

std::vector<Command>& registry() {
    static std::vector<Command> r;
    return r;
}
bool registerCommand(const Command& c) {
    registry().push_back(c);
    return true;
}
const std::vector<Command>& commands() { return registry(); }

}  // namespace uswsctl

static void printHelp() {
    std::printf("uswsctl %s — 澄影超声工作站 命令行工具\n\n用法:\n", USWS_VERSION);
    std::printf("  uswsctl --version\n  uswsctl --help\n");
    auto cmds = uswsctl::commands();
    std::sort(cmds.begin(), cmds.end(), [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const auto& c : cmds) std::printf("%s\n", c.usage);
}

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        printHelp();
        return argc < 2 ? 2 : 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("uswsctl %s\n", USWS_VERSION);
        return 0;
    }
    // Image work (JPEG, PDF) needs a Gui application object but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (const auto& c : uswsctl::commands()) {
        if (argv[1] == std::string(c.name)) return c.run(uswsctl::Args(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "uswsctl: 未知命令 %s（uswsctl --help 列出命令）\n", argv[1]);
    return 2;
}

// uswsctl: the workstation's command-line tool for the clinic's IT person and for integration.
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Command.h"
#include "common/Failure.h"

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

namespace {

void printHelp() {
    std::printf("uswsctl %s — 澄影超声工作站 命令行工具\n\n用法:\n", USWS_VERSION);
    std::printf("  uswsctl --version\n  uswsctl --help\n  uswsctl COMMAND --help\n");
    auto cmds = uswsctl::commands();
    std::sort(cmds.begin(), cmds.end(), [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const auto& c : cmds) std::printf("%s\n", c.usage);
}

// How many leading words of argv (after the program) a command's name takes, or 0 when it does not
// match. Names are one word ("print") or two ("db delete"); two-word names win over one-word ones.
int matchWords(const uswsctl::Command& c, int argc, char** argv) {
    const std::string name = c.name;
    const auto space = name.find(' ');
    if (space == std::string::npos) return name == argv[1] ? 1 : 0;
    if (argc < 3) return 0;
    return name.substr(0, space) == argv[1] && name.substr(space + 1) == argv[2] ? 2 : 0;
}

// The tool's output is its result only: Qt's start-up notices (runtime folder, fonts) go nowhere;
// real errors of Qt, and the failure log with its cause, still reach stderr.
void quietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    if (context.category && std::strcmp(context.category, usws::lcFailure().categoryName()) == 0)
        std::fprintf(stderr, "%s: %s\n", context.category, qPrintable(msg));
    else if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        printHelp();
        return argc < 2 ? 2 : 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("uswsctl %s\n", USWS_VERSION);
        return 0;
    }
    const uswsctl::Command* found = nullptr;
    int words = 0;
    for (const auto& c : uswsctl::commands()) {
        const int w = matchWords(c, argc, argv);
        if (w > words) found = &c, words = w;
    }
    if (!found) {
        // "uswsctl db" or "uswsctl db --help": the usage of every "db …" command.
        const std::string group = std::string(argv[1]) + ' ';
        std::string lines;
        for (const auto& c : uswsctl::commands())
            if (std::string(c.name).starts_with(group)) lines += std::string(c.usage) + '\n';
        if (lines.empty()) {
            std::fprintf(stderr, "uswsctl: 未知命令 %s（uswsctl --help 列出命令）\n", argv[1]);
            return 2;
        }
        const bool help = argc == 3 && (!std::strcmp(argv[2], "--help") || !std::strcmp(argv[2], "-h"));
        std::fprintf(help ? stdout : stderr, "用法:\n%s", lines.c_str());
        return help ? 0 : 2;
    }
    const uswsctl::Args args(argv + 1 + words, argv + argc);
    if (std::find_if(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; }) !=
        args.end()) {
        std::printf("%s\n", found->usage);
        return 0;
    }
    // Image work (JPEG, PDF) needs a Gui application object but never a display. Qt is given none of
    // the user's arguments: "-platform" or "-reverse" among them are the command's, not Qt's.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietQtMessages);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    return found->run(args);
}

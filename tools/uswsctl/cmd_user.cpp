// uswsctl user add|disable|list DB: the personal accounts of an examination database, for the IT
// person. A password is read from the terminal without echo (twice, to catch a typo) or, when the
// input is not a terminal, as the first line of it; never from an argument, where `ps` and the shell
// history would show it.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "Command.h"
#include "DbOpen.h"
#include "records/Accounts.h"
#include "records/ExamDatabase.h"

namespace {

using namespace usws::records;

enum Exit { Done = 0, Refused = 1, BadCall = 2 };

const char* const addUsage =
    "  uswsctl user add PATH NAME [--admin]\n"
    "      添加个人账户；密码从终端读入（不回显，输入两次），--admin 为管理员";
const char* const disableUsage =
    "  uswsctl user disable PATH NAME\n"
    "      停用个人账户（账户不会被删除：审计记录会提到它）";
const char* const listUsage =
    "  uswsctl user list PATH\n"
    "      列出个人账户，每行一个：姓名、管理员、状态、签名、创建时间（以制表符分隔）";

int usage(const char* line) {
    std::fprintf(stderr, "用法:\n%s\n", line);
    return BadCall;
}

std::optional<std::string> readLine() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// One password from the terminal with echo off (restored however the read ends).
std::optional<std::string> readHidden(const char* prompt) {
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    termios old{};
    const bool tty = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    auto line = readLine();
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        std::fprintf(stderr, "\n");
    }
    return line;
}

std::optional<std::string> askPassword() {
    auto first = readHidden("新账户的密码：");
    if (!first) return std::nullopt;
    if (!::isatty(STDIN_FILENO)) return first;
    auto second = readHidden("再次输入密码：");
    if (!second || *second != *first) {
        std::fprintf(stderr, "uswsctl user add: 两次输入的密码不同，账户未添加\n");
        return std::nullopt;
    }
    return first;
}

int runAdd(const uswsctl::Args& args) {
    bool admin = false;
    std::vector<std::string> pos;
    for (const auto& a : args) {
        if (a == "--admin") admin = true;
        else if (a.starts_with("--")) return usage(addUsage);
        else pos.push_back(a);
    }
    if (pos.size() != 2) return usage(addUsage);
    const std::string path = withDefaultExtension(pos[0]);
    RecordStore store;
    if (!uswsctl::openOrSay(store, path, "user add")) return BadCall;
    if (findAccount(*store.exam(), pos[1])) {
        std::fprintf(stderr, "uswsctl user add: 账户%s已存在\n", pos[1].c_str());
        return Refused;
    }
    const auto password = askPassword();
    if (!password || password->empty()) {
        if (password) std::fprintf(stderr, "uswsctl user add: 密码不能为空，账户未添加\n");
        return Refused;
    }
    std::string why;
    if (!addAccount(*store.exam(), pos[1], *password, admin, why)) {
        std::fprintf(stderr, "uswsctl user add: %s\n", why.c_str());
        return Refused;
    }
    std::printf("已添加账户 %s%s\n", pos[1].c_str(), admin ? "（管理员）" : "");
    return Done;
}

int runDisable(const uswsctl::Args& args) {
    if (args.size() != 2 || args[1].starts_with("--")) return usage(disableUsage);
    const std::string path = withDefaultExtension(args[0]);
    RecordStore store;
    if (!uswsctl::openOrSay(store, path, "user disable")) return BadCall;
    std::string why;
    if (!disableAccount(*store.exam(), args[1], why)) {
        std::fprintf(stderr, "uswsctl user disable: %s\n", why.c_str());
        return Refused;
    }
    std::printf("已停用账户 %s\n", args[1].c_str());
    return Done;
}

int runList(const uswsctl::Args& args) {
    if (args.size() != 1) return usage(listUsage);
    const std::string path = withDefaultExtension(args[0]);
    RecordStore store;
    if (!uswsctl::openOrSay(store, path, "user list", true, RecordStore::Access::ReadOnly)) return BadCall;
    for (const auto& a : listAccounts(*store.exam()))
        std::printf("%s\t%s\t%s\t%s\t%s\n", a.name.c_str(), a.admin ? "管理员" : "", a.disabled ? "已停用" : "在用",
                    a.signature.empty() ? "" : "有签名", a.created.c_str());
    return Done;
}

}  // namespace

USWSCTL_COMMAND(userAdd, "user add", addUsage, runAdd)
USWSCTL_COMMAND(userDisable, "user disable", disableUsage, runDisable)
USWSCTL_COMMAND(userList, "user list", listUsage, runList)

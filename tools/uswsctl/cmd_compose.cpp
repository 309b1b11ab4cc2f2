// uswsctl compose: the text that 快速描述 / 快速结论 / 快速备注 write into an empty box, for checking wording
// and for integration. Output is the generated UTF-8 text exactly (CR LF kept), nothing more.
#include <cstdio>
#include <string>

#include "Command.h"
#include "report/ComposeArgs.h"
#include "report/QuickRemark.h"

namespace {

int runCompose(const uswsctl::Args& args) {
    enum class Kind { None, Findings, Impression, Remark } kind = Kind::None;
    bool colour = true;
    std::vector<std::string> boxes;
    for (const std::string& a : args) {
        Kind k = Kind::None;
        if (a == "--bmode") {
            colour = false;
            continue;
        } else if (a == "--findings") {
            k = Kind::Findings;
        } else if (a == "--impression") {
            k = Kind::Impression;
        } else if (a == "--remark") {
            k = Kind::Remark;
        } else if (a.starts_with("--")) {
            std::fprintf(stderr, "uswsctl compose：未知选项 %s\n", a.c_str());
            return 2;
        } else {
            boxes.push_back(a);
            continue;
        }
        if (kind != Kind::None && kind != k) {
            std::fprintf(stderr, "uswsctl compose：--findings、--impression、--remark 只能选一个。\n");
            return 2;
        }
        kind = k;
    }
    if (kind == Kind::None) {
        std::fprintf(stderr, "uswsctl compose：请指定 --findings、--impression 或 --remark。\n");
        return 2;
    }
    usws::report::OrganPage page;
    std::string error;
    if (!usws::report::parseBoxArgs(boxes, page, error)) {
        std::fprintf(stderr, "uswsctl compose：%s\n", error.c_str());
        return 2;
    }
    using namespace usws::report;
    const std::string text =
        kind == Kind::Findings     ? composeDescription(page.ticked, page.selection, colour, "")
        : kind == Kind::Impression ? composeConclusion(page.ticked, page.selection, "")
                                   : quickRemark(page.ticked[organ::MidLatePregnancy], page.ticked[organ::EarlyMidPregnancy]);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace

USWSCTL_COMMAND(compose, "compose",
                "  uswsctl compose [--bmode] (--findings|--impression|--remark) BOX[=MARKERS] ...\n"
                "      打印快速描述/快速结论/快速备注写入空文本框的文字；BOX 为器官框标题或器官序号，MARKERS 为按勾选顺序的疾病标记",
                runCompose)

#include "report/ComposeArgs.h"

#include <charconv>
#include <stdexcept>

#include "common/Text.h"

namespace usws::report {

namespace {

const OrganEntry* findBox(std::string_view name) {
    if (const OrganEntry* e = organByCaption(name)) return e;
    int index = 0;
    const char* end = name.data() + name.size();
    auto [p, ec] = std::from_chars(name.data(), end, index);
    if (ec == std::errc() && p == end && !name.empty()) return organEntry(index);
    return nullptr;
}

}  // namespace

bool parseBoxArgs(const std::vector<std::string>& args, OrganPage& page, std::string& error) {
    for (const std::string& arg : args) {
        const std::size_t eq = arg.find('=');
        const std::string_view box = std::string_view(arg).substr(0, eq);
        const std::string_view markers = eq == std::string::npos ? std::string_view{} : std::string_view(arg).substr(eq + 1);
        const OrganEntry* e = findBox(box);
        if (!e) {
            error = "没有名为“" + std::string(box) + "”的器官选择框。";
            return false;
        }
        for (std::string_view ch : utf8Chars(markers)) {
            const int n = markerPosition(ch);
            if (n < 1 || n > int(e->diseases.size())) {
                error = "“" + std::string(e->caption) + "”的疾病列表中没有标记“" + std::string(ch) + "”。";
                return false;
            }
        }
        if (!page.selection.setSelection(e->index, markers)) {
            error = "“" + std::string(e->caption) + "”的疾病标记“" + std::string(markers) + "”有重复。";
            return false;
        }
        page.ticked[e->index] = true;
    }
    return true;
}

OrganPage organPage(std::string_view spaceSeparated) {
    std::vector<std::string> args;
    std::size_t pos = 0;
    while (pos < spaceSeparated.size()) {
        std::size_t sp = spaceSeparated.find(' ', pos);
        if (sp == std::string_view::npos) sp = spaceSeparated.size();
        if (sp > pos) args.emplace_back(spaceSeparated.substr(pos, sp - pos));
        pos = sp + 1;
    }
    OrganPage page;
    std::string error;
    if (!parseBoxArgs(args, page, error)) throw std::invalid_argument(error);
    return page;
}

}  // namespace usws::report

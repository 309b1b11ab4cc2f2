#pragma once
// uswsctl commands register themselves: each cmd_*.cpp defines one Command with USWSCTL_COMMAND.
#include <string>
#include <vector>

namespace uswsctl {

using Args = std::vector<std::string>;  // the arguments after the command name

struct Command {
    const char* name;
    const char* usage;  // one or more lines for --help
    int (*run)(const Args& args);
};

bool registerCommand(const Command& c);
const std::vector<Command>& commands();

}  // namespace uswsctl

#define USWSCTL_COMMAND(ident, name, usage, fn) \
    static const bool ident##_registered = ::uswsctl::registerCommand({name, usage, fn});

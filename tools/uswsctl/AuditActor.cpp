// Whatever uswsctl writes to a database's audit trail names the system user who ran it (the one
// behind sudo when there is one), so the IT person's changes are told from the workstation's.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "records/Audit.h"

namespace {

std::string systemUser() {
    const char* sudo = std::getenv("SUDO_USER");
    std::string user = sudo && *sudo ? sudo : "";
    if (user.empty())
        if (const passwd* pw = ::getpwuid(::getuid())) user = pw->pw_name;
    return (user.empty() ? std::to_string(::getuid()) : user) + "（uswsctl）";
}

[[maybe_unused]] const bool actorSet = [] {
    usws::records::setAuditActor({systemUser(), {}});
    return true;
}();

}  // namespace

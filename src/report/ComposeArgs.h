#pragma once
// Box arguments in the form BOX[=MARKERS] (BOX by caption or organ index, MARKERS in tick order),
// as `uswsctl compose` takes them; also handy for describing an organ page in one line.
#include <string>
#include <string_view>
#include <vector>

#include "report/Generators.h"

namespace usws::report {

struct OrganPage {
    TickedBoxes ticked{};
    OrganSelection selection;
};

// Ticks each named box and sets its selection. On a bad argument returns false and puts a Chinese
// message naming it into error.
bool parseBoxArgs(const std::vector<std::string>& args, OrganPage& page, std::string& error);

// Space-separated form of the same ("肝脏=b 胆囊"), for tests and tools; throws
// std::invalid_argument with the message on a bad argument.
OrganPage organPage(std::string_view spaceSeparated);

}  // namespace usws::report

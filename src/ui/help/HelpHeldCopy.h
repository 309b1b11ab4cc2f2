#pragma once
// The help file as compiled at build time, embedded in the program with its digest.
#include <string_view>

namespace usws::help {

// The bytes of the compiled help file.
std::string_view heldCopy();
// MD5 of heldCopy(), 32 lower-case hexadecimal digits.
std::string_view heldDigest();

}  // namespace usws::help

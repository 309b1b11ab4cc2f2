# Writes OUTPUT, a C++ source holding the bytes of INPUT and their MD5 digest.
file(READ "${INPUT}" hex HEX)
file(MD5 "${INPUT}" digest)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the array into lines of 32 bytes so compilers and editors cope.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from the compiled help file; do not edit.\n"
"#include \"ui/help/HelpHeldCopy.h\"\n\n"
"namespace {\n"
"const unsigned char kBytes[${size}] = {\n${bytes}\n};\n"
"}\n\n"
"namespace usws::help {\n"
"std::string_view heldCopy() { return {reinterpret_cast<const char*>(kBytes), sizeof kBytes}; }\n"
"std::string_view heldDigest() { return \"${digest}\"; }\n"
"}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

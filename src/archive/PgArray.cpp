/*
 * Builds the binary form of a one-dimensional array parameter. Each add appends a big-endian
 * 32-bit length and then the element's bytes to elements_ and counts the element. addNull writes
 * length -1 and sets the null flag. param puts the header in front: dimensions, null flag, element
 * type and, when the array is not empty, the count and lower bound.
 */
#include "archive/PgArray.h"

#include <cstring>

namespace usws::archive {
namespace {

void be32(std::string& out, std::uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void be64(std::string& out, std::uint64_t v) {
    be32(out, std::uint32_t(v >> 32));
    be32(out, std::uint32_t(v));
}

}  // namespace

void PgArray::length(std::int32_t n) {
    be32(elements_, std::uint32_t(n));
    ++count_;
}

void PgArray::add(const std::string& v) {
    length(std::int32_t(v.size()));
    elements_ += v;
}

void PgArray::add(int v) {
    length(4);
    be32(elements_, std::uint32_t(v));
}

void PgArray::add(long long v) {
    length(8);
    be64(elements_, std::uint64_t(v));
}

void PgArray::add(double v) {
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    length(8);
    be64(elements_, bits);
}

void PgArray::addNull() {
    length(-1);
    hasNull_ = true;
}

// Example: two int elements give a 20-byte header, then two 4-byte lengths and two 4-byte values,
// 36 bytes in all.
PgParam PgArray::param() const {
    std::string b;
    b.reserve(20 + elements_.size());
    // An empty array has no dimension at all.
    be32(b, count_ ? 1 : 0);
    be32(b, hasNull_ ? 1 : 0);
    be32(b, std::uint32_t(type_));
    if (count_) {
        be32(b, std::uint32_t(count_));
        be32(b, 1);  // lower bound
    }
    b += elements_;
    return PgParam::bytes(std::move(b));
}

}  // namespace usws::archive

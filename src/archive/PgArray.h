#pragma once
// One-dimensional PostgreSQL arrays sent as a single binary parameter, so that a batch of rows goes
// to the server as one statement over unnest($1::text[], $2::int4[], …) instead of one statement a
// row. Binary, because the text form would have to quote every element and double every picture's
// size in hexadecimal. The element type named in the statement's cast must be the one built here.
#include <cstdint>
#include <optional>
#include <string>

#include "archive/Pg.h"

namespace usws::archive {

class PgArray {
public:
    enum class Type : std::uint32_t { Bytea = 17, Int8 = 20, Int4 = 23, Text = 25, Float8 = 701 };
    explicit PgArray(Type type) : type_(type) {}

    void add(const std::string& v);  // text or bytea
    void add(int v);
    void add(long long v);
    void add(double v);
    void addNull();
    int size() const { return count_; }
    // The parameter: the array's binary form (header, then each element with its length).
    PgParam param() const;

private:
    void length(std::int32_t n);
    Type type_;
    int count_ = 0;
    bool hasNull_ = false;
    std::string elements_;
};

}  // namespace usws::archive

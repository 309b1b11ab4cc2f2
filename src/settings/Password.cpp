#include "settings/Password.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <mutex>

#include "common/Text.h"

namespace usws::password {
namespace {

struct Pair {
    char plain;
    const char* stored;  // one GB2312 character: both GBK bytes are 0xA1 or above
};

// The fixed substitution table of the old stored form, in its own order.
constexpr std::array<Pair, 36> kTable{{
    {'q', "天"}, {'7', "地"}, {'w', "玄"}, {'3', "黄"}, {'e', "宇"}, {'9', "宙"}, {'r', "洪"}, {'1', "荒"},
    {'t', "日"}, {'5', "月"}, {'y', "盈"}, {'0', "昃"}, {'u', "辰"}, {'8', "宿"}, {'i', "列"}, {'2', "张"},
    {'o', "寒"}, {'6', "来"}, {'p', "暑"}, {'4', "往"}, {'a', "秋"}, {'s', "收"}, {'d', "冬"}, {'f', "藏"},
    {'g', "闰"}, {'h', "余"}, {'j', "成"}, {'k', "岁"}, {'l', "律"}, {'z', "吕"}, {'x', "调"}, {'c', "阳"},
    {'v', "云"}, {'b', "腾"}, {'n', "致"}, {'m', "雨"},
}};

bool sodiumReady() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

}  // namespace

std::string normalize(const std::string& typed) { return removeSpaces(toHalfWidth(typed)); }

std::string encodeSubstitution(const std::string& plain) {
    std::string out;
    out.reserve(plain.size() * 3);
    for (char c : plain) {
        char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        const Pair* hit = nullptr;
        for (const auto& p : kTable)
            if (p.plain == lower) hit = &p;
        if (hit) out += hit->stored;
        else out += c;
    }
    return out;
}

std::string decodeSubstitution(const std::string& stored) {
    std::string out = stored;
    for (const auto& p : kTable) out = replaceAll(std::move(out), p.stored, std::string(1, p.plain));
    return out;
}

std::string hash(const std::string& plain) {
    if (!sodiumReady()) return {};
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return out;
}

bool isHash(const std::string& stored) { return startsWith(stored, "$argon2"); }

bool verify(const std::string& plain, const std::string& stored) {
    if (stored.empty()) return plain.empty();
    if (isHash(stored)) {
        if (!sodiumReady()) return false;
        return crypto_pwhash_str_verify(stored.c_str(), plain.data(), plain.size()) == 0;
    }
    // The old form folds letter case, so compare in that form: a password first typed with capitals
    // still opens, as it did when it was set.
    return encodeSubstitution(plain) == stored;
}

}  // namespace usws::password

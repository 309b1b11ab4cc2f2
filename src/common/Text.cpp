#include "common/Text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace usws {
namespace {

constexpr char32_t kRawByteBase = 0x10FF00;

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 character at s[i]; returns code point and advances i. Invalid input yields U+FFFD.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = utf8SeqLen(c);
    if (n == 1 || i + n > s.size()) {
        ++i;
        return c < 0x80 ? c : 0xFFFD;
    }
    char32_t cp = c & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
        auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (d & 0x3F);
    }
    i += n;
    return cp;
}

// One iconv conversion of a whole buffer. Conversion descriptors are not thread-safe, so each
// call opens its own; iconv_open is cheap next to the conversion of a file.
bool iconvAll(const char* to, const char* from, std::string_view in, std::string& out, std::size_t* badAt) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    out.resize(in.size() * 4 + 16);
    char* inp = const_cast<char*>(in.data());
    std::size_t inleft = in.size();
    char* outp = out.data();
    std::size_t outleft = out.size();
    bool ok = true;
    while (inleft > 0) {
        std::size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                std::size_t used = out.size() - outleft;
                out.resize(out.size() * 2);
                outp = out.data() + used;
                outleft = out.size() - used;
                continue;
            }
            ok = false;
            break;
        }
    }
    if (badAt) *badAt = in.size() - inleft;
    out.resize(out.size() - outleft);
    iconv_close(cd);
    return ok;
}

}  // namespace

std::size_t utf8SeqLen(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

std::vector<std::string_view> utf8Chars(std::string_view s) {
    std::vector<std::string_view> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = std::min(utf8SeqLen(static_cast<unsigned char>(s[i])), s.size() - i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

std::string toGb18030(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    std::size_t runStart = 0;
    auto flush = [&](std::size_t end) {
        if (end <= runStart) return;
        std::string_view run = utf8.substr(runStart, end - runStart);
        bool ascii = std::all_of(run.begin(), run.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
        if (ascii) {
            out.append(run);
            return;
        }
        // Normalise invalid UTF-8 to U+FFFD first so iconv never stops halfway.
        std::string clean;
        clean.reserve(run.size());
        for (std::size_t k = 0; k < run.size();) appendUtf8(clean, decodeUtf8(run, k));
        std::string conv;
        if (iconvAll("GB18030", "UTF-8", clean, conv, nullptr)) out += conv;
        else out += "?";
    };
    while (i < utf8.size()) {
        std::size_t at = i;
        char32_t cp = decodeUtf8(utf8, i);
        if (cp >= kRawByteBase && cp <= kRawByteBase + 0xFF) {
            flush(at);
            out += static_cast<char>(cp - kRawByteBase);
            runStart = i;
        }
    }
    flush(utf8.size());
    return out;
}

std::string fromGb18030(std::string_view bytes) {
    // One pass with one descriptor: a byte iconv cannot decode is kept as its stand-in code point and
    // the conversion goes on after it, so junk costs no more than text.
    std::string out;
    out.reserve(bytes.size() * 3 / 2 + 16);
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (unsigned char c : bytes) c < 0x80 ? void(out += char(c)) : appendUtf8(out, kRawByteBase + c);
        return out;
    }
    char* inp = const_cast<char*>(bytes.data());
    std::size_t inleft = bytes.size();
    char buf[16384];
    while (inleft > 0) {
        char* outp = buf;
        std::size_t outleft = sizeof buf;
        const std::size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
        out.append(buf, sizeof buf - outleft);
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): one raw byte, then on.
        appendUtf8(out, kRawByteBase + static_cast<unsigned char>(*inp));
        ++inp;
        --inleft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

namespace {
// Width in GB18030 bytes of one character; a per-thread descriptor keeps this cheap.
std::size_t gbWidth(char32_t cp) {
    if (cp < 0x80) return 1;
    if (cp >= kRawByteBase && cp <= kRawByteBase + 0xFF) return 1;
    if (cp > 0xFFFF) return 4;
    if (cp >= 0x4E00 && cp <= 0x9FA5) return 2;  // the unified ideographs are all in GBK
    thread_local iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 2;
    std::string one;
    appendUtf8(one, cp);
    char buf[8];
    char* inp = one.data();
    std::size_t inleft = one.size();
    char* outp = buf;
    std::size_t outleft = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<std::size_t>(-1)) return 2;
    return sizeof buf - outleft;
}
}  // namespace

std::size_t gbLength(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++n;
            ++i;
            continue;
        }
        n += gbWidth(decodeUtf8(utf8, i));
    }
    return n;
}

std::string gbPrefix(std::string_view utf8, std::size_t maxBytes) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t next = i;
        std::size_t w = gbWidth(decodeUtf8(utf8, next));
        if (n + w > maxBytes) break;
        n += w;
        i = next;
    }
    return std::string(utf8.substr(0, i));
}

std::string removeSpaces(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        if (s.substr(i, 3) == "\xE3\x80\x80") {  // U+3000
            i += 3;
            continue;
        }
        out += s[i++];
    }
    return out;
}

std::string toHalfWidth(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t at = i;
        char32_t cp = decodeUtf8(s, i);
        if (cp >= 0xFF01 && cp <= 0xFF5E) out += static_cast<char>(cp - 0xFF01 + 0x21);
        else if (cp == 0x3000) out += ' ';
        else out.append(s.substr(at, i - at));
    }
    return out;
}

std::string trimRightSpaces(std::string_view s) {
    while (true) {
        if (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        else if (endsWith(s, "\xE3\x80\x80")) s.remove_suffix(3);
        else break;
    }
    return std::string(s);
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

bool containsIgnoreAsciiCase(std::string_view hay, std::string_view needle) {
    return asciiLower(hay).find(asciiLower(needle)) != std::string::npos;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
    if (from.empty()) return s;
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
    return s;
}

long long parseLeadingInt(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    long long v = 0;
    bool any = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        any = true;
        if (v < 1000000000000LL) v = v * 10 + (s[i] - '0');
        ++i;
    }
    if (!any) return 0;
    return neg ? -v : v;
}

}  // namespace usws

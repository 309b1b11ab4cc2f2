/*
 * Converts DICOM text values into the forms the station uses, and some back again. It decodes
 * string bytes to UTF-8 by the Specific Character Set, flattens person names for the form, handles
 * DA dates and ages with their unit and Age Strings, and checks AE titles. No function keeps
 * state, and each can be called on its own.
 */
#include "dicom/DicomText.h"

#include <QString>

#include <vector>

#include "common/Text.h"

namespace usws::dicom {

namespace {

// Decoding to QString replaces each invalid sequence, so re-encoding gives back the same bytes
// only when the input was valid UTF-8.
bool validUtf8(std::string_view s) {
    const QByteArray b(s.data(), static_cast<qsizetype>(s.size()));
    return QString::fromUtf8(b).toUtf8() == b;
}

std::string latin1(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())).toStdString();
}

// ISO 2022 escape sequences (ESC $ ) A and the like) carry no text; the GB2312 bytes between them
// are the EUC form, which GB18030 reads.
std::string withoutEscapes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // After an ESC, the while loop skips the intermediate bytes and the for loop's own ++i
        // then skips the final byte. So ESC $ ) A removes four bytes, and an ESC at the very end
        // simply ends the loop.
        if (s[i] != '\x1b') {
            out.push_back(s[i]);
            continue;
        }
        // ESC, intermediate bytes 0x20-0x2F, one final byte 0x30-0x7E.
        ++i;
        while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) <= 0x2F) ++i;
    }
    return out;
}

// Splits the text at each backslash and trims spaces from both ends of every value. An empty text
// gives one empty value.
std::vector<std::string> values(std::string_view multi) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t bs = multi.find('\\', start);
        std::string v(multi.substr(start, bs == std::string_view::npos ? std::string_view::npos : bs - start));
        while (!v.empty() && v.back() == ' ') v.pop_back();
        while (!v.empty() && v.front() == ' ') v.erase(v.begin());
        out.push_back(v);
        if (bs == std::string_view::npos) break;
        start = bs + 1;
    }
    return out;
}

}  // namespace

// UTF-8 wins over GB, and GB wins over Latin-1. known reflects the last non-default term: "ISO_IR
// 100" alone decodes as Latin-1, but followed by a set not listed here it ends false and the bytes
// are guessed.
std::string decodeText(std::string_view bytes, std::string_view specificCharacterSet) {
    bool utf8 = false, gb = false, latin = false, known = false;
    for (const std::string& v : values(specificCharacterSet)) {
        if (v.empty() || v == "ISO_IR 6" || v == "ISO 2022 IR 6") continue;
        known = true;
        if (v == "ISO_IR 192") utf8 = true;
        else if (v == "GB18030" || v == "GBK" || v == "ISO 2022 IR 58") gb = true;
        else if (v == "ISO_IR 100" || v == "ISO 2022 IR 100") latin = true;
        else known = false;  // another set: guess below
    }
    if (utf8) return std::string(bytes);
    // Dropping the escapes leaves the EUC bytes of ISO 2022 IR 58 text. GB18030 or GBK text passes
    // through unchanged unless it contains an ESC byte.
    if (gb) return fromGb18030(withoutEscapes(bytes));
    if (latin && known) return latin1(bytes);
    // With no usable set named, valid UTF-8 is kept as it is and anything else is read as GB18030.
    // Plain ASCII comes through unchanged either way.
    if (validUtf8(bytes)) return std::string(bytes);
    return fromGb18030(withoutEscapes(bytes));
}

// The ideographic group is used only when it is present and not empty. "Wang^Xiaoming=王^小明" gives
// 王小明, while "Wang^Xiaoming=" gives "Wang Xiaoming".
std::string personNameForForm(std::string_view pn) {
    // Groups: alphabetic = ideographic = phonetic.
    std::vector<std::string> groups;
    std::size_t start = 0;
    while (true) {
        const std::size_t eq = pn.find('=', start);
        groups.emplace_back(pn.substr(start, eq == std::string_view::npos ? std::string_view::npos : eq - start));
        if (eq == std::string_view::npos) break;
        start = eq + 1;
    }
    std::string chosen = groups.size() > 1 && !groups[1].empty() ? groups[1] : groups[0];
    bool ascii = true;
    for (unsigned char c : chosen) ascii = ascii && c < 0x80;
    // Components: family ^ given ^ middle ^ prefix ^ suffix.
    std::string out;
    std::size_t s = 0;
    while (true) {
        const std::size_t caret = chosen.find('^', s);
        std::string part = chosen.substr(s, caret == std::string::npos ? std::string::npos : caret - s);
        while (!part.empty() && part.back() == ' ') part.pop_back();
        if (!part.empty()) {
            if (!out.empty() && ascii) out.push_back(' ');
            out += part;
        }
        if (caret == std::string::npos) break;
        s = caret + 1;
    }
    return out;
}

// Non-digits are dropped first, so a text with separators between year, month and day is accepted
// if eight digits remain. QDate then rejects impossible days.
QDate dateFromDicom(std::string_view da) {
    std::string t;
    for (char c : da) {
        if (c >= '0' && c <= '9') t.push_back(c);
    }
    if (t.size() != 8) return {};
    return QDate::fromString(QString::fromStdString(t), QStringLiteral("yyyyMMdd"));
}

bool isDicomDate(std::string_view da) {
    // Stricter than dateFromDicom: a value to be sent must be exactly eight digits, with no
    // separators.
    if (da.size() != 8 || da.find_first_not_of("0123456789") != std::string_view::npos) return false;
    return dateFromDicom(da).isValid();
}

std::string dateToDicom(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")).toStdString() : std::string();
}

Age ageAt(const QDate& birth, const QDate& examDate) {
    // months counts calendar months and then loses one if the day in the month has not yet been
    // reached. With a birth on day 20 and the exam on day 10 three months later, addMonths(3)
    // falls after the exam, so the age is 2 months. 30 whole months give "2" in years.
    if (!birth.isValid() || !examDate.isValid() || birth > examDate) return {};
    int months = (examDate.year() - birth.year()) * 12 + (examDate.month() - birth.month());
    // A month is complete on the same day of the month (or the month's last day when it is shorter).
    if (birth.addMonths(months) > examDate) --months;
    if (months >= 12) return {std::to_string(months / 12), 0};
    if (months >= 1) return {std::to_string(months), 1};
    return {std::to_string(birth.daysTo(examDate)), 2};
}

// The text must start with a digit, and values above 999 give empty because the Age String has
// three digits. For example, 7 with unit 1 gives "007M". Any unit other than 0 or 1 is written as
// days.
std::string ageString(const Age& age) {
    if (age.text.empty() || age.text[0] < '0' || age.text[0] > '9') return {};
    const long long n = parseLeadingInt(age.text);
    if (n < 0 || n > 999) return {};
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03lld%c", n, age.unit == 0 ? 'Y' : age.unit == 1 ? 'M' : 'D');
    return buf;
}

std::string checkAeTitle(std::string_view ae) {
    if (ae.empty()) return "AE 名称不能为空";
    if (ae.size() > 16) return "AE 名称最多 16 个字符";
    bool allSpace = true;
    for (unsigned char c : ae) {
        if (c < 0x20 || c > 0x7E || c == '\\') return "AE 名称只能由英文字母、数字和常用符号组成";
        allSpace = allSpace && c == ' ';
    }
    // Spaces alone count as empty, since trailing spaces are padding in an AE title.
    if (allSpace) return "AE 名称不能为空";
    return {};
}

}  // namespace usws::dicom

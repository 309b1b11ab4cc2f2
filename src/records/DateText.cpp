/*
 * Converts between Qt dates and the text forms this system uses: the stored "yyyy-MM-dd HH:mm:ss"
 * form, a Chinese keyword form, and year and month folder names. Stored text is read by a fast
 * fixed-position check first, with Qt's parser as the fallback.
 */
#include "records/ExamDatabase.h"

#include <cstdio>

namespace usws::records {

std::string dateTimeToText(const QDateTime& t) {
    if (!t.isValid()) return {};
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// Tries the stored form first, then ISO 8601. Empty or unparsable text gives an invalid QDateTime.
QDateTime dateTimeFromText(const std::string& s) {
    if (s.empty()) return {};
    QDateTime t = QDateTime::fromString(QString::fromStdString(s), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid()) t = QDateTime::fromString(QString::fromStdString(s), Qt::ISODate);
    return t;
}

std::optional<StoredTime> storedTimeFromText(std::string_view s) {
    // What this system writes: "YYYY-MM-DD HH:MM:SS". Anything else goes through the full parser.
    auto digits = [&](std::size_t at, std::size_t n, int& v) {
        v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            v = v * 10 + (s[i] - '0');
        }
        return true;
    };
    StoredTime t;
    // Accepts only when all separators sit at their fixed positions, every field is digits, and
    // the date and time are valid. "2024-02-30 10:00:00" passes the digit checks but fails
    // QDate::isValid, so it goes to the parser.
    if (s.size() == 19 && s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' && s[16] == ':' &&
        digits(0, 4, t.year) && digits(5, 2, t.month) && digits(8, 2, t.day) && digits(11, 2, t.hour) &&
        digits(14, 2, t.minute) && digits(17, 2, t.second) && QDate::isValid(t.year, t.month, t.day) &&
        QTime::isValid(t.hour, t.minute, t.second))
        return t;
    // Rare forms ("24:00:00" is the next day's midnight to the parser) take the parser's word.
    if (s.empty()) return std::nullopt;
    const QDateTime q = dateTimeFromText(std::string(s));
    if (!q.isValid()) return std::nullopt;
    return StoredTime{q.date().year(), q.date().month(), q.date().day(), q.time().hour(), q.time().minute(),
                      q.time().second()};
}

std::string storedDateText(const QDate& d) {
    char buf[32];
    // %04d zero-pads the year, so year 987 becomes "0987".
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    return buf;
}

std::string dateTimeKeywordText(const QDateTime& t) {
    if (!t.isValid()) return {};
    QDate d = t.date();
    QTime tm = t.time();
    std::string s = std::to_string(d.year()) + "年" + std::to_string(d.month()) + "月" + std::to_string(d.day()) + "日";
    // Trailing zero parts are left out. 9:00:00 gives "…日9时", 9:00:05 gives "…日9时0分5秒", and
    // midnight gives the date alone.
    if (tm.hour() || tm.minute() || tm.second()) {
        s += std::to_string(tm.hour()) + "时";
        if (tm.minute() || tm.second()) s += std::to_string(tm.minute()) + "分";
        if (tm.second()) s += std::to_string(tm.second()) + "秒";
    }
    return s;
}

// No zero padding: March gives "3月".
std::string yearFolderName(const QDate& d) { return std::to_string(d.year()) + "年"; }
std::string monthFolderName(const QDate& d) { return std::to_string(d.month()) + "月"; }

}  // namespace usws::records

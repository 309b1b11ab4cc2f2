#pragma once
// The keyword rule of the 记录 page as the archive applies it: a keyword (spaces removed, Latin
// letters in lower case) matches an examination when one of its 14 searched fields contains it,
// the integers in decimal and the date-time in its keyword form (2024年3月5日8时5分9秒); "男"/"男性"
// and "女"/"女性" test 性别 instead. The archive keeps the fields in that form, separated by U+001F,
// in keyword_text, and its words in a column with a GIN index: every character and every pair of
// adjacent characters of each field.
#include <string>
#include <vector>

#include "records/ExamDatabase.h"

namespace usws::archive {

inline constexpr char kFieldSeparator = '\x1f';

// keyword_text of a row.
std::string keywordText(const records::ExamRecord& row);

// The words of a keyword_text, each once, joined by U+001F (the archive splits them into its words
// column): computed here rather than by the server, where an SQL function costs more than the
// insert itself.
std::string indexWords(const std::string& keywordText);

struct KeywordQuery {
    std::string text;                // the keyword as compared (empty: matches nothing)
    int sex = 0;                     // 1 or 2: the keyword is a sex word, testing 性别 alone
    std::vector<std::string> words;  // the words every matching row holds
};
KeywordQuery keywordQuery(const std::string& keyword);

// The words every row holding `lowered` (already in lower case) in one field has: the text itself
// when it is one or two characters long, else each pair of adjacent characters once.
std::vector<std::string> searchWords(const std::string& lowered);

}  // namespace usws::archive

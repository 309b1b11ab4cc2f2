#include "common/Codes.h"

#include <gtest/gtest.h>

#include <string>

using namespace usws;

// The codes are what the database, set.dll and the peers hold: a table that moved one text would
// show every stored examination with the wrong sex, unit or caption.
TEST(CodesTest, EachCodeHasItsTextAndBack) {
    struct Case {
        const char* table;
        int code;
        const char* text;
    } cases[] = {
        {"sex", 1, "男"},       {"sex", 2, "女"},
        {"ageUnit", 0, "岁"},   {"ageUnit", 1, "月"},     {"ageUnit", 2, "天"},
        {"address", 0, "地址"}, {"address", 1, "住院号"}, {"address", 2, "门诊号"},
        {"address", 3, "床号"}, {"address", 4, "部位"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.text);
        const std::string table = c.table;
        if (table == "sex") {
            EXPECT_STREQ(codes::sexText(c.code), c.text);
            EXPECT_EQ(codes::sexCode(c.text), c.code);
        } else if (table == "ageUnit") {
            EXPECT_STREQ(codes::ageUnitText(c.code), c.text);
            EXPECT_EQ(codes::ageUnitCode(c.text), c.code);
        } else {
            EXPECT_STREQ(codes::addressKindText(c.code), c.text);
            EXPECT_EQ(codes::addressKindCode(c.text), c.code);
            EXPECT_EQ(codes::addressKindOfSetting(std::to_string(c.code)), c.code);
        }
    }
}

// A code out of range has no text, and a text that is none of them has no code: each caller then
// keeps its own fallback (a blank sex box, 岁, the 地址 caption) instead of showing a wrong one.
TEST(CodesTest, UnknownCodesAndTextsHaveNoMatch) {
    for (int code : {-1, 0, 3, 100}) EXPECT_EQ(codes::sexText(code), nullptr) << code;
    for (int code : {-1, 3, 100}) EXPECT_EQ(codes::ageUnitText(code), nullptr) << code;
    for (int code : {-1, 5, 100}) EXPECT_EQ(codes::addressKindText(code), nullptr) << code;
    for (const char* text : {"", "男性", " 男", "M", "未知"}) EXPECT_EQ(codes::sexCode(text), 0) << text;
    for (const char* text : {"", "年", "岁 ", "周"}) EXPECT_EQ(codes::ageUnitCode(text), -1) << text;
    for (const char* text : {"", "地址 ", "病区", "住院"}) EXPECT_EQ(codes::addressKindCode(text), -1) << text;
    // set.dll's dz/dzh: only the digit itself names a kind.
    for (const char* text : {"", "5", "-1", " 1", "1 ", "01", "a"}) EXPECT_EQ(codes::addressKindOfSetting(text), -1) << text;
}

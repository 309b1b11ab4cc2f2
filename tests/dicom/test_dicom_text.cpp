// Character sets of incoming names, person-name forms, ages with their units, AE titles.
#include <gtest/gtest.h>

#include "common/Text.h"
#include "dicom/DicomText.h"

using namespace usws;
using namespace usws::dicom;

TEST(DicomText, DecodesTheCharacterSetsHospitalsUse) {
    const std::string gb = toGb18030("王^小明");
    const std::string rare = toGb18030("𠀀𪚥");  // four-byte GB18030, outside GBK
    struct Case {
        std::string bytes, charset, expected;
    } cases[] = {
        {"张^三", "ISO_IR 192", "张^三"},
        {gb, "GB18030", "王^小明"},
        {gb, "GBK", "王^小明"},
        {rare, "GB18030", "𠀀𪚥"},
        // GB2312 through ISO 2022 escapes: ESC $ ) A before the EUC bytes.
        {"\x1b$)A" + gb, "\\ISO 2022 IR 58", "王^小明"},
        {"M\xfcller^Hans", "ISO_IR 100", "Müller^Hans"},
        {"SMITH^JOHN", "", "SMITH^JOHN"},
        // No character set named: UTF-8 when the bytes are UTF-8, else the GB18030 most senders here mean.
        {"李^四", "", "李^四"},
        {gb, "", "王^小明"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeText(c.bytes, c.charset), c.expected) << c.charset;
}

TEST(DicomText, PersonNameForTheForm) {
    struct Case {
        const char* pn;
        const char* expected;
    } cases[] = {
        {"张^三", "张三"},
        {"Zhang^San=张^三=zhang^san", "张三"},
        {"Zhang^San==", "Zhang San"},
        {"SMITH^JOHN^^^", "SMITH JOHN"},
        {"欧阳^娜娜", "欧阳娜娜"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(personNameForForm(c.pn), c.expected) << c.pn;
}

TEST(DicomText, AgeWithItsUnitFromBirthAndExaminationDate) {
    struct Case {
        QDate birth, exam;
        std::string text;
        int unit;
        std::string dicom;
    } cases[] = {
        {QDate(1980, 3, 5), QDate(2026, 3, 5), "46", 0, "046Y"},   // birthday today
        {QDate(1980, 3, 6), QDate(2026, 3, 5), "45", 0, "045Y"},   // birthday tomorrow
        {QDate(2025, 3, 5), QDate(2026, 3, 4), "11", 1, "011M"},   // a day short of a year
        {QDate(2025, 3, 5), QDate(2026, 3, 5), "1", 0, "001Y"},
        {QDate(2026, 1, 31), QDate(2026, 2, 28), "1", 1, "001M"},  // month end counts as a month
        {QDate(2026, 2, 10), QDate(2026, 3, 9), "27", 2, "027D"},
        {QDate(2026, 3, 5), QDate(2026, 3, 5), "0", 2, "000D"},    // born today
        {QDate(2024, 2, 29), QDate(2025, 2, 28), "1", 0, "001Y"},  // leap-day baby: the month end counts
        {QDate(2024, 2, 29), QDate(2025, 2, 27), "11", 1, "011M"},
        {QDate(2026, 3, 6), QDate(2026, 3, 5), "", 0, ""},         // birth after the examination
        {QDate(), QDate(2026, 3, 5), "", 0, ""},
    };
    for (const Case& c : cases) {
        const Age a = ageAt(c.birth, c.exam);
        EXPECT_EQ(a.text, c.text) << c.birth.toString().toStdString();
        if (!c.text.empty()) { EXPECT_EQ(a.unit, c.unit) << c.birth.toString().toStdString(); }
        EXPECT_EQ(ageString(a), c.dicom);
    }
}

TEST(DicomText, DatesAndAeTitles) {
    EXPECT_EQ(dateFromDicom("20260305"), QDate(2026, 3, 5));
    EXPECT_FALSE(dateFromDicom("2026030").isValid());
    EXPECT_FALSE(dateFromDicom("20261305").isValid());
    EXPECT_EQ(dateToDicom(QDate(2026, 3, 5)), "20260305");
    // An age typed as words has no DICOM form.
    EXPECT_EQ(ageString({"四十", 0}), "");
    EXPECT_EQ(ageString({"1000", 0}), "");
    EXPECT_EQ(checkAeTitle("USWS"), "");
    EXPECT_EQ(checkAeTitle("ANY-SCP"), "");
    for (const char* bad : {"", "    ", "ABCDEFGHIJKLMNOPQ", "A\\B", "超声"}) EXPECT_NE(checkAeTitle(bad), "") << bad;
}

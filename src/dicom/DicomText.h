#pragma once
// Texts as they travel in DICOM: person names and strings in the character set the sender named,
// dates, and the patient's age in the form the diagnosis form keeps (a number and 岁/月/天).
#include <QDate>

#include <string>
#include <string_view>

namespace usws::dicom {

// Bytes of a string value in the character set of Specific Character Set (0008,0005), as UTF-8.
// Known: ISO_IR 192 (UTF-8), GB18030, GBK, ISO 2022 IR 58 (GB2312 with escapes), ISO_IR 100 (Latin-1),
// the default repertoire. An unknown or missing set: UTF-8 when the bytes are valid UTF-8, else GB18030.
std::string decodeText(std::string_view bytes, std::string_view specificCharacterSet);

// A person name (already UTF-8) for the form: the ideographic group when there is one, else the
// alphabetic one, with the ^ separators dropped ("张^三" → 张三, "SMITH^JOHN" → SMITH JOHN).
std::string personNameForForm(std::string_view pn);

// DICOM DA "YYYYMMDD" and back; an invalid text gives an invalid date.
QDate dateFromDicom(std::string_view da);
std::string dateToDicom(const QDate& d);
// Whether a text is a DA value as it must be sent: eight digits naming a real day.
bool isDicomDate(std::string_view da);

// Age at the examination date: whole years (岁) from one year on, else whole months (月) from one
// month on, else days (天). Unit: 0 岁, 1 月, 2 天. Empty text when either date is invalid or the
// birth lies after the examination.
struct Age {
    std::string text;
    int unit = 0;
};
Age ageAt(const QDate& birth, const QDate& examDate);

// DICOM Age String for the same age: "045Y", "003M", "012D"; empty when the age is unknown.
std::string ageString(const Age& age);

// An AE title as DICOM allows it: 1 to 16 characters of printable ASCII without backslash, not
// only spaces. Empty result means valid; otherwise the Chinese reason.
std::string checkAeTitle(std::string_view ae);

}  // namespace usws::dicom

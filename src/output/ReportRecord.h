#pragma once
// The record page's report from a filed examination: the values the 记录 page shows for that row.
#include "output/ReportContent.h"
#include "records/ExamDatabase.h"

namespace usws {

// The texts as the 记录 page shows them: sex 1/2 as 男/女, the age unit 岁/月/天, the address caption
// by 地址标识 (地址 for a value out of range), the date part of 时间.
ReportFormTexts recordFormTexts(const records::ExamRecord& r);

// The stored picture ("图象", JPEG) decoded; a null image when empty or undecodable.
QImage recordPicture(const std::string& jpegBytes);

// Caption of the address label for 地址标识 0..4; the empty text for other values.
std::string addressCaptionOf(int addressKind);

}  // namespace usws

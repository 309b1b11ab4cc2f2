/*
 * Builds the report page's texts and picture from a filed examination record, turning its stored
 * codes into the words printed through the lookups in codes.
 */
#include "output/ReportRecord.h"

#include "common/Codes.h"

namespace usws {

std::string addressCaptionOf(int addressKind) {
    const char* caption = codes::addressKindText(addressKind);
    return caption ? caption : std::string();
}

ReportFormTexts recordFormTexts(const records::ExamRecord& r) {
    ReportFormTexts f;
    f.name = r.name;
    const char* sex = codes::sexText(r.sex);
    f.sex = sex ? sex : "";
    f.age = r.age;
    const char* unit = codes::ageUnitText(r.ageUnit);
    // An unknown age unit falls back to the first entry of codes::kAgeUnits, whereas an unknown
    // sex becomes the empty text.
    f.ageUnit = unit ? unit : codes::kAgeUnits[0];
    f.addressCaption = addressCaptionOf(r.addressKind);
    if (f.addressCaption.empty()) f.addressCaption = "地址";
    f.address = r.address;
    f.department = r.department;
    f.findings = r.findings;
    f.impression = r.impression;
    f.remark = r.remark;
    f.date = r.time.date();
    f.referringDoctor = r.referrer;
    f.examiningDoctor = r.examiner;
    return f;
}

QImage recordPicture(const std::string& jpegBytes) {
    if (jpegBytes.empty()) return {};
    // QImage::fromData detects the format from the bytes themselves and yields a null image when
    // they do not decode.
    return QImage::fromData(reinterpret_cast<const uchar*>(jpegBytes.data()), static_cast<int>(jpegBytes.size()));
}

}  // namespace usws

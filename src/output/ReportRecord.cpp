#include "output/ReportRecord.h"

namespace usws {

std::string addressCaptionOf(int addressKind) {
    static const char* captions[] = {"地址", "住院号", "门诊号", "床号", "部位"};
    return addressKind >= 0 && addressKind < 5 ? captions[addressKind] : std::string();
}

ReportFormTexts recordFormTexts(const records::ExamRecord& r) {
    ReportFormTexts f;
    f.name = r.name;
    f.sex = r.sex == 1 ? "男" : r.sex == 2 ? "女" : "";
    f.age = r.age;
    f.ageUnit = r.ageUnit == 1 ? "月" : r.ageUnit == 2 ? "天" : "岁";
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
    return QImage::fromData(reinterpret_cast<const uchar*>(jpegBytes.data()), static_cast<int>(jpegBytes.size()));
}

}  // namespace usws

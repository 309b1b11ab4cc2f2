/*
 * Copies the form's texts and the settings into one page's content, and writes a date in the
 * report's year-month-day form.
 */
#include "output/ReportContent.h"

#include "common/Text.h"

namespace usws {

ReportContent makeReportContent(const ReportFormTexts& form, const AppState& state, const QImage& picture,
                                const QImage& logo) {
    // The signature, the amendment mark and the picture box size are not set here, so they keep
    // the struct's defaults: a 472 by 184 box, with no signature and no mark.
    ReportContent c;
    c.title = state.reportTitle;
    c.paper = state.paperSize;
    c.showLogo = state.logoMode != "不显";
    c.logo = logo;
    c.name = removeSpaces(form.name);
    c.sex = removeSpaces(form.sex);
    // The unit is joined before spaces are removed, so "35 " with 岁 becomes "35岁".
    c.age = removeSpaces(form.age + form.ageUnit);
    c.addressCaption = form.addressCaption;
    c.address = removeSpaces(form.address);
    c.department = removeSpaces(form.department);
    c.findings = form.findings;
    c.impression = form.impression;
    c.remark = form.remark;
    c.date = form.date;
    c.referringDoctor = form.referringDoctor;
    c.examiningDoctor = form.examiningDoctor;
    c.picture = picture;
    return c;
}

std::string formatReportDate(const QDate& date) {
    if (!date.isValid()) return {};
    return std::to_string(date.year()) + "年" + std::to_string(date.month()) + "月" + std::to_string(date.day()) +
           "日";
}

}  // namespace usws

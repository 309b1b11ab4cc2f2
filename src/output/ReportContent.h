#pragma once
// What one printed report page shows. Both callers fill it: the 诊断 page from the form being written
// (DiagnosisReport), the 记录 page from the filed examination it shows (RecordReport).
#include <QDate>
#include <QImage>

#include <string>

#include "settings/AppState.h"

namespace usws {

enum class ReportVariant { DiagnosisReport, RecordReport };

struct ReportContent {
    std::string title;
    PaperSize paper = PaperSize::Paper16K;
    bool showLogo = true;  // false for the LogoMode "不显"
    QImage logo;           // a null image prints nothing

    std::string name;
    std::string sex;
    std::string age;             // the number joined with its unit, e.g. "35岁"
    std::string addressCaption;  // 地址, 住院号, 门诊号, 床号 or 部位
    std::string address;
    std::string department;
    std::string findings;
    std::string impression;
    std::string remark;
    QDate date;
    std::string referringDoctor;
    std::string examiningDoctor;

    QImage picture;  // the full-size report picture; a null image prints nothing
    int pictureBoxWidth = 472;
    // An amended report's mark in the footer ("更正报告 2026年3月6日"); empty for one never amended.
    std::string amendmentMark;
    int pictureBoxHeight = 184;
    // The signing physician's signature picture, beside 检查医师; a null image prints nothing.
    QImage signature;
};

// The form's texts as the controls hold them.
struct ReportFormTexts {
    std::string name;
    std::string sex;
    std::string age;
    std::string ageUnit;  // caption of the age unit label: 岁, 月 or 天
    std::string addressCaption;
    std::string address;
    std::string department;
    std::string findings;
    std::string impression;
    std::string remark;
    QDate date;
    std::string referringDoctor;
    std::string examiningDoctor;
};

// The content of a page: spaces are removed from the patient line (the age after joining its unit),
// the doctors are kept as typed, title, paper and logo come from the settings.
ReportContent makeReportContent(const ReportFormTexts& form, const AppState& state, const QImage& picture,
                                const QImage& logo);

// "2024年3月5日": no leading zeros. An invalid date prints as nothing.
std::string formatReportDate(const QDate& date);

}  // namespace usws

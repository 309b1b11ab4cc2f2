#include "ui/settings/WindowScale.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include <cmath>

#include "settings/IniFile.h"
#include "ui/HintLine.h"
#include "ui/MainWindow.h"
#include "ui/settings/SettingsPage.h"
#include "ui/UiHelpers.h"

namespace usws {

std::optional<double> storedScale(const std::string& value) {
    for (const char* c : kScaleChoices)
        if (value == c) return std::stod(c);
    return std::nullopt;
}

double automaticScale(QSize screen) {
    if (screen.width() < 1600) return 1.0;
    for (double s : {2.0, 1.5, 1.25})
        if (std::ceil(kWindowOuterSize.width() * s) <= screen.width() &&
            std::ceil(kWindowOuterSize.height() * s) <= screen.height())
            return s;
    return 1.0;
}

std::optional<double> startupScale(const std::string& settingValue, bool environmentHasFactor,
                                   const std::function<QSize()>& screenAvailable) {
    if (environmentHasFactor) return std::nullopt;
    const std::optional<double> stored = storedScale(settingValue);
    const double s = stored ? *stored : (screenAvailable ? automaticScale(screenAvailable()) : 1.0);
    if (s == 1.0) return std::nullopt;
    return s;
}

WindowScaleControls attachWindowScaleSettings(MainWindow& w) {
    QGroupBox* group = w.controls().settingsPage->addGroup("窗口比例分组框", QStringLiteral("窗口比例"), 60);
    auto* caption = new QLabel(QStringLiteral("整个窗口放大"), group);
    caption->setObjectName(QStringLiteral("窗口比例标签"));
    caption->setGeometry(16, 24, 80, 24);
    auto* combo = named(new QComboBox(group), "窗口比例组合框");
    combo->setGeometry(98, 24, 150, 24);
    combo->addItem(QStringLiteral("自动（按屏幕大小）"), QString::fromUtf8(kScaleAuto));
    for (const char* c : kScaleChoices) combo->addItem(QStringLiteral("%1 倍").arg(QString::fromUtf8(c)), QString::fromUtf8(c));
    auto* note = new QLabel(QStringLiteral("重新启动工作站后生效；设了环境变量 QT_SCALE_FACTOR 时以它为准。"), group);
    note->setObjectName(QStringLiteral("窗口比例说明标签"));
    note->setGeometry(262, 24, 600, 24);

    const std::string set = w.state().settingsPath();
    const std::string stored = ini::readValue(set, kScaleSection, kScaleKey, kScaleAuto);
    const int at = combo->findData(qs(stored));
    combo->setCurrentIndex(at < 0 ? 0 : at);
    QObject::connect(combo, &QComboBox::activated, combo, [&w, combo, set](int i) {
        if (!ini::writeValue(set, kScaleSection, kScaleKey, ss(combo->itemData(i).toString())))
            w.hintLine()->show(QStringLiteral("窗口比例未能写入设置文件 set.dll。"));
    });
    return {group, combo};
}

}  // namespace usws

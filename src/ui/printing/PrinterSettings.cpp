#include "ui/printing/PrinterSettings.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>

#include "output/ReportPrinter.h"
#include "settings/SettingsKeys.h"
#include "ui/HintLine.h"
#include "ui/MainWindow.h"
#include "ui/settings/SettingsPage.h"
#include "ui/UiHelpers.h"

namespace usws {
namespace {

// Fills the combo box with the queues the system has now, keeping the stored choice selected. A
// stored queue that is gone stays in the list (marked), so the setting is not lost silently.
void fillPrinters(QComboBox* combo, const std::string& stored) {
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItem(QString::fromUtf8(kDefaultPrinterText), QString());
    const QStringList names = QPrinterInfo::availablePrinterNames();
    for (const QString& n : names) combo->addItem(n, n);
    const QString want = QString::fromStdString(stored);
    if (want.isEmpty()) {
        combo->setCurrentIndex(0);
    } else if (int i = combo->findData(want); i >= 0) {
        combo->setCurrentIndex(i);
    } else {
        combo->addItem(want + QStringLiteral("（未找到）"), want);
        combo->setCurrentIndex(combo->count() - 1);
    }
}

}  // namespace

PrinterControls attachPrinterSettings(MainWindow& w) {
    QGroupBox* group = w.controls().settingsPage->addGroup("打印机分组框", QStringLiteral("打印机"), 64);
    auto* label = new QLabel(QStringLiteral("打印报告用"), group);
    label->setObjectName(QStringLiteral("打印机标签"));
    label->setGeometry(16, 26, 80, 24);
    auto* combo = named(new QComboBox(group), "打印机组合框");
    combo->setGeometry(100, 24, 420, 26);
    auto* refresh = named(new QPushButton(QStringLiteral("刷新"), group), "刷新打印机按钮");
    refresh->setGeometry(532, 24, 72, 26);

    const std::string ini = w.state().settingsPath();
    fillPrinters(combo, keys::read(ini, keys::kPrinter));
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [&w, combo](int) {
        const std::string name = combo->currentData().toString().toStdString();
        const bool ok = keys::write(w.state().settingsPath(), keys::kPrinter, name);
        if (auto* h = w.hintLine())
            h->show(!ok ? QStringLiteral("无法写入设置文件，打印机选择未保存。")
                    : name.empty() ? QStringLiteral("报告将打印在系统的默认打印机上。")
                                   : QStringLiteral("报告将打印在打印机“%1”上。").arg(combo->currentData().toString()));
    });
    QObject::connect(refresh, &QPushButton::clicked, combo, [&w, combo] {
        fillPrinters(combo, keys::read(w.state().settingsPath(), keys::kPrinter));
    });
    return {group, combo, refresh};
}

}  // namespace usws

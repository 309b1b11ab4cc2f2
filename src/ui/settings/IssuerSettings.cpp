#include "ui/settings/IssuerSettings.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/Text.h"
#include "records/PatientIndex.h"
#include "settings/SettingsKeys.h"
#include "ui/HintLine.h"
#include "ui/MainWindow.h"
#include "ui/settings/SettingsPage.h"
#include "ui/UiHelpers.h"

namespace usws {

IssuerControls attachIssuerSettings(MainWindow& w) {
    IssuerControls c;
    c.group = w.controls().settingsPage->addGroup("患者编号分组框", QStringLiteral("患者编号的发号方"), 60);
    auto label = [&](const char* name, const QString& text, int x, int width) {
        auto* l = new QLabel(text, c.group);
        l->setObjectName(QString::fromUtf8(name));
        l->setGeometry(x, 24, width, 24);
    };
    label("门诊号发号方标签", QStringLiteral("门诊号"), 16, 44);
    c.outpatient = named(new QLineEdit(c.group), "门诊号发号方编辑框");
    c.outpatient->setGeometry(62, 24, 190, 24);
    label("住院号发号方标签", QStringLiteral("住院号"), 266, 44);
    c.inpatient = named(new QLineEdit(c.group), "住院号发号方编辑框");
    c.inpatient->setGeometry(312, 24, 190, 24);
    c.confirm = named(new QPushButton(QStringLiteral("确定"), c.group), "发号方确定按钮");
    c.confirm->setGeometry(516, 22, 70, 28);
    label("发号方说明标签", QStringLiteral("两家医院的编号不会混淆；更改只影响以后登记的患者。"), 600, 286);
    const records::Issuers& now = records::stationIssuers();
    c.outpatient->setText(qs(now.outpatient));
    c.inpatient->setText(qs(now.inpatient));

    QObject::connect(c.confirm, &QPushButton::clicked, c.group, [&w, c] {
        const std::string out = removeSpaces(ss(c.outpatient->text())), in = removeSpaces(ss(c.inpatient->text()));
        if (out.empty() || in.empty() || out == in) {
            w.hintLine()->show(QStringLiteral("门诊号和住院号的发号方不能为空，也不能相同。"));
            return;
        }
        const std::string set = w.state().settingsPath();
        if (!keys::write(set, keys::kOutpatientIssuer, out) || !keys::write(set, keys::kInpatientIssuer, in)) {
            w.hintLine()->show(QStringLiteral("发号方未能写入设置文件 set.dll。"));
            return;
        }
        records::setStationIssuers({out, in});
        w.hintLine()->show(QStringLiteral("发号方已保存。"));
    });
    return c;
}

}  // namespace usws

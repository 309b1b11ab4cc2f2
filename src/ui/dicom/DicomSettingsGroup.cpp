#include "ui/dicom/DicomSettingsGroup.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include "common/Text.h"
#include "dicom/DicomText.h"
#include "ui/UiHelpers.h"
#include "ui/dicom/OffThread.h"
#include "ui/settings/SettingsPage.h"

namespace usws {

DicomSettingsGroup::DicomSettingsGroup(SettingsPage& page, std::string settingsFile, DicomControls& controls,
                                       QObject* parent)
    : QObject(parent), file_(std::move(settingsFile)), ui_(controls) {
    QGroupBox* g = ui_.group = page.addGroup("DICOM分组框", QStringLiteral("DICOM 工作列表与 PACS"), 150);
    const dicom::DicomSettings s = settings();
    auto* aeValidator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x20-\\x5B\\x5D-\\x7E]{1,16}")), g);
    auto label = [&](const QString& text, int x, int y, int w) {
        auto* l = new QLabel(text, g);
        l->setGeometry(x, y, w, 22);
        return l;
    };
    auto edit = [&](const char* name, const std::string& v, int x, int y, int w, bool ae) {
        auto* e = named(new QLineEdit(qs(v), g), name);
        e->setGeometry(x, y, w, 22);
        if (ae) {
            e->setValidator(aeValidator);
            e->setMaxLength(16);
        }
        return e;
    };
    auto spin = [&](const char* name, int v, int x, int y) {
        auto* sp = named(new QSpinBox(g), name);
        sp->setRange(1, 65535);
        sp->setValue(v);
        sp->setGeometry(x, y, 72, 22);
        return sp;
    };
    label(QStringLiteral("本机 AE 名称"), 16, 24, 80);
    ui_.stationAe = edit("本机AE编辑框", s.stationAe, 154, 24, 130, true);
    label(QStringLiteral("站名"), 336, 24, 30);
    ui_.stationName = edit("本机站名编辑框", s.stationName, 368, 24, 130, false);
    ui_.stationName->setMaxLength(16);
    ui_.sendAfterFiling = named(new QCheckBox(QStringLiteral("记录备案后自动发送到 PACS"), g), "备案后发送复选框");
    ui_.sendAfterFiling->setGeometry(506, 24, 230, 22);
    ui_.sendAfterFiling->setChecked(s.sendAfterFiling);

    auto row = [&](const QString& title, const char* prefix, const std::string& host, int port, const std::string& ae,
                   int y) {
        label(title, 16, y, 100);
        label(QStringLiteral("地址"), 122, y, 30);
        DicomServerControls r;
        r.host = edit((std::string(prefix) + "地址编辑框").c_str(), host, 154, y, 170, false);
        label(QStringLiteral("端口"), 336, y, 30);
        r.port = spin((std::string(prefix) + "端口框").c_str(), port, 368, y);
        label(QStringLiteral("AE 名称"), 454, y, 50);
        r.ae = edit((std::string(prefix) + "AE编辑框").c_str(), ae, 506, y, 130, true);
        r.test = named(new QPushButton(QStringLiteral("测试连接"), g), (std::string(prefix) + "测试按钮").c_str());
        r.test->setGeometry(652, y - 2, 84, 26);
        return r;
    };
    ui_.worklistServer = row(QStringLiteral("工作列表服务器"), "工作列表", s.worklistHost, s.worklistPort, s.worklistAe, 56);
    ui_.pacs = row(QStringLiteral("PACS 服务器"), "PACS", s.pacsHost, s.pacsPort, s.pacsAe, 88);
    ui_.status = named(new QLabel(g), "DICOM状态标签");
    ui_.status->setGeometry(16, 118, 620, 22);
    ui_.log = named(new QPushButton(QStringLiteral("查看日志"), g), "DICOM日志按钮");
    ui_.log->setGeometry(652, 116, 84, 26);
    ui_.status->setWordWrap(true);

    for (QLineEdit* e : {ui_.stationAe, ui_.stationName, ui_.worklistServer.host, ui_.worklistServer.ae, ui_.pacs.host,
                         ui_.pacs.ae})
        connect(e, &QLineEdit::editingFinished, this, &DicomSettingsGroup::save);
    for (QSpinBox* sp : {ui_.worklistServer.port, ui_.pacs.port}) connect(sp, &QSpinBox::editingFinished, this, &DicomSettingsGroup::save);
    connect(ui_.sendAfterFiling, &QCheckBox::toggled, this, &DicomSettingsGroup::save);
    test(ui_.worklistServer, QStringLiteral("工作列表服务器"), true);
    test(ui_.pacs, QStringLiteral("PACS 服务器"), false);
}

// An AE title DICOM does not allow is not kept: the box shows the one in force again.
void DicomSettingsGroup::save() {
    dicom::DicomSettings n = settings();
    auto aeOf = [&](QLineEdit* e, std::string& into) {
        const std::string v = trimRightSpaces(ss(e->text()));
        const std::string why = dicom::checkAeTitle(v);
        if (why.empty()) {
            into = v;
        } else {
            ui_.status->setText(qs(why));
            e->setText(qs(into));
        }
    };
    aeOf(ui_.stationAe, n.stationAe);
    const std::string station = trimRightSpaces(ss(ui_.stationName->text()));
    if (station.find('\\') == std::string::npos) n.stationName = station;
    else ui_.stationName->setText(qs(n.stationName));
    n.worklistHost = removeSpaces(ss(ui_.worklistServer.host->text()));
    n.worklistPort = ui_.worklistServer.port->value();
    aeOf(ui_.worklistServer.ae, n.worklistAe);
    n.pacsHost = removeSpaces(ss(ui_.pacs.host->text()));
    n.pacsPort = ui_.pacs.port->value();
    aeOf(ui_.pacs.ae, n.pacsAe);
    n.sendAfterFiling = ui_.sendAfterFiling->isChecked();
    if (!dicom::writeDicomSettings(file_, n)) ui_.status->setText(QStringLiteral("无法保存设置"));
}

void DicomSettingsGroup::test(const DicomServerControls& r, const QString& what, bool worklist) {
    QLabel* status = ui_.status;
    connect(r.test, &QPushButton::clicked, this, [this, status, r, what, worklist] {
        save();
        const dicom::DicomSettings n = settings();
        const dicom::DicomServer server = worklist ? n.worklist() : n.pacs();
        if (server.host.empty()) {
            status->setText(QStringLiteral("请先填写%1的地址").arg(what));
            return;
        }
        r.test->setEnabled(false);
        status->setText(QStringLiteral("正在连接%1…").arg(what));
        QPointer<QPushButton> button(r.test);
        offThread<dicom::NetResult>(
            status, [server] { return dicom::echo(server); },
            [this, status, button, what, server](dicom::NetResult& res) {
                if (button) button->setEnabled(true);
                if (tested) tested(server, res);
                status->setText(res.ok ? QStringLiteral("%1已应答，连接正常").arg(what) : qs(res.message));
            });
    });
}

}  // namespace usws

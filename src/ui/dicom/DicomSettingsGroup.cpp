/*
 * Builds the [dicom] group on the settings page and fills the shared DicomControls with its
 * widgets. Every widget starts from the settings read from file_. Every edit then runs save(),
 * which reads all the boxes, keeps only the values that pass their checks, writes the file and
 * calls `saved`. The 选择… buttons and the 测试连接 buttons also run save() first. This way the file and
 * the boxes agree before a path is kept or a server is tried, and each echo runs off the GUI
 * thread.
 */
#include "ui/dicom/DicomSettingsGroup.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include "common/Seams.h"
#include "common/Text.h"
#include "dicom/DicomText.h"
#include "dicom/DicomTls.h"
#include "ui/UiHelpers.h"
#include "ui/dicom/OffThread.h"
#include "ui/settings/SettingsPage.h"

namespace usws {

DicomSettingsGroup::DicomSettingsGroup(SettingsPage& page, std::string settingsFile, DicomControls& controls,
                                       QObject* parent)
    : QObject(parent), file_(std::move(settingsFile)), ui_(controls) {
    // The group box is 278 pixels tall, which fits the last row of controls placed at y 248.
    QGroupBox* g = ui_.group = page.addGroup("DICOM分组框", QStringLiteral("DICOM 工作列表与 PACS"), 278);
    const dicom::DicomSettings s = settings();
    // An AE title here is 1 to 16 printable ASCII characters, with only the backslash left out.
    // One validator is shared by every AE box and is parented to the group.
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
        // Server ports run from 1 to 65535, while the commitment port below also allows 0.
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
        // The object names join the prefix and the part, so the PACS row's address box becomes
        // PACS地址编辑框.
        r.host = edit((std::string(prefix) + "地址编辑框").c_str(), host, 154, y, 170, false);
        label(QStringLiteral("端口"), 336, y, 30);
        r.port = spin((std::string(prefix) + "端口框").c_str(), port, 368, y);
        label(QStringLiteral("AE 名称"), 454, y, 50);
        r.ae = edit((std::string(prefix) + "AE编辑框").c_str(), ae, 506, y, 130, true);
        r.test = named(new QPushButton(QStringLiteral("测试连接"), g), (std::string(prefix) + "测试按钮").c_str());
        r.test->setGeometry(652, y - 2, 84, 26);
        r.tls = named(new QCheckBox(QStringLiteral("TLS 加密"), g), (std::string(prefix) + "TLS复选框").c_str());
        r.tls->setGeometry(748, y, 120, 22);
        return r;
    };
    ui_.worklistServer = row(QStringLiteral("工作列表服务器"), "工作列表", s.worklistHost, s.worklistPort, s.worklistAe, 56);
    ui_.pacs = row(QStringLiteral("PACS 服务器"), "PACS", s.pacsHost, s.pacsPort, s.pacsAe, 88);
    ui_.mpps = row(QStringLiteral("MPPS 服务器"), "MPPS", s.mppsHost, s.mppsPort, s.mppsAe, 120);
    ui_.worklistServer.tls->setChecked(s.worklistTls);
    ui_.pacs.tls->setChecked(s.pacsTls);
    ui_.mpps.tls->setChecked(s.mppsTls);

    // The TLS files: typed or chosen, kept as paths.
    auto fileRow = [&](const QString& title, const char* name, const std::string& v, int x, int y, int w,
                       QLineEdit*& e, QPushButton*& choose) {
        label(title, x, y, 80);
        e = edit((std::string(name) + "编辑框").c_str(), v, x + 82, y, w, false);
        choose = named(new QPushButton(QStringLiteral("选择…"), g), (std::string(name) + "选择按钮").c_str());
        // The edit starts at x+82 and the button at x+86+w, so the CA row (x 16, w 300) has its
        // edit at 98 and its button at 402.
        choose->setGeometry(x + 86 + w, y - 2, 60, 26);
    };
    DicomTlsControls& t = ui_.tls;
    fileRow(QStringLiteral("CA 证书"), "CA证书", s.tls.caFile, 16, 152, 300, t.caFile, t.chooseCa);
    fileRow(QStringLiteral("本机证书"), "本机证书", s.tls.certFile, 470, 152, 250, t.certFile, t.chooseCert);
    fileRow(QStringLiteral("本机私钥"), "私钥", s.tls.keyFile, 16, 184, 300, t.keyFile, t.chooseKey);
    t.verifyPeer = named(new QCheckBox(QStringLiteral("验证服务器证书（建议始终开启）"), g), "验证服务器证书复选框");
    t.verifyPeer->setGeometry(470, 184, 280, 22);
    t.verifyPeer->setChecked(s.tls.verifyPeer);

    // Storage commitment: the PACS's reports come to this station's port.
    ui_.commitment = named(new QCheckBox(QStringLiteral("发送后请求 PACS 归档确认"), g), "归档确认复选框");
    ui_.commitment->setGeometry(16, 216, 300, 22);
    ui_.commitment->setChecked(s.commitment);
    label(QStringLiteral("接收确认的端口"), 336, 216, 110);
    ui_.commitPort = named(new QSpinBox(g), "归档确认端口框");
    ui_.commitPort->setRange(0, 65535);
    // Qt shows the special value text at the minimum, so a port of 0 reads 不接收.
    ui_.commitPort->setSpecialValueText(QStringLiteral("不接收"));
    ui_.commitPort->setValue(s.commitPort);
    ui_.commitPort->setGeometry(450, 216, 80, 22);

    ui_.status = named(new QLabel(g), "DICOM状态标签");
    ui_.status->setGeometry(16, 248, 620, 22);
    ui_.log = named(new QPushButton(QStringLiteral("查看日志"), g), "DICOM日志按钮");
    ui_.log->setGeometry(652, 246, 84, 26);
    ui_.status->setWordWrap(true);

    // These connections are made only after every box has its starting value. Because of this, the
    // setChecked calls above do not trigger a save while the group is being built. Text boxes save
    // when editing finishes, not on every keystroke.
    for (QLineEdit* e : {ui_.stationAe, ui_.stationName, ui_.worklistServer.host, ui_.worklistServer.ae, ui_.pacs.host,
                         ui_.pacs.ae, ui_.mpps.host, ui_.mpps.ae, t.caFile, t.certFile, t.keyFile})
        connect(e, &QLineEdit::editingFinished, this, &DicomSettingsGroup::save);
    for (QCheckBox* c : {ui_.worklistServer.tls, ui_.pacs.tls, ui_.mpps.tls, t.verifyPeer, ui_.commitment})
        connect(c, &QCheckBox::toggled, this, &DicomSettingsGroup::save);
    connect(ui_.commitPort, &QSpinBox::editingFinished, this, &DicomSettingsGroup::save);
    chooseFile(t.caFile, t.chooseCa, "选择医院的 CA 证书", "证书 (*.pem *.crt *.cer);;所有文件 (*)", false);
    chooseFile(t.certFile, t.chooseCert, "选择本机证书", "证书 (*.pem *.crt *.cer);;所有文件 (*)", false);
    chooseFile(t.keyFile, t.chooseKey, "选择本机私钥", "私钥 (*.pem *.key);;所有文件 (*)", true);
    for (QSpinBox* sp : {ui_.worklistServer.port, ui_.pacs.port, ui_.mpps.port}) connect(sp, &QSpinBox::editingFinished, this, &DicomSettingsGroup::save);
    connect(ui_.sendAfterFiling, &QCheckBox::toggled, this, &DicomSettingsGroup::save);
    test(ui_.worklistServer, QStringLiteral("工作列表服务器"), 0);
    test(ui_.pacs, QStringLiteral("PACS 服务器"), 1);
    test(ui_.mpps, QStringLiteral("MPPS 服务器"), 2);
}

// An AE title DICOM does not allow is not kept: the box shows the one in force again.
void DicomSettingsGroup::save() {
    // The start is the settings now in the file, so any field that fails its check keeps its old
    // value, and that old value is what the box is reset to.
    dicom::DicomSettings n = settings();
    auto aeOf = [&](QLineEdit* e, std::string& into) {
        const std::string v = trimRightSpaces(ss(e->text()));
        // checkAeTitle gives an empty reason when the title is accepted. Otherwise that reason is
        // shown and the box goes back to the stored title. When several boxes fail, the status
        // line shows the reason from the last one checked.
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
    // A station name with a backslash is refused and the box shows the stored name again.
    if (station.find('\\') == std::string::npos) n.stationName = station;
    else ui_.stationName->setText(qs(n.stationName));
    // Host names lose all their spaces, so " pacs 1 " is stored as "pacs1".
    n.worklistHost = removeSpaces(ss(ui_.worklistServer.host->text()));
    n.worklistPort = ui_.worklistServer.port->value();
    aeOf(ui_.worklistServer.ae, n.worklistAe);
    n.pacsHost = removeSpaces(ss(ui_.pacs.host->text()));
    n.pacsPort = ui_.pacs.port->value();
    aeOf(ui_.pacs.ae, n.pacsAe);
    n.sendAfterFiling = ui_.sendAfterFiling->isChecked();
    n.mppsHost = removeSpaces(ss(ui_.mpps.host->text()));
    n.mppsPort = ui_.mpps.port->value();
    aeOf(ui_.mpps.ae, n.mppsAe);
    n.mppsTls = ui_.mpps.tls->isChecked();
    n.worklistTls = ui_.worklistServer.tls->isChecked();
    n.pacsTls = ui_.pacs.tls->isChecked();
    n.tls.caFile = trimRightSpaces(ss(ui_.tls.caFile->text()));
    n.tls.certFile = trimRightSpaces(ss(ui_.tls.certFile->text()));
    // A key others can read is refused: the box shows the one in force again.
    const std::string key = trimRightSpaces(ss(ui_.tls.keyFile->text()));
    // An empty key path is accepted without a check, which clears the key. A non-empty path must
    // pass checkKeyFile, or the stored path stays in place.
    if (const std::string why = key.empty() ? std::string() : dicom::checkKeyFile(key); why.empty()) {
        n.tls.keyFile = key;
    } else {
        ui_.status->setText(qs(why));
        ui_.tls.keyFile->setText(qs(n.tls.keyFile));
    }
    n.tls.verifyPeer = ui_.tls.verifyPeer->isChecked();
    n.commitment = ui_.commitment->isChecked();
    n.commitPort = ui_.commitPort->value();
    // When the write fails, only the status line says so. `saved` is still called afterwards in
    // every case.
    if (!dicom::writeDicomSettings(file_, n)) ui_.status->setText(QStringLiteral("无法保存设置"));
    if (saved) saved();
}

void DicomSettingsGroup::chooseFile(QLineEdit* edit, QPushButton* button, const char* title, const char* filter, bool key) {
    connect(button, &QPushButton::clicked, this, [this, edit, title, filter, key] {
        const std::string current = ss(edit->text());
        const std::string chosen = FileDialog::getOpenFileName(
            title, current.empty() ? std::string("/etc/ssl") : ss(QFileInfo(qs(current)).absolutePath()), filter);
        // An empty result means the chooser was cancelled, and nothing changes.
        if (chosen.empty()) return;
        if (key) {
            // A key file is checked before it reaches the box, so a refused key never gets saved.
            if (const std::string why = dicom::checkKeyFile(chosen); !why.empty()) {
                ui_.status->setText(qs(why));
                return;
            }
        }
        edit->setText(qs(chosen));
        // The path is saved at once, and then the status line is set to the chosen file, replacing
        // any reason that save() may have shown.
        save();
        ui_.status->setText(QStringLiteral("已选择 %1").arg(qs(chosen)));
    });
}

void DicomSettingsGroup::test(const DicomServerControls& r, const QString& what, int which) {
    QLabel* status = ui_.status;
    connect(r.test, &QPushButton::clicked, this, [this, status, r, what, which] {
        // Saving first means the echo tries what the boxes show now, read back through the file
        // rather than from the widgets.
        save();
        const dicom::DicomSettings n = settings();
        const dicom::DicomServer server = which == 0 ? n.worklist() : which == 1 ? n.pacs() : n.mpps();
        // With no host there is nothing to try, so no thread is started and the button stays
        // enabled.
        if (server.host.empty()) {
            status->setText(QStringLiteral("请先填写%1的地址").arg(what));
            return;
        }
        // The button stays disabled until the echo's result arrives, so each server has at most
        // one test on the way.
        r.test->setEnabled(false);
        status->setText(QStringLiteral("正在连接%1…").arg(what));
        // The QPointer becomes null if the button is destroyed while the echo runs, and the result
        // handler then skips re-enabling it.
        QPointer<QPushButton> button(r.test);
        offThread<dicom::NetResult>(
            status, [server] { return dicom::echo(server); },
            [this, status, button, what, server](dicom::NetResult& res) {
                if (button) button->setEnabled(true);
                // `tested` receives every outcome, whether it succeeded or failed, before the
                // status line is updated.
                if (tested) tested(server, res);
                status->setText(res.ok ? QStringLiteral("%1已应答，连接正常").arg(what) : qs(res.message));
            });
    });
}

}  // namespace usws

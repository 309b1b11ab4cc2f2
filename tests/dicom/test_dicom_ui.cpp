// The workstation's DICOM controls against real servers: the 工作列表 window filling the patient
// line, filing sent to the PACS, the record tree's 发送到PACS and the settings group's 测试连接.
#include <QAction>
#include <QApplication>
#include <QToolTip>
#include <QCheckBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "capture/CaptureSession.h"
#include "dicom/DicomRecords.h"
#include "records/Amend.h"
#include "records/Stills.h"
#include "ui/capture/CaptureController.h"
#include "ui/capture/ImageListPanel.h"
#include "dicom/DicomServers.h"  // tests/dicom
#include "dicom/DicomSettings.h"
#include "dicom/MppsServer.h"  // tests/dicom
#include "ui/dicom/DicomController.h"
#include "ui/dicom/WorklistDialog.h"
#include "common/Seams.h"
#include "ui/FilingTestUtil.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsUi.h"

using namespace usws;
using namespace usws::test;

namespace {

void writeWl(const QString& path, const char* charset, const std::string& name, const char* sex, const QDate& birth,
             const char* pid, const char* accession, const char* uid, const std::string& dept,
             const std::string& referrer, const char* time, const char* birthText = nullptr) {
    DcmFileFormat ff;
    DcmDataset* d = ff.getDataset();
    d->putAndInsertString(DCM_SpecificCharacterSet, charset);
    d->putAndInsertString(DCM_PatientName, name.c_str());
    d->putAndInsertString(DCM_PatientID, pid);
    d->putAndInsertString(DCM_PatientBirthDate, birthText ? birthText : birth.toString("yyyyMMdd").toUtf8().constData());
    d->putAndInsertString(DCM_PatientSex, sex);
    d->putAndInsertString(DCM_AccessionNumber, accession);
    d->putAndInsertString(DCM_StudyInstanceUID, uid);
    d->putAndInsertString(DCM_RequestingService, dept.c_str());
    d->putAndInsertString(DCM_ReferringPhysicianName, referrer.c_str());
    DcmItem* sps = nullptr;
    d->findOrCreateSequenceItem(DCM_ScheduledProcedureStepSequence, sps, 0);
    sps->putAndInsertString(DCM_ScheduledStationAETitle, "USWS");
    sps->putAndInsertString(DCM_ScheduledProcedureStepStartDate, QDate::currentDate().toString("yyyyMMdd").toUtf8().constData());
    sps->putAndInsertString(DCM_ScheduledProcedureStepStartTime, time);
    sps->putAndInsertString(DCM_Modality, "US");
    ASSERT_TRUE(ff.saveFile(path.toStdString().c_str(), EXS_LittleEndianExplicit).good());
}

class DicomUiTest : public FilingTest {
protected:
    void SetUp() override {
        FilingTest::SetUp();
        wl_ = std::make_unique<WorklistServer>(QString::fromStdString(path("wl")), "WLSCP");
        orthanc_ = std::make_unique<OrthancServer>(QString::fromStdString(path("orthanc")));
        const QDate today = QDate::currentDate();
        writeWl(wl_->folder() + "/a.wl", "ISO_IR 192", "张^三", "F", QDate(1980, 3, 5), "P1001", "ACC001",
                "1.2.826.0.1.3680043.2.9.1", "消化内科", "李^医生", "1030");
        writeWl(wl_->folder() + "/b.wl", "GB18030", toGb18030("王^小明"), "M", today.addMonths(-7).addDays(-3),
                "P1002", "ACC002", "1.2.826.0.1.3680043.2.9.2", toGb18030("儿科"), toGb18030("赵^医生"), "0815");
    }
    void TearDown() override {
        FilingTest::TearDown();  // the window first: no send outlives the servers
        wl_.reset();
        orthanc_.reset();
    }
    void configure(bool sendAfterFiling, int pacsPort = 0, int wlPort = 0) {
        dicom::DicomSettings s;
        s.worklistHost = "127.0.0.1";
        s.worklistPort = wlPort ? wlPort : wl_->port();
        s.worklistAe = "WLSCP";
        s.pacsHost = "127.0.0.1";
        s.pacsPort = pacsPort ? pacsPort : orthanc_->dicomPort();
        s.pacsAe = "ORTHANC";
        s.sendAfterFiling = sendAfterFiling;
        ASSERT_TRUE(dicom::writeDicomSettings(setDll(), s));
    }
    WorklistDialog* openWorklist() {
        QTest::mouseClick(find<QPushButton>("工作列表按钮"), Qt::LeftButton);
        auto* dlg = window().findChild<WorklistDialog*>(QStringLiteral("工作列表窗口"));
        EXPECT_NE(dlg, nullptr);
        if (dlg) { EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->busy(); }, 20000)); }
        return dlg;
    }
    QJsonArray list(const QString& what) { return orthanc_->json(what).array(); }

    std::unique_ptr<WorklistServer> wl_;
    std::unique_ptr<OrthancServer> orthanc_;
};

QTableWidget* tableOf(WorklistDialog* d) { return d->findChild<QTableWidget*>(QStringLiteral("工作列表表格")); }

}  // namespace

TEST_F(DicomUiTest, WorklistChoiceFillsThePatientLineAndTheFilingReachesThePacsUnderItsStudy) {
    ASSERT_TRUE(wl_->start());
    ASSERT_TRUE(orthanc_->start());
    configure(true);
    startLoggedIn();
    WorklistDialog* dlg = openWorklist();
    ASSERT_NE(dlg, nullptr);
    QTableWidget* table = tableOf(dlg);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("王小明"));  // 08:15 before 10:30
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("张三"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("7月"));
    EXPECT_EQ(table->item(0, 7)->text(), QStringLiteral("08:15"));

    // Search by name, choose.
    type(dlg->findChild<QLineEdit*>(QStringLiteral("工作列表查找编辑框")), QStringLiteral("小明"));
    ASSERT_EQ(table->rowCount(), 1);
    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("工作列表确定按钮")), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(find<QLineEdit>("姓名编辑框")->text(), QStringLiteral("王小明"));
    EXPECT_EQ(find<QLineEdit>("性别编辑框")->text(), QStringLiteral("男"));
    EXPECT_EQ(find<QLineEdit>("年龄编辑框")->text(), QStringLiteral("7"));
    EXPECT_EQ(find<QLabel>("岁标签")->text(), QStringLiteral("月"));
    EXPECT_EQ(find<QLabel>("地址标签")->text(), QStringLiteral("门诊号"));
    EXPECT_EQ(find<QLineEdit>("地址编辑框")->text(), QStringLiteral("P1002"));
    EXPECT_EQ(find<QComboBox>("送检科室组合框")->currentText(), QStringLiteral("儿科"));
    EXPECT_EQ(find<QComboBox>("送检医师组合框")->currentText(), QStringLiteral("赵医生"));

    QTest::mouseClick(find<QPushButton>("记录备案按钮"), Qt::LeftButton);
    ASSERT_EQ(find<QPushButton>("记录备案按钮")->text(), QStringLiteral("记录成功！"));
    const auto row = window().store().exam()->lastRow(false);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ageUnit, 1);
    EXPECT_EQ(row->addressKind, 2);

    // Sent after filing, off the GUI thread, under the worklist's study.
    auto* c = controllers().dicom;
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list("/studies").size() == 1 && !c->sending(); }, 30000));
    const QJsonObject study = orthanc_->json("/studies/" + list("/studies")[0].toString()).object();
    EXPECT_EQ(study["MainDicomTags"].toObject()["StudyInstanceUID"].toString(), "1.2.826.0.1.3680043.2.9.2");
    EXPECT_EQ(study["MainDicomTags"].toObject()["AccessionNumber"].toString(), "ACC002");
    EXPECT_EQ(study["PatientMainDicomTags"].toObject()["PatientID"].toString(), "P1002");
    // The worklist's person name goes back as it came, with its family^given separator.
    EXPECT_EQ(study["PatientMainDicomTags"].toObject()["PatientName"].toString(), QStringLiteral("王^小明"));
    EXPECT_EQ(c->stateText(row->index).left(8), QStringLiteral("PACS：已发送"));
    window().pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
    controllers().records->tree().selectItem(row->index);
    EXPECT_TRUE(find<QLabel>("PACS状态标签")->text().startsWith(QStringLiteral("PACS：已发送")));

    // The next patient, typed by hand, is not filed under the chosen study.
    typePatient(QStringLiteral("李四"), QStringLiteral("女"), QDateTime::currentDateTime());
    window().pages()->setCurrentIndex(MainWindow::DiagnosisPageIndex);
    QTest::mouseClick(find<QPushButton>("记录备案按钮"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list("/studies").size() == 2 && !c->sending(); }, 30000));
}

TEST_F(DicomUiTest, SilentWorklistServerGivesAMessageAndTheWindowKeepsWorking) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    configure(false, 0, silent.serverPort());
    startLoggedIn();
    QTest::mouseClick(find<QPushButton>("工作列表按钮"), Qt::LeftButton);
    auto* dlg = window().findChild<WorklistDialog*>(QStringLiteral("工作列表窗口"));
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->busy());
    // While the query waits the window answers: typing into the form works.
    QTest::keyClicks(find<QLineEdit>("姓名编辑框"), QStringLiteral("abc"));
    EXPECT_EQ(find<QLineEdit>("姓名编辑框")->text(), QStringLiteral("abc"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->busy(); }, 30000));
    const QString msg = dlg->findChild<QLabel*>(QStringLiteral("工作列表状态标签"))->text();
    EXPECT_TRUE(msg.contains(QStringLiteral("无应答")) || msg.contains(QStringLiteral("无法连接"))) << msg.toStdString();
    EXPECT_EQ(tableOf(dlg)->rowCount(), 0);
}

TEST_F(DicomUiTest, TreeMenuSendsAnExaminationAndADownPacsKeepsItWaiting) {
    const int downPort = orthanc_->dicomPort();
    configure(false);
    startLoggedIn();
    typePatient(QStringLiteral("张三"), QStringLiteral("女"), QDateTime::currentDateTime());
    QTest::mouseClick(find<QPushButton>("记录备案按钮"), Qt::LeftButton);
    const int item = window().store().exam()->lastRow(false)->index;
    auto* c = controllers().dicom;
    RecordTreeController& tree = controllers().records->tree();
    tree.selectItem(item);
    QAction* send = tree.menu()->findChild<QAction*>(QStringLiteral("发送到PACS"));
    ASSERT_NE(send, nullptr);

    // Orthanc not running yet: the send fails and waits in the outbox.
    send->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c->sending(); }, 30000));
    EXPECT_TRUE(c->stateText(item).contains(QStringLiteral("重试"))) << c->stateText(item).toStdString();

    ASSERT_TRUE(orthanc_->start());
    ASSERT_EQ(orthanc_->dicomPort(), downPort);
    send->trigger();  // sending again by hand does not wait for the back-off
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c->sending() && list("/studies").size() == 1; }, 30000));
    EXPECT_TRUE(c->stateText(item).contains(QStringLiteral("已发送")));
    EXPECT_EQ(list("/instances").size(), 2);
}

TEST_F(DicomUiTest, SettingsGroupKeepsValuesAndTestsConnections) {
    ASSERT_TRUE(orthanc_->start());
    startLoggedIn();
    auto* host = find<QLineEdit>("PACS地址编辑框");
    auto* port = find<QSpinBox>("PACS端口框");
    auto* ae = find<QLineEdit>("PACSAE编辑框");
    host->setText("127.0.0.1");
    port->setValue(orthanc_->dicomPort());
    ae->setText("ORTHANC");
    emit ae->editingFinished();
    find<QCheckBox>("备案后发送复选框")->setChecked(true);
    dicom::DicomSettings s = dicom::readDicomSettings(setDll());
    EXPECT_EQ(s.pacsHost, "127.0.0.1");
    EXPECT_EQ(s.pacsPort, orthanc_->dicomPort());
    EXPECT_EQ(s.pacsAe, "ORTHANC");
    EXPECT_TRUE(s.sendAfterFiling);
    EXPECT_EQ(s.stationAe, "USWS");

    auto* status = find<QLabel>("DICOM状态标签");
    QTest::mouseClick(find<QPushButton>("PACS测试按钮"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return find<QPushButton>("PACS测试按钮")->isEnabled(); }, 30000));
    EXPECT_TRUE(status->text().contains(QStringLiteral("已应答"))) << status->text().toStdString();

    // The worklist server is not running: the test says so.
    find<QLineEdit>("工作列表地址编辑框")->setText("127.0.0.1");
    find<QSpinBox>("工作列表端口框")->setValue(freePort());
    QTest::mouseClick(find<QPushButton>("工作列表测试按钮"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return find<QPushButton>("工作列表测试按钮")->isEnabled(); }, 30000));
    EXPECT_TRUE(status->text().contains(QStringLiteral("无法连接"))) << status->text().toStdString();

    // Both tests are in the association log, newest first.
    QTest::mouseClick(find<QPushButton>("DICOM日志按钮"), Qt::LeftButton);
    auto* logTable = window().findChild<QTableWidget*>(QStringLiteral("DICOM日志表格"));
    ASSERT_NE(logTable, nullptr);
    ASSERT_EQ(logTable->rowCount(), 2);
    EXPECT_EQ(logTable->item(0, 5)->text(), QStringLiteral("失败"));
    EXPECT_EQ(logTable->item(1, 5)->text(), QStringLiteral("成功"));
    EXPECT_EQ(logTable->item(1, 3)->text(), QStringLiteral("ORTHANC"));

    // An AE title DICOM does not allow is not kept.
    auto* station = find<QLineEdit>("本机AE编辑框");
    station->setText(QStringLiteral("    "));
    emit station->editingFinished();
    EXPECT_EQ(dicom::readDicomSettings(setDll()).stationAe, "USWS");
    EXPECT_EQ(station->text(), QStringLiteral("USWS"));
}

// A Uyghur name longer than the form's 姓名 field: the filing stays linked to its worklist item (not
// matched by the cut name), the PACS gets the whole name, the order's accession number and study,
// the worklist's sex O and no birth date for an impossible one. 新建 ends the link.
TEST_F(DicomUiTest, LongWorklistNameKeepsItsOrderAndNewExaminationEndsTheLink) {
    const std::string longName = "阿卜杜热合曼·买买提艾力·吐尔逊江木";  // 18 characters
    ASSERT_EQ(toGb18030(longName).size(), 36u);
    writeWl(wl_->folder() + "/c.wl", "GB18030", toGb18030(longName), "O", QDate(), "P1003", "ACC003",
            "1.2.826.0.1.3680043.2.9.3", toGb18030("内科"), toGb18030("钱^医生"), "0900", "19800230");
    ASSERT_TRUE(wl_->start());
    ASSERT_TRUE(orthanc_->start());
    configure(true);
    startLoggedIn();
    auto* c = controllers().dicom;
    ASSERT_NE(c, nullptr);
    WorklistDialog* dlg = openWorklist();
    ASSERT_NE(dlg, nullptr);
    type(dlg->findChild<QLineEdit*>(QStringLiteral("工作列表查找编辑框")), QStringLiteral("阿卜杜"));
    ASSERT_EQ(tableOf(dlg)->rowCount(), 1);
    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("工作列表确定按钮")), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("记录备案按钮"), Qt::LeftButton);
    ASSERT_EQ(find<QPushButton>("记录备案按钮")->text(), QStringLiteral("记录成功！"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list("/studies").size() == 1 && !c->sending(); }, 30000));
    const QJsonObject study = orthanc_->json("/studies/" + list("/studies")[0].toString()).object();
    EXPECT_EQ(study["MainDicomTags"].toObject()["StudyInstanceUID"].toString(), "1.2.826.0.1.3680043.2.9.3");
    EXPECT_EQ(study["MainDicomTags"].toObject()["AccessionNumber"].toString(), "ACC003");
    EXPECT_EQ(study["PatientMainDicomTags"].toObject()["PatientName"].toString(), QString::fromStdString(longName));
    EXPECT_EQ(study["PatientMainDicomTags"].toObject()["PatientSex"].toString(), "O");
    EXPECT_EQ(study["PatientMainDicomTags"].toObject()["PatientBirthDate"].toString(), "");

    // Chosen, then 新建 (the unfiled form given up): the next patient typed by hand is a new study.
    dlg = openWorklist();
    dlg->findChild<QLineEdit*>(QStringLiteral("工作列表查找编辑框"))->clear();
    type(dlg->findChild<QLineEdit*>(QStringLiteral("工作列表查找编辑框")), QStringLiteral("张三"));
    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("工作列表确定按钮")), Qt::LeftButton);
    EXPECT_TRUE(c->chosenEntry().has_value());
    MessageBox::setNextAnswer(true);
    QTest::mouseClick(find<QPushButton>("新建按钮"), Qt::LeftButton);
    EXPECT_FALSE(c->chosenEntry().has_value());
    typePatient(QStringLiteral("张三"), QString(), QDateTime::currentDateTime());
    window().pages()->setCurrentIndex(MainWindow::DiagnosisPageIndex);
    QTest::mouseClick(find<QPushButton>("记录备案按钮"), Qt::LeftButton);
    EXPECT_EQ(find<QPushButton>("记录备案按钮")->text(), QStringLiteral("记录成功！"));
    const int next = window().store().exam()->lastRow(false)->index;
    EXPECT_TRUE(QTest::qWaitFor([&] { return list("/studies").size() == 2 && !c->sending(); }, 30000))
        << c->stateText(next).toStdString();
    for (const auto& v : list("/studies")) {
        const QJsonObject s = orthanc_->json("/studies/" + v.toString()).object();
        if (s["MainDicomTags"].toObject()["StudyInstanceUID"].toString() == "1.2.826.0.1.3680043.2.9.3") continue;
        EXPECT_NE(s["MainDicomTags"].toObject()["StudyInstanceUID"].toString(), "1.2.826.0.1.3680043.2.9.9");
        EXPECT_EQ(s["MainDicomTags"].toObject()["AccessionNumber"].toString(), "");
        // The sex box was left blank: nothing is said about the sex.
        EXPECT_EQ(s["PatientMainDicomTags"].toObject()["PatientSex"].toString(), "");
    }
}

// The window sends the stills grabbed for the examination with it, and an amended report the PACS
// already has goes again by itself as new instances of the study; the label's tooltip keeps what the
// first instances reached.
TEST_F(DicomUiTest, StillsGoWithTheFilingAndAnAmendmentIsSentAgain) {
    ASSERT_TRUE(orthanc_->start());
    configure(true);
    startLoggedIn();
    typePatient(QStringLiteral("张三"), QStringLiteral("女"), QDateTime::currentDateTime());
    for (QColor c : {QColor(Qt::darkGreen), QColor(Qt::darkBlue)}) {
        const std::string file = path("grab-" + c.name().toStdString().substr(1) + ".bmp");
        QImage img(320, 240, QImage::Format_RGB32);
        img.fill(c);
        ASSERT_TRUE(img.save(QString::fromStdString(file)));
        controllers().capture->session().list().append(file, img);
    }
    QTest::mouseClick(find<QPushButton>("记录备案按钮"), Qt::LeftButton);
    records::ExamDatabase& db = *window().store().exam();
    const int item = db.lastRow(false)->index;
    auto* c = controllers().dicom;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c->sending() && list("/instances").size() == 4; }, 30000))
        << list("/instances").size();
    ASSERT_EQ(list("/studies").size(), 1);
    EXPECT_EQ(list("/series").size(), 3);  // picture, PDF, stills

    records::ExamRecord form = *db.row(item);
    form.impression = "肝囊肿";
    ASSERT_TRUE(records::amendExamination(db, item, form, "结论笔误").ok);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c->sending() && list("/instances").size() == 6; }, 30000))
        << list("/instances").size();
    EXPECT_EQ(list("/studies").size(), 1);
    EXPECT_EQ(list("/series").size(), 3);
    controllers().records->tree().selectItem(item);
    EXPECT_TRUE(c->stateText(item).contains(QStringLiteral("已发送"))) << c->stateText(item).toStdString();
    QLabel* state = find<QLabel>("PACS状态标签");
    EXPECT_TRUE(state->toolTip().startsWith(QStringLiteral("第 1 版：已发送"))) << state->toolTip().toStdString();
    // For looking at: the 记录 page and the label's tooltip (USWS_SHOT_DIR).
    if (const QString shots = qEnvironmentVariable("USWS_SHOT_DIR"); !shots.isEmpty()) {
        window().show();
        window().pages()->setCurrentIndex(MainWindow::RecordsPageIndex);
        QToolTip::showText(state->mapToGlobal(QPoint(0, state->height())), state->toolTip(), state);
        QApplication::processEvents();
        window().grab().save(shots + "/pacs-amended-records-page.png");
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) w->grab().save(shots + "/pacs-amended-tooltip.png");
    }
}

// An amendment made while the version before is still on its way: once that send is known to have
// arrived, the corrected report follows as new instances instead of the station calling the old one
// the sent report. storescp shows what arrived without the test's event loop running.
TEST_F(DicomUiTest, AnAmendmentDuringTheSendFollowsIt) {
    test::StoreServer peer(QString::fromStdString(path("storescp")),
                           {"SecondaryCaptureImageStorage", "EncapsulatedPDFStorage"});
    ASSERT_TRUE(peer.start());
    configure(false, peer.port());
    startLoggedIn();
    typePatient(QStringLiteral("张三"), QStringLiteral("女"), QDateTime::currentDateTime());
    QTest::mouseClick(find<QPushButton>("记录备案按钮"), Qt::LeftButton);
    records::ExamDatabase& db = *window().store().exam();
    const int item = db.lastRow(false)->index;
    auto* c = controllers().dicom;
    c->sendItem(item);
    ASSERT_TRUE(c->sending());
    // The objects arrive while the window has not yet heard the outcome.
    QElapsedTimer t;
    t.start();
    while (peer.received().size() < 2 && t.elapsed() < 30000) QThread::msleep(50);
    ASSERT_EQ(peer.received().size(), 2);
    records::ExamRecord form = *db.row(item);
    form.impression = "肝囊肿";
    ASSERT_TRUE(records::amendExamination(db, item, form, "结论笔误").ok);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c->sending() && peer.received().size() == 4; }, 30000))
        << peer.received().size();
    dicom::DicomRecords dr(db.table());
    EXPECT_EQ(dr.status(dr.rowidOf(item)).state, dicom::SendState::Sent);
    EXPECT_EQ(dr.outboxSize(), 0);
}

// The TLS files and storage commitment on the 设置 page: a key others can read is refused when chosen,
// the switches reach set.dll, and with commitment on a filed examination shows "已归档" once the
// PACS's report reaches the station's listener.
TEST_F(DicomUiTest, TlsFilesAndCommitmentFromTheSettingsPage) {
    const int listenPort = freePort();
    orthanc_->addConfig(QStringLiteral(R"("DicomModalities": {"station": {"AET": "USWS", "Host": "127.0.0.1", "Port": %1}})")
                            .arg(listenPort));
    ASSERT_TRUE(orthanc_->start());
    configure(true);
    startLoggedIn();

    const QString key = QString::fromStdString(path("station.key"));
    writeFile(key.toStdString(), "not really a key");
    QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    auto* status = find<QLabel>("DICOM状态标签");
    FileDialog::setNextFileName(key.toStdString());
    QTest::mouseClick(find<QPushButton>("私钥选择按钮"), Qt::LeftButton);
    EXPECT_TRUE(status->text().contains(QStringLiteral("0600"))) << status->text().toStdString();
    EXPECT_TRUE(find<QLineEdit>("私钥编辑框")->text().isEmpty());
    EXPECT_EQ(dicom::readDicomSettings(setDll()).tls.keyFile, "");
    // Typed instead of chosen: refused the same way.
    find<QLineEdit>("私钥编辑框")->setText(key);
    emit find<QLineEdit>("私钥编辑框")->editingFinished();
    EXPECT_EQ(dicom::readDicomSettings(setDll()).tls.keyFile, "");
    QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    FileDialog::setNextFileName(key.toStdString());
    QTest::mouseClick(find<QPushButton>("私钥选择按钮"), Qt::LeftButton);
    EXPECT_EQ(dicom::readDicomSettings(setDll()).tls.keyFile, key.toStdString());
    FileDialog::setNextFileName(path("ca.pem"));
    QTest::mouseClick(find<QPushButton>("CA证书选择按钮"), Qt::LeftButton);
    EXPECT_EQ(dicom::readDicomSettings(setDll()).tls.caFile, path("ca.pem"));
    EXPECT_TRUE(find<QCheckBox>("验证服务器证书复选框")->isChecked());
    find<QCheckBox>("工作列表TLS复选框")->setChecked(true);
    dicom::DicomSettings s = dicom::readDicomSettings(setDll());
    EXPECT_TRUE(s.worklist().tls.enabled);
    EXPECT_FALSE(s.pacs().tls.enabled);
    find<QCheckBox>("工作列表TLS复选框")->setChecked(false);

    // Commitment on, reports to listenPort.
    find<QSpinBox>("归档确认端口框")->setValue(listenPort);
    emit find<QSpinBox>("归档确认端口框")->editingFinished();
    find<QCheckBox>("归档确认复选框")->setChecked(true);
    s = dicom::readDicomSettings(setDll());
    EXPECT_TRUE(s.pacs().commitment);
    EXPECT_EQ(s.commitPort, listenPort);

    typePatient(QStringLiteral("归档"), QStringLiteral("男"), QDateTime::currentDateTime());
    QTest::mouseClick(find<QPushButton>("记录备案按钮"), Qt::LeftButton);
    const int item = window().store().exam()->lastRow(false)->index;
    auto* c = controllers().dicom;
    controllers().records->tree().selectItem(item);
    // "已发送，待确认" in between is checked without the window, where nothing races the report.
    EXPECT_TRUE(QTest::qWaitFor([&] { return c->stateText(item) == QStringLiteral("PACS：已归档"); }, 30000))
        << c->stateText(item).toStdString();
    EXPECT_EQ(find<QLabel>("PACS状态标签")->text(), QStringLiteral("PACS：已归档"));
    if (const QByteArray dir = qgetenv("USWS_SCREENSHOTS"); !dir.isEmpty()) {
        find<QGroupBox>("DICOM分组框")->grab().save(QString::fromUtf8(dir) + "/dicom-settings-group.png");
        find<QLabel>("PACS状态标签")->parentWidget()->grab().save(QString::fromUtf8(dir) + "/records-pacs-state.png");
    }
}

// MPPS from the window: a worklist item's examination starts at the first typed finding (N-CREATE),
// 新建 without filing ends it DISCONTINUED, filing the next one ends it COMPLETED with the series the
// PACS gets; a patient typed by hand (no worklist item) tells the RIS nothing.
TEST_F(DicomUiTest, WorklistExaminationsTellTheRisWhenTheyStartAndEnd) {
    ASSERT_TRUE(wl_->start());
    const int risPort = freePort();
    MppsServer ris(risPort);
    ASSERT_TRUE(ris.start());
    configure(false);
    dicom::DicomSettings s = dicom::readDicomSettings(setDll());
    s.mppsHost = "127.0.0.1";
    s.mppsPort = risPort;
    s.mppsAe = "RIS";
    ASSERT_TRUE(dicom::writeDicomSettings(setDll(), s));
    startLoggedIn();
    auto* c = controllers().dicom;
    auto choose = [&](const QString& who) {
        WorklistDialog* dlg = openWorklist();
        ASSERT_NE(dlg, nullptr);
        dlg->findChild<QLineEdit*>(QStringLiteral("工作列表查找编辑框"))->clear();
        type(dlg->findChild<QLineEdit*>(QStringLiteral("工作列表查找编辑框")), who);
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("工作列表确定按钮")), Qt::LeftButton);
    };
    auto received = [&](std::size_t n) { return QTest::qWaitFor([&] { return ris.messages().size() >= n; }, 30000); };

    choose(QStringLiteral("张三"));
    EXPECT_FALSE(c->runningStep().has_value()) << "chosen is not started";
    type(find<QPlainTextEdit>("超声所见编辑框"), QStringLiteral("肝脏"));
    ASSERT_TRUE(c->runningStep().has_value());
    ASSERT_TRUE(received(1));
    EXPECT_TRUE(ris.messages()[0].create);
    EXPECT_EQ(ris.messages()[0].text(DCM_PerformedProcedureStepStatus), "IN PROGRESS");
    MessageBox::setNextAnswer(true);
    QTest::mouseClick(find<QPushButton>("新建按钮"), Qt::LeftButton);
    ASSERT_TRUE(received(2));
    EXPECT_EQ(ris.messages()[1].text(DCM_PerformedProcedureStepStatus), "DISCONTINUED");
    EXPECT_EQ(ris.messages()[1].uid, ris.messages()[0].uid);

    window().pages()->setCurrentIndex(MainWindow::DiagnosisPageIndex);
    choose(QStringLiteral("小明"));
    type(find<QPlainTextEdit>("超声所见编辑框"), QStringLiteral("胆囊"));
    ASSERT_TRUE(received(3));
    {  // one still grabbed for this examination: its series is named too
        const std::string file = path("mpps-grab.bmp");
        QImage img(320, 240, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        ASSERT_TRUE(img.save(QString::fromStdString(file)));
        controllers().capture->session().list().append(file, img);
    }
    QTest::mouseClick(find<QPushButton>("记录备案按钮"), Qt::LeftButton);
    ASSERT_EQ(find<QPushButton>("记录备案按钮")->text(), QStringLiteral("记录成功！"));
    ASSERT_TRUE(received(4));
    const auto done = ris.messages()[3];
    EXPECT_FALSE(done.create);
    EXPECT_EQ(done.text(DCM_PerformedProcedureStepStatus), "COMPLETED");
    EXPECT_EQ(done.answer, 0u);
    // The report's series, as the PACS will get it, is among those named.
    dicom::DicomRecords dr(window().store().exam()->table());
    const auto id = dr.identity(dr.rowidOf(window().store().exam()->lastRow(false)->index));
    ASSERT_TRUE(id);
    bool named = false;
    DcmItem* series = nullptr;
    for (int i = 0; done.data->findAndGetSequenceItem(DCM_PerformedSeriesSequence, series, i).good(); ++i) {
        OFString seriesUid;
        series->findAndGetOFString(DCM_SeriesInstanceUID, seriesUid);
        named |= std::string(seriesUid.c_str()) == id->pdfSeriesUid;
    }
    EXPECT_TRUE(named);
    bool stillsNamed = false;
    for (int i = 0; done.data->findAndGetSequenceItem(DCM_PerformedSeriesSequence, series, i).good(); ++i) {
        OFString description;
        series->findAndGetOFString(DCM_SeriesDescription, description);
        stillsNamed |= std::string(description.c_str()) == "静态图像";
    }
    EXPECT_TRUE(stillsNamed);

    // Typed by hand: no step.
    MessageBox::setNextAnswer(true);
    QTest::mouseClick(find<QPushButton>("新建按钮"), Qt::LeftButton);
    typePatient(QStringLiteral("李四"), QStringLiteral("男"), QDateTime::currentDateTime());
    type(find<QPlainTextEdit>("超声所见编辑框"), QStringLiteral("正常"));
    EXPECT_FALSE(c->runningStep().has_value());
    QTest::qWait(300);
    EXPECT_EQ(ris.messages().size(), 4u);
}

// A still grabbed for the chosen worklist item starts its step as a typed finding does: the
// controller is handed the capture's image list when it is attached, so no attach order can leave
// the grab unheard.
TEST_F(DicomUiTest, AGrabStartsTheChosenItemsStep) {
    ASSERT_TRUE(wl_->start());
    configure(false);
    dicom::DicomSettings s = dicom::readDicomSettings(setDll());
    s.mppsHost = "127.0.0.1";
    s.mppsPort = freePort();  // nobody answers: the step waits in its table, started all the same
    s.mppsAe = "RIS";
    ASSERT_TRUE(dicom::writeDicomSettings(setDll(), s));
    startLoggedIn();
    auto* c = controllers().dicom;
    WorklistDialog* dlg = openWorklist();
    ASSERT_NE(dlg, nullptr);
    dlg->findChild<QLineEdit*>(QStringLiteral("工作列表查找编辑框"))->clear();
    type(dlg->findChild<QLineEdit*>(QStringLiteral("工作列表查找编辑框")), QStringLiteral("张三"));
    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("工作列表确定按钮")), Qt::LeftButton);
    ASSERT_FALSE(c->runningStep().has_value()) << "chosen is not started";

    const std::string file = path("step-grab.bmp");
    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);
    ASSERT_TRUE(img.save(QString::fromStdString(file)));
    // As a grab does: the still goes into the list, and the list panel shows it.
    controllers().capture->session().list().append(file, img);
    controllers().capture->listPanel()->refresh();
    EXPECT_TRUE(c->runningStep().has_value());
}

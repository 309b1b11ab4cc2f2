#pragma once
// The workstation's DICOM links: the 工作列表 button on the 诊断 page and its list window
// (WorklistDialog), the [dicom] group of the 设置 page (DicomSettingsGroup), sending to the PACS
// after filing and from the record tree's menu, the outbox retried in the background, and the send
// state shown on the 记录 page (DicomController). Every network call runs on a worker thread; the
// window never waits for one.
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace usws {

class CaptureController;
class DicomController;
class FilingController;
class MainWindow;
class RecordsUi;

// One server's row in the DICOM group; the names start with 工作列表 or PACS.
struct DicomServerControls {
    QLineEdit* host = nullptr;           // …地址编辑框
    QSpinBox* port = nullptr;            // …端口框
    QLineEdit* ae = nullptr;             // …AE编辑框
    QPushButton* test = nullptr;         // …测试按钮
    QCheckBox* tls = nullptr;            // …TLS复选框
};

// The station's TLS files, shared by every server whose TLS box is ticked.
struct DicomTlsControls {
    QLineEdit* caFile = nullptr;         // CA证书编辑框
    QPushButton* chooseCa = nullptr;     // CA证书选择按钮
    QLineEdit* certFile = nullptr;       // 本机证书编辑框
    QPushButton* chooseCert = nullptr;   // 本机证书选择按钮
    QLineEdit* keyFile = nullptr;        // 私钥编辑框
    QPushButton* chooseKey = nullptr;    // 私钥选择按钮
    QCheckBox* verifyPeer = nullptr;     // 验证服务器证书复选框
};

// What the DICOM links add to the window. Each comment is the control's name (its objectName and
// accessible name).
struct DicomControls {
    QPushButton* worklist = nullptr;     // 工作列表按钮 (诊断 page)
    QLabel* pacsState = nullptr;         // PACS状态标签 (记录 page)
    QGroupBox* group = nullptr;          // DICOM分组框 (设置 page)
    QLineEdit* stationAe = nullptr;      // 本机AE编辑框
    QLineEdit* stationName = nullptr;    // 本机站名编辑框
    QCheckBox* sendAfterFiling = nullptr;  // 备案后发送复选框
    DicomServerControls worklistServer;  // 工作列表…
    DicomServerControls pacs;            // PACS…
    DicomServerControls mpps;            // MPPS…
    DicomTlsControls tls;
    QCheckBox* commitment = nullptr;     // 归档确认复选框
    QSpinBox* commitPort = nullptr;      // 归档确认端口框
    QLabel* status = nullptr;            // DICOM状态标签
    QPushButton* log = nullptr;          // DICOM日志按钮
};

// Attaches the DICOM links to the window: filing tells it what was filed and when the form starts
// the next patient; the records page shows the send state and offers 发送到PACS; a grab into the
// capture's image list starts the worklist item's step.
DicomController* attachDicom(MainWindow& w, FilingController& filing, RecordsUi& records, CaptureController& capture);

}  // namespace usws

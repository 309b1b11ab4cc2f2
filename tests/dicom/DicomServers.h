#pragma once
// Real DICOM servers for the tests, on 127.0.0.1 in temporary folders: Orthanc as the PACS (with its
// REST interface to look at what arrived) and DCMTK's wlmscpfs serving a worklist folder.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <string>

#include <signal.h>
#include <sys/prctl.h>

namespace usws::test {

// A port nobody listens on right now.
inline int freePort() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
    return s.serverPort();
}

inline bool waitForPort(int port, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QTcpSocket sock;
        sock.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (sock.waitForConnected(200)) return true;
        QThread::msleep(100);
    }
    return false;
}

// A server dies with the test program, even when the program itself is killed or crashes.
inline void dieWithParent(QProcess& p) {
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

inline void stopProcess(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

class OrthancServer {
public:
    explicit OrthancServer(const QString& folder) : dir_(folder), dicomPort_(freePort()), httpPort_(freePort()) {
        QDir().mkpath(dir_ + "/storage");
        QDir().mkpath(dir_ + "/index");
    }
    ~OrthancServer() { stop(); }

    int dicomPort() const { return dicomPort_; }
    QString folder() const { return dir_; }
    // More configuration, JSON members without the braces ("DicomTlsEnabled": true, …); before start().
    void addConfig(const QString& members) { extra_ += ",\n" + members; }

    bool start() {
        const QString config = QStringLiteral(R"({
  "Name": "usws-test",
  "DicomAet": "ORTHANC",
  "DicomPort": %1,
  "HttpPort": %2,
  "StorageDirectory": "%3/storage",
  "IndexDirectory": "%3/index",
  "RemoteAccessAllowed": false,
  "AuthenticationEnabled": false,
  "DicomCheckCalledAet": false,
  "DicomAlwaysAllowEcho": true,
  "DicomAlwaysAllowStore": true,
  "HttpServerEnabled": true,
  "DicomServerEnabled": true,
  "Plugins": [],
  "ConcurrentJobs": 1,
  "HttpThreadsCount": 4%4
})").arg(dicomPort_).arg(httpPort_).arg(dir_).arg(extra_);
        QFile f(dir_ + "/config.json");
        if (!f.open(QIODevice::WriteOnly) || f.write(config.toUtf8()) < 0) return false;
        f.close();
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("Orthanc"), {"/usr/sbin", "/usr/bin"});
        if (exe.isEmpty()) return false;
        p_.setProcessChannelMode(QProcess::MergedChannels);
        p_.setStandardOutputFile(dir_ + "/orthanc.log", QIODevice::Append);
        dieWithParent(p_);
        p_.start(exe, {dir_ + "/config.json"});
        if (!p_.waitForStarted(10000)) return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            if (p_.state() == QProcess::NotRunning) return false;
            if (status("/system") == 200 && waitForPort(dicomPort_, 200)) return true;
            QThread::msleep(200);
        }
        return false;
    }
    void stop() { stopProcess(p_); }

    // GET on the REST interface: the body, and the HTTP status in status().
    QByteArray get(const QString& path, int* httpStatus = nullptr) {
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(httpPort_).arg(path)));
        QNetworkReply* reply = nam.get(req);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->isFinished() ? reply->readAll() : QByteArray();
        if (httpStatus) *httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->abort();
        reply->deleteLater();
        return body;
    }
    int status(const QString& path) {
        int s = 0;
        get(path, &s);
        return s;
    }
    QJsonDocument json(const QString& path) { return QJsonDocument::fromJson(get(path)); }

private:
    QString dir_;
    int dicomPort_, httpPort_;
    QString extra_;
    QProcess p_;
};

// Certificates for DICOM over TLS, made with the openssl command in `folder`: a hospital CA, a
// server and a station certificate it signed (keys 0600), and a second CA that signed nothing here.
struct TestCertificates {
    QString ca, server, serverKey, station, stationKey, otherCa;
    bool ok = false;
    explicit TestCertificates(const QString& folder) {
        QDir().mkpath(folder);
        auto f = [&](const char* n) { return folder + "/" + n; };
        auto run = [](const QStringList& a) {
            QProcess p;
            p.start(QStringLiteral("openssl"), a);
            return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        auto ca = [&](const char* name, const char* cn) {
            return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", QStringLiteral("/CN=%1").arg(cn),
                        "-keyout", f(name) + ".key", "-out", f(name) + ".pem"});
        };
        auto signedBy = [&](const char* name, const char* cn) {
            return run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", QStringLiteral("/CN=%1").arg(cn), "-keyout",
                        f(name) + ".key", "-out", f(name) + ".csr"}) &&
                   run({"x509", "-req", "-in", f(name) + ".csr", "-CA", f("ca.pem"), "-CAkey", f("ca.key"),
                        "-CAcreateserial", "-days", "2", "-out", f(name) + ".pem"}) &&
                   QFile::setPermissions(f(name) + ".key", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        };
        ok = ca("ca", "usws test hospital CA") && ca("other", "somebody else's CA") && signedBy("server", "127.0.0.1") &&
             signedBy("station", "USWS");
        this->ca = f("ca.pem");
        otherCa = f("other.pem");
        server = f("server.pem");
        serverKey = f("server.key");
        station = f("station.pem");
        stationKey = f("station.key");
    }
};

// wlmscpfs answering for called AE `ae` from the .wl files in folder/ae.
class WorklistServer {
public:
    WorklistServer(const QString& folder, const QString& ae) : dir_(folder), ae_(ae), port_(freePort()) {
        QDir().mkpath(dir_ + "/" + ae_);
        // The server takes a read lock on this file around every query.
        QFile lock(dir_ + "/" + ae_ + "/lockfile");
        if (lock.open(QIODevice::WriteOnly)) lock.close();
    }
    ~WorklistServer() { stop(); }
    int port() const { return port_; }
    QString folder() const { return dir_ + "/" + ae_; }

    bool start() {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("wlmscpfs"));
        if (exe.isEmpty()) return false;
        p_.setProcessChannelMode(QProcess::MergedChannels);
        p_.setStandardOutputFile(dir_ + "/wlmscpfs.log", QIODevice::Append);
        dieWithParent(p_);
        // -csk: answer in the character set each file names.
        p_.start(exe, {"--single-process", "-csk", "-dfr", "-dfp", dir_, QString::number(port_)});
        if (!p_.waitForStarted(10000)) return false;
        return waitForPort(port_, 20000);
    }
    void stop() { stopProcess(p_); }

private:
    QString dir_, ae_;
    int port_;
    QProcess p_;
};

// DCMTK's storescp accepting only the SOP classes its association profile lists (`classes`, the names
// of the toolkit's dictionary: SecondaryCaptureImageStorage …), keeping what it receives in a folder.
class StoreServer {
public:
    StoreServer(const QString& folder, const QStringList& classes) : dir_(folder), port_(freePort()) {
        QDir().mkpath(dir_ + "/in");
        QString cfg = QStringLiteral("[[TransferSyntaxes]]\n[Uncompressed]\nTransferSyntax1 = LittleEndianExplicit\n"
                                     "TransferSyntax2 = LittleEndianImplicit\n[[PresentationContexts]]\n[Only]\n"
                                     "PresentationContext1 = VerificationSOPClass\\Uncompressed\n");
        for (int i = 0; i < classes.size(); ++i)
            cfg += QStringLiteral("PresentationContext%1 = %2\\Uncompressed\n").arg(i + 2).arg(classes[i]);
        cfg += QStringLiteral("[[Profiles]]\n[Only]\nPresentationContexts = Only\n");
        QFile f(dir_ + "/storescp.cfg");
        if (f.open(QIODevice::WriteOnly)) f.write(cfg.toUtf8());
    }
    ~StoreServer() { stop(); }
    int port() const { return port_; }
    // The files received so far, in the folder below.
    QStringList received() const { return QDir(dir_ + "/in").entryList(QDir::Files); }
    QString folder() const { return dir_ + "/in"; }

    bool start() {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("storescp"));
        if (exe.isEmpty()) return false;
        p_.setProcessChannelMode(QProcess::MergedChannels);
        p_.setStandardOutputFile(dir_ + "/storescp.log", QIODevice::Append);
        dieWithParent(p_);
        p_.start(exe, {"-xf", dir_ + "/storescp.cfg", "Only", "-od", dir_ + "/in", "-uf", QString::number(port_)});
        if (!p_.waitForStarted(10000)) return false;
        return waitForPort(port_, 20000);
    }
    void stop() { stopProcess(p_); }

private:
    QString dir_;
    int port_;
    QProcess p_;
};

}  // namespace usws::test

/*
 * Checks the configured TLS files and builds DCMTK transport layers from them. checkTlsFiles and
 * checkKeyFile give the Chinese reason for the first problem they find. makeTlsLayer runs the same
 * check before loading anything, then sets the BCP 195 profile, the CA, the station's key and
 * certificate, and the peer verification. Every failure returns null with the reason in error.
 */
#include "dicom/DicomTls.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmtls/tlslayer.h>

#include <mutex>

#include <sys/stat.h>

namespace usws::dicom {

namespace {
// Only checks that the path names a regular file; read permission is not tested here.
bool readableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::string checkKeyFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "找不到私钥文件 " + path;
    // The mask 077 covers every group and other permission bit, so modes 0600 and 0400 pass while
    // 0640 or 0644 is refused.
    if ((st.st_mode & 077) != 0)
        return "私钥文件 " + path + " 的权限必须是 0600（只有本用户可以读写），请先执行 chmod 600";
    return {};
}

std::string checkTlsFiles(const TlsConfig& tls) {
    if (!tls.enabled) return {};
    if (tls.verifyPeer && tls.caFile.empty()) return "请选择医院的 CA 证书文件（用于验证服务器）";
    if (!tls.caFile.empty() && !readableFile(tls.caFile)) return "找不到 CA 证书文件 " + tls.caFile;
    // The certificate and the key must be given together. The key's mode is checked last, and only
    // when a key is set.
    if (tls.certFile.empty() != tls.keyFile.empty()) return "本机证书和私钥必须同时选择";
    if (!tls.certFile.empty() && !readableFile(tls.certFile)) return "找不到本机证书文件 " + tls.certFile;
    if (!tls.keyFile.empty()) return checkKeyFile(tls.keyFile);
    return {};
}

std::unique_ptr<DcmTLSTransportLayer> makeTlsLayer(const TlsConfig& tls, bool acceptor, std::string& error) {
    error = checkTlsFiles(tls);
    // A station accepting connections must present a certificate of its own. After the check
    // above, certFile and keyFile are either both set or both empty.
    if (error.empty() && acceptor && tls.certFile.empty()) error = "接收加密连接需要本机证书和私钥";
    if (!error.empty()) return nullptr;
    // OpenSSL's global set-up once per process; every later layer shares it.
    static std::once_flag once;
    bool first = false;
    // Only the first call in the process sets first, so only one layer asks DCMTK to initialise
    // OpenSSL, whichever thread builds it.
    std::call_once(once, [&] { first = true; });
    auto layer = std::make_unique<DcmTLSTransportLayer>(acceptor ? NET_ACCEPTOR : NET_REQUESTOR, nullptr,
                                                        first ? OFTrue : OFFalse);
    // The current recommendation: TLS 1.2 or later with forward-secret AES-GCM suites.
    if (layer->setTLSProfile(TSP_Profile_BCP195).bad() || layer->activateCipherSuites().bad()) {
        error = "无法启用 TLS 加密套件";
        return nullptr;
    }
    if (!tls.caFile.empty() && layer->addTrustedCertificateFile(tls.caFile.c_str(), DCF_Filetype_PEM).bad()) {
        error = "无法读取 CA 证书文件 " + tls.caFile + "（需要 PEM 格式）";
        return nullptr;
    }
    if (!tls.certFile.empty()) {
        // The key is loaded before the certificate. The match check then refuses a key and
        // certificate that do not belong together.
        if (layer->setPrivateKeyFile(tls.keyFile.c_str(), DCF_Filetype_PEM).bad()) {
            error = "无法读取私钥文件 " + tls.keyFile + "（需要未加密的 PEM 格式）";
            return nullptr;
        }
        if (layer->setCertificateFile(tls.certFile.c_str(), DCF_Filetype_PEM).bad()) {
            error = "无法读取本机证书文件 " + tls.certFile + "（需要 PEM 格式）";
            return nullptr;
        }
        if (!layer->checkPrivateKeyMatchesCertificate()) {
            error = "私钥与本机证书不匹配";
            return nullptr;
        }
    }
    // A station accepting reports asks for the sender's certificate only when it can check it.
    if (acceptor) layer->setCertificateVerification(tls.verifyPeer ? DCV_checkCertificate : DCV_ignoreCertificate);
    else layer->setCertificateVerification(tls.verifyPeer ? DCV_requireCertificate : DCV_ignoreCertificate);
    return layer;
}

}  // namespace usws::dicom

#pragma once
// DICOM over TLS: the hospital's CA certificate to check the server with, and optionally this
// station's own certificate and private key for servers that ask the station to prove itself.
// The key file must be readable by its owner only (0600 or stricter): a key others can read is no
// secret, so it is refused rather than used.
#include <memory>
#include <string>

class DcmTLSTransportLayer;

namespace usws::dicom {

struct TlsConfig {
    bool enabled = false;
    std::string caFile;    // PEM: the CA (or CAs) that signed the servers' certificates
    std::string certFile;  // PEM: this station's certificate (empty: none)
    std::string keyFile;   // PEM: its private key, unencrypted, mode 0600
    bool verifyPeer = true;  // off only when the hospital says its server has no proper certificate
};

// Empty when the files can be used as configured, else the Chinese reason.
std::string checkTlsFiles(const TlsConfig& tls);
// Empty when `path` names a private key file only its owner can read or write, else the reason.
std::string checkKeyFile(const std::string& path);

// A TLS layer for connecting (requestor) or for accepting connections (acceptor) with these files,
// null with `error` set when they cannot be loaded.
std::unique_ptr<DcmTLSTransportLayer> makeTlsLayer(const TlsConfig& tls, bool acceptor, std::string& error);

}  // namespace usws::dicom

#pragma once
// Every setting the workstation keeps in set.dll: section, key and the text a missing key reads as.
// The names are the file's own (older installations wrote them), so the file stays readable both
// ways; a new setting gets its constant here and is read and written only through it.
#include <string>

#include "settings/IniFile.h"

namespace usws::keys {

struct SettingKey {
    const char* section;
    const char* key;
    const char* missing;  // what reading a missing key gives
};

// [set]: the report, the 设置 page and the capture region.
inline constexpr SettingKey kReportTitle{"set", "bgdbt", ""};        // 报告单标题
inline constexpr SettingKey kPaper{"set", "bgdzz", ""};              // "1" A4, anything else 16开
inline constexpr SettingKey kMonochrome{"set", "bgdlx", ""};         // "1" black-and-white report, empty colour
inline constexpr SettingKey kFontSize{"set", "ztdx", ""};            // the report boxes' font size
inline constexpr SettingKey kTemplateButton{"set", "xsanniu", "默认"};  // the 个人模板 button's mode
inline constexpr SettingKey kPrinter{"set", "dyj", ""};              // chosen printer, empty the default one
inline constexpr SettingKey kWindowScale{"set", "ckbl", "自动"};     // window scale: 自动 or a percentage
inline constexpr SettingKey kCaptureMethod{"set", "cjfs", ""};       // "1" video box, empty capture card
inline constexpr SettingKey kRegionLeft{"set", "jtqzb", "0"};        // the capture region, in picture pixels
inline constexpr SettingKey kRegionWidth{"set", "jtqkd", "458"};
inline constexpr SettingKey kRegionTop{"set", "jtqdb", "0"};
inline constexpr SettingKey kRegionHeight{"set", "jtqgd", "343"};
inline constexpr SettingKey kReportImages{"set", "bgtps", ""};       // images in the report picture, 1-4; empty 2
inline constexpr SettingKey kStillFormat{"set", "jtbcgs", ""};       // stills filed as "1" PNG, else JPEG

// [jcys]: the examining doctors and the login password.
inline constexpr SettingKey kExaminers{"jcys", "jcysxm", ""};        // "§" list
inline constexpr SettingKey kLoginPassword{"jcys", "dlmm", ""};      // hashed; empty: none set

// [sjk]: the examination database.
inline constexpr SettingKey kDatabase{"sjk", "sjkdz", ""};

// [dz]: the address caption a new examination starts with (地址标识 as its digit).
inline constexpr SettingKey kAddressKind{"dz", "dzh", "0"};

// [hz]: the numbering series of typed 门诊号 / 住院号 (missing: derived from the report title).
inline constexpr SettingKey kOutpatientIssuer{"hz", "mzfh", ""};
inline constexpr SettingKey kInpatientIssuer{"hz", "zyfh", ""};

// [BZTP]: the logo on the report.
inline constexpr SettingKey kLogoMode{"BZTP", "bztp", "默认"};        // 默认, 自选, 不显
inline constexpr SettingKey kLogoLastChoice{"BZTP", "mctp", "默认"};  // last choice in the logo window: 默认, 自选
inline constexpr SettingKey kLogoOwnChosen{"BZTP", "mczx", "默认"};   // 自选 once an own picture was chosen

// [bf]: the automatic backup.
inline constexpr SettingKey kBackupFolder{"bf", "bfwjj", ""};        // empty: none chosen
inline constexpr SettingKey kBackupKeep{"bf", "bfgs", ""};           // how many to keep
inline constexpr SettingKey kBackupFailure{"bf", "bfsb", ""};        // a failure not yet followed by a good backup

// [video]: the video source.
inline constexpr SettingKey kVideoSource{"video", "source", "v4l2src"};
inline constexpr SettingKey kVideoDevice{"video", "device", ""};
inline constexpr SettingKey kVideoInput{"video", "input", ""};
inline constexpr SettingKey kVideoFormat{"video", "format", ""};

// [dicom]: this station and its worklist and PACS servers.
inline constexpr SettingKey kDicomStationAe{"dicom", "aet", ""};
inline constexpr SettingKey kDicomStationName{"dicom", "station", ""};  // Station Name sent with each object
inline constexpr SettingKey kWorklistHost{"dicom", "wlhost", ""};
inline constexpr SettingKey kWorklistPort{"dicom", "wlport", ""};
inline constexpr SettingKey kWorklistAe{"dicom", "wlaet", ""};
inline constexpr SettingKey kPacsHost{"dicom", "pacshost", ""};
inline constexpr SettingKey kPacsPort{"dicom", "pacsport", ""};
inline constexpr SettingKey kPacsAe{"dicom", "pacsaet", ""};
inline constexpr SettingKey kSendAfterFiling{"dicom", "send", ""};     // "1": send to the PACS after 记录备案
inline constexpr SettingKey kWorklistTls{"dicom", "wltls", ""};        // "1": the worklist over TLS
inline constexpr SettingKey kPacsTls{"dicom", "pacstls", ""};          // "1": the PACS over TLS
inline constexpr SettingKey kTlsCaFile{"dicom", "tlsca", ""};          // the hospital's CA certificate (PEM)
inline constexpr SettingKey kTlsCertFile{"dicom", "tlscert", ""};      // this station's certificate (PEM)
inline constexpr SettingKey kTlsKeyFile{"dicom", "tlskey", ""};        // its private key (PEM, 0600)
inline constexpr SettingKey kTlsVerifyPeer{"dicom", "tlsverify", ""};  // "0": servers' certificates not checked
inline constexpr SettingKey kCommitment{"dicom", "commit", ""};        // "1": ask the PACS to commit what was sent
inline constexpr SettingKey kCommitPort{"dicom", "commitport", ""};    // the port the PACS's commitment reports come to
inline constexpr SettingKey kMppsHost{"dicom", "mppshost", ""};        // the MPPS server (empty: none)
inline constexpr SettingKey kMppsPort{"dicom", "mppsport", ""};
inline constexpr SettingKey kMppsAe{"dicom", "mppsaet", ""};
inline constexpr SettingKey kMppsTls{"dicom", "mppstls", ""};          // "1": the MPPS server over TLS

// [archive]: the department archive (PostgreSQL). No password: libpq's password file or a client
// certificate holds the secret.
inline constexpr SettingKey kArchiveEnabled{"archive", "enabled", ""};     // "1": push to the archive
inline constexpr SettingKey kArchiveHosts{"archive", "hosts", ""};         // one or more, comma-separated
inline constexpr SettingKey kArchivePort{"archive", "port", "5432"};
inline constexpr SettingKey kArchiveDatabase{"archive", "dbname", "usws_archive"};
inline constexpr SettingKey kArchiveUser{"archive", "user", ""};
inline constexpr SettingKey kArchiveRoom{"archive", "room", ""};           // the room's name in the archive
inline constexpr SettingKey kArchiveRootCert{"archive", "sslrootcert", ""};  // the hospital's CA
inline constexpr SettingKey kArchiveClientCert{"archive", "sslcert", ""};
inline constexpr SettingKey kArchiveClientKey{"archive", "sslkey", ""};
inline constexpr SettingKey kArchiveNoVerify{"archive", "noverify", ""};   // "1": TLS unchecked (127.0.0.1 only)

// Sections whose keys are names.
inline constexpr const char* kReferrersSection = "sjks";  // a department → its referring doctors, "§" list
inline constexpr const char* kFoldersSection = "wjj";     // a file dialog's purpose → the folder used last

inline std::string read(const std::string& file, const SettingKey& k) { return ini::readValue(file, k.section, k.key, k.missing); }
// Reads with a default of the caller's (one derived at run time).
inline std::string read(const std::string& file, const SettingKey& k, const std::string& missing) {
    return ini::readValue(file, k.section, k.key, missing);
}
// False when the file could not be written.
inline bool write(const std::string& file, const SettingKey& k, const std::string& value) {
    return ini::writeValue(file, k.section, k.key, value);
}

}  // namespace usws::keys

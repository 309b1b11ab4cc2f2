/*
 * Checks that each setting key reads the section and key an existing set.dll holds, in GB18030
 * with CRLF line ends. Writing the same value into an empty file must give back those exact bytes.
 * Another test checks that no two keys share a section and key, and that none sits in the referrer
 * or folder sections. A last test checks the value each key reads when it is absent from the file.
 */
#include <cstdio>
#include <set>
#include <utility>

#include "common/Text.h"
#include "settings/SettingsKeys.h"
#include "support/TestSupport.h"

using namespace usws;

namespace {

// Each test uses set.dll inside its own temporary directory.
class SettingsKeysTest : public test::TempDirTest {
protected:
    std::string file() const { return path("set.dll"); }
};

// One key together with its expected stored line and the value that line reads as.
struct Stored {
    const keys::SettingKey* key;
    const char* line;   // as an older installation wrote it, under its section
    const char* value;  // what the workstation reads
};

// Every key, as a set.dll that clinics already have holds it: a key renamed or moved to another
// section would silently drop that setting at every site.
const Stored kStored[] = {
    {&keys::kReportTitle, "[set]\r\nbgdbt=某某医院超声影像报告单", "某某医院超声影像报告单"},
    {&keys::kPaper, "[set]\r\nbgdzz=1", "1"},
    {&keys::kMonochrome, "[set]\r\nbgdlx=1", "1"},
    {&keys::kFontSize, "[set]\r\nztdx=12", "12"},
    {&keys::kTemplateButton, "[set]\r\nxsanniu=隐藏", "隐藏"},
    {&keys::kPrinter, "[set]\r\ndyj=B超室", "B超室"},
    {&keys::kWindowScale, "[set]\r\nckbl=1.5", "1.5"},
    {&keys::kCaptureMethod, "[set]\r\ncjfs=1", "1"},
    {&keys::kRegionLeft, "[set]\r\njtqzb=10", "10"},
    {&keys::kRegionWidth, "[set]\r\njtqkd=400", "400"},
    {&keys::kRegionTop, "[set]\r\njtqdb=20", "20"},
    {&keys::kRegionHeight, "[set]\r\njtqgd=300", "300"},
    {&keys::kExaminers, "[jcys]\r\njcysxm=张三§李四§", "张三§李四§"},
    {&keys::kLoginPassword, "[jcys]\r\ndlmm=abc", "abc"},
    {&keys::kDatabase, "[sjk]\r\nsjkdz=/data/超声库.edb", "/data/超声库.edb"},
    {&keys::kAddressKind, "[dz]\r\ndzh=2", "2"},
    {&keys::kOutpatientIssuer, "[hz]\r\nmzfh=某院门诊号", "某院门诊号"},
    {&keys::kInpatientIssuer, "[hz]\r\nzyfh=某院住院号", "某院住院号"},
    {&keys::kLogoMode, "[BZTP]\r\nbztp=不显", "不显"},
    {&keys::kLogoLastChoice, "[BZTP]\r\nmctp=自选", "自选"},
    {&keys::kLogoOwnChosen, "[BZTP]\r\nmczx=自选", "自选"},
    {&keys::kBackupFolder, "[bf]\r\nbfwjj=/media/备份", "/media/备份"},
    {&keys::kBackupKeep, "[bf]\r\nbfgs=3", "3"},
    {&keys::kBackupFailure, "[bf]\r\nbfsb=备份失败", "备份失败"},
    {&keys::kVideoSource, "[video]\r\nsource=videotestsrc", "videotestsrc"},
    {&keys::kVideoDevice, "[video]\r\ndevice=/dev/video1", "/dev/video1"},
    {&keys::kVideoInput, "[video]\r\ninput=1", "1"},
    {&keys::kVideoFormat, "[video]\r\nformat=I420,720,576,25/1", "I420,720,576,25/1"},
};

// For each key: write the old bytes, read them, delete the file, write the value to a new file,
// and compare. The round trip fixes the section header, the CRLF line ends and the GB18030
// encoding.
TEST_F(SettingsKeysTest, ReadsWhatOlderInstallationsWroteAndWritesTheSameBytes) {
    for (const Stored& s : kStored) {
        SCOPED_TRACE(s.line);
        // The literals are UTF-8, so they are converted to GB18030 before writing. The trailing
        // CRLF matches the line end that keys::write is expected to produce.
        const std::string bytes = toGb18030(std::string(s.line) + "\r\n");
        test::writeFile(file(), bytes);
        EXPECT_EQ(keys::read(file(), *s.key), s.value);
        // Removing the file makes keys::write create it. Editing the existing file could return
        // the same bytes without proving the write path.
        std::remove(file().c_str());
        ASSERT_TRUE(keys::write(file(), *s.key, s.value));
        EXPECT_EQ(test::readFile(file()), bytes);
    }
}

// Two settings under one name would overwrite each other.
TEST_F(SettingsKeysTest, NoTwoSettingsShareAName) {
    // insert() returns false in .second when the section and key pair is already present, which
    // marks a duplicate.
    std::set<std::pair<std::string, std::string>> seen;
    for (const Stored& s : kStored)
        EXPECT_TRUE(seen.insert({s.key->section, s.key->key}).second) << s.key->section << "/" << s.key->key;
    // The referrer and folder sections take keys named at run time, so no fixed setting may sit in
    // either of them.
    for (const char* section : {keys::kReferrersSection, keys::kFoldersSection})
        for (const auto& [sec, key] : seen) EXPECT_NE(sec, section) << key;
}

// A missing key reads as the value the workstation starts with.
TEST_F(SettingsKeysTest, MissingKeysReadAsTheStartingValues) {
    // A file holding only the [set] header, so every key listed below is missing.
    test::writeFile(file(), "[set]\r\n");
    const std::pair<const keys::SettingKey*, const char*> cases[] = {
        {&keys::kVideoSource, "v4l2src"}, {&keys::kRegionWidth, "458"}, {&keys::kRegionHeight, "343"},
        {&keys::kRegionLeft, "0"},        {&keys::kRegionTop, "0"},     {&keys::kAddressKind, "0"},
        {&keys::kTemplateButton, "默认"}, {&keys::kWindowScale, "自动"}, {&keys::kLogoMode, "默认"},
        {&keys::kReportTitle, ""},        {&keys::kDatabase, ""},       {&keys::kBackupKeep, ""},
    };
    for (const auto& [key, value] : cases) EXPECT_EQ(keys::read(file(), *key), value) << key->key;
    // A default passed by the caller is what a missing key reads as.
    EXPECT_EQ(keys::read(file(), keys::kOutpatientIssuer, "某院门诊号"), "某院门诊号");
}

}  // namespace

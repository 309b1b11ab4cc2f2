/*
 * Helpers the widgets share: filling combo boxes, applying the input font size, the Qt handlers
 * behind the MessageBox and FileDialog facades, set.dll writes that report their own failure, and
 * a remembered folder for each file-dialog purpose. A failed write is reported in one place,
 * saidWhenFailed, and the caller still gets false so it can stop before any success hint. The
 * dialog folders live in set.dll under keys::kFoldersSection with one key per purpose, so
 * dialogFolder or dialogFile before a dialog and rememberDialogFolder after it work as a pair.
 */
#include "ui/UiHelpers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>

#include "common/Seams.h"
#include "settings/AppState.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "ui/MainWindow.h"
#include "ui/Scaling.h"

namespace usws {

// With equal items the last one wins: items {"a","b","a"} with selected "a" give hit 2. An index
// of -1 clears the selection, and on an editable box the edit text is emptied as well so no
// earlier text stays behind.
void fillComboBox(QComboBox* combo, const std::vector<std::string>& items, const std::string& selected) {
    combo->clear();
    int hit = -1;
    for (const auto& item : items) {
        combo->addItem(qs(item));
        if (item == selected) hit = combo->count() - 1;
    }
    combo->setCurrentIndex(hit);
    if (hit < 0 && combo->isEditable()) combo->setEditText(QString());
}

// The size is stored in AppState and saved before it is applied. A failed save is reported by
// saveSetting, but the three text boxes still get the new font.
void applyInputFontSize(MainWindow& w, int size) {
    AppState& st = w.state();
    st.inputFontSize = size;
    saveSetting(st.settingsPath(), keys::kFontSize, std::to_string(size));
    const DiagnosisControls& form = w.controls().diagnosis;
    for (QPlainTextEdit* e : {form.findings, form.impression, form.remark}) {
        QFont f = e->font();
        f.setPointSizeF(pointSize(size));
        e->setFont(f);
    }
    // Only the five listed sizes have a combo entry at the same position. Any other size, such as
    // 13, leaves the combo's selection as it was.
    QComboBox* combo = w.controls().settings.fontSize;
    const int sizes[] = {9, 10, 11, 12, 14};
    for (int i = 0; i < 5; ++i)
        if (sizes[i] == size) combo->setCurrentIndex(i);
}

void installDialogHandlers(QWidget* parent) {
    // The handler runs a modal box and returns its answer: true for Yes, false for No or Escape,
    // and true for a plain message.
    MessageBox::setHandler([parent](const ShownMessage& m) {
        QMessageBox box(parent);
        box.setWindowTitle(qs(m.title));
        box.setText(qs(m.text));
        box.setIcon(m.icon == MsgIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon);
        // A short text makes a narrow box, and the window manager then has no room left in the title
        // bar for the title beside its buttons: the box keeps a width where "提示" reads whole.
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
            grid->addItem(new QSpacerItem(kMessageBoxMinWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                          grid->rowCount(), 0, 1, grid->columnCount());
        if (m.question) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
            box.button(QMessageBox::No)->setText(QStringLiteral("否"));
            box.setDefaultButton(m.defaultButton == MsgDefault::No ? QMessageBox::No : QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::No);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
            box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        }
        int r = box.exec();
        return m.question ? r == QMessageBox::Yes : true;
    });
    // An empty string means the dialog was cancelled or nothing was chosen. Otherwise the first
    // selected path is returned in UTF-8.
    FileDialog::setHandler([parent](const FileDialogRequest& r) {
        QFileDialog dlg(parent, qs(r.title), qs(r.directory), qs(r.filter));
        dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // A folder request takes precedence over save: folder gives Directory, save without folder
        // gives AnyFile, and anything else needs an existing file.
        dlg.setFileMode(r.folder ? QFileDialog::Directory : r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (r.folder) dlg.setOption(QFileDialog::ShowDirsOnly);
        if (!r.defaultSuffix.empty()) dlg.setDefaultSuffix(qs(r.defaultSuffix));
        if (r.save && !r.confirmOverwrite) dlg.setOption(QFileDialog::DontConfirmOverwrite);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::string();
        return ss(dlg.selectedFiles().first());
    });
}

namespace {
// Reports a failed write and passes the result through unchanged, so every save or remove both
// warns and returns false.
bool saidWhenFailed(bool ok, const std::string& file) {
    if (!ok)
        MessageBox::inform("无法写入设置文件" + file + "（磁盘已满或没有写入权限），此项设置未保存。", "提示",
                           MsgIcon::Information);
    return ok;
}
}  // namespace

bool saveSetting(const std::string& file, const std::string& section, const std::string& key, const std::string& value) {
    return saidWhenFailed(ini::writeValue(file, section, key, value), file);
}

bool saveSetting(const std::string& file, const keys::SettingKey& key, const std::string& value) {
    return saveSetting(file, key.section, key.key, value);
}

bool removeSetting(const std::string& file, const std::string& section, const std::string& key) {
    return saidWhenFailed(ini::deleteKey(file, section, key), file);
}

namespace {

bool isFolder(const std::string& path) { return !path.empty() && QFileInfo(qs(path)).isDir(); }
}  // namespace

// The remembered folder is tried first, then the documents folder, then home. Each must be
// non-empty and an existing directory; if none is, the filesystem root is used.
std::string dialogFolder(const AppState& st, const char* purpose) {
    const std::string remembered = ini::readValue(st.settingsPath(), keys::kFoldersSection, purpose, "");
    for (const std::string& f : {remembered, st.documentsDirectory, ss(QDir::homePath())})
        if (isFolder(f)) return f;
    return ss(QDir::rootPath());
}

std::string dialogFile(const AppState& st, const char* purpose, const std::string& fileName) {
    // The offered name goes through safeFileName before it is joined to the folder.
    return ss(QDir(qs(dialogFolder(st, purpose))).filePath(safeFileName(qs(fileName))));
}

void rememberDialogFolder(const AppState& st, const char* purpose, const std::string& chosen, bool folder) {
    if (chosen.empty()) return;
    // For a chosen file, the folder holding it is stored; for a chosen folder, its cleaned path.
    const QString dir = folder ? QDir::cleanPath(qs(chosen)) : QFileInfo(qs(chosen)).absolutePath();
    // A folder that is only a convenience: a failed write is not worth a message.
    if (ss(dir) != ini::readValue(st.settingsPath(), keys::kFoldersSection, purpose, ""))
        ini::writeValue(st.settingsPath(), keys::kFoldersSection, purpose, ss(dir));
}

// For example "..a/b" becomes "..a_b" and then "a_b". A name made only of dots ends up empty.
QString safeFileName(QString s) {
    static const QString bad = QStringLiteral("/\\:*?\"<>|");
    for (QChar& ch : s)
        if (bad.contains(ch) || ch.unicode() < 0x20) ch = QLatin1Char('_');
    while (s.startsWith(QLatin1Char('.'))) s.remove(0, 1);
    return s;
}

}  // namespace usws

#pragma once
// Small helpers shared by the widgets.
#include <QComboBox>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

namespace usws {

namespace keys {
struct SettingKey;
}

struct AppState;
class MainWindow;

// Page positions are measured from the top of the page control "高级选择夹1"; the page widgets
// start below its tab row. Subtract this from such a y to place a control on a page widget.
constexpr int kPageTop = 24;

inline QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
inline std::string ss(const QString& s) { return s.toUtf8().toStdString(); }

// Gives a widget its control name as objectName and, for controls without a caption, as
// accessibleName, so tests, debugging and screen readers find it by the name the form uses.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromUtf8(name));
    w->setAccessibleName(QString::fromUtf8(name));
    return w;
}

// Empties the combo box, appends the items and selects the last item equal to `selected`
// (byte for byte); with none equal, nothing is selected.
void fillComboBox(QComboBox* combo, const std::vector<std::string>& items, const std::string& selected);

// Sets the input font size: AppState, set.dll "set"/"ztdx", the three report text boxes, and the
// settings page's combo box for 9, 10, 11, 12 or 14 points.
void applyInputFontSize(MainWindow& w, int size);

// The narrowest a message box is made, so that its title bar has room for the title.
constexpr int kMessageBoxMinWidth = 300;

// Production handlers of the MessageBox and FileDialog facades (Qt dialogs).
void installDialogHandlers(QWidget* parent);

// A set.dll write from the window: a write that failed (disk full, no permission) is said in Chinese and
// gives false, so that no "成功" follows it.
bool saveSetting(const std::string& file, const std::string& section, const std::string& key, const std::string& value);
bool saveSetting(const std::string& file, const keys::SettingKey& key, const std::string& value);
bool removeSetting(const std::string& file, const std::string& section, const std::string& key);

// Where a file dialog for one purpose opens: the folder last used for that purpose (set.dll section
// "wjj", key = purpose), else the user's documents folder (the desktop's own xdg-user-dirs), else
// home; the first of them that exists. Never the program's working folder.
std::string dialogFolder(const AppState& st, const char* purpose);
// The same folder with a file name to offer, for save dialogs.
std::string dialogFile(const AppState& st, const char* purpose, const std::string& fileName);
// Remembers the folder of a chosen file (or the chosen folder itself) for the next dialog of that purpose.
void rememberDialogFolder(const AppState& st, const char* purpose, const std::string& chosen, bool isFolder = false);
// A file name made from patient values: no folder separators or control characters, no leading dot.
QString safeFileName(QString s);

}  // namespace usws

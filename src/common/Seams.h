#pragma once
// Facades for every message box and file dialog of the program. The GUI installs handlers that show
// Qt dialogs; tests queue the next answers and read back what was shown. Logic code calls these and
// never touches widgets.
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace usws {

enum class MsgIcon { None, Information };

// The button that Enter (and a box that merely has the focus) answers with. Questions that delete or
// overwrite default to No, so a slip of the hand keeps the data.
enum class MsgDefault { Yes, No };

struct ShownMessage {
    std::string text;
    std::string title;
    MsgIcon icon = MsgIcon::Information;
    bool question = false;  // Yes/No instead of OK
    MsgDefault defaultButton = MsgDefault::Yes;  // questions only
};

class MessageBox {
public:
    // A message with an OK button.
    static void inform(const std::string& text, const std::string& title = "提示",
                       MsgIcon icon = MsgIcon::Information);
    // A question with Yes and No; true for Yes.
    static bool ask(const std::string& text, const std::string& title = "询问", MsgIcon icon = MsgIcon::None,
                    MsgDefault defaultButton = MsgDefault::Yes);
    // A question whose Yes deletes or overwrites something: No is the default button.
    static bool askDestructive(const std::string& text, const std::string& title = "询问",
                               MsgIcon icon = MsgIcon::None) {
        return ask(text, title, icon, MsgDefault::No);
    }

    // Production: shows the dialog and returns true for Yes/OK.
    using Handler = std::function<bool(const ShownMessage&)>;
    static void setHandler(Handler h);

    // Tests: the next question is answered with `yes` (queued, first in first out). Unqueued
    // questions without a handler are answered No.
    static void setNextAnswer(bool yes);
    static const std::vector<ShownMessage>& shown();
    static void clearShown();
};

struct FileDialogRequest {
    bool save = false;
    std::string title;
    std::string directory;
    std::string filter;         // Qt filter text, e.g. "超声数据库 (*.edb)"
    std::string defaultSuffix;  // without the dot
    // Save dialogs: the dialog itself asks before an existing file is chosen. False when the caller
    // asks its own question about replacing the file.
    bool confirmOverwrite = true;
    bool folder = false;        // choose a folder instead of a file
};

class FileDialog {
public:
    // Returns the chosen path, or the empty text when the user cancelled.
    static std::string getOpenFileName(const std::string& title, const std::string& directory,
                                       const std::string& filter);
    static std::string getSaveFileName(const std::string& title, const std::string& directory,
                                       const std::string& filter, const std::string& defaultSuffix = {},
                                       bool confirmOverwrite = true);
    // An existing folder, or the empty text when the user cancelled.
    static std::string getExistingDirectory(const std::string& title, const std::string& directory);

    using Handler = std::function<std::string(const FileDialogRequest&)>;
    static void setHandler(Handler h);

    // Tests: the next dialog returns `path` (the empty text = cancel). Unqueued dialogs without a
    // handler cancel.
    static void setNextFileName(const std::string& path);
    static const std::vector<FileDialogRequest>& requests();
    static void clearRequests();
};

// Puts both facades back to their empty state (no handler, nothing queued, nothing recorded).
void resetSeams();

}  // namespace usws

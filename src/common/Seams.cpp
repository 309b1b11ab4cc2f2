#include "common/Seams.h"

namespace usws {
namespace {
struct MsgState {
    MessageBox::Handler handler;
    std::deque<bool> answers;
    std::vector<ShownMessage> shown;
};
MsgState& msg() {
    static MsgState s;
    return s;
}
struct FileState {
    FileDialog::Handler handler;
    std::deque<std::string> names;
    std::vector<FileDialogRequest> requests;
};
FileState& files() {
    static FileState s;
    return s;
}

bool present(const ShownMessage& m) {
    auto& s = msg();
    s.shown.push_back(m);
    if (!s.answers.empty()) {
        bool a = s.answers.front();
        s.answers.pop_front();
        return a;
    }
    if (s.handler) return s.handler(m);
    return !m.question;
}

std::string request(const FileDialogRequest& r) {
    auto& s = files();
    s.requests.push_back(r);
    if (!s.names.empty()) {
        std::string n = s.names.front();
        s.names.pop_front();
        return n;
    }
    if (s.handler) return s.handler(r);
    return {};
}
}  // namespace

void MessageBox::inform(const std::string& text, const std::string& title, MsgIcon icon) {
    present({text, title, icon, false});
}
bool MessageBox::ask(const std::string& text, const std::string& title, MsgIcon icon, MsgDefault defaultButton) {
    return present({text, title, icon, true, defaultButton});
}
void MessageBox::setHandler(Handler h) { msg().handler = std::move(h); }
void MessageBox::setNextAnswer(bool yes) { msg().answers.push_back(yes); }
const std::vector<ShownMessage>& MessageBox::shown() { return msg().shown; }
void MessageBox::clearShown() { msg().shown.clear(); }

std::string FileDialog::getOpenFileName(const std::string& title, const std::string& directory,
                                        const std::string& filter) {
    return request({false, title, directory, filter, {}});
}
std::string FileDialog::getSaveFileName(const std::string& title, const std::string& directory,
                                        const std::string& filter, const std::string& defaultSuffix,
                                        bool confirmOverwrite) {
    return request({true, title, directory, filter, defaultSuffix, confirmOverwrite});
}
std::string FileDialog::getExistingDirectory(const std::string& title, const std::string& directory) {
    return request({false, title, directory, {}, {}, true, true});
}
void FileDialog::setHandler(Handler h) { files().handler = std::move(h); }
void FileDialog::setNextFileName(const std::string& path) { files().names.push_back(path); }
const std::vector<FileDialogRequest>& FileDialog::requests() { return files().requests; }
void FileDialog::clearRequests() { files().requests.clear(); }

void resetSeams() {
    msg() = MsgState{};
    files() = FileState{};
}

}  // namespace usws

#pragma once
// The physician's personal templates in "个人模板.txt": one section per organ, one line per disease,
// the value being description + "★◎◆" + conclusion. Single values go through the profile-file
// operations; rename and move rewrite the file as text. Every write replaces the file atomically.
#include <optional>
#include <string>
#include <vector>

namespace usws::templates {

struct Template {
    std::string description;
    std::string conclusion;
    bool operator==(const Template&) const = default;
};

// Line breaks and the separator must not reach the file as they are: a template has to stay on one
// line and split back into the same two texts. Escapes: "\\" a backslash, "\r" CR, "\n" LF,
// "\*" the star "★" (so "★◎◆" never occurs inside a text), "\xHH" any other control character (tab included) and
// a space or quotation mark at the very start of the value (the profile reader would drop them).
// Any other backslash stays as it is, so backslashes written by hand survive reading.
std::string escapeTemplateText(const std::string& text);
std::string unescapeTemplateText(const std::string& stored);
// The stored value for two texts, trailing spaces of each already removed by the caller.
std::string composeValue(const std::string& description, const std::string& conclusion);

enum class MoveResult {
    NoMark,              // nothing marked: nothing happens
    Moved,               // the file was rewritten
    NotMoved,            // already in place: mark cleared, file unchanged
    OrganOntoDisease,    // refused: "器官项不能移动到疾病项，本次平移取消。"
    DiseaseOntoOrgan,    // refused: "疾病项不能移动到器官项，本次平移取消。"
    DuplicateDisease,    // refused: "同一器官项内不许有两个同名疾病，本次平移取消。"
    WriteFailed,         // the file could not be written; it is unchanged
};
// The message shown for a refused move, empty for the other results.
std::string moveMessage(MoveResult r);

enum class RenameResult {
    Renamed,
    Unchanged,       // same name: nothing to do
    BadName,         // refused: empty, or a character the format cannot hold (see *NameProblem)
    NameTaken,       // refused: the profile format would find only the first of two equal names
    ListFull,        // refused: the longer name would push a name out of the 255-byte list
    NotFound,        // the old name is not in the file (edited meanwhile)
    WriteFailed,
};
// The message shown for a refused rename to `newName` ("已有同名器官，本次重命名取消。",
// "同一器官项内不许有两个同名疾病，本次重命名取消。", the name problems below), empty otherwise.
std::string renameMessage(RenameResult r, bool organ, const std::string& newName);

enum class SaveResult {
    Saved,
    TooLong,        // refused: the profile reader would cut the value at 10239 bytes
    ListFull,       // refused: a new name would no longer fit the 255-byte list of names
    WriteFailed,
};
std::string saveMessage(SaveResult r, bool newOrgan);

// Names as the window stores them: every space and control character removed.
std::string normalizeName(const std::string& typed);
// Empty when the (normalised) name can be stored, else the message for the box titled "提示".
// A "]" would end the section header early; a "=" would end the key early and a leading "[" would
// make the line a section header.
std::string organNameProblem(const std::string& name);
std::string diseaseNameProblem(const std::string& name);

class TemplateStore {
public:
    explicit TemplateStore(std::string path);
    const std::string& path() const { return path_; }

    std::vector<std::string> organs() const;
    std::vector<std::string> diseases(const std::string& organ) const;
    // Both texts empty when the organ or the disease is missing.
    Template read(const std::string& organ, const std::string& disease) const;

    // Writes the value (trailing spaces of both texts removed): replaces it in place, or adds the key
    // at the end of its section, or the section at the end of the file. Names are taken as given;
    // the window removes spaces and refuses empty names first.
    SaveResult save(const std::string& organ, const std::string& disease, const std::string& description,
                    const std::string& conclusion);

    // Both clear the move mark. The new name has its spaces removed.
    RenameResult renameOrgan(const std::string& oldName, const std::string& newName);
    RenameResult renameDisease(const std::string& organ, const std::string& oldName, const std::string& newName);

    // Neither asks; deleting the last disease of an organ keeps the organ. Both clear the move mark.
    bool deleteOrgan(const std::string& organ);
    bool deleteDisease(const std::string& organ, const std::string& disease);

    void markOrgan(const std::string& organ);
    void markDisease(const std::string& organ, const std::string& disease);
    void clearMark() { mark_.reset(); }
    bool hasMark() const { return mark_.has_value(); }

    // Target: an organ (disease empty) or a disease of an organ. The mark is cleared in every case.
    MoveResult moveBefore(const std::string& organ, const std::string& disease = {});
    MoveResult moveAfter(const std::string& organ, const std::string& disease = {});

    struct Mark {
        std::string organ;
        std::string disease;  // empty for an organ mark
        std::string text;     // the organ's whole block, or the disease's line
    };
    const std::optional<Mark>& mark() const { return mark_; }

private:
    MoveResult move(const std::string& organ, const std::string& disease, bool after);

    std::string path_;
    std::optional<Mark> mark_;
};

}  // namespace usws::templates

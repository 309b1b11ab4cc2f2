#pragma once
// One way to fail: a Failure says what kind of failure it was (the code the user's text is chosen
// by), which file it concerned and the cause in the words of whoever found it (SQLite's message, the
// system's errno text). Functions that can fail return Status (nothing else to say) or Result<T>.
//
// failureText() turns a failure into the Chinese text the user reads (what failed and what to do);
// the window and uswsctl both show that text. reportFailure() logs the failure once, with its cause,
// under the logging category "usws.failure" (stderr, hence the journal), and returns the text: call
// it where the failure reaches the user, not on the way there.
#include <QLoggingCategory>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace usws {

Q_DECLARE_LOGGING_CATEGORY(lcFailure)

enum class FailureCode {
    Failed,            // none of the below; the detail says what
    Missing,           // the file is not there, or its name does not lead to a file
    Locked,            // another program holds the file
    NotADatabase,      // not an SQLite file, or its header is broken
    WrongLayout,       // an SQLite file, but not an examination database
    OldLayout,         // an examination database of an earlier build, not yet upgraded
    Damaged,           // SQLite found the file's pages broken
    DiskFull,          // no room left on the disk (or the file may grow no further)
    ReadOnly,          // the file or its file system may not be written
    PermissionDenied,  // the system refused access to the file or its folder
    Io,                // the disk reported a read or write error
};

struct Failure {
    FailureCode code = FailureCode::Failed;
    std::string path;    // the file concerned; empty when none
    std::string detail;  // the cause as SQLite or the system put it (for the log, never translated)

    // From an errno value: its code and strerror text.
    static Failure fromErrno(int err, std::string path = {});
};

// The code an errno value means (EACCES: PermissionDenied, ENOSPC: DiskFull, …).
FailureCode codeOfErrno(int err);

// Nothing to return but whether it worked.
class Status {
public:
    Status() = default;  // success
    Status(Failure f) : failure_(std::move(f)) {}
    bool ok() const { return !failure_; }
    explicit operator bool() const { return ok(); }
    // Only when !ok().
    const Failure& failure() const { return *failure_; }

private:
    std::optional<Failure> failure_;
};

// A value, or the failure that kept it from being made. A failed result still holds a value: T's
// default or the fallback it was given (for instance indexes of -1), so reading it is never undefined.
template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure f, T fallback = T{}) : value_(std::move(fallback)), failure_(std::move(f)) {}
    bool ok() const { return !failure_; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }
    // Only when !ok().
    const Failure& failure() const { return *failure_; }
    Status status() const { return failure_ ? Status(*failure_) : Status(); }

private:
    T value_;
    std::optional<Failure> failure_;
};

// The user's text: what failed, then what to do ("磁盘空间不足，无法写入。请…"). Same for the window
// and uswsctl; the file name is the caller's to add where it helps.
std::string failureText(const Failure& f);
// Writes one log line with the code, the file and the detail; `doing` names the work that failed
// ("记录备案", "打开数据库").
void logFailure(const Failure& f, std::string_view doing);
// logFailure, then failureText.
std::string reportFailure(const Failure& f, std::string_view doing);

}  // namespace usws

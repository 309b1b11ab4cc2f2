#pragma once
// The room's link to the department archive on the window: the 科室服务器 group of the 设置 page and
// the background push. The push takes a small batch from the outbox on the GUI thread (the file is
// this thread's), sends it on the thread pool over the one connection it keeps, and trims the
// outbox when the archive committed it; then the next batch, until the outbox is empty. While the
// server is away it waits with a growing back-off; the room files on as before. The HintLine says
// "科室服务器：已同步" or "待上传 N 条（上次错误：…）" whenever that state changes. While connected, the
// 历史检查 list also shows the patient's examinations filed in other rooms (matched by issuer and
// id), each marked with its room.
#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

#include "archive/ArchiveSettings.h"
#include "archive/Push.h"
#include "ui/archive/ArchiveControls.h"

namespace usws {

class FilingController;
class HistoryController;
class MainWindow;

class ArchiveSync : public QObject {
    Q_OBJECT
public:
    // The history panel gets the patient's examinations from the other rooms, marked with the room.
    ArchiveSync(MainWindow& w, FilingController& filing, HistoryController& history);
    ~ArchiveSync() override;

    const ArchiveControls& controls() const { return ui_; }
    // Starts a push now unless one is running or the link is off.
    void kick();
    bool busy() const { return busy_; }
    // The text the HintLine shows for the last outcome (empty before the first).
    const QString& stateText() const { return state_; }

signals:
    void stateChanged(const QString& text);

private:
    void buildGroup();
    void save();
    void testConnection();
    void showState(const QString& text);
    void addOtherRooms();
    archive::ArchiveSettings settings() const;

    MainWindow& w_;
    ArchiveControls ui_;
    QTimer timer_;
    bool busy_ = false;
    archive::Backoff backoff_;
    struct Link;
    std::shared_ptr<Link> link_;  // the connection, used by one pool task at a time
    QString state_;
    HistoryController& history_;
    int historyGeneration_ = 0;  // the history list's refills: a late answer for an earlier one is dropped
};

ArchiveSync* attachArchive(MainWindow& w, FilingController& filing, HistoryController& history);

}  // namespace usws

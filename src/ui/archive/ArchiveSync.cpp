/*
 * Keeps the 科室服务器 group of the 设置 page and sends this room's outbox to the department archive in
 * small batches. kick drives sending. The single-shot timer, each filing and each save of enabled
 * settings call it. It collects up to kBatch outbox entries on the GUI thread and sends them on
 * the pool over the shared Link connection. Then it trims the sent entries and kicks again, or
 * notes the failure and waits a backoff delay. busy_ allows one batch in flight. After each refill
 * of the history list, addOtherRooms also asks the archive for the shown patient's examinations in
 * other rooms and appends them.
 */
#include "ui/archive/ArchiveSync.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <mutex>

#include "archive/ArchiveRead.h"
#include "archive/ArchiveSchema.h"
#include "archive/Outbox.h"
#include "common/Text.h"
#include "records/ExamDatabase.h"
#include "ui/MainWindow.h"
#include "ui/UiHelpers.h"
#include "ui/diagnosis/FilingController.h"
#include "ui/diagnosis/HistoryPanel.h"
#include "ui/dicom/OffThread.h"
#include "ui/settings/SettingsPage.h"

namespace usws {

namespace {
// Between looks at the outbox while all is sent.
constexpr int kIdleMs = 30000;
// Entries per batch: small, so the GUI thread reads for a few milliseconds at a time.
constexpr int kBatch = 20;
}  // namespace

// Each pool task captures link_ by shared_ptr, so the connection lives as long as a running task.
// conninfo records the settings the open connection was made with.
struct ArchiveSync::Link {
    std::mutex m;  // one pool task at a time uses the connection
    archive::PgConnection c;
    std::string conninfo;
};

ArchiveSync::ArchiveSync(MainWindow& w, FilingController& filing, HistoryController& history)
    : QObject(&w), w_(w), backoff_(std::chrono::seconds(5), std::chrono::minutes(5)), link_(std::make_shared<Link>()),
      history_(history) {
    buildGroup();
    // The list is cleared before each refill; the other rooms' rows follow once it is refilled.
    connect(history_.controls().list->model(), &QAbstractItemModel::modelReset, this, [this] {
        ++historyGeneration_;
        QTimer::singleShot(0, this, &ArchiveSync::addOtherRooms);
    });
    // The timer is single-shot, so every path through kick restarts it or leaves it to the
    // completion; the first look is 2 s after start.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ArchiveSync::kick);
    // A new filing is sent at once rather than after the idle wait.
    connect(&filing, &FilingController::filed, this, [this] { kick(); });
    timer_.start(2000);
}

ArchiveSync::~ArchiveSync() = default;

archive::ArchiveSettings ArchiveSync::settings() const { return archive::readArchiveSettings(w_.state().settingsPath()); }

void ArchiveSync::buildGroup() {
    QGroupBox* g = ui_.group = w_.controls().settingsPage->addGroup("科室服务器分组框", QStringLiteral("科室服务器"), 150);
    const auto s = settings();
    auto label = [&](const QString& text, int x, int y, int width) {
        auto* l = new QLabel(text, g);
        l->setGeometry(x, y, width, 22);
    };
    auto edit = [&](const char* name, const std::string& v, int x, int y, int width) {
        auto* e = named(new QLineEdit(qs(v), g), name);
        e->setGeometry(x, y, width, 22);
        // Every field saves as its edit finishes, so the settings file follows the group field by
        // field.
        connect(e, &QLineEdit::editingFinished, this, &ArchiveSync::save);
        return e;
    };
    ui_.enabled = named(new QCheckBox(QStringLiteral("上传到科室服务器"), g), "上传科室服务器复选框");
    ui_.enabled->setGeometry(16, 24, 150, 22);
    ui_.enabled->setChecked(s.enabled);
    connect(ui_.enabled, &QCheckBox::toggled, this, &ArchiveSync::save);
    label(QStringLiteral("检查室名称"), 180, 24, 72);
    ui_.room = edit("检查室名称编辑框", s.room, 254, 24, 130);

    label(QStringLiteral("服务器"), 16, 56, 48);
    ui_.hosts = edit("科室服务器地址编辑框", s.hosts, 66, 56, 200);
    ui_.hosts->setToolTip(QStringLiteral("一台或多台（主备），用逗号分隔"));
    label(QStringLiteral("端口"), 276, 56, 30);
    ui_.port = named(new QSpinBox(g), "科室服务器端口框");
    ui_.port->setRange(1, 65535);
    ui_.port->setValue(s.port);
    ui_.port->setGeometry(308, 56, 72, 22);
    connect(ui_.port, &QSpinBox::editingFinished, this, &ArchiveSync::save);
    label(QStringLiteral("数据库"), 392, 56, 44);
    ui_.database = edit("科室服务器数据库编辑框", s.database, 438, 56, 110);
    label(QStringLiteral("用户名"), 560, 56, 44);
    ui_.user = edit("科室服务器用户编辑框", s.user, 606, 56, 130);

    label(QStringLiteral("根证书"), 16, 88, 48);
    ui_.rootCert = edit("科室服务器根证书编辑框", s.rootCert, 66, 88, 200);
    label(QStringLiteral("客户端证书"), 276, 88, 68);
    ui_.clientCert = edit("科室服务器客户端证书编辑框", s.clientCert, 346, 88, 150);
    label(QStringLiteral("私钥"), 506, 88, 30);
    ui_.clientKey = edit("科室服务器私钥编辑框", s.clientKey, 538, 88, 106);
    ui_.test = named(new QPushButton(QStringLiteral("测试连接"), g), "科室服务器测试按钮");
    ui_.test->setGeometry(652, 86, 84, 26);
    connect(ui_.test, &QPushButton::clicked, this, &ArchiveSync::testConnection);
    // The group has no password field; this first status text says where the password goes.
    ui_.status = named(new QLabel(QStringLiteral("密码请放在 libpq 的密码文件（~/.pgpass，权限 0600）中，或使用客户端证书"), g),
                       "科室服务器状态标签");
    ui_.status->setGeometry(16, 118, 720, 22);
}

void ArchiveSync::save() {
    // Starts from the stored settings so that any setting this group does not show is kept.
    // Addresses, database and user lose all spaces, while the room name and file paths lose only
    // trailing ones.
    auto s = settings();
    s.enabled = ui_.enabled->isChecked();
    s.room = trimRightSpaces(ss(ui_.room->text()));
    s.hosts = removeSpaces(ss(ui_.hosts->text()));
    s.port = ui_.port->value();
    s.database = removeSpaces(ss(ui_.database->text()));
    s.user = removeSpaces(ss(ui_.user->text()));
    s.rootCert = trimRightSpaces(ss(ui_.rootCert->text()));
    s.clientCert = trimRightSpaces(ss(ui_.clientCert->text()));
    s.clientKey = trimRightSpaces(ss(ui_.clientKey->text()));
    // A failed write is only reported in the status label; an enabled link still kicks.
    if (!archive::writeArchiveSettings(w_.state().settingsPath(), s)) ui_.status->setText(QStringLiteral("无法保存设置"));
    if (s.enabled) kick();
}

void ArchiveSync::testConnection() {
    // Saves first so the test uses the fields as they now read.
    save();
    const std::string conninfo = archive::connectionString(settings());
    if (conninfo.empty()) {
        ui_.status->setText(QStringLiteral("请先填写科室服务器的地址"));
        return;
    }
    ui_.test->setEnabled(false);
    ui_.status->setText(QStringLiteral("正在连接科室服务器…"));
    offThread<std::string>(
        this,
        [conninfo] {
            archive::PgConnection c;
            if (!c.open(conninfo)) return "无法连接科室服务器：" + c.error();
            const std::string why = archive::checkArchive(c, archive::kRoomFormat);
            return why.empty() ? std::string() : why;
        },
        [this](std::string& why) {
            // The button stays disabled from the start of the test until this answer.
            ui_.test->setEnabled(true);
            ui_.status->setText(why.empty() ? QStringLiteral("科室服务器连接正常") : qs(why));
        });
}

void ArchiveSync::showState(const QString& text) {
    // Only a change reaches the hint line and the signal, so repeated idle kicks do not show the
    // same text again.
    if (text == state_) return;
    state_ = text;
    w_.hintLine()->show(text);
    emit stateChanged(text);
}

void ArchiveSync::kick() {
    // A kick during a send is ignored. The completion kicks again, so a filing made meanwhile is
    // still sent.
    if (busy_) return;
    // Stops a pending timeout so it cannot fire in addition to this kick.
    timer_.stop();
    const auto s = settings();
    records::ExamDatabase* db = w_.store().exam();
    // No link or no open examination file: look again after kIdleMs.
    if (!s.enabled || s.hosts.empty() || !db) {
        timer_.start(kIdleMs);
        return;
    }
    auto batch = std::make_shared<archive::Batch>();
    std::string why;
    if (!archive::collectBatch(*db, {s.room, kBatch}, *batch, why)) {
        showState(qs("待上传（" + why + "）"));
        timer_.start(kIdleMs);
        return;
    }
    if (batch->empty()) {
        showState(QStringLiteral("科室服务器：已同步"));
        timer_.start(kIdleMs);
        return;
    }
    busy_ = true;
    struct Outcome {
        bool ok = false, lost = false;
        std::string why;
    };
    // The file path is kept so the completion can tell whether the same file is still open.
    const std::string conninfo = archive::connectionString(s), file = db->path();
    offThread<Outcome>(
        this,
        [link = link_, conninfo, batch] {
            Outcome o;
            std::lock_guard<std::mutex> lock(link->m);
            // The connection is reused while the settings are unchanged. After a drop or a
            // settings change it is reopened and the archive's format is checked again against the
            // batch's.
            if (!link->c.connected() || link->conninfo != conninfo) {
                link->conninfo = conninfo;
                if (!link->c.open(conninfo)) {
                    o.why = "无法连接科室服务器：" + link->c.error();
                    o.lost = true;
                    return o;
                }
                if (std::string refused = archive::checkArchive(link->c, batch->format); !refused.empty()) {
                    // Closing it after a refusal makes the next attempt reconnect and check again.
                    link->c.close();
                    o.why = refused;
                    return o;
                }
            }
            o.ok = archive::sendBatch(link->c, *batch, o.why, o.lost);
            return o;
        },
        [this, batch, file](Outcome& o) {
            // Cleared first so the kick calls below may start the next batch.
            busy_ = false;
            records::ExamDatabase* now = w_.store().exam();
            // Another file opened meanwhile: its outbox is not the one this batch came from.
            if (!now || now->path() != file) return kick();
            if (o.ok && archive::trimBatch(*now, *batch)) {
                backoff_.reset();
                // After success the next batch goes at once. 45 queued entries go as 20, 20 and 5,
                // and the empty batch that follows shows 已同步.
                return kick();
            }
            // Sent but not removed from the outbox: treated as a failure so the queue and the
            // status agree.
            if (o.ok) o.why = "无法更新本机的上传队列";
            archive::noteFailure(*now, o.why);
            const long long queued = archive::outboxStatus(now->table()).queued;
            showState(QStringLiteral("待上传 %1 条（上次错误：%2）").arg(queued).arg(qs(o.why)));
            // The queued count and last error stay shown until the retry after backoff_.next().
            timer_.start(int(backoff_.next().count()));
        });
}

void ArchiveSync::addOtherRooms() {
    const auto s = settings();
    records::ExamDatabase* db = w_.store().exam();
    const auto& patient = history_.shownPatient();
    // Asks only when the link is on, a file is open and the shown patient has an id.
    if (!s.enabled || s.hosts.empty() || !db || !patient || patient->id.empty()) return;
    const int generation = historyGeneration_;
    // This room's station is taken now so the completion can skip this room's rows.
    const std::string station = archive::roomStation(*db), id = patient->id, issuer = patient->issuer;
    struct Found {
        bool ok = false;
        std::vector<archive::ArchivedExam> exams;
    };
    offThread<Found>(
        this,
        [conninfo = archive::connectionString(s), id, issuer] {
            Found f;
            archive::PgConnection c;
            // Any failure leaves ok false and the answer is dropped without a message; the local
            // rows stay as listed.
            if (c.open(conninfo) && archive::checkArchive(c, archive::kRoomFormat).empty())
                f.exams = archive::archiveHistory(c, id, issuer, &f.ok);
            return f;
        },
        [this, generation, station, id](Found& f) {
            const auto& now = history_.shownPatient();
            // Also dropped when the list has been refilled or another patient is shown since the
            // question.
            if (!f.ok || generation != historyGeneration_ || !now || now->id != id) return;
            QTreeWidget* list = history_.controls().list;
            for (const auto& e : f.exams) {
                if (e.station == station) continue;  // this room's own rows are listed already
                // The date is the first 10 characters of the time text. The room is prefixed to
                // the third column, and the uid goes under Qt::UserRole like the list's other
                // rows.
                auto* item = new QTreeWidgetItem(list, {qs(e.timeText.substr(0, 10)), qs(e.examiner),
                                                        QStringLiteral("〔%1〕").arg(qs(e.room)) + qs(e.firstImpressionLine)});
                item->setData(0, Qt::UserRole, qs(e.uid));
                item->setToolTip(2, QStringLiteral("%1的检查").arg(qs(e.room)));
            }
            // Newest first, as the list is.
            list->sortItems(0, Qt::DescendingOrder);
        });
}

ArchiveSync* attachArchive(MainWindow& w, FilingController& filing, HistoryController& history) {
    return new ArchiveSync(w, filing, history);
}

}  // namespace usws

/*
 * Adds the 本机 / 全科 switch above the 记录 page's search results and answers 全科 searches and
 * statistics from the department archive. The constructor puts two radio buttons on the results'
 * parent and gives the search panel a department-search callback. It also keeps the switch's
 * visibility in step with the archive link's checkbox and hosts edit. search runs the query on the
 * pool through offThread, and a generation counter drops answers that arrive after a newer search.
 * show tags each row with its room under kRoomRole, and opened uses that tag to tell another
 * room's row from this room's own.
 */
#include "ui/archive/ArchiveScope.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "archive/ArchiveSchema.h"
#include "archive/ArchiveSettings.h"
#include "archive/ArchiveStats.h"
#include "common/Seams.h"
#include "ui/MainWindow.h"
#include "ui/UiHelpers.h"
#include "ui/archive/ArchiveSync.h"
#include "ui/dicom/OffThread.h"
#include "ui/records/RecordsUi.h"
#include "ui/records/SearchPanel.h"
#include "ui/stats/StatsWindow.h"

namespace usws {

namespace {
constexpr int kSwitchHeight = 24;
// Stored on the title column only by show; a row without it came from the panel's own local
// search.
constexpr int kRoomRole = Qt::UserRole + 2;  // the room of a 全科 result
}  // namespace

ArchiveScope::ArchiveScope(MainWindow& w, SearchPanel& panel, ArchiveSync& sync) : QObject(&w), w_(w), search_(panel) {
    QTreeWidget* results = search_.results();
    QWidget* group = results->parentWidget();
    ui_.local = named(new QRadioButton(QStringLiteral("本机"), group), "搜索本机单选框");
    ui_.department = named(new QRadioButton(QStringLiteral("全科"), group), "搜索全科单选框");
    ui_.local->setChecked(true);
    ui_.local->setToolTip(QStringLiteral("只搜索本检查室的记录"));
    ui_.department->setToolTip(QStringLiteral("在科室服务器上搜索各检查室的记录"));
    // Both buttons sit on the list's top line; updateSwitch moves the list down by kSwitchHeight
    // to free it, and the buttons are 2 px shorter than that gap.
    ui_.local->setGeometry(results->x() + 62, results->y(), 60, kSwitchHeight - 2);
    ui_.department->setGeometry(results->x() + 144, results->y(), 60, kSwitchHeight - 2);
    // search returns false while 本机 is checked, leaving the search to the panel, and true once it
    // has handled a 全科 request, whether it listed rows or said why not.
    search_.setDepartmentSearch([this](const records::SearchCriteria& c) { return search(c); });
    // A click and an activation both reach opened, which speaks only for rows of other rooms.
    connect(results, &QTreeWidget::itemClicked, this, [this] { opened(); });
    connect(results, &QTreeWidget::itemActivated, this, [this] { opened(); });
    // The switch follows the link's checkbox and address.
    const auto& link = sync.controls();
    // ArchiveSync connected its save to these same signals earlier in its own constructor, so Qt
    // runs save first and updateSwitch reads the settings just written.
    connect(link.enabled, &QCheckBox::toggled, this, &ArchiveScope::updateSwitch);
    connect(link.hosts, &QLineEdit::editingFinished, this, &ArchiveScope::updateSwitch);
    // Run once now so the switch and the list's offset match the stored settings before any edit.
    updateSwitch();
}

// Reads the settings file on every call. why is set only when the result is empty.
std::string ArchiveScope::connectionString(std::string& why) const {
    const auto s = archive::readArchiveSettings(w_.state().settingsPath());
    if (!s.enabled || s.hosts.empty()) {
        why = "尚未设置科室服务器（设置页的“科室服务器”），全科范围不可用";
        return {};
    }
    const std::string c = archive::connectionString(s);
    if (c.empty()) why = "科室服务器的设置不完整，全科范围不可用";
    return c;
}

void ArchiveScope::updateSwitch() {
    const auto s = archive::readArchiveSettings(w_.state().settingsPath());
    // Hiding the switch also forces 本机, so a hidden 全科 choice cannot stay in effect.
    const bool on = s.enabled && !s.hosts.empty();
    ui_.local->setVisible(on);
    ui_.department->setVisible(on);
    if (!on) ui_.local->setChecked(true);
    // The list gives the switch its top line while it is shown.
    if (on != shifted_) {
        QTreeWidget* results = search_.results();
        const int d = on ? kSwitchHeight : -kSwitchHeight;
        results->setGeometry(results->x(), results->y() + d, results->width(), results->height() - d);
        shifted_ = on;
    }
}

bool ArchiveScope::search(const records::SearchCriteria& c) {
    if (!ui_.department->isChecked()) return false;
    QPushButton* go = search_.controls().search;
    std::string why;
    const std::string conninfo = connectionString(why);
    if (conninfo.empty()) {
        // Resets the search button's text, as the completion does, because this path ends without
        // a query.
        go->setText(QStringLiteral("搜索"));
        MessageBox::inform(why, "提示");
        // Emitted on refusal too, so listeners always see the 全科 search end.
        emit departmentSearched();
        return true;
    }
    // The completion compares its captured copy with this counter.
    const int generation = ++generation_;
    struct Found {
        bool ok = false;
        std::string why;
        std::vector<archive::ArchivedExam> exams;
    };
    offThread<Found>(
        this,
        [conninfo, c] {
            Found f;
            archive::PgConnection pg;
            if (!pg.open(conninfo)) {
                f.why = "无法连接科室服务器，全科搜索暂不可用（本机搜索不受影响）：" + pg.error();
                return f;
            }
            // A non-empty text from checkArchive is a refusal and is shown to the user as is.
            if (std::string refused = archive::checkArchive(pg, archive::kRoomFormat); !refused.empty()) {
                f.why = refused;
                return f;
            }
            f.exams = archive::archiveFind(pg, c, &f.ok);
            if (!f.ok) f.why = "科室服务器搜索失败：" + pg.error();
            return f;
        },
        [this, generation, go](Found& f) {
            // A later search now owns the button and the list, so a stale answer is dropped
            // without a message or a signal.
            if (generation != generation_) return;
            go->setText(QStringLiteral("搜索"));
            if (!f.ok) {
                MessageBox::inform(f.why, "提示");
            } else {
                show(f.exams);
            }
            emit departmentSearched();
        });
    return true;
}

void ArchiveScope::show(const std::vector<archive::ArchivedExam>& exams) {
    QTreeWidget* results = search_.results();
    // Replaces whatever the list held; rows are numbered from 1 (++n), and the room is prefixed to
    // the title as 〔room〕.
    results->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(exams.size()));
    int n = 0;
    for (const auto& e : exams) {
        const QString path = qs(e.path);
        const QString room = qs(e.room);
        auto* item = new QTreeWidgetItem({QStringLiteral("〔%1〕").arg(room) + qs(e.title), qs(e.sexText), path,
                                          QString::number(++n), SearchPanel::pathDate(path), qs(e.patientId)});
        item->setData(SearchPanel::TitleColumn, kRoomRole, room);
        // Every column's tooltip gives the room and the path, so the row's origin shows wherever
        // it is hovered.
        for (int col = 0; col < SearchPanel::ColumnCount; ++col) item->setToolTip(col, room + QStringLiteral("：") + path);
        items.append(item);
    }
    results->addTopLevelItems(items);
    SearchPanel::layoutColumns(results);
}

void ArchiveScope::opened() {
    QTreeWidgetItem* item = search_.results()->currentItem();
    if (!item) return;
    const QVariant room = item->data(SearchPanel::TitleColumn, kRoomRole);
    // No room tag means the row is this room's own.
    if (!room.isValid()) return;  // this room's own result: the search panel opens it
    // Another room's report cannot be opened here; the user only gets this explanation.
    MessageBox::inform("这是" + ss(room.toString()) + "的检查（" + ss(item->text(SearchPanel::PathColumn)) +
                           "），报告保存在该检查室；本室的检查请在“本机”范围中打开。",
                       "提示");
}

ArchiveScope* attachArchiveScopes(MainWindow& w, RecordsUi& records, ArchiveSync& sync) {
    auto* scope = new ArchiveScope(w, records.search(), sync);
    // The statistics window asks through this callback. It returns an empty function, with why
    // set, when there is no connection string. Otherwise it returns a function that holds only the
    // connection string and opens its own connection for each query.
    setDepartmentStats([scope](std::string& why) -> std::function<records::StatsResult(const records::StatsQuery&)> {
        const std::string conninfo = scope->connectionString(why);
        if (conninfo.empty()) return {};
        return [conninfo](const records::StatsQuery& q) {
            archive::PgConnection pg;
            records::StatsResult r;
            if (!pg.open(conninfo)) {
                r.error = "无法连接科室服务器，全科统计暂不可用：" + pg.error();
                return r;
            }
            if (std::string refused = archive::checkArchive(pg, archive::kRoomFormat); !refused.empty()) {
                r.error = refused;
                return r;
            }
            return archive::archiveStatistics(pg, q);
        };
    });
    return scope;
}

}  // namespace usws

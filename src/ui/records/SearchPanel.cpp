#include "ui/records/SearchPanel.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>

#include "common/Seams.h"
#include "common/Text.h"
#include "records/ExamDatabase.h"
#include "records/PatientIndex.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsForm.h"
#include "ui/UiHelpers.h"
#include "ui/login/LoginController.h"

namespace usws {

SearchControls buildSearchPanel(QGroupBox* group) {
    SearchControls ui;
    int y = 24;
    auto row = [&](const char* label, const char* labelName, const char* edit) {
        auto* l = new QLabel(QString::fromUtf8(label), group);
        l->setObjectName(QString::fromUtf8(labelName));
        l->setGeometry(10, y, 56, 22);
        auto* e = named(new QLineEdit(group), edit);
        e->setGeometry(68, y, 156, 22);
        y += 28;
        return e;
    };
    ui.name = row("患者姓名", "搜姓名标签", "搜姓名编辑框");
    ui.referrer = row("送检医师", "开单人标签", "开单人编辑框");
    ui.examiner = row("检查医师", "报告人标签", "报告人编辑框");
    ui.keyword = row("关键字", "关键字标签", "关键字编辑框");
    ui.clear = named(new QPushButton(QStringLiteral("清空"), group), "清空按钮");
    ui.clear->setGeometry(68, y, 74, 26);
    ui.search = named(new QPushButton(QStringLiteral("搜索"), group), "搜索按钮");
    ui.search->setGeometry(150, y, 74, 26);
    y += 34;

    QTreeWidget* results = ui.results = named(new QTreeWidget(group), "搜索结果超级列表框");
    results->setGeometry(6, y, 222, 642 - y - 8);
    results->setRootIsDecorated(false);
    results->setColumnCount(SearchPanel::ColumnCount);
    results->setHeaderLabels({QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("路径"), QStringLiteral("序号"),
                              QStringLiteral("日期"), QStringLiteral("患者编号")});
    // A returning patient's visits differ by their date only: name, sex, date and number stand whole
    // in the list's width; the patient id (which tells two people of one name apart) and the path
    // (which repeats date and name) follow them, whole, with a horizontal scroll bar when they do not
    // fit; the path is also the item's tooltip.
    QHeaderView* header = results->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(24);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->moveSection(header->visualIndex(SearchPanel::DateColumn), 2);
    header->moveSection(header->visualIndex(SearchPanel::NumberColumn), 3);
    header->moveSection(header->visualIndex(SearchPanel::PatientIdColumn), 4);
    header->setTextElideMode(Qt::ElideNone);
    results->setTextElideMode(Qt::ElideNone);
    results->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    results->setSelectionMode(QAbstractItemView::SingleSelection);
    SearchPanel::layoutColumns(results);
    return ui;
}

SearchPanel::SearchPanel(MainWindow& w, QGroupBox* group, RecordTreeController& tree, RecordsForm& form)
    : QObject(&w), w_(w), tree_(tree), form_(form), ui_(buildSearchPanel(group)) {
    connect(ui_.search, &QPushButton::clicked, this, &SearchPanel::search);
    connect(ui_.clear, &QPushButton::clicked, this, &SearchPanel::clearSearch);
    connect(ui_.results, &QTreeWidget::itemClicked, this, [this] { openResult(); });
    connect(ui_.results, &QTreeWidget::itemActivated, this, [this] { openResult(); });
}

QString SearchPanel::pathDate(const QString& path) {
    static const QRegularExpression date(QStringLiteral("^(\\d{1,4})年(?:\\\\(\\d{1,2})月(?:\\\\(\\d{1,2})—)?)?"));
    const QRegularExpressionMatch m = date.match(path);
    if (!m.hasMatch()) return {};
    QString out = m.captured(1);
    if (m.capturedLength(2)) out += QLatin1Char('-') + m.captured(2).rightJustified(2, QLatin1Char('0'));
    if (m.capturedLength(3)) out += QLatin1Char('-') + m.captured(3).rightJustified(2, QLatin1Char('0'));
    return out;
}

void SearchPanel::layoutColumns(QTreeWidget* results) {
    QHeaderView* header = results->header();
    const QFontMetrics fm = results->fontMetrics();
    const QFontMetrics hm = header->fontMetrics();
    auto needed = [&](int column, const QString& widest) {
        const QString caption = results->headerItem()->text(column);
        return std::max(fm.horizontalAdvance(widest) + 8, hm.horizontalAdvance(caption) + 8);
    };
    // The numbers run from 1, so the last is the widest; of the paths only the longest few are
    // measured (a keyword can list every row of a large file).
    const int count = results->topLevelItemCount();
    const QString number = count ? results->topLevelItem(count - 1)->text(NumberColumn) : QStringLiteral("9");
    qsizetype longest = 0;
    for (int i = 0; i < count; ++i) longest = std::max(longest, results->topLevelItem(i)->text(PathColumn).size());
    qsizetype longestId = 0;
    for (int i = 0; i < count; ++i) longestId = std::max(longestId, results->topLevelItem(i)->text(PatientIdColumn).size());
    int pathWidth = 0, titleWidth = 0, idWidth = 0;
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem* item = results->topLevelItem(i);
        const QString p = item->text(PathColumn);
        if (p.size() + 3 >= longest) pathWidth = std::max(pathWidth, fm.horizontalAdvance(p));
        const QString id = item->text(PatientIdColumn);
        if (id.size() + 3 >= longestId) idWidth = std::max(idWidth, fm.horizontalAdvance(id));
        // Names are short: each is measured, icon and margins added.
        titleWidth = std::max(titleWidth, fm.horizontalAdvance(item->text(TitleColumn)) + results->iconSize().width() + 4);
    }
    const int sex = needed(SexColumn, QStringLiteral("男"));
    const int date = needed(DateColumn, QStringLiteral("0000-00-00"));
    const int num = needed(NumberColumn, QString(number.size(), QLatin1Char('0')));
    // The name takes what the other three leave of the visible width (the vertical bar's room kept),
    // and never less than its widest name.
    const int visible = results->width() - 2 * results->frameWidth() - results->verticalScrollBar()->sizeHint().width();
    const int name = std::max({needed(TitleColumn, QStringLiteral("名字")), titleWidth + 8, visible - sex - date - num});
    header->resizeSection(TitleColumn, name);
    header->resizeSection(SexColumn, sex);
    header->resizeSection(DateColumn, date);
    header->resizeSection(NumberColumn, num);
    header->resizeSection(PatientIdColumn, std::max(idWidth + 14, hm.horizontalAdvance(QStringLiteral("患者编号")) + 12));
    header->resizeSection(PathColumn, std::max(pathWidth + 14, hm.horizontalAdvance(QStringLiteral("路径")) + 12));
}

void SearchPanel::search() {
    QPushButton* go = ui_.search;
    QTreeWidget* results = ui_.results;
    auto text = [](QLineEdit* e) { return removeSpaces(ss(e->text())); };
    go->setText(QStringLiteral("正搜索中…"));
    records::SearchCriteria c{text(ui_.name), text(ui_.referrer), text(ui_.examiner), text(ui_.keyword)};
    results->clear();
    hasList_ = false;
    if (c.empty()) {
        go->setText(QStringLiteral("搜索"));
        MessageBox::inform("您还没有输入要搜索的内容呢~", "提示", MsgIcon::None);
        return;
    }
    if (department_ && department_(c)) return;
    go->repaint();  // the caption shows while the scan runs
    std::vector<records::SearchHit> hits;
    if (auto* db = w_.store().exam()) {
        hits = db->search(c);
        if (db->damaged()) {  // the hits read before the damaged page would pass for all of them
            go->setText(QStringLiteral("搜索"));
            MessageBox::inform(damagedDatabaseText(db->path()), "提示", MsgIcon::Information);
            return;
        }
    }
    listed_ = c;
    hasList_ = true;
    fill(hits);
    go->setText(QStringLiteral("搜索"));
}

namespace {
constexpr int kIndexRole = Qt::UserRole;       // 项目索引 when the list was made
constexpr int kRowidRole = Qt::UserRole + 1;   // the row's storage key
}  // namespace

void SearchPanel::fill(const std::vector<records::SearchHit>& hits) {
    QTreeWidget* results = ui_.results;
    results->clear();
    // The patient ids of all hits in one pass (a keyword can hit every row of a large file).
    std::vector<std::string> ids;
    if (auto* db = w_.store().exam()) {
        std::vector<long long> rowids;
        rowids.reserve(hits.size());
        for (const auto& h : hits) rowids.push_back(h.rowid);
        ids = records::patientIdsOfRows(*db, rowids);
    }
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(hits.size()));
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const auto& h = hits[i];
        const QString path = qs(h.path);
        auto* item = new QTreeWidgetItem({qs(h.title), qs(h.sexText), path, QString::number(h.number), pathDate(path),
                                          i < ids.size() ? qs(ids[i]) : QString()});
        item->setIcon(TitleColumn, RecordTreeController::icon(h.image, h.stateImage));
        item->setData(TitleColumn, kIndexRole, h.index);
        item->setData(TitleColumn, kRowidRole, h.rowid);
        for (int c = 0; c < ColumnCount; ++c) item->setToolTip(c, path);
        items.append(item);
    }
    results->addTopLevelItems(items);
    layoutColumns(results);
}

void SearchPanel::refresh() {
    QTreeWidget* results = ui_.results;
    if (!hasList_) {
        results->clear();
        return;
    }
    QTreeWidgetItem* current = results->currentItem();
    const qlonglong chosen = current ? current->data(TitleColumn, kRowidRole).toLongLong() : 0;
    std::vector<records::SearchHit> hits;
    if (auto* db = w_.store().exam()) {
        hits = db->search(listed_);
        if (db->damaged()) {  // a partial list after damage would pass for all of the hits
            results->clear();
            hasList_ = false;
            return;
        }
    }
    fill(hits);
    if (chosen == 0) return;
    for (int i = 0; i < results->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = results->topLevelItem(i);
        if (item->data(TitleColumn, kRowidRole).toLongLong() == chosen) {
            const QSignalBlocker quiet(results);  // keeping the choice opens nothing
            results->setCurrentItem(item);
            break;
        }
    }
}

void SearchPanel::clearResults() {
    ui_.results->clear();
    hasList_ = false;
    listed_ = {};
}

void SearchPanel::clearSearch() {
    for (QLineEdit* e : {ui_.keyword, ui_.referrer, ui_.examiner}) e->clear();
    clearResults();
}

void SearchPanel::openResult() {
    QTreeWidget* results = ui_.results;
    QTreeWidgetItem* item = results->currentItem();
    if (!item || results->indexOfTopLevelItem(item) < 0) return;
    if (!item->data(TitleColumn, kIndexRole).isValid()) return;  // another room's examination
    auto* db = w_.store().exam();
    if (!db) return;
    // What the result names: its row's storage key and its path. The index it remembers is only a
    // place in the table, which a deletion hands to the next row.
    const qlonglong rowid = item->data(TitleColumn, kRowidRole).toLongLong();
    const QString path = item->text(PathColumn);
    auto names = [&](const QTreeWidgetItem* it) {
        const int k = it->data(TitleColumn, kIndexRole).toInt();
        return db->rowidOf(k) == rowid && qs(db->pathOf(k)) == path;
    };
    if (!names(item)) {
        const QSignalBlocker quiet(results);
        refresh();
        item = nullptr;
        for (int i = 0; i < results->topLevelItemCount() && !item; ++i) {
            QTreeWidgetItem* it = results->topLevelItem(i);
            if (it->data(TitleColumn, kRowidRole).toLongLong() == rowid && it->text(PathColumn) == path) item = it;
        }
        if (!item || !names(item)) {
            results->setCurrentItem(nullptr);
            MessageBox::inform("这条检查记录（" + ss(path) + "）已被删除，搜索结果已刷新。", "提示");
            return;
        }
        results->setCurrentItem(item);
    }
    const int k = item->data(TitleColumn, kIndexRole).toInt();
    tree_.selectItem(k);
    tree_.expandItem(k);
    form_.showRow(k);
}

}  // namespace usws

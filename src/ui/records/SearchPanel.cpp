#include "ui/records/SearchPanel.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "common/Seams.h"
#include "common/Text.h"
#include "records/ExamDatabase.h"
#include "ui/MainWindow.h"
#include "ui/records/RecordTree.h"
#include "ui/records/RecordsForm.h"
#include "ui/UiHelpers.h"

namespace usws {

SearchPanel::SearchPanel(MainWindow& w, RecordTreeController& tree, RecordsForm& form)
    : QObject(&w), w_(w), tree_(tree), form_(form) {
    auto* group = w.named<QGroupBox>("搜索分组框");
    if (!group) return;
    int y = 24;
    auto row = [&](const char* label, const char* labelName, const char* edit) {
        auto* l = new QLabel(QString::fromUtf8(label), group);
        l->setObjectName(QString::fromUtf8(labelName));
        l->setGeometry(10, y, 56, 22);
        named(new QLineEdit(group), edit)->setGeometry(68, y, 156, 22);
        y += 28;
    };
    row("患者姓名", "搜姓名标签", "搜姓名编辑框");
    row("送检医师", "开单人标签", "开单人编辑框");
    row("检查医师", "报告人标签", "报告人编辑框");
    row("关键字", "关键字标签", "关键字编辑框");
    auto* clear = named(new QPushButton(QStringLiteral("清空"), group), "清空按钮");
    clear->setGeometry(68, y, 74, 26);
    auto* go = named(new QPushButton(QStringLiteral("搜索"), group), "搜索按钮");
    go->setGeometry(150, y, 74, 26);
    y += 34;

    results_ = named(new QTreeWidget(group), "搜索结果超级列表框");
    results_->setGeometry(6, y, 222, 642 - y - 8);
    results_->setRootIsDecorated(false);
    results_->setColumnCount(4);
    results_->setHeaderLabels({QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("路径"), QStringLiteral("序号")});
    // Every column within the list's width: name, sex and number keep their room and the path takes
    // the rest, shortened in the middle when long (its whole text is the item's tooltip).
    QHeaderView* header = results_->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(24);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->resizeSection(0, 66);
    header->resizeSection(1, 34);
    header->resizeSection(3, 38);
    results_->setTextElideMode(Qt::ElideMiddle);
    results_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    results_->setSelectionMode(QAbstractItemView::SingleSelection);

    connect(go, &QPushButton::clicked, this, &SearchPanel::search);
    connect(clear, &QPushButton::clicked, this, &SearchPanel::clearSearch);
    connect(results_, &QTreeWidget::itemClicked, this, [this] { openResult(); });
    connect(results_, &QTreeWidget::itemActivated, this, [this] { openResult(); });
}

void SearchPanel::search() {
    auto* go = w_.named<QPushButton>("搜索按钮");
    auto text = [&](const char* name) {
        auto* e = w_.named<QLineEdit>(name);
        return e ? removeSpaces(ss(e->text())) : std::string();
    };
    if (go) go->setText(QStringLiteral("正搜索中…"));
    records::SearchCriteria c{text("搜姓名编辑框"), text("开单人编辑框"), text("报告人编辑框"), text("关键字编辑框")};
    results_->clear();
    if (c.empty()) {
        if (go) go->setText(QStringLiteral("搜索"));
        MessageBox::inform("您还没有输入要搜索的内容呢~", "提示", MsgIcon::None);
        return;
    }
    if (go) go->repaint();  // the caption shows while the scan runs
    std::vector<records::SearchHit> hits;
    if (auto* db = w_.store().exam()) hits = db->search(c);
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(hits.size()));
    for (const auto& h : hits) {
        auto* item = new QTreeWidgetItem({qs(h.title), qs(h.sexText), qs(h.path), QString::number(h.number)});
        item->setIcon(0, RecordTreeController::icon(h.image, h.stateImage));
        item->setData(0, Qt::UserRole, h.index);
        item->setToolTip(2, qs(h.path));
        items.append(item);
    }
    results_->addTopLevelItems(items);
    if (go) go->setText(QStringLiteral("搜索"));
}

void SearchPanel::clearSearch() {
    for (const char* n : {"关键字编辑框", "开单人编辑框", "报告人编辑框"})
        if (auto* e = w_.named<QLineEdit>(n)) e->clear();
    results_->clear();
}

void SearchPanel::openResult() {
    QTreeWidgetItem* item = results_->currentItem();
    if (!item || results_->indexOfTopLevelItem(item) < 0) return;
    const int k = item->data(0, Qt::UserRole).toInt();
    tree_.selectItem(k);
    tree_.expandItem(k);
    form_.showRow(k);
}

}  // namespace usws

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <string>
#include <utility>

#include "common/Text.h"
#include "ui/templates/TemplateWindowControls.h"
#include "ui/UiHelpers.h"

namespace usws {
namespace {

TemplatePageControls buildPage(QTabWidget* tabs, bool edit) {
    TemplatePageControls pg;
    auto* page = pg.page = new QWidget;
    page->setObjectName(edit ? QStringLiteral("编辑模板页") : QStringLiteral("调用模板页"));
    page->setMouseTracking(true);
    tabs->addTab(page, edit ? QStringLiteral("编辑模板") : QStringLiteral("调用模板"));
    const char* prefix = edit ? "编辑" : "调用";
    auto name = [&](const char* rest) { return std::string(prefix) + rest; };

    auto label = [&](const char* text, const char* rest, int x, int y, int w) {
        auto* l = new QLabel(QString::fromUtf8(text), page);
        l->setObjectName(qs(name(rest)));
        l->setGeometry(x, y, w, 22);
        return l;
    };
    pg.organLabel = label("器官名称", "器官名称标签", 10, 8, 56);
    pg.organCombo = named(new QComboBox(page), name("器官组合框").c_str());
    pg.organCombo->setGeometry(68, 8, 170, 22);
    pg.organCombo->setEditable(edit);
    pg.diseaseLabel = label("疾病名称", "疾病名称标签", 256, 8, 56);
    pg.diseaseCombo = named(new QComboBox(page), name("疾病组合框").c_str());
    pg.diseaseCombo->setGeometry(314, 8, 200, 22);
    pg.diseaseCombo->setEditable(edit);
    pg.organCombo->setInsertPolicy(QComboBox::NoInsert);
    pg.diseaseCombo->setInsertPolicy(QComboBox::NoInsert);

    pg.restore = named(new QPushButton(QStringLiteral("复原"), page), name("复原按钮").c_str());
    pg.restore->setGeometry(546, 6, 70, 26);
    pg.act = named(new QPushButton(edit ? QStringLiteral("保存") : QStringLiteral("确认"), page),
                   edit ? "编辑保存按钮" : "调用确认按钮");
    pg.act->setGeometry(626, 6, 70, 26);

    pg.descriptionLabel = label("描述", "描述标签", 10, 38, 40);
    pg.description = named(new QPlainTextEdit(page), name("描述编辑框").c_str());
    pg.description->setGeometry(10, 58, 688, 142);
    pg.conclusionLabel = label("结论", "结论标签", 10, 202, 40);
    pg.conclusion = named(new QPlainTextEdit(page), name("结论编辑框").c_str());
    pg.conclusion->setGeometry(10, 222, 688, 56);
    for (QPlainTextEdit* e : {pg.description, pg.conclusion}) e->setContextMenuPolicy(Qt::NoContextMenu);
    return pg;
}

}  // namespace

TemplateWindowControls buildTemplateWindow(QWidget* window) {
    TemplateWindowControls ui;
    ui.tree = named(new QTreeWidget(window), "模板树");
    ui.tree->setGeometry(4, 4, 233, 335);
    ui.tree->setHeaderHidden(true);
    ui.tree->setColumnCount(1);
    ui.tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui.tree->setContextMenuPolicy(Qt::CustomContextMenu);

    ui.hint = named(new QLabel(window), "个人模板提示透明标签");
    ui.hint->setGeometry(246, 4, 710, 20);
    ui.hint->setAutoFillBackground(false);
    ui.hint->setAttribute(Qt::WA_TranslucentBackground);

    ui.tabs = named(new QTabWidget(window), "个人模板高级选择夹");
    ui.tabs->setGeometry(242, 26, 715, 313);
    ui.tabs->setMouseTracking(true);
    ui.tabs->tabBar()->setMouseTracking(true);
    ui.pages[0] = buildPage(ui.tabs, true);
    ui.pages[1] = buildPage(ui.tabs, false);
    ui.tabs->setCurrentIndex(1);

    ui.treeMenu = new QMenu(window);
    ui.treeMenu->setObjectName(QStringLiteral("树形框右键"));
    ui.rename = ui.treeMenu->addAction(QStringLiteral("重命名"));
    ui.treeMenu->addSeparator();
    ui.mark = ui.treeMenu->addAction(QStringLiteral("平移此项"));
    ui.moveBefore = ui.treeMenu->addAction(QStringLiteral("移动到此项前"));
    ui.moveAfter = ui.treeMenu->addAction(QStringLiteral("移动到此项后"));
    ui.treeMenu->addSeparator();
    ui.remove = ui.treeMenu->addAction(QStringLiteral("删除此项"));

    ui.inputMenu = new QMenu(window);
    ui.inputMenu->setObjectName(QStringLiteral("输入右键"));
    ui.fontSizes = ui.inputMenu->addMenu(QStringLiteral("字体大小"));
    ui.fontSizes->setObjectName(QStringLiteral("字体大小"));
    const std::pair<const char*, int> sizes[] = {
        {"小五9磅", 9}, {"默认10磅", 10}, {"五号11磅", 11}, {"小四12磅", 12}, {"四号14磅", 14}};
    for (const auto& [text, pt] : sizes) ui.fontSizes->addAction(QString::fromUtf8(text))->setData(pt);
    for (const TemplatePageControls& pg : ui.pages)
        for (QPlainTextEdit* box : {pg.description, pg.conclusion}) {
            QAction* clear = ui.inputMenu->addAction(QStringLiteral("清空"), box, &QPlainTextEdit::clear);
            clear->setObjectName(box->objectName() + QStringLiteral("清空"));
        }
    return ui;
}

}  // namespace usws

#include "ui/SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/UiHelpers.h"

namespace usws {
namespace {

// Lays a group's controls out left to right on one line.
class Row {
public:
    Row(QWidget* page, const char* name, const QString& title, int y) {
        group_ = named(new QGroupBox(title, page), name);
        group_->setGeometry(48, y - kPageTop, 892, 60);
    }
    void label(const QString& text, int w = 64) {
        auto* l = new QLabel(text, group_);
        l->setGeometry(x_, 24, w, 24);
        x_ += w + 2;
    }
    QComboBox* combo(const char* name, const QStringList& items = {}, bool editable = true, int w = 150) {
        auto* c = named(new QComboBox(group_), name);
        c->setEditable(editable);
        c->addItems(items);
        c->setGeometry(x_, 24, w, 24);
        x_ += w + 24;
        return c;
    }
    QLineEdit* edit(const char* name, int w = 130) {
        auto* e = named(new QLineEdit(group_), name);
        e->setGeometry(x_, 24, w, 24);
        x_ += w + 24;
        return e;
    }
    QPushButton* button(const char* name, const QString& text = QStringLiteral("确定")) {
        auto* b = named(new QPushButton(text, group_), name);
        b->setGeometry(x_, 23, 64, 26);
        x_ += 64 + 20;
        return b;
    }
    void note(const QString& text) {
        auto* l = new QLabel(text, group_);
        l->setStyleSheet(QStringLiteral("color: #6b6b6b;"));
        l->setGeometry(x_, 24, 880 - x_, 24);
    }

private:
    QGroupBox* group_ = nullptr;
    int x_ = 16;
};

}  // namespace

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("设置页"));
    const QStringList addDelete{QStringLiteral("增加"), QStringLiteral("删除")};

    Row doctors(this, "身份确认分组框", QStringLiteral("超声检查医师增删"), 40);
    doctors.label(QStringLiteral("检查医师"));
    doctors.combo("检查医师设置组合框");
    doctors.label(QStringLiteral("名单增删"));
    doctors.combo("名单增删组合框", addDelete, false, 80)->setCurrentIndex(0);
    doctors.button("检查医师增删按钮");

    Row pw(this, "用户密码修改分组框", QStringLiteral("软件登录密码修改"), 111);
    pw.label(QStringLiteral("原密码"), 44);
    pw.edit("原密码编辑框", 110)->setEchoMode(QLineEdit::Password);
    pw.label(QStringLiteral("新密码"), 44);
    pw.edit("新密码编辑框", 110)->setEchoMode(QLineEdit::Password);
    pw.label(QStringLiteral("再确认"), 44);
    pw.edit("新确认编辑框", 110)->setEchoMode(QLineEdit::Password);
    pw.button("修改密码按钮");
    pw.note(QStringLiteral("（公共密码，更改后请告知每位超声医师）"));

    Row depts(this, "送检科室设置分组框", QStringLiteral("送检科室设置"), 197);
    depts.label(QStringLiteral("送检科室"));
    depts.combo("送检科室设置组合框");
    depts.label(QStringLiteral("科室增删"));
    depts.combo("送检科室操作组合框", addDelete, false, 80)->setCurrentIndex(0);
    depts.button("送检科室操作按钮");
    depts.note(QStringLiteral("（先设置好此项，才能设置科室内的医师）"));

    Row referrers(this, "送检医师设置分组框", QStringLiteral("科室内的医师"), 268);
    referrers.label(QStringLiteral("送检科室"));
    referrers.combo("送检医师所在科组合框", {}, false, 130);
    referrers.label(QStringLiteral("送检医师"));
    referrers.combo("送检医师设置组合框", {}, true, 120);
    referrers.label(QStringLiteral("人员增删"));
    referrers.combo("送检医师操作组合框", addDelete, false, 80)->setCurrentIndex(0);
    referrers.button("送检医师操作按钮");
    referrers.note(QStringLiteral("（先设置好送检科室，然后才能设置此项）"));

    Row title(this, "单位名称设置分组框1", QStringLiteral("报告单标题设置"), 358);
    title.label(QStringLiteral("报告单标题"), 76);
    title.edit("报告单标题编辑框", 300);
    title.button("报告单标题按钮");
    title.note(QStringLiteral("（如：某某医院超声影像报告单）"));

    Row type(this, "超声报告类型分组框", QStringLiteral("超声报告类型"), 429);
    type.label(QStringLiteral("报告类型"));
    type.combo("报告类型组合框", {QStringLiteral("彩超报告"), QStringLiteral("B超报告")}, false, 120);
    type.note(QStringLiteral("（可选B超报告或彩超报告）"));

    Row paper(this, "报告纸张设置分组框", QStringLiteral("报告单纸张大小"), 500);
    paper.label(QStringLiteral("报告单纸张"), 76);
    paper.combo("报告单纸张组合框", {QStringLiteral("16开纸"), QStringLiteral(" A4纸")}, false, 120);
    paper.note(QStringLiteral("（可选A4纸或16开纸）"));

    Row font(this, "输入字体大小分组框", QStringLiteral("输入字体大小"), 571);
    font.label(QStringLiteral("字体大小"));
    font.combo("字体大小组合框",
               {QStringLiteral("小五 9磅"), QStringLiteral("默认 10磅"), QStringLiteral("五号 11磅"), QStringLiteral("小四 12磅")},
               false, 120);

    const int by = 644 - kPageTop;
    auto* card = named(new QRadioButton(QStringLiteral("通过采集卡取图"), this), "采集卡取图单选框");
    card->setGeometry(56, by, 130, 22);
    card->setChecked(true);
    auto* videoBox = named(new QRadioButton(QStringLiteral("通过视频框取图"), this), "视频框取图单选框");
    videoBox->setGeometry(196, by, 130, 22);
    auto* tpl = named(new QCheckBox(QStringLiteral("显示个人模板按钮"), this), "显示个人模板按钮选择框");
    tpl->setGeometry(560, by, 150, 22);
    auto* logo = named(new QCheckBox(QStringLiteral("显示医疗标志"), this), "显示标志选择框");
    logo->setGeometry(730, by, 130, 22);
}

}  // namespace usws

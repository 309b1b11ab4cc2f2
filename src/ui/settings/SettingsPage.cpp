#include "ui/settings/SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>

#include <QMouseEvent>

#include "common/Seams.h"
#include "common/Text.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "settings/Password.h"
#include "ui/logo/Logo.h"
#include "ui/logo/LogoWindow.h"
#include "ui/MainWindow.h"
#include "ui/Scaling.h"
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
    ui_.examiners = doctors.combo("检查医师设置组合框");
    doctors.label(QStringLiteral("名单增删"));
    ui_.examinerAction = doctors.combo("名单增删组合框", addDelete, false, 80);
    ui_.examinerAction->setCurrentIndex(0);
    ui_.examinerApply = doctors.button("检查医师增删按钮");

    Row pw(this, "用户密码修改分组框", QStringLiteral("软件登录密码修改"), 111);
    pw.label(QStringLiteral("原密码"), 44);
    ui_.oldPassword = pw.edit("原密码编辑框", 110);
    ui_.oldPassword->setEchoMode(QLineEdit::Password);
    pw.label(QStringLiteral("新密码"), 44);
    ui_.newPassword = pw.edit("新密码编辑框", 110);
    ui_.newPassword->setEchoMode(QLineEdit::Password);
    pw.label(QStringLiteral("再确认"), 44);
    ui_.confirmPassword = pw.edit("新确认编辑框", 110);
    ui_.confirmPassword->setEchoMode(QLineEdit::Password);
    ui_.changePassword = pw.button("修改密码按钮");
    pw.note(QStringLiteral("（公共密码，更改后请告知每位超声医师）"));

    Row depts(this, "送检科室设置分组框", QStringLiteral("送检科室设置"), 197);
    depts.label(QStringLiteral("送检科室"));
    ui_.departments = depts.combo("送检科室设置组合框");
    depts.label(QStringLiteral("科室增删"));
    ui_.departmentAction = depts.combo("送检科室操作组合框", addDelete, false, 80);
    ui_.departmentAction->setCurrentIndex(0);
    ui_.departmentApply = depts.button("送检科室操作按钮");
    depts.note(QStringLiteral("（先设置好此项，才能设置科室内的医师）"));

    Row referrers(this, "送检医师设置分组框", QStringLiteral("科室内的医师"), 268);
    // Narrower than the other rows so that the note fits on the line.
    referrers.label(QStringLiteral("送检科室"), 56);
    ui_.referrerDepartment = referrers.combo("送检医师所在科组合框", {}, false, 100);
    referrers.label(QStringLiteral("送检医师"), 56);
    ui_.referrers = referrers.combo("送检医师设置组合框", {}, true, 100);
    referrers.label(QStringLiteral("人员增删"), 56);
    ui_.referrerAction = referrers.combo("送检医师操作组合框", addDelete, false, 64);
    ui_.referrerAction->setCurrentIndex(0);
    ui_.referrerApply = referrers.button("送检医师操作按钮");
    referrers.note(QStringLiteral("（先设置好送检科室，然后才能设置此项）"));

    Row title(this, "单位名称设置分组框1", QStringLiteral("报告单标题设置"), 358);
    title.label(QStringLiteral("报告单标题"), 76);
    ui_.reportTitle = title.edit("报告单标题编辑框", 300);
    ui_.reportTitleApply = title.button("报告单标题按钮");
    title.note(QStringLiteral("（如：某某医院超声影像报告单）"));

    Row type(this, "超声报告类型分组框", QStringLiteral("超声报告类型"), 429);
    type.label(QStringLiteral("报告类型"));
    ui_.reportType = type.combo("报告类型组合框", {QStringLiteral("彩超报告"), QStringLiteral("B超报告")}, false, 120);
    type.note(QStringLiteral("（可选B超报告或彩超报告）"));

    Row paper(this, "报告纸张设置分组框", QStringLiteral("报告单纸张大小"), 500);
    paper.label(QStringLiteral("报告单纸张"), 76);
    ui_.paper = paper.combo("报告单纸张组合框", {QStringLiteral("16开纸"), QStringLiteral(" A4纸")}, false, 120);
    paper.note(QStringLiteral("（可选A4纸或16开纸）"));

    Row font(this, "输入字体大小分组框", QStringLiteral("输入字体大小"), 571);
    font.label(QStringLiteral("字体大小"));
    ui_.fontSize = font.combo("字体大小组合框",
               {QStringLiteral("小五 9磅"), QStringLiteral("默认 10磅"), QStringLiteral("五号 11磅"), QStringLiteral("小四 12磅")},
               false, 120);

    const int by = 644 - kPageTop;
    auto* card = ui_.captureByCard = named(new QRadioButton(QStringLiteral("通过采集卡取图"), this), "采集卡取图单选框");
    card->setGeometry(56, by, 130, 22);
    card->setChecked(true);
    auto* videoBox = ui_.captureByVideoBox = named(new QRadioButton(QStringLiteral("通过视频框取图"), this), "视频框取图单选框");
    videoBox->setGeometry(196, by, 130, 22);
    auto* tpl = ui_.showTemplateButton = named(new QCheckBox(QStringLiteral("显示个人模板按钮"), this), "显示个人模板按钮选择框");
    tpl->setGeometry(560, by, 150, 22);
    auto* logo = ui_.showLogo = named(new QCheckBox(QStringLiteral("显示医疗标志"), this), "显示标志选择框");
    logo->setGeometry(730, by, 130, 22);

    nextGroupTop_ = by + 40;
    setFixedSize(966, nextGroupTop_);
}

QGroupBox* SettingsPage::addGroup(const char* name, const QString& title, int height) {
    auto* group = named(new QGroupBox(title, this), name);
    group->setGeometry(48, nextGroupTop_, 892, height);  // new, so in design pixels
    nextGroupTop_ += height + 11;
    setFixedSize(width(), widgetUnits(this, nextGroupTop_));
    return group;
}

QWidget* wrapSettingsPage(SettingsPage* page, QWidget* parent) {
    auto* scroll = named(new QScrollArea(parent), "设置页滚动区");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    return scroll;
}

}  // namespace usws

// ---------------------------------------------------------------------------------------------
// Behaviour.

namespace usws {
namespace {

constexpr const char* kControllerName = "设置页控制";

// The names that hold lists end each item with "§"; a key name cannot hold "=" and a line that
// starts with "[" opens a section. Such names would change what set.dll holds, so they are refused.
bool listNameIsStorable(const std::string& name) { return name.find("§") == std::string::npos; }
bool keyNameIsStorable(const std::string& name) {
    return listNameIsStorable(name) && name.find('=') == std::string::npos && name.front() != '[' &&
           name.front() != ';';
}

int lastIndexOf(const std::vector<std::string>& items, const std::string& name) {
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i)
        if (items[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}

// Removes the item at `index` when it holds `text` (the lists are kept in step with the combo
// boxes); if the box has drifted, the last item with that text goes instead, never another one.
void removeComboItem(QComboBox* combo, int index, const std::string& text) {
    if (!combo) return;
    if (index >= 0 && index < combo->count() && ss(combo->itemText(index)) == text) {
        combo->removeItem(index);
        return;
    }
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (ss(combo->itemText(i)) == text) {
            combo->removeItem(i);
            return;
        }
    }
}

void addComboItem(QComboBox* combo, const std::string& text) {
    if (combo) combo->addItem(qs(text));
}

// A "§" list value with one more item: the stored text, a separator if the stored text lacks its
// closing one (hand-edited files), the item and its "§".
std::string appendToList(std::string stored, const std::string& item) {
    if (!stored.empty() && !endsWith(stored, "§")) stored += "§";
    return stored + item + "§";
}

void inform(const char* text, const char* title = "提示") { MessageBox::inform(text, title, MsgIcon::None); }
void success(const char* text) { MessageBox::inform(text, "操作成功", MsgIcon::Information); }

class SettingsController : public QObject {
public:
    // The page's own controls, and the lists of the other pages kept in step with set.dll: the
    // diagnosis form's department and doctor boxes and the 记录 page's 导出科组合框.
    SettingsController(MainWindow& w, const SettingsControls& ui, const DiagnosisControls& form, QComboBox* exportDepartment)
        : QObject(&w), w_(w), st_(w.state()), ui_(ui), form_(form), exportDepartment_(exportDepartment) {
        setObjectName(QString::fromUtf8(kControllerName));
        connectButton(ui_.examinerApply, &SettingsController::examinerOperation);
        connectButton(ui_.changePassword, &SettingsController::changePassword);
        connectButton(ui_.departmentApply, &SettingsController::departmentOperation);
        connectButton(ui_.referrerApply, &SettingsController::referrerOperation);
        connectButton(ui_.reportTitleApply, &SettingsController::setTitle);
        connect(ui_.referrerDepartment, &QComboBox::activated, this, [this](int) { referrerDepartmentChosen(); });
        connect(ui_.reportType, &QComboBox::activated, this, [this](int i) { reportTypeChosen(i); });
        connect(ui_.fontSize, &QComboBox::activated, this, [this](int i) { fontSizeChosen(i); });
        connect(ui_.showTemplateButton, &QCheckBox::clicked, this, [this](bool on) { templateButtonClicked(on); });
        ui_.showLogo->setChecked(st_.logoMode != logo::kNone);
        connect(ui_.showLogo, &QCheckBox::clicked, this, [this](bool on) { logoClicked(on); });
        ui_.showLogo->installEventFilter(this);
        // The logo is decoded when the logo window opens (it shows the stored choice) and when a
        // report is printed, not at start.
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            openLogoWindow();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    template <class F>
    void connectButton(QPushButton* b, F f) {
        connect(b, &QPushButton::clicked, this, [this, f] { (this->*f)(); });
    }
    static std::string textOf(const QComboBox* c, bool stripSpaces = true) {
        std::string text = ss(c->currentText());
        return stripSpaces ? removeSpaces(text) : text;
    }
    const std::string settings() const { return st_.settingsPath(); }

    void examinerOperation() {
        const std::string name = textOf(ui_.examiners);
        if (name.empty()) return inform("请指定具体名单再操作。");
        const int op = ui_.examinerAction->currentIndex();
        if (op == 0) {
            if (lastIndexOf(st_.examiners, name) >= 0) return inform("此名单于已存在于列表中，无需添加。");
            if (!listNameIsStorable(name)) return inform("姓名中不能含有“§”，请修改后再添加。");
            st_.examiners.push_back(name);
            st_.examinerText = appendToList(st_.examinerText, name);
            if (!saveSetting(settings(), keys::kExaminers, st_.examinerText)) return;
            addComboItem(form_.examiner, name);
            addComboItem(ui_.examiners, name);
            success("此名单已加入检查医师列表中。");
        } else if (op == 1) {
            const int at = lastIndexOf(st_.examiners, name);
            if (at < 0) return inform("此名单并不在列表中，无需删除。");
            st_.examiners.erase(st_.examiners.begin() + at);
            st_.examinerText = joinList(st_.examiners);
            if (!saveSetting(settings(), keys::kExaminers, st_.examinerText)) return;
            removeComboItem(form_.examiner, at, name);
            removeComboItem(ui_.examiners, at, name);
            success("此名单已从列表中删除。");
        }
    }

    void changePassword() {
        QLineEdit* oldBox = ui_.oldPassword;
        QLineEdit* newBox = ui_.newPassword;
        QLineEdit* confirmBox = ui_.confirmPassword;
        const std::string oldPw = password::normalize(ss(oldBox->text()));
        const std::string newPw = password::normalize(ss(newBox->text()));
        const std::string confirm = password::normalize(ss(confirmBox->text()));
        // Checked against what set.dll holds now (a hash, or the old form of earlier versions).
        const std::string stored = keys::read(settings(), keys::kLoginPassword);
        if (!password::verify(oldPw, stored)) {
            MessageBox::inform("原密码不正确，请重新输入。", "提示", MsgIcon::Information);
            oldBox->clear();
            oldBox->setFocus();
            return;
        }
        if (newPw != confirm) {
            MessageBox::inform("新密码与确认码不一致，请重新填写。", "提示", MsgIcon::Information);
            newBox->clear();
            confirmBox->clear();
            newBox->setFocus();
            return;
        }
        // Only a hash is stored; the empty password stays empty (no password at the next start).
        const std::string hashed = newPw.empty() ? std::string() : password::hash(newPw);
        if (!newPw.empty() && hashed.empty()) return inform("密码加密失败，密码未修改。");
        if (!saveSetting(settings(), keys::kLoginPassword, hashed)) return;  // the old password stays in force
        st_.heldPassword = newPw;
        inform("修改密码成功");
        oldBox->clear();
        newBox->clear();
        confirmBox->clear();
    }

    void departmentOperation() {
        const std::string dept = textOf(ui_.departments);
        const std::string op = textOf(ui_.departmentAction, false);
        if (dept.empty()) return;
        if (op == "增加") {
            if (lastIndexOf(st_.departments, dept) >= 0) return inform("此科室已存在于送检科室列表中，无需添加。");
            if (!keyNameIsStorable(dept))
                return inform("科室名称中不能含有“=”或“§”，也不能以“[”或“;”开头，请修改后再添加。");
            st_.departments.push_back(dept);
            for (QComboBox* c : {form_.patient.department, ui_.departments, ui_.referrerDepartment, exportDepartment_})
                addComboItem(c, dept);
            if (!saveSetting(settings(), keys::kReferrersSection, dept, "")) return;
            success("此科室已加入送检科室列表中。");
        } else if (op == "删除") {
            const int at = lastIndexOf(st_.departments, dept);
            if (at < 0) return inform("此科室不在送检科室列表中，无需删除。");
            st_.departments.erase(st_.departments.begin() + at);
            for (QComboBox* c : {ui_.departments, ui_.referrerDepartment, form_.patient.department})
                removeComboItem(c, at, dept);
            // Item 0 of the export box is "所有科".
            removeComboItem(exportDepartment_, at + 1, dept);
            if (!removeSetting(settings(), keys::kReferrersSection, dept)) return;
            success("此科室已从送检科室列表中删除。");
        }
    }

    void referrerDepartmentChosen() {
        const std::string dept = textOf(ui_.referrerDepartment, false);
        std::vector<std::string> names;
        for (auto& n : splitList(ini::readValue(settings(), keys::kReferrersSection, dept, "")))
            if (!n.empty()) names.push_back(std::move(n));
        fillComboBox(ui_.referrers, names, std::string());
    }

    void referrerOperation() {
        const std::string dept = textOf(ui_.referrerDepartment, false);
        const std::string doctor = textOf(ui_.referrers);
        if (dept.empty()) return inform("请选择一个科室。");
        if (doctor.empty()) return inform("请选择或填写医师姓名。");
        const std::string op = textOf(ui_.referrerAction, false);
        const std::string stored = ini::readValue(settings(), keys::kReferrersSection, dept, "");
        std::vector<std::string> list = splitList(stored);
        const int at = lastIndexOf(list, doctor);
        const bool formShowsDept = textOf(form_.patient.department) == dept;
        if (op == "增加" && at < 0) {
            if (!listNameIsStorable(doctor)) return inform("姓名中不能含有“§”，请修改后再添加。");
            addComboItem(ui_.referrers, doctor);
            if (formShowsDept) addComboItem(form_.referrer, doctor);
            if (!saveSetting(settings(), keys::kReferrersSection, dept, appendToList(stored, doctor))) return;
            success("此名单已添加到当前科室中。");
        } else if (op == "删除" && at >= 0) {
            list.erase(list.begin() + at);
            if (!saveSetting(settings(), keys::kReferrersSection, dept, joinList(list))) return;
            removeComboItem(ui_.referrers, at, doctor);
            if (formShowsDept) removeComboItem(form_.referrer, at, doctor);
            success("此名单已从当前科室中删除。");
        }
    }

    void setTitle() {
        const std::string title = removeSpaces(ss(ui_.reportTitle->text()));
        if (!title.empty()) {
            st_.reportTitle = title;
            if (!saveSetting(settings(), keys::kReportTitle, title)) return;
            inform("报告单标题设置成功");
        } else {
            st_.reportTitle = "超声影像报告单";
            if (!saveSetting(settings(), keys::kReportTitle, "")) return;
            inform("报告单标题：超声影像报告单 ");
        }
    }

    void reportTypeChosen(int index) {
        if (index == 0) {
            saveSetting(settings(), keys::kMonochrome, "");
            st_.colourReport = true;
        } else if (index == 1) {
            saveSetting(settings(), keys::kMonochrome, "1");
            st_.colourReport = false;
        }
    }

    void fontSizeChosen(int index) {
        static const int sizes[] = {9, 10, 11, 12, 14};
        if (index >= 0 && index < 5) applyInputFontSize(w_, sizes[index]);
    }

    void templateButtonClicked(bool on) {
        st_.templateButtonMode = on ? "显示" : "默认";
        saveSetting(settings(), keys::kTemplateButton, st_.templateButtonMode);
        form_.templateButton->setVisible(on);
    }

    void logoClicked(bool on) {
        if (on) return openLogoWindow();
        st_.logoMode = logo::kNone;
        saveSetting(settings(), keys::kLogoMode, logo::kNone);
        logoPicture_ = QImage();
    }

    void openLogoWindow() { logo::LogoWindow::open(st_, logoPicture_, ui_.showLogo, &w_); }

    MainWindow& w_;
    AppState& st_;
    const SettingsControls ui_;
    const DiagnosisControls form_;
    QComboBox* const exportDepartment_;
    QImage logoPicture_;  // what the logo window shows; the report reads the stored mode
};

}  // namespace

void attachSettingsPage(MainWindow& w) {
    const MainWindowControls& ui = w.controls();
    new SettingsController(w, ui.settings, ui.diagnosis, ui.records.exportDepartment);
}

}  // namespace usws

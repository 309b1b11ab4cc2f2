#include "ui/diagnosis/DiagnosisFormAids.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#ifdef USWS_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

#include "common/Text.h"
#include "report/QuickRemark.h"
#include "settings/IniFile.h"
#include "ui/diagnosis/DiagnosisPage.h"
#include "ui/MainWindow.h"
#include "ui/UiHelpers.h"

namespace usws {
namespace {

const char* const kAddressCaptions[] = {"地址", "住院号", "门诊号", "床号", "部位"};
const char* const kReportBoxes[] = {"超声所见编辑框", "超声提示编辑框", "备注编辑框"};
const char* const kReportCaptions[] = {"超声所见透明标签", "超声提示透明标签", "备注透明标签"};

bool onlySpaces(const QString& t) { return removeSpaces(ss(t)).empty(); }

}  // namespace

void ensureNumLockOn() {
#ifdef USWS_HAVE_X11
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* dpy = x11 ? x11->display() : nullptr;
    if (!dpy) return;
    unsigned state = 0;
    if (XkbGetIndicatorState(dpy, XkbUseCoreKbd, &state) != Success) return;
    const unsigned numLockMask = XkbKeysymToModifiers(dpy, XK_Num_Lock);
    XkbStateRec xkb;
    XkbGetState(dpy, XkbUseCoreKbd, &xkb);
    if (xkb.locked_mods & numLockMask) return;
    KeyCode code = XKeysymToKeycode(dpy, XK_Num_Lock);
    if (!code) return;
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XFlush(dpy);
#endif
}

QString DiagnosisFormAids::paperHint(bool a4) {
    return a4 ? QStringLiteral("当前用A4纸打印报告，若需16开纸打印请右击<打印报告>按钮或到设置标签页进行设置。")
              : QStringLiteral("当前用16开纸打印报告，若需A4纸打印请右击<打印报告>按钮或到设置标签页进行设置。");
}

DiagnosisFormAids::DiagnosisFormAids(MainWindow& w) : QObject(&w), w_(w) {
    for (const char* n : {"性别编辑框", "性别标签", "年龄编辑框", "年龄标签", "岁标签", "地址标签", "姓名编辑框"})
        if (auto* c = w.named<QWidget>(n)) c->installEventFilter(this);
    for (const char* n : kReportBoxes)
        if (auto* box = w.named<QPlainTextEdit>(n)) {
            box->setContextMenuPolicy(Qt::NoContextMenu);
            box->viewport()->installEventFilter(this);
        }
    for (const char* n : kReportCaptions)
        if (auto* c = w.named<QWidget>(n)) c->installEventFilter(this);

    ageMenu_ = new QMenu(&w);
    ageMenu_->setObjectName(QStringLiteral("年龄单位右键"));
    for (const char* unit : {"岁", "月", "天"})
        ageMenu_->addAction(QString::fromUtf8(unit), this, [this, unit] {
            if (auto* l = w_.named<QLabel>("岁标签")) l->setText(QString::fromUtf8(unit));
        });

    addressMenu_ = new QMenu(&w);
    addressMenu_->setObjectName(QStringLiteral("地址标识右键"));
    for (int i = 0; i < 5; ++i)
        addressMenu_->addAction(QString::fromUtf8(kAddressCaptions[i]), this, [this, i] {
            saveSetting(w_.state().settingsPath(), "dz", "dzh", std::to_string(i));
            setAddressCaption(w_.controls().diagnosis.patient, QString::fromUtf8(kAddressCaptions[i]));
        });

    reportMenu_ = new QMenu(&w);
    reportMenu_->setObjectName(QStringLiteral("报告右键"));
    QMenu* sizes = reportMenu_->addMenu(QStringLiteral("字体大小"));
    sizes->setObjectName(QStringLiteral("字体大小"));
    const std::pair<const char*, int> sizeItems[] = {
        {"小五9磅", 9}, {"默认10磅", 10}, {"五号11磅", 11}, {"小四12磅", 12}, {"四号14磅", 14}};
    for (const auto& [text, pt] : sizeItems)
        sizes->addAction(QString::fromUtf8(text), this, [this, pt = pt] { applyInputFontSize(w_, pt); });
    for (const char* n : kReportBoxes) {
        QAction* clear = reportMenu_->addAction(QStringLiteral("清空"), this, [this, n] {
            if (auto* box = w_.named<QPlainTextEdit>(n)) box->clear();
        });
        clear->setObjectName(QString::fromUtf8(n) + QStringLiteral("清空"));
    }

    // "快速备注" under "快速结论" in the organ group.
    auto* remark = w.named<QPushButton>("快速备注按钮");
    if (!remark) {
        if (auto* group = w.named<QWidget>("快捷分组框")) {
            remark = named(new QPushButton(QStringLiteral("快速备注"), group), "快速备注按钮");
            remark->setGeometry(14, 119, 60, 26);
        }
    }
    if (remark) connect(remark, &QPushButton::clicked, this, &DiagnosisFormAids::writeQuickRemark);

    dept_ = w.named<QComboBox>("送检科室组合框");
    referrer_ = w.named<QComboBox>("送检医师组合框");
    if (dept_ && referrer_) {
        dept_->view()->installEventFilter(this);
        connect(dept_, &QComboBox::textActivated, this, &DiagnosisFormAids::departmentChosen);
        if (dept_->lineEdit()) connect(dept_->lineEdit(), &QLineEdit::textEdited, this, &DiagnosisFormAids::departmentTyped);
    }
}

void DiagnosisFormAids::writeQuickRemark() {
    auto ticked = [this](const char* box) {
        auto* b = w_.named<QAbstractButton>(box);
        return b && b->isChecked();
    };
    if (auto* remark = w_.named<QPlainTextEdit>("备注编辑框"))
        remark->setPlainText(qs(report::quickRemark(ticked("中晚孕选择框"), ticked("早中孕选择框"))));
}

void DiagnosisFormAids::toggleSex() {
    if (auto* sex = w_.named<QLineEdit>("性别编辑框"))
        sex->setText(sex->text() == QStringLiteral("男") ? QStringLiteral("女") : QStringLiteral("男"));
}

void DiagnosisFormAids::showReportMenu(QPlainTextEdit* box, const QPoint& globalPos) {
    for (QAction* a : reportMenu_->actions())
        if (a->objectName().endsWith(QStringLiteral("清空")))
            a->setVisible(a->objectName() == box->objectName() + QStringLiteral("清空") && !onlySpaces(box->toPlainText()));
    reportMenu_->popup(globalPos);
}

bool DiagnosisFormAids::eventFilter(QObject* watched, QEvent* event) {
    // The report boxes are watched through their viewports, which carry the mouse events.
    auto* edit = qobject_cast<QPlainTextEdit*>(watched->parent());
    const QString name = edit && edit->viewport() == watched ? edit->objectName() : watched->objectName();
    const auto type = event->type();
    if (type == QEvent::Show && dept_ && watched == dept_->view()) {
        previousDepartment_ = removeSpaces(ss(dept_->currentText()));  // the department list opens
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const bool left = me->button() == Qt::LeftButton;
    const bool right = me->button() == Qt::RightButton;

    if (name == QStringLiteral("性别编辑框") || name == QStringLiteral("性别标签")) {
        if (type == QEvent::MouseButtonPress && left) toggleSex();
        if (type == QEvent::MouseButtonDblClick && left)
            if (auto* sex = w_.named<QLineEdit>("性别编辑框")) sex->setText(QStringLiteral("女"));
        return false;
    }
    if (name == QStringLiteral("年龄编辑框")) {
        if (type == QEvent::MouseButtonPress && left) ensureNumLockOn();
        return false;
    }
    if ((name == QStringLiteral("年龄标签") || name == QStringLiteral("岁标签")) && type == QEvent::MouseButtonPress && right) {
        ageMenu_->popup(me->globalPosition().toPoint());
        return true;
    }
    if (name == QStringLiteral("地址标签") && type == QEvent::MouseButtonPress && right) {
        addressMenu_->popup(me->globalPosition().toPoint());
        return true;
    }
    if (name == QStringLiteral("姓名编辑框") && type == QEvent::MouseButtonPress && left) {
        showPaperHint();
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (name == QString::fromUtf8(kReportCaptions[i]) && type == QEvent::MouseButtonDblClick) {
            if (auto* box = w_.named<QPlainTextEdit>(kReportBoxes[i])) box->clear();
            return true;
        }
        if (name == QString::fromUtf8(kReportBoxes[i]) && right) {
            // The remark box opens its menu on release, the other two on press.
            const bool remark = i == 2;
            if ((remark && type == QEvent::MouseButtonRelease) || (!remark && type == QEvent::MouseButtonPress))
                showReportMenu(w_.named<QPlainTextEdit>(kReportBoxes[i]), me->globalPosition().toPoint());
            return true;
        }
    }
    return false;
}

void DiagnosisFormAids::fillReferrers(const std::string& department) {
    std::vector<std::string> doctors;
    if (!department.empty()) doctors = splitList(ini::readValue(w_.state().settingsPath(), "sjks", department, ""));
    const QString typed = referrer_->currentText();
    referrer_->clear();
    for (const auto& d : doctors) referrer_->addItem(qs(d));
    referrer_->setCurrentIndex(-1);
    referrer_->setEditText(typed);  // refilling the list keeps what was typed
}

void DiagnosisFormAids::departmentChosen(const QString& text) {
    const std::string chosen = removeSpaces(ss(text));
    fillReferrers(chosen);
    if (!previousDepartment_.empty() && previousDepartment_ != chosen) referrer_->setEditText(QString());
    showPaperHint();
}

void DiagnosisFormAids::departmentTyped(const QString& text) {
    const std::string typed = removeSpaces(ss(text));
    const auto& known = w_.state().departments;
    const bool listed = std::find(known.begin(), known.end(), typed) != known.end();
    if (!known.empty() && !typed.empty() && !listed) {
        referrer_->clear();
        referrer_->setEditText(QString());
    } else {
        fillReferrers(typed);
    }
    showPaperHint();
}

void DiagnosisFormAids::showPaperHint() { w_.hintLine()->show(paperHint(w_.state().paperSize == PaperSize::PaperA4)); }

}  // namespace usws

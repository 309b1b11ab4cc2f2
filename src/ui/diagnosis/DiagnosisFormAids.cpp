/*
 * Adds mouse shortcuts and context menus to the patient line and the three report boxes of the
 * diagnosis page, through one event filter installed on those controls. The constructor installs
 * the filter, builds the age unit, address kind and report menus into aids_, adds the quick remark
 * button and links the department box to the referrer box. eventFilter dispatches by the watched
 * object: sex toggling, Num Lock on the age box, menus on right presses, the paper hint on the
 * name box, and undoable clearing on a caption double-click. Choosing or typing a department
 * refills the referrers from the settings file's referrer section.
 */
#include "ui/diagnosis/DiagnosisFormAids.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#ifdef USWS_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

#include "common/Codes.h"
#include "common/Text.h"
#include "report/Builders.h"
#include "report/QuickRemark.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "ui/diagnosis/DiagnosisPage.h"
#include "ui/diagnosis/OrganGroup.h"
#include "ui/MainWindow.h"
#include "ui/UiHelpers.h"

namespace usws {
namespace {

// True for empty text too.
bool onlySpaces(const QString& t) { return removeSpaces(ss(t)).empty(); }

}  // namespace

// Turns Num Lock on when it is off, by faking a press and release of the Num Lock key; outside an
// X11 build or the xcb platform it does nothing.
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
    // Already locked: a fake press would toggle it off again.
    if (xkb.locked_mods & numLockMask) return;
    KeyCode code = XKeysymToKeycode(dpy, XK_Num_Lock);
    // No keycode is mapped to Num Lock on this keyboard.
    if (!code) return;
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XFlush(dpy);
#endif
}

void clearUndoably(QPlainTextEdit* box) {
    // clear() would also drop the box's undo history: a slip on the caption would lose the report.
    // Removing the text through a cursor is one step of the box's own undo (Ctrl+Z).
    QTextCursor c(box->document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.removeSelectedText();
    c.endEditBlock();
}

// Each text names the current paper and tells how to switch to the other one.
QString DiagnosisFormAids::paperHint(bool a4) {
    return a4 ? QStringLiteral("当前用A4纸打印报告，若需16开纸打印请右击<打印报告>按钮或到设置标签页进行设置。")
              : QStringLiteral("当前用16开纸打印报告，若需A4纸打印请右击<打印报告>按钮或到设置标签页进行设置。");
}

DiagnosisFormAids::DiagnosisFormAids(MainWindow& w, const DiagnosisControls& form, const OrganControls& organs)
    : QObject(&w),
      w_(w),
      ui_(form),
      reportBoxes_{form.findings, form.impression, form.remark},
      midLatePregnancy_(organs.boxes[report::organ::MidLatePregnancy]),
      earlyMidPregnancy_(organs.boxes[report::organ::EarlyMidPregnancy]) {
    const PatientLine& p = ui_.patient;
    for (QWidget* c : std::initializer_list<QWidget*>{p.sex, p.sexCaption, p.age, p.ageCaption, p.ageUnit,
                                                      p.addressCaption, p.name})
        c->installEventFilter(this);
    for (QPlainTextEdit* box : reportBoxes_) {
        box->setContextMenuPolicy(Qt::NoContextMenu);
        // Mouse events of a plain text edit arrive at its viewport, so the filter goes there; with
        // the default menu off, only the report menu appears.
        box->viewport()->installEventFilter(this);
    }
    for (QWidget* c : {ui_.findingsCaption, ui_.impressionCaption, ui_.remarkCaption}) c->installEventFilter(this);

    QMenu* ageMenu = aids_.ageUnitMenu = new QMenu(&w);
    ageMenu->setObjectName(QStringLiteral("年龄单位右键"));
    for (const char* unit : codes::kAgeUnits)
        ageMenu->addAction(QString::fromUtf8(unit), this,
                           [this, unit] { ui_.patient.ageUnit->setText(QString::fromUtf8(unit)); });

    QMenu* addressMenu = aids_.addressMenu = new QMenu(&w);
    addressMenu->setObjectName(QStringLiteral("地址标识右键"));
    for (int i = 0; i < int(codes::kAddressKinds.size()); ++i)
        addressMenu->addAction(QString::fromUtf8(codes::kAddressKinds[std::size_t(i)]), this, [this, i] {
            // The chosen kind's index is written to the settings file before the caption changes.
            saveSetting(w_.state().settingsPath(), keys::kAddressKind, std::to_string(i));
            setAddressCaption(ui_.patient, QString::fromUtf8(codes::kAddressKinds[std::size_t(i)]));
        });

    QMenu* reportMenu = aids_.reportMenu = new QMenu(&w);
    reportMenu->setObjectName(QStringLiteral("报告右键"));
    QMenu* sizes = reportMenu->addMenu(QStringLiteral("字体大小"));
    sizes->setObjectName(QStringLiteral("字体大小"));
    const std::pair<const char*, int> sizeItems[] = {
        {"小五9磅", 9}, {"默认10磅", 10}, {"五号11磅", 11}, {"小四12磅", 12}, {"四号14磅", 14}};
    for (const auto& [text, pt] : sizeItems)
        sizes->addAction(QString::fromUtf8(text), this, [this, pt = pt] { applyInputFontSize(w_, pt); });
    for (QPlainTextEdit* box : reportBoxes_) {
        // One clear entry per box in the shared menu; its objectName (box name + "清空") is how
        // showReportMenu finds the right one.
        QAction* clear = reportMenu->addAction(QStringLiteral("清空"), this, [box] { clearUndoably(box); });
        clear->setObjectName(box->objectName() + QStringLiteral("清空"));
    }

    // "快速备注" under "快速结论" in the organ group.
    auto* remark = aids_.quickRemark = named(new QPushButton(QStringLiteral("快速备注"), ui_.organs), "快速备注按钮");
    remark->setGeometry(14, 119, 60, 26);
    remark->stackUnder(organs.tabs);  // the organ pages overlap its right edge and stay on top
    connect(remark, &QPushButton::clicked, this, &DiagnosisFormAids::writeQuickRemark);

    QComboBox* dept = ui_.patient.department;
    // The list view's Show event marks the moment the department list opens.
    dept->view()->installEventFilter(this);
    connect(dept, &QComboBox::textActivated, this, &DiagnosisFormAids::departmentChosen);
    // Typing can only be followed when the combo box is editable and so has a line edit.
    if (dept->lineEdit()) connect(dept->lineEdit(), &QLineEdit::textEdited, this, &DiagnosisFormAids::departmentTyped);
}

void DiagnosisFormAids::writeQuickRemark() {
    // Replaces the whole remark text, chosen by the two pregnancy organ check boxes.
    ui_.remark->setPlainText(qs(report::quickRemark(midLatePregnancy_->isChecked(), earlyMidPregnancy_->isChecked())));
}

void DiagnosisFormAids::toggleSex() {
    QLineEdit* sex = ui_.patient.sex;
    // Anything but male, empty or unknown text included, becomes male; male becomes female.
    const bool male = codes::sexCode(ss(sex->text())) == codes::kMale;
    sex->setText(QString::fromUtf8(codes::sexText(male ? codes::kFemale : codes::kMale)));
}

void DiagnosisFormAids::showReportMenu(QPlainTextEdit* box, const QPoint& globalPos) {
    for (QAction* a : aids_.reportMenu->actions())
        if (a->objectName().endsWith(QStringLiteral("清空")))
            a->setVisible(a->objectName() == box->objectName() + QStringLiteral("清空") && !onlySpaces(box->toPlainText()));
    aids_.reportMenu->popup(globalPos);
}

int DiagnosisFormAids::reportBoxOf(const QObject* watched) const {
    // Index in reportBoxes_ order: 0 findings, 1 impression, 2 remark.
    for (int i = 0; i < 3; ++i)
        if (reportBoxes_[i]->viewport() == watched) return i;
    return -1;
}

int DiagnosisFormAids::reportCaptionOf(const QObject* watched) const {
    const QObject* captions[] = {ui_.findingsCaption, ui_.impressionCaption, ui_.remarkCaption};
    for (int i = 0; i < 3; ++i)
        if (captions[i] == watched) return i;
    return -1;
}

bool DiagnosisFormAids::eventFilter(QObject* watched, QEvent* event) {
    const PatientLine& p = ui_.patient;
    const auto type = event->type();
    if (type == QEvent::Show && watched == p.department->view()) {
        // Kept so departmentChosen can tell whether the choice changed the department.
        previousDepartment_ = removeSpaces(ss(p.department->currentText()));  // the department list opens
        return false;
    }
    // Every other event passes through untouched.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const bool left = me->button() == Qt::LeftButton;
    const bool right = me->button() == Qt::RightButton;

    if (watched == p.sex || watched == p.sexCaption) {
        // A double-click arrives as press, release, double-click: the press toggles, then the
        // double-click sets female, so a double-click always ends on female.
        if (type == QEvent::MouseButtonPress && left) toggleSex();
        if (type == QEvent::MouseButtonDblClick && left) p.sex->setText(QString::fromUtf8(codes::sexText(codes::kFemale)));
        // Not consumed, so the box still takes focus and the cursor.
        return false;
    }
    if (watched == p.age) {
        if (type == QEvent::MouseButtonPress && left) ensureNumLockOn();
        return false;
    }
    if ((watched == p.ageCaption || watched == p.ageUnit) && type == QEvent::MouseButtonPress && right) {
        aids_.ageUnitMenu->popup(me->globalPosition().toPoint());
        // Consumed so the label's own handling of the press does not follow.
        return true;
    }
    if (watched == p.addressCaption && type == QEvent::MouseButtonPress && right) {
        aids_.addressMenu->popup(me->globalPosition().toPoint());
        return true;
    }
    if (watched == p.name && type == QEvent::MouseButtonPress && left) {
        showPaperHint();
        return false;
    }
    if (const int i = reportCaptionOf(watched); i >= 0 && type == QEvent::MouseButtonDblClick) {
        clearUndoably(reportBoxes_[i]);
        // Consumed so the caption does nothing else with the double-click.
        return true;
    }
    if (const int i = reportBoxOf(watched); i >= 0 && right) {
        // The remark box opens its menu on release, the other two on press.
        const bool remark = i == 2;
        if ((remark && type == QEvent::MouseButtonRelease) || (!remark && type == QEvent::MouseButtonPress))
            showReportMenu(reportBoxes_[i], me->globalPosition().toPoint());
        // Every right-button event on a report box is consumed, including the one that opens no
        // menu, so the box's cursor and selection stay put.
        return true;
    }
    return false;
}

void DiagnosisFormAids::fillReferrers(const std::string& department) {
    std::vector<std::string> doctors;
    // No department gives an empty list; otherwise the stored value is split into names.
    if (!department.empty()) doctors = splitList(ini::readValue(w_.state().settingsPath(), keys::kReferrersSection, department, ""));
    const QString typed = ui_.referrer->currentText();
    ui_.referrer->clear();
    for (const auto& d : doctors) ui_.referrer->addItem(qs(d));
    ui_.referrer->setCurrentIndex(-1);
    // setCurrentIndex(-1) leaves no item picked, then the typed text is put back.
    ui_.referrer->setEditText(typed);  // refilling the list keeps what was typed
}

void DiagnosisFormAids::departmentChosen(const QString& text) {
    const std::string chosen = removeSpaces(ss(text));
    fillReferrers(chosen);
    // Switching from one known department to another clears the referrer; if no department was set
    // when the list opened, the typed referrer stays.
    if (!previousDepartment_.empty() && previousDepartment_ != chosen) ui_.referrer->setEditText(QString());
    showPaperHint();
}

void DiagnosisFormAids::departmentTyped(const QString& text) {
    const std::string typed = removeSpaces(ss(text));
    const auto& known = w_.state().departments;
    const bool listed = std::find(known.begin(), known.end(), typed) != known.end();
    // With known {A, B}, typing "C" empties the referrer box; typing "A", nothing, or typing while
    // no departments are known refills it from the settings.
    if (!known.empty() && !typed.empty() && !listed) {
        ui_.referrer->clear();
        ui_.referrer->setEditText(QString());
    } else {
        fillReferrers(typed);
    }
    showPaperHint();
}

// Shown after any department change and on a left press into the name box.
void DiagnosisFormAids::showPaperHint() { w_.hintLine()->show(paperHint(w_.state().paperSize == PaperSize::PaperA4)); }

}  // namespace usws

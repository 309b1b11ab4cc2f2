/*
 * Hover hints for the main window and the template window. Each hint table is a static built on
 * first use, and a hash from control name to entry is built once from it. HoverHints is an event
 * filter on the window: attach watches every widget whose owning control has an entry, and each
 * mouse move is traced to that control. The move then sets the hint line and, in "默认" mode, shows
 * or hides the template button. A page change re-runs attach, so widgets built later are watched
 * too.
 */
#include "ui/Hints.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include "ui/MainWindow.h"

namespace usws::hints {

const std::vector<HoverHint>& hoverHints() {
    // Entries with empty text clear the line over those group controls. The last entry does so
    // only on the diagnosis page. A name listed twice would resolve to the later entry, because
    // the index keeps the last insert.
    static const std::vector<HoverHint> table = {
        {"器官正常左击勾选；器官异常右击弹出疾病列表框，勾选疾病项后点击确定并退出。",
         {"肝脏选择框", "胆囊选择框", "胰腺选择框", "脾脏选择框", "右肾选择框", "左肾选择框", "膀胱选择框",
          "前列腺选择框", "胃选择框", "阑尾选择框", "甲状腺选择框", "心脏选择框", "子宫选择框", "右附件选择框",
          "左附件选择框", "右乳房选择框", "左乳房选择框", "早早孕选择框", "早孕选择框", "早中孕选择框",
          "中晚孕选择框", "肠选择框", "精囊选择框", "右睾丸选择框", "左睾丸选择框", "右眼选择框", "左眼选择框",
          "颈血管选择框", "右下肢选择框", "左下肢选择框", "体表选择框"}},
        {"勾选择测排卵选择框后描述双侧卵巢情况，故不用再勾选左右附件选择框。", {"排卵选择框"}},
        {"有胸腔积液直接勾选。", {"胸水选择框"}},
        {"有腹腔积液直接勾选。", {"腹水选择框"}},
        {"点击翻到下一页。", {"图形按钮1"}},
        {"点击回到上一页。", {"图形按钮2"}},
        {"右击<超声所见输入框>可设置输入字体大小，或选择清空其内容。", {"超声所见编辑框"}},
        {"右击<超声提示输入框>可设置输入字体大小，或选择清空其内容。", {"超声提示编辑框"}},
        {"右击<备注输入框>可设置输入字体大小，或选择清空其内容。", {"备注编辑框"}},
        {"双击<超声提示>标签可清空超声提示输入框中的内容。", {"超声提示透明标签"}},
        {"双击<备注>标签可清空备注输入框中的内容。", {"备注透明标签"}},
        {"双击<超声所见>标签可清空超声所见输入框中的内容。", {"超声所见透明标签"}},
        {"单击个人模板按钮可弹出个人模板窗口。", {"个人模板按钮"}},
        {"右击<年龄>标签，年龄单位可选择岁/月/天。", {"年龄标签", "年龄编辑框", "岁标签"}},
        {"单击<性别>标签，性别输入框内容在男/女之间互换，双击<性别>标签只显示“女”。", {"性别标签"}},
        {"单击性别输入框，性别输入框内容在男/女之间互换，双击性别输入框只显示“女”。", {"性别编辑框"}},
        {"右击<%1>标签，可选择“地址/住院号/门诊号/床号/部位”等标题。", {"地址标签", "地址编辑框"},
         HintKind::AddressCaption},
        {"每个送检科室只需输入一次，之后可在下拉列表中选择。", {"科室标签", "送检科室组合框"}},
        {"指定送检科室后，科室中医师名单自动呈现在下拉列表中，新名单只需输入一次。", {"送检医师组合框"}},
        {"每个检查医师姓名只需输入一次，之后可在下拉列表中选择。", {"检查医师组合框"}},
        {"诊断图片为一幅时双击可清除，诊断图片为两幅时，其中一幅图片被双击，可将其清除。", {"诊断画板"}},
        {"单击<视频设备>按钮可选择视频设备、视频采集端口及视频效果等。", {"视频设备按钮"}},
        {"单击<视频格式>按钮可设置视频图象分辨率、色彩、压缩等。", {"视频格式按钮"}},
        {"鼠标左键单击<启动/停止>按钮可启动视频采集卡，鼠标右键单击<启动/停止>按钮可关闭视频采集卡。",
         {"启动视频按钮"}},
        {"单击<采集图像>按钮将当前图象保存到桌面<超声检查图片>文件夹，显示在图片列表框中。右击可选择采集方式。",
         {"采集图像按钮"}},
        {"单击<采集区域>按钮可设置视频中的截图区域。", {"采集区域按钮"}},
        {"点击<清空不删除图片>按钮可清空图片列表项目但不删除桌面<超声检查图片>文件夹中的相应图片文件。",
         {"清空不删除按钮"}},
        {"点击<清空且删除图片>按钮可清空图片列表项目同时删除桌面<超声检查图片>文件夹中的相应图片文件。",
         {"清空且删除按钮"}},
        {"左键单击<新建>按钮只初始化不截图，右键单击<新建>按钮则初始化并截图。", {"新建按钮"}},
        {"当<记录备案>按钮标题为“记录成功！”或“记录失败！”时，右击可把标题恢复为“记录备案”。", {"记录备案按钮"}},
        {"右击<打印报告>按钮可以设置打印纸张大小。", {"打印诊断报告按钮", "打印记录报告按钮"}, HintKind::PaperSize},
        {"显示医疗标志选择框被勾选，或被鼠标右击，均可弹出医疗标志设置窗口。", {"显示标志选择框"}},
        {"", {"快捷分组框", "器官高级选择夹", "诊断分组框"}},
        {"", {"高级选择夹1"}, HintKind::DiagnosisPageOnly},
    };
    return table;
}

const std::vector<HoverHint>& templateWindowHints() {
    // The page hints are fetched once, so the table keeps pointers to the same literals that
    // templateWindowPageHint returns.
    static const char* const editPage = templateWindowPageHint(true);
    static const char* const callPage = templateWindowPageHint(false);
    static const std::vector<HoverHint> table = {
        {"个人模板树用于选择器官或疾病，鼠标右击某项可对其进行特定操作。", {"模板树"}},
        {editPage, {"编辑描述编辑框", "编辑结论编辑框", "编辑描述标签", "编辑结论标签"}},
        {callPage, {"调用描述编辑框", "调用结论编辑框", "调用描述标签", "调用结论标签"}},
        {"输入新的器官名或选择原有器官；只想改器官名请到个人模板树中重命名。", {"编辑器官组合框", "编辑器官名称标签"}},
        {"输入新的疾病名或选择原有疾病；只想改疾病名请到个人模板树中重命名。", {"编辑疾病组合框", "编辑疾病名称标签"}},
        {"保存当前模板内容", {"编辑保存按钮"}},
        {"选择已录入器官", {"调用器官组合框"}},
        {"选择当前器官已录入的疾病", {"调用疾病组合框", "调用疾病名称标签"}},
        {"点击确认把当前内容加到超声所见及超声提示中", {"调用确认按钮"}},
        {"恢复为当前器官当前疾病原来的模板内容", {"编辑复原按钮", "调用复原按钮"}},
    };
    return table;
}

const char* templateWindowHint(const QString& controlName) {
    static const auto index = [] {
        QHash<QString, const char*> map;
        for (const HoverHint& h : templateWindowHints())
            for (const char* c : h.controls) map.insert(QString::fromUtf8(c), h.text);
        return map;
    }();
    // nullptr for a name missing from the table, so the caller falls back to the parent.
    return index.value(controlName, nullptr);
}

const char* templateWindowPageHint(bool editPage) {
    return editPage ? "<编辑模板>页面既可以添加新的个人模板，也可修改原有个人模板，编辑完点击保存。"
                    : "修改<调用模板>页面的文字不影响原模板，点击确认加到超声所见及超声提示中。";
}

namespace {

const HoverHint* entryFor(const QString& name) {
    static const auto index = [] {
        QHash<QString, const HoverHint*> map;
        for (const HoverHint& h : hoverHints())
            for (const char* c : h.controls) map.insert(QString::fromUtf8(c), &h);
        return map;
    }();
    return index.value(name, nullptr);
}

// Widgets Qt builds inside a control (a combo box's line edit, a text box's viewport, the page
// control's tab bar and pages) count as the control they belong to.
bool isPartOfParent(const QWidget* w) {
    // Unnamed widgets and Qt's own "qt_" parts count as part of the widget that contains them.
    if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) return true;
    // A page of a QTabWidget sits in the tab widget's internal stacked widget; such a page also
    // counts as part of the page control.
    return qobject_cast<const QStackedWidget*>(w->parentWidget()) &&
           qobject_cast<const QTabWidget*>(w->parentWidget()->parentWidget());
}

}  // namespace

HoverHints::HoverHints(MainWindow& w) : QObject(&w), w_(w) {
    setObjectName(QStringLiteral("悬停提示"));
    // Re-attaching on each page change catches controls built since the last attach.
    connect(&w, &MainWindow::pageChanged, this, [this] { attach(); });
}

void HoverHints::watch(QWidget* widget) {
    widget->setMouseTracking(true);
    widget->installEventFilter(this);  // installing twice keeps one filter
}

QWidget* HoverHints::owningControl(QWidget* widget) const {
    QWidget* control = widget;
    while (control != &w_ && isPartOfParent(control) && control->parentWidget()) control = control->parentWidget();
    return control;
}

void HoverHints::attach() {
    // Watching the window itself brings moves over empty areas here, where control == &w_ hides
    // the template button.
    watch(&w_);
    // Every control of the table, and the parts Qt builds inside it; the mouse-move events of a part
    // do not reach the control, so the part is watched itself.
    for (QWidget* widget : w_.findChildren<QWidget*>()) {
        QWidget* control = owningControl(widget);
        // The part itself is watched, but the lookup uses its owning control's name.
        if (control != &w_ && entryFor(control->objectName())) watch(widget);
    }
}

QString HoverHints::hintFor(const QString& controlName, bool* found) const {
    const HoverHint* h = entryFor(controlName);
    *found = h != nullptr;
    if (!h) return {};
    const QString text = QString::fromUtf8(h->text);
    switch (h->kind) {
    case HintKind::Fixed:
        return text;
    case HintKind::AddressCaption: {
        // "%1" becomes the current caption of the address label, e.g. "住院号" gives "右击<住院号>标签…".
        return text.arg(w_.controls().diagnosis.patient.addressCaption->text());
    }
    case HintKind::PaperSize:
        return (w_.state().paperSize == PaperSize::PaperA4 ? QStringLiteral("当前按A4纸规格打印，")
                                                           : QStringLiteral("当前按16开纸规格打印，")) +
               text;
    case HintKind::DiagnosisPageOnly:
        *found = w_.pages()->currentIndex() == MainWindow::DiagnosisPageIndex;
        return text;
    }
    return text;
}

QWidget* HoverHints::controlAt(QWidget* widget, const QPoint& pos, QPoint* localPos) const {
    // childAt returns null when pos is over the widget itself rather than a child, and the widget
    // is then used.
    QWidget* deepest = widget->childAt(pos);
    QWidget* control = owningControl(deepest ? deepest : widget);
    *localPos = control->mapFromGlobal(widget->mapToGlobal(pos));
    return control;
}

// The template button rule applies only while templateButtonMode is "默认".
bool HoverHints::templateRuleOn() const { return w_.state().templateButtonMode == "默认"; }

void HoverHints::mouseMovedOver(QWidget* widget, const QPoint& pos) {
    QPoint local;
    QWidget* control = controlAt(widget, pos, &local);
    const QString name = control->objectName();
    QWidget* templateButton = w_.controls().diagnosis.templateButton;

    if (templateRuleOn()) {
        if (name == QStringLiteral("超声所见透明标签")) {
            // At local x 450 (≥ 438) the button appears with its own hint; at x 100 it hides and
            // the clearing hint shows. The return skips the table lookup, so the label's entry
            // cannot overwrite this text.
            const bool rightEnd = local.x() >= kTemplateButtonZone;
            templateButton->setVisible(rightEnd);
            w_.hintLine()->show(rightEnd ? QStringLiteral("单击个人模板按钮可弹出个人模板窗口。")
                                         : QStringLiteral("双击<超声所见>标签可清空超声所见输入框中的内容。"));
            return;
        }
        // Reaching the window background, the page control "高级选择夹1" or the diagnosis group hides
        // the button, and the table hint still follows.
        if (control == &w_ || name == QStringLiteral("高级选择夹1") || name == QStringLiteral("诊断分组框"))
            templateButton->hide();
    }
    bool found = false;
    const QString text = hintFor(name, &found);
    // A control without an entry leaves the current hint on the line.
    if (found) w_.hintLine()->show(text);
}

bool HoverHints::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
        auto* me = static_cast<QMouseEvent*>(event);
        mouseMovedOver(static_cast<QWidget*>(watched), me->position().toPoint());
    }
    // The event is never consumed, so the watched widget still handles its own mouse moves.
    return QObject::eventFilter(watched, event);
}

void attachHoverHints(MainWindow& w) {
    (new HoverHints(w))->attach();
}

}  // namespace usws::hints

#pragma once
// The hover hints of the main window: one table of (text, controls); moving the mouse over a control
// of the table shows its text on the HintLine. Also the hover rule of the personal-template button,
// and the table of the window "个人模板", which shows its hints on a label of its own.
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QWidget;

namespace usws {
class MainWindow;
}

namespace usws::hints {

enum class HintKind {
    Fixed,            // the text as it stands
    AddressCaption,   // built from the current caption of "地址标签"
    PaperSize,        // starts with the current paper size
    DiagnosisPageOnly // "高级选择夹1": only while page 1 is current
};

struct HoverHint {
    const char* text;
    std::vector<const char*> controls;
    HintKind kind = HintKind::Fixed;
};

// The whole table, in the order the hints are documented.
const std::vector<HoverHint>& hoverHints();

// The hints of the window "个人模板", by control name (its pages' controls are named "编辑…" and
// "调用…"), and the hint of one of its controls (nullptr: none; the window then looks at the parent).
const std::vector<HoverHint>& templateWindowHints();
const char* templateWindowHint(const QString& controlName);
// The hint of a page of the window where no control of the page has one of its own.
const char* templateWindowPageHint(bool editPage);

// The right end of "超声所见透明标签" (label coordinates) from which the template button appears.
constexpr int kTemplateButtonZone = 438;

class HoverHints : public QObject {
    Q_OBJECT
public:
    explicit HoverHints(MainWindow& w);

    // Installs the hover watch on every control of the table that exists now; call again after
    // controls were created (page changes do it too). Safe to repeat.
    void attach();

    // The hint of a control; `found` is false when the control has none (the line is then left as
    // it is). The empty text is a hint too: it clears the line.
    QString hintFor(const QString& controlName, bool* found) const;

    // What a mouse move over `widget` at `pos` (its coordinates) does: the hint and the template
    // button rule. Public so tests can call it with exact points.
    void mouseMovedOver(QWidget* widget, const QPoint& pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* widget);
    QWidget* owningControl(QWidget* widget) const;
    QWidget* controlAt(QWidget* widget, const QPoint& pos, QPoint* localPos) const;
    bool templateRuleOn() const;

    MainWindow& w_;
};

// Creates the hover hints for the window (once) and attaches them.
void attachHoverHints(MainWindow& w);

}  // namespace usws::hints

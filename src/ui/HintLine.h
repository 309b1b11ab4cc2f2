#pragma once
#include <QLabel>

namespace usws {

// The one-line hint area above the pages ("提示透明标签"). Every writer replaces the whole text.
class HintLine : public QLabel {
    Q_OBJECT
public:
    explicit HintLine(QWidget* parent = nullptr);
    using QLabel::show;
    // Replaces the hint; the empty text clears it.
    void show(const QString& text);
};

}  // namespace usws

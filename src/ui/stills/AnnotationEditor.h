#pragma once
// "标注图片": the window in which a still gets its body mark, arrows, texts and measuring lines. The
// still's pixels are shown, never changed; the marks are an overlay handed back on "确定". Each change
// can be undone ("撤销", Ctrl+Z); the selected mark is deleted with "删除标注" or the Delete key.
#include <QDialog>
#include <QImage>

#include <vector>

#include "capture/Annotations.h"

class QComboBox;
class QLineEdit;
class QToolButton;
class QPushButton;

namespace usws {

class AnnotationCanvas;

struct AnnotationControls {
    AnnotationCanvas* canvas = nullptr;  // 标注画板
    QComboBox* region = nullptr;         // 体标组合框
    QToolButton* body = nullptr;         // 体标按钮
    QToolButton* arrow = nullptr;        // 箭头按钮
    QToolButton* text = nullptr;         // 文字按钮
    QToolButton* ruler = nullptr;        // 测量按钮
    QToolButton* select = nullptr;       // 选择标注按钮
    QToolButton* turnLeft = nullptr;     // 探头左转按钮
    QToolButton* turnRight = nullptr;    // 探头右转按钮
    QToolButton* remove = nullptr;       // 删除标注按钮
    QToolButton* undo = nullptr;         // 撤销按钮
    QLineEdit* textEdit = nullptr;       // 标注文字编辑框 (shown while a text is typed)
    QPushButton* ok = nullptr;           // 标注确定按钮
    QPushButton* cancel = nullptr;       // 标注取消按钮
};

class AnnotationEditor : public QDialog {
    Q_OBJECT
public:
    enum class Tool { Select, BodyMark, Arrow, Text, Ruler };

    AnnotationEditor(const QImage& still, const capture::Overlay& overlay, QWidget* parent = nullptr);
    const AnnotationControls& controls() const { return ui_; }

    const capture::Overlay& overlay() const { return overlay_; }
    const QImage& still() const { return still_; }
    int selected() const { return selected_; }
    Tool tool() const { return tool_; }
    void setTool(Tool t);

    // Edits (each one can be undone).
    void addMark(const capture::Mark& m);
    void removeSelected();
    void turnProbe(double degrees);
    void undo();
    void select(int i);
    void moveSelected(QPointF by);  // in fractions of the still

    // For the canvas: a mark being drawn (arrow, measuring line) that is not yet part of the overlay.
    void setDraft(const capture::Mark* m);
    const capture::Mark* draft() const { return hasDraft_ ? &draft_ : nullptr; }
    // Starts typing a text at a point of the still (fractions).
    void beginText(QPointF at);
    void commitText();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void changed();
    void remember();

    QImage still_;
    capture::Overlay overlay_;
    std::vector<capture::Overlay> undo_;
    int selected_ = -1;
    Tool tool_ = Tool::Select;
    capture::Mark draft_;
    bool hasDraft_ = false;
    QPointF textAt_;
    AnnotationControls ui_;
};

// The still and its overlay, drawn fitted into the widget; mouse input goes to the editor's tool.
class AnnotationCanvas : public QWidget {
    Q_OBJECT
public:
    explicit AnnotationCanvas(AnnotationEditor& editor, QWidget* parent = nullptr);
    // Where the still is drawn, and the still's fractions of a widget point and back.
    QRectF stillRect() const;
    QPointF toStill(QPointF local) const;
    QPointF fromStill(QPointF f) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    AnnotationEditor& editor_;
    QPointF pressAt_;
    bool pressed_ = false;
};

}  // namespace usws

/*
 * Lets the user place body marks, arrows, text and measuring lines over a still without changing
 * its pixels. AnnotationEditor owns the working overlay, an undo stack of whole-overlay snapshots,
 * the selection and the current tool. AnnotationCanvas draws the still fitted into itself and
 * paints the overlay plus any draft. It also turns mouse and wheel input into editor calls. Points
 * are kept as fractions of the still, so toStill and fromStill convert each mouse position and
 * each drawn point. Every edit calls remember() before it changes the overlay and changed() after,
 * which keeps the buttons' enabled state and the picture current.
 */
#include "ui/stills/AnnotationEditor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/UiHelpers.h"

namespace usws {

using capture::Mark;

AnnotationEditor::AnnotationEditor(const QImage& still, const capture::Overlay& overlay, QWidget* parent)
    : QDialog(parent), still_(still), overlay_(overlay) {
    setObjectName(QStringLiteral("标注窗口"));
    setWindowTitle(QStringLiteral("标注图片"));
    auto* tools = new QHBoxLayout;
    // Makes a tool button, puts it on the toolbar row and returns it. It captures tools by
    // reference, so it is only usable while the constructor runs.
    auto tool = [&](const char* name, const QString& caption, const QString& tip) {
        auto* b = named(new QToolButton(this), name);
        b->setText(caption);
        b->setToolTip(tip);
        tools->addWidget(b);
        return b;
    };
    ui_.region = named(new QComboBox(this), "体标组合框");
    // Each region gets a 32×32 pictogram drawn into a transparent image, shown at 24×24. The combo
    // box index lines up with kBodyRegions, which mousePressEvent relies on when it places a body
    // mark.
    for (capture::BodyRegion r : capture::kBodyRegions) {
        QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        capture::paintBodyPictogram(p, r, QRectF(0, 0, 32, 32));
        p.end();
        ui_.region->addItem(QIcon(QPixmap::fromImage(icon)), capture::bodyRegionName(r));
    }
    ui_.region->setIconSize(QSize(24, 24));
    tools->addWidget(ui_.region);
    ui_.body = tool("体标按钮", QStringLiteral("体标"), QStringLiteral("单击图像放置所选部位的体标"));
    ui_.arrow = tool("箭头按钮", QStringLiteral("箭头"), QStringLiteral("从箭尾拖到箭头"));
    ui_.text = tool("文字按钮", QStringLiteral("文字"), QStringLiteral("单击图像输入文字，回车结束"));
    ui_.ruler = tool("测量按钮", QStringLiteral("测量"), QStringLiteral("拖出一条测量线"));
    ui_.select = tool("选择标注按钮", QStringLiteral("选择"), QStringLiteral("单击选中标注，拖动可移动"));
    ui_.turnLeft = tool("探头左转按钮", QStringLiteral("探头↺"), QStringLiteral("选中的体标探头左转15°（也可用滚轮）"));
    ui_.turnRight = tool("探头右转按钮", QStringLiteral("探头↻"), QStringLiteral("选中的体标探头右转15°"));
    ui_.remove = tool("删除标注按钮", QStringLiteral("删除"), QStringLiteral("删除选中的标注（Delete键）"));
    ui_.undo = tool("撤销按钮", QStringLiteral("撤销"), QStringLiteral("撤销上一步（Ctrl+Z）"));
    tools->addStretch();
    // Only the five drawing and selection tools are checkable; setTool keeps exactly one of them
    // checked.
    for (QToolButton* b : {ui_.body, ui_.arrow, ui_.text, ui_.ruler, ui_.select}) b->setCheckable(true);
    connect(ui_.body, &QToolButton::clicked, this, [this] { setTool(Tool::BodyMark); });
    connect(ui_.arrow, &QToolButton::clicked, this, [this] { setTool(Tool::Arrow); });
    connect(ui_.text, &QToolButton::clicked, this, [this] { setTool(Tool::Text); });
    connect(ui_.ruler, &QToolButton::clicked, this, [this] { setTool(Tool::Ruler); });
    connect(ui_.select, &QToolButton::clicked, this, [this] { setTool(Tool::Select); });
    // Left turns pass negative degrees; turnProbe ignores both buttons unless a body mark is
    // selected.
    connect(ui_.turnLeft, &QToolButton::clicked, this, [this] { turnProbe(-15); });
    connect(ui_.turnRight, &QToolButton::clicked, this, [this] { turnProbe(15); });
    connect(ui_.remove, &QToolButton::clicked, this, [this] { removeSelected(); });
    connect(ui_.undo, &QToolButton::clicked, this, [this] { undo(); });

    ui_.canvas = new AnnotationCanvas(*this, this);
    // The canvas's minimum size keeps the still's aspect ratio within 960×640 and is at least
    // 320×240. A 1920×1080 still gives 960×540; an empty still is treated as 640×480 and gives
    // 853×640.
    QSize size = still_.size().isEmpty() ? QSize(640, 480) : still_.size();
    size = size.scaled(QSize(960, 640), Qt::KeepAspectRatio).expandedTo(QSize(320, 240));
    ui_.canvas->setMinimumSize(size);
    // The text box is a child of the canvas, so beginText can place it in canvas coordinates over
    // the clicked point.
    ui_.textEdit = named(new QLineEdit(ui_.canvas), "标注文字编辑框");
    ui_.textEdit->setMaxLength(40);
    ui_.textEdit->hide();
    connect(ui_.textEdit, &QLineEdit::returnPressed, this, [this] { commitText(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ui_.ok = named(new QPushButton(QStringLiteral("确定"), this), "标注确定按钮");
    ui_.cancel = named(new QPushButton(QStringLiteral("取消"), this), "标注取消按钮");
    buttons->addWidget(ui_.ok);
    buttons->addWidget(ui_.cancel);
    // A text still being typed is committed before accepting, so it reaches the overlay the caller
    // reads.
    connect(ui_.ok, &QPushButton::clicked, this, [this] {
        commitText();
        accept();
    });
    connect(ui_.cancel, &QPushButton::clicked, this, &QDialog::reject);
    // With no auto-default button, pressing Return to end a text does not also press OK or Cancel.
    ui_.ok->setAutoDefault(false);
    ui_.cancel->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(ui_.canvas, 1);
    layout->addLayout(buttons);
    // setTool needs ui_.textEdit and ui_.canvas, so it runs only after both exist; changed() then
    // sets the buttons' first enabled state.
    setTool(Tool::BodyMark);
    changed();
}

void AnnotationEditor::setTool(Tool t) {
    // Switching tools commits any open text first, so it is kept rather than left in a hidden box.
    commitText();
    tool_ = t;
    ui_.body->setChecked(t == Tool::BodyMark);
    ui_.arrow->setChecked(t == Tool::Arrow);
    ui_.text->setChecked(t == Tool::Text);
    ui_.ruler->setChecked(t == Tool::Ruler);
    ui_.select->setChecked(t == Tool::Select);
    ui_.canvas->setCursor(t == Tool::Select ? Qt::ArrowCursor : Qt::CrossCursor);
}

// Snapshots the whole overlay before an edit, and undo() restores it. The stack is never trimmed,
// so each edit adds one full copy.
void AnnotationEditor::remember() { undo_.push_back(overlay_); }

void AnnotationEditor::changed() {
    // The probe buttons are enabled only for a selected body mark, delete for any selection, and
    // undo only while snapshots remain.
    const bool body = selected_ >= 0 && overlay_.marks[std::size_t(selected_)].kind == Mark::Kind::BodyMark;
    ui_.turnLeft->setEnabled(body);
    ui_.turnRight->setEnabled(body);
    ui_.remove->setEnabled(selected_ >= 0);
    ui_.undo->setEnabled(!undo_.empty());
    ui_.canvas->update();
}

void AnnotationEditor::addMark(const Mark& m) {
    remember();
    overlay_.marks.push_back(m);
    // The new mark becomes the selection, so it can be turned, moved or deleted at once.
    selected_ = int(overlay_.marks.size()) - 1;
    changed();
}

void AnnotationEditor::removeSelected() {
    if (selected_ < 0 || selected_ >= int(overlay_.marks.size())) return;
    remember();
    overlay_.marks.erase(overlay_.marks.begin() + selected_);
    selected_ = -1;
    changed();
}

void AnnotationEditor::turnProbe(double degrees) {
    if (selected_ < 0 || selected_ >= int(overlay_.marks.size())) return;
    Mark& m = overlay_.marks[std::size_t(selected_)];
    if (m.kind != Mark::Kind::BodyMark) return;
    remember();
    // Adding 360 before fmod keeps the angle in [0, 360) for turns of up to a full circle. For
    // example, 5 − 15 + 360 = 350, and 350 + 15 + 360 = 725, which gives 5.
    m.angle = std::fmod(m.angle + degrees + 360.0, 360.0);
    changed();
}

void AnnotationEditor::undo() {
    if (undo_.empty()) return;
    overlay_ = undo_.back();
    undo_.pop_back();
    // The selection index is kept while it still names a mark in the restored overlay; otherwise
    // it is cleared.
    if (selected_ >= int(overlay_.marks.size())) selected_ = -1;
    changed();
}

void AnnotationEditor::select(int i) {
    // Any index outside the overlay, such as -1 from a miss, clears the selection.
    selected_ = i >= 0 && i < int(overlay_.marks.size()) ? i : -1;
    changed();
}

void AnnotationEditor::moveSelected(QPointF by) {
    // A zero move, as from a plain click with the select tool, adds no undo step. A drag adds one
    // step in all, since it is applied once on release.
    if (selected_ < 0 || by.isNull()) return;
    remember();
    Mark& m = overlay_.marks[std::size_t(selected_)];
    // Both points move by the same fraction, so arrows and rulers keep their length and direction.
    m.a += by;
    m.b += by;
    changed();
}

void AnnotationEditor::setDraft(const Mark* m) {
    // The draft lives outside the overlay, so redrawing it on every mouse move adds no undo step.
    hasDraft_ = m != nullptr;
    if (m) draft_ = *m;
    ui_.canvas->update();
}

void AnnotationEditor::beginText(QPointF at) {
    commitText();
    textAt_ = at;
    // The box is placed in canvas coordinates: 200×26 pixels, its top 24 pixels above the clicked
    // point.
    const QPointF p = ui_.canvas->fromStill(at);
    ui_.textEdit->clear();
    ui_.textEdit->setGeometry(int(p.x()), int(p.y()) - 24, 200, 26);
    ui_.textEdit->show();
    ui_.textEdit->setFocus();  // the input method composes into it
}

void AnnotationEditor::commitText() {
    // Returns early when no text box exists yet or none is open, so setTool, beginText and OK can
    // call this unconditionally.
    if (!ui_.textEdit || ui_.textEdit->isHidden()) return;
    const QString text = ui_.textEdit->text().trimmed();
    ui_.textEdit->hide();
    // Blank or whitespace-only input is dropped without adding a mark or an undo step.
    if (text.isEmpty()) return;
    Mark m;
    m.kind = Mark::Kind::Text;
    m.a = textAt_;
    m.text = text;
    addMark(m);
}

void AnnotationEditor::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Undo)) {
        undo();
        return;
    }
    // Delete and Backspace remove the selected mark only while no text is being typed.
    if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) && ui_.textEdit->isHidden()) {
        removeSelected();
        return;
    }
    // Escape while typing discards the text. Otherwise the key falls through to QDialog, which
    // rejects the dialog on Escape.
    if (e->key() == Qt::Key_Escape && !ui_.textEdit->isHidden()) {
        ui_.textEdit->hide();
        return;
    }
    QDialog::keyPressEvent(e);
}

AnnotationCanvas::AnnotationCanvas(AnnotationEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("标注画板"));
    setAccessibleName(objectName());
    // Without tracking, move events arrive only while a button is held, and mouseMoveEvent also
    // checks pressed_.
    setMouseTracking(false);
}

QRectF AnnotationCanvas::stillRect() const {
    const QSize s = editor_.still().size();
    // With no still size, the whole widget is used.
    if (s.isEmpty()) return QRectF(rect());
    // The still is fitted and centred. An 800×600 still in a 1000×600 canvas is drawn at x 100, y
    // 0, 800×600.
    const QSizeF fitted = QSizeF(s).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return {(width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

QPointF AnnotationCanvas::toStill(QPointF local) const {
    const QRectF r = stillRect();
    // In that example, widget point (500, 300) maps to (0.5, 0.5); points outside the drawn still
    // give fractions below 0 or above 1.
    return {(local.x() - r.x()) / r.width(), (local.y() - r.y()) / r.height()};
}

QPointF AnnotationCanvas::fromStill(QPointF f) const {
    const QRectF r = stillRect();
    return {r.x() + f.x() * r.width(), r.y() + f.y() * r.height()};
}

void AnnotationCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(30, 30, 30));
    const QRectF r = stillRect();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, editor_.still());
    // Works on a copy, so the draft can be appended for drawing without entering the editor's
    // overlay.
    capture::Overlay shown = editor_.overlay();
    if (const Mark* d = editor_.draft()) shown.marks.push_back(*d);
    capture::paintOverlay(p, shown, r, editor_.still().size());
    // The selected mark: a dashed frame around where it is.
    const int sel = editor_.selected();
    if (sel >= 0 && sel < int(editor_.overlay().marks.size())) {
        const Mark& m = editor_.overlay().marks[std::size_t(sel)];
        QRectF box;
        // Mark sizes are scaled by the shorter side of the drawn still.
        const double unit = std::min(r.width(), r.height());
        if (m.kind == Mark::Kind::BodyMark) {
            const double side = m.size * unit;
            box = QRectF(fromStill(m.a) - QPointF(side / 2, side / 2), QSizeF(side, side));
        } else if (m.kind == Mark::Kind::Text) {
            // Text gets a box one cell of unit/11 per character and 1.3 cells high, starting one
            // cell above its anchor. With unit 550, a cell is 50 pixels, so a 4-character text is
            // 200 wide.
            box = QRectF(fromStill(m.a) - QPointF(0, unit / 11.0), QSizeF(unit / 11.0 * std::max<qsizetype>(1, m.text.size()), unit / 11.0 * 1.3));
        } else {
            // Arrows and rulers get the box spanned by their two ends, normalized so a drag up or
            // left still gives a positive size.
            box = QRectF(fromStill(m.a), fromStill(m.b)).normalized();
        }
        p.setPen(QPen(QColor(0, 160, 255), 1.5, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // The frame is drawn 4 pixels outside the box on each side.
        p.drawRect(box.adjusted(-4, -4, 4, 4));
    }
}

void AnnotationCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPointF at = toStill(e->position());
    pressAt_ = at;
    pressed_ = true;
    using Tool = AnnotationEditor::Tool;
    switch (editor_.tool()) {
    case Tool::BodyMark: {
        Mark m;
        m.kind = Mark::Kind::BodyMark;
        m.a = at;
        // An empty combo box reports -1, which is clamped to the first region.
        m.region = capture::kBodyRegions[std::max(0, editor_.controls().region->currentIndex())];
        m.probe = QPointF(0, 0.1);
        editor_.addMark(m);
        // Body marks and text act on the press alone, so pressed_ is cleared to keep move and
        // release from acting.
        pressed_ = false;
        break;
    }
    case Tool::Text:
        editor_.beginText(at);
        pressed_ = false;
        break;
    case Tool::Select:
        editor_.select(capture::markAt(editor_.overlay(), at, editor_.still().size(),
                                       12.0 * editor_.still().width() / std::max(1.0, stillRect().width())));
        break;
    case Tool::Arrow:
    case Tool::Ruler: break;
    }
}

void AnnotationCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    const QPointF at = toStill(e->position());
    using Tool = AnnotationEditor::Tool;
    if (editor_.tool() == Tool::Arrow || editor_.tool() == Tool::Ruler) {
        Mark m;
        m.kind = editor_.tool() == Tool::Arrow ? Mark::Kind::Arrow : Mark::Kind::Ruler;
        m.a = pressAt_;
        m.b = at;
        // The draft is a temporary on the stack, which setDraft copies.
        editor_.setDraft(&m);
    }
}

void AnnotationCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    const QPointF at = toStill(e->position());
    using Tool = AnnotationEditor::Tool;
    if (editor_.tool() == Tool::Arrow || editor_.tool() == Tool::Ruler) {
        // The draft is cleared first, whether or not the drag becomes a mark.
        editor_.setDraft(nullptr);
        // A click without a drag draws nothing.
        if ((fromStill(at) - fromStill(pressAt_)).manhattanLength() < 4) return;
        Mark m;
        m.kind = editor_.tool() == Tool::Arrow ? Mark::Kind::Arrow : Mark::Kind::Ruler;
        m.a = pressAt_;
        m.b = at;
        editor_.addMark(m);
    } else if (editor_.tool() == Tool::Select && editor_.selected() >= 0) {
        // The move is the drag's whole offset, in fractions of the still.
        editor_.moveSelected(at - pressAt_);
    }
}

void AnnotationCanvas::wheelEvent(QWheelEvent* e) {
    // The wheel turns the selected body mark's probe.
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0) editor_.turnProbe(-15.0 * steps);
}

}  // namespace usws

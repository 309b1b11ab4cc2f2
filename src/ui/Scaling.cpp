#include "ui/Scaling.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLayout>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

#include <cmath>

namespace usws {
namespace {

double g_scale = 1.0;
constexpr const char* kScaledProperty = "uswsScaled";

int scaled(double v) { return int(std::lround(v * g_scale)); }

bool isScaled(const QWidget* w) { return w && w->property(kScaledProperty).toBool(); }

// Qt's own windows (menus, combo box lists, tooltips, message and file boxes) size themselves from
// the fonts and the style, which already follow the scale; only the program's own windows are laid
// out in design pixels.
bool isOwnWindow(const QWidget& w) {
    const char* cls = w.metaObject()->className();
    return qstrncmp(cls, "usws::", 6) == 0 || qstrcmp(cls, "QWidget") == 0 || qstrcmp(cls, "QDialog") == 0 ||
           qstrcmp(cls, "QFrame") == 0;
}

// Children Qt makes inside its own widgets (viewports, scroll bars, a spin box's line edit) are
// placed by their owner whenever it is resized.
bool isQtInternal(const QWidget& w) { return w.objectName().startsWith(QLatin1String("qt_")); }

// A widget whose place a layout decides: the layout is asked again with the scaled fonts.
bool inLayout(const QWidget& w) {
    const QWidget* parent = w.parentWidget();
    return parent && parent->layout() && !w.isWindow();
}

QString scaledSheet(const QString& sheet) {
    static const QRegularExpression length(QStringLiteral("(\\d+(?:\\.\\d+)?)px"));
    QString out;
    qsizetype from = 0;
    for (auto it = length.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const double v = m.captured(1).toDouble();
        out += sheet.mid(from, m.capturedStart() - from);
        out += QString::number(v > 0 ? std::max(1, scaled(v)) : 0) + QStringLiteral("px");
        from = m.capturedEnd();
    }
    return out + sheet.mid(from);
}

bool underStyleSheet(const QWidget& w) {
    if (qApp && !qApp->styleSheet().isEmpty()) return true;
    for (const QWidget* p = &w; p; p = p->parentWidget())
        if (!p->styleSheet().isEmpty()) return true;
    return false;
}

QSize scaledLimit(QSize s) {
    return {s.width() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : scaled(s.width()),
            s.height() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : scaled(s.height())};
}

void scaleHeader(QHeaderView* header) {
    if (!header) return;
    // Sections the program sized; the default size comes from the style and is scaled already.
    const int standard = header->defaultSectionSize();
    for (int i = 0; i < header->count(); ++i) {
        const QHeaderView::ResizeMode mode = header->sectionResizeMode(i);
        if (mode != QHeaderView::Interactive && mode != QHeaderView::Fixed) continue;
        const int size = header->sectionSize(i);
        if (size != standard && size > 0) header->resizeSection(i, scaled(size));
    }
}

void scaleOne(QWidget& w) {
    w.setProperty(kScaledProperty, true);
    if (isQtInternal(w)) return;

    const QSize min = w.minimumSize(), max = w.maximumSize();
    if (!min.isNull() || max != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) {
        w.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w.setMinimumSize(px(min));
        w.setMaximumSize(scaledLimit(max));
    }
    if (w.isWindow()) {
        if (w.testAttribute(Qt::WA_Resized)) w.resize(px(w.size()));
    } else if (!inLayout(w) && (w.testAttribute(Qt::WA_Resized) || w.testAttribute(Qt::WA_Moved))) {
        w.setGeometry(px(w.geometry()));
    }

    // Fonts in points follow the font resolution; a font given in pixels is scaled here, unless it
    // is only the parent's (already scaled) font passed down or comes from a style sheet (whose
    // lengths are scaled below).
    const QFont f = w.font();
    if (w.testAttribute(Qt::WA_SetFont) && f.pixelSize() > 0 && !underStyleSheet(w) &&
        !(w.parentWidget() && w.parentWidget()->font().pixelSize() == f.pixelSize())) {
        QFont g = f;
        g.setPixelSize(std::max(1, scaled(f.pixelSize())));
        w.setFont(g);
    }
    if (const QString sheet = w.styleSheet(); sheet.contains(QLatin1String("px"))) w.setStyleSheet(scaledSheet(sheet));

    if (auto* view = qobject_cast<QAbstractItemView*>(&w)) {
        if (view->iconSize().isValid()) view->setIconSize(px(view->iconSize()));
        if (auto* table = qobject_cast<QTableView*>(view)) scaleHeader(table->horizontalHeader());
        if (auto* tree = qobject_cast<QTreeView*>(view)) scaleHeader(tree->header());
    }
    if (QLayout* layout = w.layout()) layout->invalidate();
}

void scaleTree(QWidget& w) {
    if (!isScaled(&w)) scaleOne(w);
    for (QObject* child : w.children()) {
        auto* c = qobject_cast<QWidget*>(child);
        if (c && !c->isWindow()) scaleTree(*c);
    }
}

// Scales each of the program's windows when it is first polished (just before it is first shown),
// and a widget made later inside a window that is already scaled when it is first polished.
class PolishScaler : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Polish || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (isScaled(w)) return false;
        if (w->isWindow()) {
            if (isOwnWindow(*w)) scaleTree(*w);
        } else if (isScaled(w->window())) {
            scaleTree(*w);
        }
        return false;
    }
};

PolishScaler* g_scaler = nullptr;

// Qt's style measures at the scale. Line widths stay one pixel: a frame is drawn as a line.
class ScaledStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric m, const QStyleOption* option, const QWidget* widget) const override {
        const int v = QProxyStyle::pixelMetric(m, option, widget);
        switch (m) {
        case PM_DefaultFrameWidth:
        case PM_SpinBoxFrameWidth:
        case PM_ComboBoxFrameWidth:
        case PM_MenuPanelWidth:
        case PM_MenuBarPanelWidth:
        case PM_ToolBarFrameWidth:
        case PM_DockWidgetFrameWidth:
        case PM_MdiSubWindowFrameWidth:
        case PM_ToolTipLabelFrameWidth:
        case PM_TabBarBaseOverlap:
        case PM_TabBarBaseHeight:
        case PM_FocusFrameHMargin:
        case PM_FocusFrameVMargin:
        case PM_ButtonDefaultIndicator:
        case PM_ButtonShiftHorizontal:
        case PM_ButtonShiftVertical:
        case PM_TabBarTabShiftHorizontal:
        case PM_TabBarTabShiftVertical:
        case PM_TextCursorWidth:
        case PM_HeaderGripMargin:
        case PM_SplitterWidth: return v;
        default: return v > 0 ? scaled(v) : v;
        }
    }
};

}  // namespace

double uiScale() { return g_scale; }

void setUiScale(double scale) {
    const double previous = g_scale;
    g_scale = scale > 0 ? scale : 1.0;
    if (g_scale == previous || !qApp) return;
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * g_scale / previous);
    else if (font.pixelSize() > 0) font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * g_scale / previous))));
    QApplication::setFont(font);
    if (!g_scaler) {
        QApplication::setStyle(new ScaledStyle(QApplication::style()->name()));
        g_scaler = new PolishScaler(qApp);
        qApp->installEventFilter(g_scaler);
    }
}

double pointSize(double designPoints) { return designPoints * g_scale; }

int px(int v) { return scaled(v); }
QPoint px(QPoint p) { return {scaled(p.x()), scaled(p.y())}; }
QSize px(QSize s) { return {scaled(s.width()), scaled(s.height())}; }
QRect px(QRect r) {
    const int left = scaled(r.x()), top = scaled(r.y());
    return {left, top, scaled(r.x() + r.width()) - left, scaled(r.y() + r.height()) - top};
}

bool isUiScaled(const QWidget* w) { return g_scale != 1.0 && isScaled(w); }

namespace {
int unscaled(int v) { return int(std::lround(v / g_scale)); }
}  // namespace

QRect designGeometry(const QWidget* w) {
    const QRect g = w->geometry();
    if (!isUiScaled(w)) return g;
    const int left = unscaled(g.x()), top = unscaled(g.y());
    return {left, top, unscaled(g.x() + g.width()) - left, unscaled(g.y() + g.height()) - top};
}

void setDesignGeometry(QWidget* w, QRect design) { w->setGeometry(isUiScaled(w) ? px(design) : design); }

void moveDesign(QWidget* w, QPoint design) { w->move(isUiScaled(w) ? px(design) : design); }

int widgetUnits(const QWidget* w, int design) { return isUiScaled(w) ? px(design) : design; }
QSize widgetUnits(const QWidget* w, QSize design) { return isUiScaled(w) ? px(design) : design; }

int fromScreen(const QWidget* w, int screenPixels) {
    return isUiScaled(w) || g_scale == 1.0 ? screenPixels : int(std::ceil(screenPixels / g_scale));
}

QPoint toDesign(const QWidget* w, QPoint current) {
    return isUiScaled(w) ? QPoint(unscaled(current.x()), unscaled(current.y())) : current;
}

QList<QPair<QByteArray, QByteArray>> scaleEnvironment() { return {{"QT_ENABLE_HIGHDPI_SCALING", "0"}}; }

void scaleWidgetTree(QWidget& root) {
    if (g_scale != 1.0) scaleTree(root);
}

}  // namespace usws

#pragma once
// The window's scale for large screens, done by the program itself rather than by Qt's own device
// pixel ratio. With a fractional ratio (1.25, 1.5) every widget's origin falls between screen
// pixels: Qt clips at the rounded origin and a text box's top and left border lines vanish, and the
// positions given to screen readers and magnifiers stay in unscaled units. So Qt's ratio stays 1,
// and:
//   - the application font is enlarged, and Qt's own style measures (check box, scroll bar, header,
//     icon sizes, margins) are enlarged by a proxy style; a font given in points by the program
//     goes through pointSize();
//   - the forms keep being written in the pixels of the 1024 x 768 design; each window's widgets are
//     moved to whole screen pixels (position, size, size limits, pixel fonts, style-sheet lengths,
//     column widths) once, when the window is first polished (shown), and a widget made later in a
//     window that is already up when it is first polished;
//   - code that may run before or after that (a caption that changes the form, a popup placed on
//     demand) goes through designGeometry/setDesignGeometry, which work in design pixels either way;
//     code that works in screen pixels (sizes from fonts or images) calls ensurePolished() first and
//     gives its own design lengths through px().
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace usws {

// The scale in use (1 until setUiScale).
double uiScale();
// Sets the scale once the application object and its font exist: enlarges that font, puts the
// proxy style in place and scales each window when it is first polished.
void setUiScale(double scale);
// A font size in points chosen by the program (or the user) at the scale in use.
double pointSize(double designPoints);

// Design pixels to screen pixels at the current scale. A rectangle's edges are scaled, not its size,
// so neighbours that touch in the design still touch.
int px(int designPixels);
QPoint px(QPoint p);
QSize px(QSize s);
QRect px(QRect r);
inline QRect px(int x, int y, int w, int h) { return px(QRect(x, y, w, h)); }

// The widget has been moved to screen pixels (always false at scale 1, where both are the same).
bool isUiScaled(const QWidget* w);
// A widget's geometry in design pixels, and setting it so, whether or not the widget is scaled yet.
QRect designGeometry(const QWidget* w);
void setDesignGeometry(QWidget* w, QRect design);
inline void setDesignGeometry(QWidget* w, int x, int y, int wd, int h) { setDesignGeometry(w, QRect(x, y, wd, h)); }
void moveDesign(QWidget* w, QPoint design);
// Design pixels in the units the widget's geometry is in at this moment.
int widgetUnits(const QWidget* w, int design);
QSize widgetUnits(const QWidget* w, QSize design);
// A length in screen pixels (from a font) in the widget's present units, rounded up.
int fromScreen(const QWidget* w, int screenPixels);
// A point in the widget's present units back in design pixels.
QPoint toDesign(const QWidget* w, QPoint current);

// The environment the application object must be made with: Qt's own scaling off, so its ratio
// stays 1 even on a desktop that asks for more.
QList<QPair<QByteArray, QByteArray>> scaleEnvironment();

// Scales a widget and its children that are not yet scaled (the automatic pass calls this; a test or
// a window built outside the event loop may call it directly).
void scaleWidgetTree(QWidget& root);

}  // namespace usws

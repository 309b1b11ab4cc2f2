/*
 * A transparent label in dark blue whose show(text) replaces the whole hint; its object name
 * doubles as accessible name.
 */
#include "ui/HintLine.h"

namespace usws {

HintLine::HintLine(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("提示透明标签"));
    setAccessibleName(objectName());
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("color: #1a3f8f;"));
}

void HintLine::show(const QString& text) { setText(text); }

}  // namespace usws

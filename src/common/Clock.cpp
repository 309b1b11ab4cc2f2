#include "common/Clock.h"

namespace usws {
namespace {
QDateTime& fixedTime() {
    static QDateTime t;
    return t;
}
}  // namespace

QDateTime Clock::now() { return fixedTime().isValid() ? fixedTime() : QDateTime::currentDateTime(); }
void Clock::setFixed(const QDateTime& t) { fixedTime() = t; }

}  // namespace usws

#pragma once
#include <QDateTime>

namespace usws {

// The workstation's notion of "now": file names of grabbed images, folder names, examination dates.
// Tests fix it; production reads the system clock.
class Clock {
public:
    static QDateTime now();
    static void setFixed(const QDateTime& t);  // an invalid QDateTime returns to the system clock
    static void reset() { setFixed(QDateTime()); }
};

}  // namespace usws

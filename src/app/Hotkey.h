#pragma once
#include <QObject>

#include <functional>

namespace usws {

// The system-wide F4 key without modifiers. On X11 the key is grabbed on the root window so it
// works while another program has the focus; elsewhere it is an application-wide shortcut.
// Returns an identifier (> 0) or 0 when registering failed (F4 then does nothing).
int registerF4Hotkey(QObject* owner, QWidget* window, std::function<void()> onPress);

}  // namespace usws

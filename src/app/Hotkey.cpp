/*
 * Registers a plain F4 press (no Shift, Control, Mod1 or Mod4) that calls onPress. Under the xcb
 * platform, registerX11 grabs F4's keycode on the X root window and installs a native event
 * filter, owned by `owner`, that turns those presses into the callback. On other platforms a
 * QShortcut on the window with application-wide context does the same. The return value is the X
 * keycode, or 1 for the shortcut. It is 0 when X gives no display or no keycode for F4.
 */
#include "app/Hotkey.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QShortcut>
#include <QWidget>

#ifdef USWS_HAVE_X11
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#endif

namespace usws {

#ifdef USWS_HAVE_X11
namespace {

class X11F4Filter : public QObject, public QAbstractNativeEventFilter {
public:
    X11F4Filter(QObject* parent, unsigned keycode, std::function<void()> onPress)
        : QObject(parent), keycode_(keycode), onPress_(std::move(onPress)) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* ev = static_cast<xcb_generic_event_t*>(message);
        // The top bit of response_type marks events sent with SendEvent; masking with 0x7f keeps
        // only the event code, so such presses match too.
        if ((ev->response_type & 0x7f) != XCB_KEY_PRESS) return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
        // Only the grab on the root window; F4 typed into our own widgets goes its normal way.
        if (key->detail != keycode_ || key->event != key->root) return false;
        // Lock and Mod2 are left out of this mask, so a press with Caps Lock or Num Lock on still
        // counts, matching the grabs made in registerX11.
        if (key->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4)) return false;
        onPress_();
        // Returning true consumes the event, so Qt does not deliver it any further.
        return true;
    }

private:
    unsigned keycode_;
    std::function<void()> onPress_;
};

int registerX11(QObject* owner, std::function<void()> onPress) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display()) return 0;
    Display* dpy = x11->display();
    KeyCode code = XKeysymToKeycode(dpy, XK_F4);
    if (code == 0) return 0;
    Window root = DefaultRootWindow(dpy);
    // Num Lock and Caps Lock are modifiers to X: grab F4 under each of their combinations.
    for (unsigned mods : {0u, static_cast<unsigned>(Mod2Mask), static_cast<unsigned>(LockMask),
                          static_cast<unsigned>(Mod2Mask | LockMask)})
        XGrabKey(dpy, code, mods, root, False, GrabModeAsync, GrabModeAsync);
    // XSync flushes the four grab requests and waits for the server before the filter is
    // installed.
    XSync(dpy, False);
    auto* filter = new X11F4Filter(owner, code, std::move(onPress));
    qApp->installNativeEventFilter(filter);
    return static_cast<int>(code);
}

}  // namespace
#endif

int registerF4Hotkey(QObject* owner, QWidget* window, std::function<void()> onPress) {
#ifdef USWS_HAVE_X11
    // Other platforms fall through to the in-application shortcut below.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return registerX11(owner, std::move(onPress));
#endif
    auto* sc = new QShortcut(QKeySequence(Qt::Key_F4), window);
    sc->setContext(Qt::ApplicationShortcut);
    QObject::connect(sc, &QShortcut::activated, owner, [f = std::move(onPress)] { f(); });
    return 1;
}

}  // namespace usws

/*
 * Registers one system-wide key combination at a time and emits pressed() when it is struck,
 * whichever program has the focus. registerKey asks Windows or the X server for the key and, only
 * once that has succeeded, installs this object as a native event filter. The filter then picks
 * the matching event out of the application's event stream. unregisterKey undoes both steps and
 * also runs from the destructor. On X11 the key code and modifiers kept at registration serve both
 * the filter and the later release.
 */
#include "app/platform/global_hot_key.h"

#include <QGuiApplication>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(ORBILUNE_HAVE_XCB)
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#endif

#include <array>
#include <cstdlib>

namespace orbilune::app::platform {

namespace {

#if defined(ORBILUNE_HAVE_XCB)
// Caps Lock and Num Lock change the key's state bits; the grab is made for
// each of their combinations so the key works with either one on.
constexpr std::array<unsigned, 4> kLockVariants{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

struct X11 {
  Display* display = nullptr;
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
};

// Fails when there is no application object or it does not run on X11, as under Wayland. Display
// and connection belong to Qt and must not be closed here.
std::expected<X11, QString> x11() {
  auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!native || !native->connection() || !native->display()) {
    return std::unexpected(QStringLiteral("no X11 display (platform \"%1\")")
                               .arg(qGuiApp ? QGuiApplication::platformName() : QString()));
  }
  X11 x{native->display(), native->connection(), 0};
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x.connection));
  // XCB has no lookup by screen number, so this steps to the default one; rem reaching 0 means the
  // list ended first.
  for (int i = 0; i < DefaultScreen(x.display) && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return std::unexpected(QStringLiteral("no X11 screen"));
  x.root = it.data->root;
  return x;
}

// Alt is taken as Mod1 and Meta as Mod4, the usual X layout. Ctrl+Shift gives 4 | 1 = 5.
unsigned xModifiers(Qt::KeyboardModifiers m) {
  unsigned bits = 0;
  if (m & Qt::ShiftModifier) bits |= XCB_MOD_MASK_SHIFT;
  if (m & Qt::ControlModifier) bits |= XCB_MOD_MASK_CONTROL;
  if (m & Qt::AltModifier) bits |= XCB_MOD_MASK_1;
  if (m & Qt::MetaModifier) bits |= XCB_MOD_MASK_4;
  return bits;
}

// Qt's letter and digit keys share their codes with the X keysyms of the
// lower-case letters and the digits.
unsigned long keysymOf(Qt::Key key) {
  // Key_B is one past Key_A, so it becomes 'a' + 1 = 'b'.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<unsigned long>('a' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<unsigned long>(key);
  // Zero marks an unsupported key, which registerKey turns into an error.
  return 0;
}
#endif

}  // namespace

GlobalHotKey::GlobalHotKey(QObject* parent) : QObject(parent) {}

GlobalHotKey::~GlobalHotKey() { unregisterKey(); }

std::expected<void, QString> GlobalHotKey::registerKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  if (registered_) return std::unexpected(QStringLiteral("a hot key is already registered"));
#if defined(Q_OS_WIN)
  // MOD_NOREPEAT keeps a held key from sending further hot-key messages.
  UINT mods = MOD_NOREPEAT;
  if (modifiers & Qt::ShiftModifier) mods |= MOD_SHIFT;
  if (modifiers & Qt::ControlModifier) mods |= MOD_CONTROL;
  if (modifiers & Qt::AltModifier) mods |= MOD_ALT;
  if (modifiers & Qt::MetaModifier) mods |= MOD_WIN;
  const bool letterOrDigit = (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
  if (!letterOrDigit) return std::unexpected(QStringLiteral("unsupported key"));
  static int nextId = 1;
  const int id = nextId++;
  // With no window given, WM_HOTKEY is posted to the calling thread's queue, so registering and
  // unregistering belong on the same thread. Qt's letter and digit codes equal the Windows
  // virtual-key codes.
  if (!RegisterHotKey(nullptr, id, mods, static_cast<UINT>(key))) {
    return std::unexpected(QStringLiteral("RegisterHotKey failed (error %1)").arg(GetLastError()));
  }
  id_ = id;
  qApp->installNativeEventFilter(this);
  registered_ = true;
  return {};
#elif defined(ORBILUNE_HAVE_XCB)
  auto x = x11();
  if (!x) return std::unexpected(x.error());
  const unsigned long sym = keysymOf(key);
  const unsigned code = sym ? XKeysymToKeycode(x->display, sym) : 0;
  if (!code) return std::unexpected(QStringLiteral("the key has no key code on this keyboard"));
  const unsigned mods = xModifiers(modifiers);
  // A grab another client holds is refused asynchronously (BadAccess);
  // each checked request is waited for, and a refusal undoes the rest.
  for (std::size_t i = 0; i < kLockVariants.size(); ++i) {
    // With Ctrl+Shift (5) the four grabs use 5, 7, 21 and 23: plain, Caps Lock, Num Lock, and
    // both.
    xcb_void_cookie_t cookie =
        xcb_grab_key_checked(x->connection, 1, x->root, static_cast<uint16_t>(mods | kLockVariants[i]),
                             static_cast<xcb_keycode_t>(code), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* error = xcb_request_check(x->connection, cookie)) {
      const int errorCode = error->error_code;
      std::free(error);
      // If the third grab is refused (i = 2), the first two are released, so a failed registration
      // holds no key.
      for (std::size_t j = 0; j < i; ++j) {
        xcb_ungrab_key(x->connection, static_cast<xcb_keycode_t>(code), x->root,
                       static_cast<uint16_t>(mods | kLockVariants[j]));
      }
      xcb_flush(x->connection);
      return std::unexpected(errorCode == XCB_ACCESS ? QStringLiteral("the key is held by another program")
                                                     : QStringLiteral("X11 error %1").arg(errorCode));
    }
  }
  keycode_ = code;
  modifiers_ = mods;
  qApp->installNativeEventFilter(this);
  registered_ = true;
  return {};
#else
  Q_UNUSED(key);
  Q_UNUSED(modifiers);
  return std::unexpected(QStringLiteral("global hot keys are not supported on this platform"));
#endif
}

void GlobalHotKey::unregisterKey() {
  if (!registered_) return;
  registered_ = false;
  // The application object may already be gone when the destructor gets here.
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
#if defined(Q_OS_WIN)
  UnregisterHotKey(nullptr, id_);
#elif defined(ORBILUNE_HAVE_XCB)
  if (auto x = x11()) {
    for (unsigned lock : kLockVariants) {
      xcb_ungrab_key(x->connection, static_cast<xcb_keycode_t>(keycode_), x->root,
                     static_cast<uint16_t>(modifiers_ | lock));
    }
    xcb_flush(x->connection);
  }
#endif
}

// Returns true only for the registered key, which stops Qt from handling that event further.
bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
  Q_UNUSED(result);
  if (!registered_ || !message) return false;
#if defined(Q_OS_WIN)
  if (eventType != "windows_generic_MSG") return false;
  const MSG* msg = static_cast<const MSG*>(message);
  if (msg->message != WM_HOTKEY || static_cast<int>(msg->wParam) != id_) return false;
  emit pressed();
  return true;
#elif defined(ORBILUNE_HAVE_XCB)
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client and is masked off to leave the bare event
  // type.
  if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
  const auto* press = static_cast<const xcb_key_press_event_t*>(message);
  // Drops the lock bits so that each grabbed variant compares equal: 23 with both locks on becomes
  // 5. Other modifiers stay, so an extra Alt does not match.
  const unsigned state = press->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
  if (press->detail != keycode_ || state != modifiers_) return false;
  emit pressed();
  return true;
#else
  Q_UNUSED(eventType);
  return false;
#endif
}

}  // namespace orbilune::app::platform

/*
 * Loads the X11 and XTest libraries at run time, resolves the functions it needs, and opens its
 * own display connection only when every function resolved. type and click both go through
 * clickKeysym. clickKeysym finds the keycode that carries a keysym, decides from the key's levels
 * whether Shift is needed, and sends fake presses and releases with the modifiers around them. It
 * then syncs with the server and waits briefly so the program can take the events.
 */
#include "XKeyboard.h"

#include <QTest>

namespace Tolvane::Testing {

XKeyboard::XKeyboard()
    : m_x11(QStringLiteral("X11"), 6)
    , m_xtest(QStringLiteral("Xtst"), 6)
{
    auto openDisplay = reinterpret_cast<OpenDisplay>(m_x11.resolve("XOpenDisplay"));
    m_closeDisplay = reinterpret_cast<CloseDisplay>(m_x11.resolve("XCloseDisplay"));
    m_keysymToKeycode = reinterpret_cast<KeysymToKeycode>(m_x11.resolve("XKeysymToKeycode"));
    m_keycodeToKeysym = reinterpret_cast<KeycodeToKeysym>(m_x11.resolve("XkbKeycodeToKeysym"));
    m_stringToKeysym = reinterpret_cast<StringToKeysym>(m_x11.resolve("XStringToKeysym"));
    m_sync = reinterpret_cast<Sync>(m_x11.resolve("XSync"));
    m_fakeKeyEvent = reinterpret_cast<FakeKeyEvent>(m_xtest.resolve("XTestFakeKeyEvent"));
    if (openDisplay && m_closeDisplay && m_keysymToKeycode && m_keycodeToKeysym && m_stringToKeysym && m_sync
        && m_fakeKeyEvent)
        m_display = openDisplay(nullptr);
}

XKeyboard::~XKeyboard()
{
    if (m_display)
        m_closeDisplay(m_display);
}

bool XKeyboard::type(const QString& text)
{
    for (const QChar c : text) {
        // The keysyms of printable ASCII characters are their codes.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || !clickKeysym(c.unicode(), false))
            return false;
    }
    return true;
}

bool XKeyboard::click(const char* keyName, bool control)
{
    // An unknown name yields no keysym; clickKeysym then finds no keycode for it and returns
    // false.
    return isAvailable() && clickKeysym(m_stringToKeysym(keyName), control);
}

bool XKeyboard::clickKeysym(unsigned long keysym, bool control)
{
    if (!isAvailable())
        return false;
    // Keycode 0 means no key in the current keymap carries this keysym.
    const unsigned char keycode = m_keysymToKeycode(m_display, keysym);
    if (keycode == 0)
        return false;
    // On the key's second level ("$" over "4"): Shift held.
    const bool shift = m_keycodeToKeysym(m_display, keycode, 0, 0) != keysym
        && m_keycodeToKeysym(m_display, keycode, 0, 1) == keysym;
    const unsigned char shiftKey = m_keysymToKeycode(m_display, m_stringToKeysym("Shift_L"));
    const unsigned char controlKey = m_keysymToKeycode(m_display, m_stringToKeysym("Control_L"));
    // Modifiers go down first and come up last, in reverse order, so they are held for the whole
    // key stroke. Example: '$' on a US keymap sits on the "4" key; level 0 is '4' and level 1 is
    // '$', so Shift is pressed.
    if (control)
        key(controlKey, true);
    if (shift)
        key(shiftKey, true);
    key(keycode, true);
    key(keycode, false);
    if (shift)
        key(shiftKey, false);
    if (control)
        key(controlKey, false);
    // XSync with False flushes the fake events and waits until the server has processed them,
    // without discarding queued events.
    m_sync(m_display, 0);
    // The program reads the keys from its own connection.
    QTest::qWait(30);
    return true;
}

void XKeyboard::key(unsigned char keycode, bool press)
{
    // Delay 0: the server acts on the event at once.
    m_fakeKeyEvent(m_display, keycode, press ? 1 : 0, 0);
}

} // namespace Tolvane::Testing

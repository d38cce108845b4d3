#pragma once

#include <QLibrary>
#include <QString>

namespace Tolvane::Testing {

// Keys typed at the X server, as a keyboard types them, through its test
// extension: the server sends them to the window that holds the keyboard
// (an open pop-up list grabs it), and the program takes them as any user's
// keys. The X libraries are loaded when the object is made; without them or
// without a display isAvailable() is false.
class XKeyboard
{
public:
    XKeyboard();
    ~XKeyboard();

    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    bool isAvailable() const { return m_display != nullptr; }

    // Types the ASCII characters of the text, with Shift where the keymap
    // needs it; false when a character has no key.
    bool type(const QString& text);
    // One key by its X name ("BackSpace", "Delete", "Left", "a"), with
    // Control held when asked.
    bool click(const char* keyName, bool control = false);

private:
    bool clickKeysym(unsigned long keysym, bool control);
    void key(unsigned char keycode, bool press);

    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
    using KeycodeToKeysym = unsigned long (*)(void*, unsigned char, int, int);
    using StringToKeysym = unsigned long (*)(const char*);
    using Sync = int (*)(void*, int);
    using FakeKeyEvent = int (*)(void*, unsigned int, int, unsigned long);

    QLibrary m_x11;
    QLibrary m_xtest;
    CloseDisplay m_closeDisplay = nullptr;
    KeysymToKeycode m_keysymToKeycode = nullptr;
    KeycodeToKeysym m_keycodeToKeysym = nullptr;
    StringToKeysym m_stringToKeysym = nullptr;
    Sync m_sync = nullptr;
    FakeKeyEvent m_fakeKeyEvent = nullptr;
    void* m_display = nullptr;
};

} // namespace Tolvane::Testing

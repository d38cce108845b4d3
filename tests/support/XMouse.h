#pragma once

#include <QLibrary>
#include <QList>
#include <QPoint>

namespace Tolvane::Testing {

// The pointer moved and its left button pressed at the X server, as a mouse
// does, through its test extension: the server hands the events to whichever
// window the pointer is over or that grabbed it, and the program takes them
// as any user's. Positions are on the screen. The X libraries are loaded when
// the object is made; without them or without a display isAvailable() is
// false.
class XMouse
{
public:
    XMouse();
    ~XMouse();

    XMouse(const XMouse&) = delete;
    XMouse& operator=(const XMouse&) = delete;

    bool isAvailable() const { return m_display != nullptr; }

    struct Step
    {
        enum Kind { Move, Press, Release };
        Kind kind;
        QPoint at; // for a move
    };

    // Sends the steps one by one, a short while apart as a hand makes them,
    // from timers: they go on while the program runs a loop of its own (a
    // drag's). Returns once the last one is sent and the program has had time
    // to take it; false without a display.
    bool play(const QList<Step>& steps);

    bool click(QPoint at);
    bool doubleClick(QPoint at);
    // A steady hand moves sideways first, then on to the target in short
    // moves; a quick one is there in one move.
    enum class Hand { Steady, Quick };
    // Presses at from, moves to the target and lets go there.
    bool drag(QPoint from, QPoint to, Hand hand = Hand::Steady);

private:
    void send(const Step& step);

    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using Sync = int (*)(void*, int);
    using FakeMotionEvent = int (*)(void*, int, int, int, unsigned long);
    using FakeButtonEvent = int (*)(void*, unsigned int, int, unsigned long);

    QLibrary m_x11;
    QLibrary m_xtest;
    CloseDisplay m_closeDisplay = nullptr;
    Sync m_sync = nullptr;
    FakeMotionEvent m_fakeMotionEvent = nullptr;
    FakeButtonEvent m_fakeButtonEvent = nullptr;
    void* m_display = nullptr;
};

} // namespace Tolvane::Testing

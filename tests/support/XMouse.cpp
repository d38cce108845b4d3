#include "XMouse.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

namespace Tolvane::Testing {

namespace {

// Between two steps of a hand; well inside the double-click time.
constexpr int StepPauseMs = 30;
constexpr unsigned int LeftButton = 1;

} // namespace

XMouse::XMouse()
    : m_x11(QStringLiteral("X11"), 6)
    , m_xtest(QStringLiteral("Xtst"), 6)
{
    auto openDisplay = reinterpret_cast<OpenDisplay>(m_x11.resolve("XOpenDisplay"));
    m_closeDisplay = reinterpret_cast<CloseDisplay>(m_x11.resolve("XCloseDisplay"));
    m_sync = reinterpret_cast<Sync>(m_x11.resolve("XSync"));
    m_fakeMotionEvent = reinterpret_cast<FakeMotionEvent>(m_xtest.resolve("XTestFakeMotionEvent"));
    m_fakeButtonEvent = reinterpret_cast<FakeButtonEvent>(m_xtest.resolve("XTestFakeButtonEvent"));
    if (openDisplay && m_closeDisplay && m_sync && m_fakeMotionEvent && m_fakeButtonEvent)
        m_display = openDisplay(nullptr);
}

XMouse::~XMouse()
{
    if (m_display)
        m_closeDisplay(m_display);
}

bool XMouse::play(const QList<Step>& steps)
{
    if (!isAvailable())
        return false;
    // A loop of the program's own (a drag's) may start inside this one and
    // take the rest of the steps; the timer goes on firing in it.
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(StepPauseMs);
    qsizetype next = 0;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (next == steps.size()) {
            timer.stop();
            loop.quit();
            return;
        }
        send(steps.at(next++));
    });
    timer.start();
    loop.exec();
    // The program reads the events from its own connection.
    QTest::qWait(StepPauseMs);
    return true;
}

void XMouse::send(const Step& step)
{
    switch (step.kind) {
    case Step::Move:
        m_fakeMotionEvent(m_display, -1, step.at.x(), step.at.y(), 0);
        break;
    case Step::Press:
        m_fakeButtonEvent(m_display, LeftButton, 1, 0);
        break;
    case Step::Release:
        m_fakeButtonEvent(m_display, LeftButton, 0, 0);
        break;
    }
    m_sync(m_display, 0);
}

bool XMouse::click(QPoint at)
{
    return play({{Step::Move, at}, {Step::Press, {}}, {Step::Release, {}}});
}

bool XMouse::doubleClick(QPoint at)
{
    if (!isAvailable())
        return false;
    // At once: a busy machine must not part the two clicks by more than the
    // double-click time.
    for (const Step& step : {Step{Step::Move, at}, Step{Step::Press, {}}, Step{Step::Release, {}},
                             Step{Step::Press, {}}, Step{Step::Release, {}}})
        send(step);
    QTest::qWait(StepPauseMs);
    return true;
}

bool XMouse::drag(QPoint from, QPoint to, Hand hand)
{
    QList<Step> steps{{Step::Move, from}, {Step::Press, {}}};
    if (hand == Hand::Steady) {
        // Sideways by more than a drag's start distance, then on in short
        // moves.
        const QPoint start = from + QPoint(to.x() >= from.x() ? 12 : -12, 0);
        constexpr int Moves = 8;
        steps.append(Step{Step::Move, start});
        for (int i = 1; i < Moves; ++i)
            steps.append(Step{Step::Move, start + (to - start) * i / Moves});
    }
    steps.append(Step{Step::Move, to});
    steps.append(Step{Step::Release, {}});
    return play(steps);
}

} // namespace Tolvane::Testing

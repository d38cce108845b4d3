#pragma once

#include "TestEnvironment.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

namespace Tolvane::Testing {

// Nothing on the screen but what the X server itself shows.
struct BareScreen
{
};

} // namespace Tolvane::Testing

// Runs a Qt Test class as TOLVANE_TEST_MAIN does, on an X server of the
// test's own: Xvfb (the program at `xvfbProgram`) takes connections before
// the application object exists, which then connects to it.
#define TOLVANE_XVFB_TEST_MAIN(TestClass, xvfbProgram) \
    TOLVANE_XVFB_TEST_MAIN_WITH(TestClass, xvfbProgram, Tolvane::Testing::BareScreen)

// The same, with an object of `ScreenSetUp` made between the X server and the
// application object and kept until the tests end: whatever else Qt must find
// on the screen from its first request on (a window manager).
#define TOLVANE_XVFB_TEST_MAIN_WITH(TestClass, xvfbProgram, ScreenSetUp)             \
    int main(int argc, char** argv)                                                 \
    {                                                                               \
        Tolvane::Testing::TestEnvironment environment;                              \
        Tolvane::Testing::XvfbServer server(xvfbProgram);                           \
        if (!server.isRunning()) {                                                  \
            std::fprintf(stderr, "%s: Xvfb did not start\n", argv[0]);              \
            return 1;                                                               \
        }                                                                           \
        [[maybe_unused]] ScreenSetUp screenSetUp;                                   \
        QApplication app(argc, argv);                                               \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                    \
        TestClass test;                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                  \
        return QTest::qExec(&test, argc, argv);                                     \
    }

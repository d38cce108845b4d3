#pragma once

#include "TestEnvironment.h"

#include <QApplication>
#include <QTest>

// Runs a Qt Test class inside an isolated environment. The environment is set
// up before the application object exists, so Qt reads the isolated folders.
#define TOLVANE_TEST_MAIN(TestClass)                                      \
    int main(int argc, char** argv)                                       \
    {                                                                     \
        Tolvane::Testing::TestEnvironment environment;                    \
        QApplication app(argc, argv);                                     \
        app.setAttribute(Qt::AA_Use96Dpi, true);                          \
        TestClass test;                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                        \
        return QTest::qExec(&test, argc, argv);                           \
    }

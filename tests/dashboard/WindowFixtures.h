#pragma once

// The dashboard window and the stand-in editor's runs, for the window tests.

#include "ProjectListFixtures.h"
#include "UIMainDashboard.h"

#include <QList>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace WindowFixtures {

// A window whose timer is stopped: the test ticks by hand, at the clock's
// times it sets.
inline std::unique_ptr<MainDashboard> openWindow()
{
    auto window = std::make_unique<MainDashboard>();
    window->tickTimer()->stop();
    return window;
}

// The runs the stand-in logged in `runLog` so far, each its arguments; a run
// without arguments is an empty line.
inline QList<QStringList> standInRuns(const QString& runLog)
{
    QList<QByteArray> lines = ListFixtures::readBytes(runLog).split('\n');
    lines.removeLast(); // what follows the last line's end
    QList<QStringList> runs;
    for (const QByteArray& line : lines) {
        QStringList arguments;
        for (const QByteArray& argument : line.split('\x1f'))
            arguments << QString::fromUtf8(argument);
        arguments.removeLast(); // each argument ends with the separator
        runs << arguments;
    }
    return runs;
}

} // namespace WindowFixtures

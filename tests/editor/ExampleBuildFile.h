#pragma once

#include "TestEnvironment.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

// The example build file copied into a folder of its own; with a command
// given, its first step runs that command instead. Empty when it cannot be
// copied.
inline QString exampleCopy(const QString& command = QString())
{
    static int count = 0;
    auto* environment = Tolvane::Testing::TestEnvironment::current();
    QFile example(environment->applicationDirectory() + QStringLiteral("/examples/hello.tvp"));
    if (!example.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(example.readAll());
    if (!command.isEmpty())
        text.replace(QRegularExpression(QStringLiteral("value=\"folder=[^\"]*\"")),
                     QStringLiteral("value=\"%1\"").arg(command));
    const QString path = environment->makeScratchDirectory(QStringLiteral("example%1").arg(++count))
        + QStringLiteral("/hello.tvp");
    QFile copy(path);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(text.toUtf8()) < 0)
        return QString();
    return path;
}

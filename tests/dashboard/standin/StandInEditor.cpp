// A stand-in for the editor's batch mode in the dashboard's tests. It records
// its arguments and writes a build-history record as the runner does: first
// "Running", then, after a short while, "Success".
//   TOLVANE_STANDIN_LOG      file that gets one line per run: the arguments,
//                            each followed by the unit separator 0x1f
//   TOLVANE_STANDIN_HISTORY  the history file to write (none when empty)
//   TOLVANE_STANDIN_MS       how long the build runs (default 200)
//   TOLVANE_STANDIN_TOUCH    a file whose modification time the build moves
//                            on by a minute as it ends (the runner rewrites
//                            its build file after every run)
#include "BuildRecordFile.h"
#include "KDateTimeText.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QThread>

int main(int argc, char** argv)
{
    const QString log = qEnvironmentVariable("TOLVANE_STANDIN_LOG");
    if (!log.isEmpty()) {
        QByteArray line;
        for (int i = 1; i < argc; ++i)
            line += QByteArray(argv[i]) + '\x1f';
        QFile file(log);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line + '\n') != line.size() + 1)
            return 2;
    }
    bool isNumber = false;
    const int milliseconds = qEnvironmentVariableIntValue("TOLVANE_STANDIN_MS", &isNumber);
    const QString history = qEnvironmentVariable("TOLVANE_STANDIN_HISTORY");
    if (history.isEmpty()) {
        QThread::msleep(isNumber ? milliseconds : 200);
        return 0;
    }
    const QDateTime started = QDateTime::currentDateTime();
    BuildHistoryRecord record;
    record.project = QStringLiteral("stand-in");
    record.label = QStringLiteral("Build 1");
    record.startTime = KDateTimeText::toText(started);
    record.status = QStringLiteral("Running");
    record.briefStart = 0;
    const QString running = record.toLine();
    const qint64 position = BuildRecordFile::appendRecord(history, running);
    if (position < 0)
        return 3;
    QThread::msleep(isNumber ? milliseconds : 200);
    const QString touched = qEnvironmentVariable("TOLVANE_STANDIN_TOUCH");
    if (!touched.isEmpty()) {
        QFile file(touched);
        if (!file.open(QIODevice::ReadWrite)
            || !file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(60),
                                 QFileDevice::FileModificationTime))
            return 5;
    }
    record.status = QStringLiteral("Success");
    record.briefEnd = 0;
    record.duration = QStringLiteral("00:00:01");
    const BuildRecordFile::RewriteResult result
        = BuildRecordFile::rewriteRecord(history, position, running.toUtf8(), record.toLine());
    return result.outcome == BuildRecordFile::RewriteResult::Failed ? 4 : 0;
}

// A stand-in for the editor in the dashboard's tests. It records its
// arguments and writes a build-history record as the runner does: first
// "Running", then, after a short while, "Success".
//   TOLVANE_STANDIN_LOG      file that gets one line per run: the arguments,
//                            each followed by the unit separator 0x1f
//   TOLVANE_STANDIN_HISTORY  the history file to write (none when empty)
//   TOLVANE_STANDIN_MS       how long the build runs (default 200)
//   TOLVANE_STANDIN_TOUCH    a file whose modification time the build moves
//                            on by a minute as it ends (the runner rewrites
//                            its build file after every run)
//   TOLVANE_STANDIN_CHILD    a file that gets the pid of a child started in
//                            a process group of its own, in the same session
//                            (as command nodes run), which sleeps for long
//   TOLVANE_STANDIN_SAVED    a path the run stores as "LastSavedFile" in the
//                            user settings before it ends, as an editing
//                            session does after a save
#include "BuildRecordFile.h"
#include "KDateTimeText.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QThread>

#include <unistd.h>

namespace {

// False when the child could not be started or its pid not written.
bool startChildInOwnGroup(const QString& pidFile)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::setpgid(0, 0);
        ::execlp("sleep", "sleep", "1000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Either side may come first; both make the same group.
    ::setpgid(child, child);
    QSaveFile file(pidFile);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(qint64(child))) > 0 && file.commit();
}

} // namespace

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
    const QString childPidFile = qEnvironmentVariable("TOLVANE_STANDIN_CHILD");
    if (!childPidFile.isEmpty() && !startChildInOwnGroup(childPidFile))
        return 6;
    bool isNumber = false;
    const int milliseconds = qEnvironmentVariableIntValue("TOLVANE_STANDIN_MS", &isNumber);
    const QString history = qEnvironmentVariable("TOLVANE_STANDIN_HISTORY");
    if (history.isEmpty()) {
        QThread::msleep(isNumber ? milliseconds : 200);
        if (qEnvironmentVariableIsSet("TOLVANE_STANDIN_SAVED")) {
            QSettings settings(QStringLiteral("Varnholt"), QStringLiteral("Tolvane"));
            settings.setValue(QStringLiteral("LastSavedFile"), qEnvironmentVariable("TOLVANE_STANDIN_SAVED"));
            settings.sync();
            if (settings.status() != QSettings::NoError)
                return 7;
        }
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
    // Locked as the runner locks it: the file while the record is appended,
    // the record while it is open.
    BuildRecordFile::RecordFileLock appending;
    appending.acquire(history, BuildRecordFile::RecordFileLock::Shared, 2000);
    const qint64 position = BuildRecordFile::appendRecord(history, running);
    if (position < 0)
        return 3;
    BuildRecordFile::OpenRecordLock open;
    if (!open.acquire(history, position))
        return 8;
    appending.release();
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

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
//   TOLVANE_STANDIN_LABEL    the record's label (default "Build 1")
//   TOLVANE_STANDIN_STATUS   the status the run ends with (default "Success")
//   TOLVANE_STANDIN_BRIEF    a brief log that gets one step record, opened
//                            after the run's record and closed before it
//   TOLVANE_STANDIN_GO       a file whose coming ends the build (instead of
//                            TOLVANE_STANDIN_MS), so that many end together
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
    const QString brief = qEnvironmentVariable("TOLVANE_STANDIN_BRIEF");
    BuildHistoryRecord record;
    record.project = QStringLiteral("stand-in");
    record.label = qEnvironmentVariable("TOLVANE_STANDIN_LABEL", QStringLiteral("Build 1"));
    record.startTime = KDateTimeText::toText(started);
    record.briefLogFile = brief;
    record.status = QStringLiteral("Running");
    record.briefStart = 0;
    const QString running = record.toLine();
    // Locked as the runner locks it: the file while the record is appended,
    // the record while it is open.
    BuildRecordFile::RecordFileLock appending;
    appending.acquire(history, BuildRecordFile::RecordFileLock::Exclusive, BuildRecordFile::WriteLockWaitMs);
    const qint64 position = BuildRecordFile::appendRecord(history, running);
    if (position < 0)
        return 3;
    BuildRecordFile::OpenRecordLock open;
    if (!open.acquire(history, position))
        return 8;
    appending.release();

    BuildRecordFile::RecordFileWriter briefWriter(brief);
    BriefLogRecord step;
    step.stepName = QStringLiteral("Step of ") + record.label;
    step.startTime = record.startTime;
    step.startPosition = 0;
    const QString openStep = step.toLine();
    const qint64 stepPosition = brief.isEmpty() ? -1 : briefWriter.append(openStep);
    if (!brief.isEmpty() && stepPosition < 0)
        return 9;

    const QString go = qEnvironmentVariable("TOLVANE_STANDIN_GO");
    if (go.isEmpty()) {
        QThread::msleep(isNumber ? milliseconds : 200);
    } else {
        // Bounded, so that a test that failed leaves no stand-in behind.
        for (int waited = 0; !QFile::exists(go) && waited < 120000; waited += 2)
            QThread::msleep(2);
    }
    if (!brief.isEmpty()) {
        step.result = QStringLiteral("ok($RETURN==0), a result longer than the open record's");
        step.finishTime = KDateTimeText::toText(QDateTime::currentDateTime());
        step.endPosition = 0;
        step.duration = QStringLiteral("1 Seconds ");
        briefWriter.rewrite(stepPosition, openStep.toUtf8(), step.toLine());
    }
    const QString touched = qEnvironmentVariable("TOLVANE_STANDIN_TOUCH");
    if (!touched.isEmpty()) {
        QFile file(touched);
        if (!file.open(QIODevice::ReadWrite)
            || !file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(60),
                                 QFileDevice::FileModificationTime))
            return 5;
    }
    record.status = qEnvironmentVariable("TOLVANE_STANDIN_STATUS", QStringLiteral("Success"));
    record.briefEnd = 0;
    record.duration = QStringLiteral("00:00:01");
    const BuildRecordFile::RewriteResult result
        = BuildRecordFile::rewriteRecord(history, position, running.toUtf8(), record.toLine());
    return result.outcome == BuildRecordFile::RewriteResult::Failed ? 4 : 0;
}

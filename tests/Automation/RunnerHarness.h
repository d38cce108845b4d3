/*
 * Gives each test a Bramble runner together with a scratch folder from the test environment and a
 * build.log inside that folder. A QSignalSpy counts the runner's finished signals, so run() is
 * just begin() followed by waitForEnd(). The readers take the log and the record files whose paths
 * BuildRecordFile derives from the log path and parse them into history and brief-log records.
 * newDocument makes a document whose PROJECTNAME global is set, ready to hand to run().
 */
#pragma once

// A runner widget with its own scratch folder and log file, for the tests
// that run real builds.

#include "Bramble.h"
#include "BuildRecordFile.h"
#include "RunnerFixtures.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

class RunnerHarness
{
public:
    explicit RunnerHarness(const QString& name)
        : folder(Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory(name))
        , logFile(folder + QStringLiteral("/build.log"))
        , finished(&runner, &Bramble::finished)
    {
    }

    // Assigns and starts the whole document; true once the run has finished.
    bool run(const XPtr<KMultiFlowDoc>& doc, bool debug = false)
    {
        if (!begin(doc, debug))
            return false;
        return waitForEnd();
    }

    // False when the runner refuses the document or is not running right after start, so a caller
    // never waits for a run that never began.
    bool begin(const XPtr<KMultiFlowDoc>& doc, bool debug = false)
    {
        if (!runner.assignTask(doc, logFile, XPtr<KBaseNode>()))
            return false;
        runner.start(debug);
        return runner.isRunning();
    }

    // Waits up to timeoutMs for a finished signal counted after this call began; false on timeout.
    bool waitForEnd(int timeoutMs = 60000)
    {
        const int before = finished.count();
        return finished.count() > before || finished.wait(timeoutMs);
    }

    // Empty when the log file cannot be opened, as with any path given to readText.
    QString log() const { return readText(logFile); }
    bool logContains(const QString& text) const { return log().contains(text); }

    static QString readText(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QStringList records(const QString& path) const
    {
        QStringList lines;
        BuildRecordFile::readRecords(path, -1, -1, lines);
        return lines;
    }

    QList<BuildHistoryRecord> history(const QString& project) const
    {
        QList<BuildHistoryRecord> list;
        for (const QString& line : records(BuildRecordFile::historyFileFor(logFile, project)))
            list << BuildHistoryRecord::fromLine(line);
        return list;
    }

    QList<BriefLogRecord> briefLog() const
    {
        QList<BriefLogRecord> list;
        for (const QString& line : records(BuildRecordFile::briefLogFileFor(logFile)))
            list << BriefLogRecord::fromLine(line);
        return list;
    }

    // The members are built in the order they are declared: logFile is made from folder, and the
    // spy needs runner to exist before it can watch its signal.
    QString folder;
    QString logFile;
    Bramble runner;
    QSignalSpy finished;
};

// history() can be asked for this same project name to find the records of the run.
inline XPtr<KMultiFlowDoc> newDocument(const char* project = "Tolvane Test")
{
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    doc->getVariableManager()->setGlobalVariable("PROJECTNAME", project);
    return doc;
}

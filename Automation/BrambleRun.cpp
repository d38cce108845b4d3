// The runner widget: assigning, starting and stopping runs, and the jobs the
// worker hands to the GUI thread.
#include "Bramble.h"

#include "ArgumentVector.h"
#include "BException.h"
#include "BuildInFuncFactory.h"
#include "BuildRecordFile.h"
#include "JobEvents.h"
#include "KChildProcess.h"
#include "KLog.h"
#include "KLogListView.h"
#include "KStandardStream.h"
#include "KVariableManager.h"
#include "KWorkerThread.h"
#include "UIGlobalSetting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <utility>
#include <vector>

namespace {

const QString StepRule = QStringLiteral("----------------------------------------");
const QString ResultRule = QStringLiteral("**************************************");

// How long a plug-in node's output stays on screen before its result is
// handled.
constexpr int PluginResultDelayMs = 500;
// terminate() tries, and kill() checks, of a stopped process, 200 ms apart.
constexpr int TerminateTries = 6;
constexpr int KillChecks = 10;
constexpr int ProcessWaitStepMs = 200;
// How often the processes of a command whose program has ended are checked.
constexpr int ProcessPollMs = 20;

// The job mark of the next command node: unique within this program's life,
// and with the program's start time, for ever.
QByteArray nextJobMark(quint64 runId)
{
    static const QByteArray editor = JobMark::processStamp(QCoreApplication::applicationPid());
    static std::atomic<quint64> commands{0};
    return editor + '-' + QByteArray::number(runId) + '-' + QByteArray::number(++commands);
}

// Tells the built-ins, for the time of one call, whether anybody can answer
// a window they would open; the state before is back afterwards (a built-in
// that waits keeps events going, so another runner may call one meanwhile).
class BuiltinCallMode
{
public:
    explicit BuiltinCallMode(bool unattended)
        : m_before(BuildInFuncFactory::instance()->isUnattended())
    {
        BuildInFuncFactory::instance()->setUnattended(unattended);
    }
    ~BuiltinCallMode() { BuildInFuncFactory::instance()->setUnattended(m_before); }
    BuiltinCallMode(const BuiltinCallMode&) = delete;
    BuiltinCallMode& operator=(const BuiltinCallMode&) = delete;

private:
    const bool m_before;
};

QString shortDateTime(const QDateTime& dateTime)
{
    return QLocale::system().toString(dateTime, QLocale::ShortFormat);
}

QString processErrorName(QProcess::ProcessError error)
{
    switch (error) {
    case QProcess::FailedToStart: return QStringLiteral("FailedToStart");
    case QProcess::Crashed: return QStringLiteral("Crashed");
    case QProcess::Timedout: return QStringLiteral("Timedout");
    case QProcess::ReadError: return QStringLiteral("ReadError");
    case QProcess::WriteError: return QStringLiteral("WriteError");
    case QProcess::UnknownError: break;
    }
    return QStringLiteral("UnknownError");
}

// The command as the log shows it: arguments that hold blanks (or nothing)
// in quotes, so that the reader sees where each one ends.
QString displayCommand(const QStringList& command)
{
    QStringList shown;
    for (const QString& part : command)
        shown << ((part.isEmpty() || part.contains(QLatin1Char(' '))) ? QLatin1Char('"') + part + QLatin1Char('"') : part);
    return shown.join(QLatin1Char(' '));
}

} // namespace

// ---------------------------------------------------------------- the task

// The part of both assign operations that precedes the worker's: refused
// while a run is going; otherwise a fresh log file and brief-log list.
bool Bramble::prepareAssignment(const QString& logFile, bool indentStartLine)
{
    if (isRunning()) {
        KLog(KLogProblem, "a run is going, the new task is refused");
        return false;
    }
    closeLogFile();
    // Named so that the records' paths name it, whatever the project's name.
    m_logFile = BuildRecordFile::detailLogFileFor(logFile);
    m_failedWrites.clear();
    // First: a log that can not be written is said in the new run's view.
    m_briefView->resetList();
    writeLog(QStringLiteral("\r\n\r\n%1\r\n* Start Work On %2\r\n%1\r\n\r\n")
                 .arg(ResultRule, shortDateTime(QDateTime::currentDateTime())),
             indentStartLine, false, false);
    m_briefView->setLogFileName(m_logFile);
    return true;
}

bool Bramble::assignTask(const XPtr<KMultiFlowDoc>& doc, const QString& logFile, const XPtr<KBaseNode>& start)
{
    if (!prepareAssignment(logFile, true))
        return false;
    m_worker->assignTask(doc, start);
    m_document = doc;
    setBuildFileOfRun(doc);
    return true;
}

bool Bramble::assignSingleTask(const XPtr<KMultiFlowDoc>& doc, const XPtr<KPlugin>& plugin,
                               const XPtr<PluginConfig>& config, KVariableManager* vars, const QString& logFile)
{
    if (!prepareAssignment(logFile, false))
        return false;
    m_worker->assignSingleTask(doc, plugin, config, vars);
    setBuildFileOfRun(doc);
    // Nothing to save at the end of a run of one node.
    m_document = XPtr<KMultiFlowDoc>();
    return true;
}

void Bramble::setBuildFileOfRun(const XPtr<KMultiFlowDoc>& doc)
{
    const std::string name = doc ? doc->getFileName() : std::string();
    m_buildFileOfRun = name.empty() ? QString() : QFileInfo(QString::fromStdString(name)).absoluteFilePath();
}

bool Bramble::releaseTask()
{
    return true;
}

void Bramble::clearTask()
{
    if (m_runActive)
        return;
    m_worker->clearTask();
    m_briefView->setCurrentLogItem(nullptr);
    m_document = XPtr<KMultiFlowDoc>();
}

// ---------------------------------------------------------------- control

bool Bramble::isRunning()
{
    return m_runActive || (m_process && m_process->state() != QProcess::NotRunning) || m_worker->isRunning();
}

void Bramble::start(bool debug)
{
    if (isRunning()) {
        KLog(KLogProblem, "a run is going, it can not be started again");
        return;
    }
    KVariableManager* vars = m_worker->variables();
    if (!vars || !m_worker->hasTask())
        return;

    BuildInFuncFactory::instance()->cleanupBuildins();
    const QString project = globalText("PROJECTNAME");
    m_startBuildNumber = globalText("BUILDNUMBER");
    setGlobalText("BUILDRESULT", QStringLiteral("Running"));
    setGlobalText("DETAILBUILDRESULT", QString());
    m_detailResult.clear();
    m_detailStamp = 0;
    const QString label = QStringLiteral("Build ")
        + (m_startBuildNumber.isEmpty() ? shortDateTime(QDateTime::currentDateTime()) : m_startBuildNumber);
    m_briefView->startBuildHistoryItem(project, label, QStringLiteral("Running"));
    m_historyFileOfRun = m_logFile.isEmpty() ? QString() : m_briefView->getBuildHistoryFile();

    m_stopping = false;
    m_stopLogged = false;
    m_finishedStepResult.reset();
    // While the runner is not on screen (hidden, or its window minimized, as
    // in a batch run) the brief log's columns are fitted once, when it comes
    // on screen or at the end of the run.
    m_briefView->setDeferredFitting(true);
    m_runActive = m_worker->start(debug);
    m_liveRunId = m_worker->runId();
    if (!m_runActive) {
        m_briefView->setDeferredFitting(false);
        m_briefView->endBuildHistoryItem(QStringLiteral("Fail"));
    }
    emit updateRunToolbar();
}

void Bramble::pause()
{
    m_worker->pause();
    emit updateRunToolbar();
}

void Bramble::step()
{
    m_worker->step();
    emit updateRunToolbar();
}

void Bramble::go()
{
    m_worker->go();
    emit updateRunToolbar();
}

void Bramble::stopOnTerminationSignal()
{
    m_stopCause = StopCause::TerminationSignal;
    stop();
    m_stopCause = StopCause::User;
}

void Bramble::stop()
{
    if (!isRunning()) {
        endWorkerThread();
        clearTask();
        emit updateRunToolbar();
        return;
    }
    const bool processRuns = processesRun();
    const StopChoice choice = processRuns ? askHowToStop() : StopChoice::Stop;
    if (choice == StopChoice::Cancel) {
        emit updateRunToolbar();
        return;
    }

    // From here on the run is over: its queued jobs are dropped, and the
    // worker must not go on to another node when the process ends.
    m_stopping = true;
    m_stopLogged = false;
    m_worker->requestStop();
    BuildInFuncFactory::instance()->stopBuildins();
    if (processRuns)
        stopProcess(choice);
    // Processes left to finish ("wait") stay in reach of a later stop.
    if (!processesRun())
        m_processGroup.forget();
    // The worker records "Stoped" itself as it ends.
    endWorkerThread();
    // What a plug-in returned before the worker ended belongs to its step;
    // a step that has finished keeps its result, as a built-in's does.
    QCoreApplication::sendPostedEvents(this, EventSharedLibReturned);
    if (const std::optional<int> result = std::exchange(m_finishedStepResult, std::nullopt))
        recordStepResult(*result);
    endStoppedStep();
    emit stopped();
    // Handles the worker's run-finished event now; a run whose worker posted
    // none is finished here all the same.
    QCoreApplication::sendPostedEvents(this, 0);
    if (m_runActive)
        finishRun();
    clearTask();
    emit updateRunToolbar();
}

Bramble::StopChoice Bramble::askHowToStop()
{
    if (m_unattended)
        return StopChoice::Stop;
    QMessageBox box(QMessageBox::Question, tr("Stop Process"),
                    tr("Do you want to STOP(May be ignored by process) or KILL(May have data lost) the runing process?"),
                    QMessageBox::NoButton, this);
    QPushButton* stopButton = box.addButton(tr("Try &Stop"), QMessageBox::AcceptRole);
    QPushButton* killButton = box.addButton(tr("&Kill"), QMessageBox::DestructiveRole);
    QPushButton* cancelButton = box.addButton(tr("&Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(stopButton);
    box.setEscapeButton(cancelButton);
    box.exec();
    if (box.clickedButton() == stopButton)
        return StopChoice::Stop;
    if (box.clickedButton() == killButton)
        return StopChoice::Kill;
    return StopChoice::Cancel;
}

int Bramble::stopProcess(StopChoice choice)
{
    if (!processesRun())
        return 1;
    if (choice == StopChoice::Kill)
        return killProcess();

    for (int attempt = 0; attempt < TerminateTries && processesRun(); ++attempt) {
        signalProcesses(SIGTERM);
        waitForProcesses(ProcessWaitStepMs);
    }
    if (!processesRun())
        return 1;
    if (m_unattended) {
        killProcess();
        return 1;
    }
    QMessageBox box(QMessageBox::Question, tr("Stop Process"),
                    tr("Can not stop the process, try to kill the process(maybe will cause data lost)?"),
                    QMessageBox::NoButton, this);
    QPushButton* killButton = box.addButton(tr("Kill"), QMessageBox::AcceptRole);
    QPushButton* waitButton = box.addButton(tr("wait"), QMessageBox::RejectRole);
    box.setDefaultButton(killButton);
    box.setEscapeButton(waitButton);
    box.exec();
    if (box.clickedButton() == killButton)
        killProcess();
    return 1;
}

int Bramble::killProcess()
{
    if (!processesRun())
        return 1;
    // A process may start another between the sweep's look and its signal.
    for (int check = 0; check < KillChecks && processesRun(); ++check) {
        signalProcesses(SIGKILL);
        waitForProcesses(ProcessWaitStepMs);
    }
    return 1;
}

bool Bramble::deleteCurrentProcess()
{
    if (m_process)
        m_process->disconnect(this);
    // Asked to end before they are killed, as every child process is.
    if (processesRun()) {
        signalProcesses(SIGTERM);
        waitForProcesses(ProcessWaitStepMs);
        for (int check = 0; check < KillChecks && processesRun(); ++check) {
            signalProcesses(SIGKILL);
            waitForProcesses(ProcessWaitStepMs);
        }
    }
    m_processGroup.forget();
    delete m_process;
    m_process = nullptr;
    m_processJobOpen = false;
    return true;
}

bool Bramble::processesRun() const
{
    return (m_process && m_process->state() != QProcess::NotRunning) || m_processGroup.hasLiveMembers();
}

void Bramble::signalProcesses(int signal)
{
    for (const ProcessGroup::Unreached& process : m_processGroup.newlyUnreached()) {
        const QString reason = process.environmentRead ? QStringLiteral("it cleared its environment")
                                                       : QStringLiteral("its environment can not be read");
        const QString line = QStringLiteral("Warning: process %1 (%2) can not be stopped: %3\r\n")
                                 .arg(process.pid)
                                 .arg(QString::fromLocal8Bit(process.name), reason);
        KLog(KLogProblem, "%s", qUtf8Printable(line.trimmed()));
        writeLog(line, true, false, false);
    }
    // The program's group holds whatever it started under make; ninja, or a
    // program that calls setsid, moves its children out of it, and those are
    // found by the job mark in their environment.
    m_processGroup.signal(signal);
    // A program that left its group is signalled on its own.
    if (m_process && m_process->state() != QProcess::NotRunning && !m_processGroup.contains(m_process->processId())) {
        if (signal == SIGKILL)
            m_process->kill();
        else
            m_process->terminate();
    }
}

void Bramble::waitForProcesses(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (processesRun() && !deadline.hasExpired()) {
        if (m_process && m_process->state() != QProcess::NotRunning)
            m_process->waitForFinished(int(deadline.remainingTime()));
        else
            QThread::msleep(ProcessPollMs);
    }
}

void Bramble::endWorkerThread()
{
    if (!m_worker)
        return;
    // Every wait of the worker ends on the stop, and a plug-in that goes on
    // computing is left behind: the worker ends within moments.
    m_worker->requestStop();
    m_worker->wait();
}

// ---------------------------------------------------------------- jobs

bool Bramble::isLiveJob(quint64 runId) const
{
    return m_runActive && !m_stopping && runId == m_liveRunId;
}

void Bramble::customEvent(QEvent* event)
{
    auto* job = dynamic_cast<KJobEvent*>(event);
    if (!job)
        return;
    if (event->type() == static_cast<QEvent::Type>(EventAllFinished)) {
        if (m_runActive && job->runId() == m_liveRunId)
            finishRun();
        return;
    }
    if (!isLiveJob(job->runId())) {
        if (m_stopping && m_runActive && job->runId() == m_liveRunId
            && event->type() == static_cast<QEvent::Type>(EventSharedLibReturned)) {
            auto* status = static_cast<JobStatusEvent*>(event);
            onSharedLibReturnedAfterStop(status->output(), status->result(), status->endedBeforeStop());
            return;
        }
        KLog(KLogProgress, "a job of a stopped run is dropped");
        return;
    }
    if (event->type() == static_cast<QEvent::Type>(EventRunCommand)
        || event->type() == static_cast<QEvent::Type>(EventRunBuildIn)) {
        // A stop may have come since the last step let the worker go.
        emit aboutToContinue();
        if (!isLiveJob(job->runId()))
            return;
    }

    switch (static_cast<int>(event->type())) {
    case EventRunCommand: {
        auto* process = static_cast<ProcessJobEvent*>(event);
        QStringList command = process->command();
        startNewProcess(command, process->processEnvironment(), process->workingFolder(), process->noLog(),
                        process->logToVar());
        break;
    }
    case EventRunBuildIn: {
        auto* builtin = static_cast<ProcessJobEvent*>(event);
        XPtr<KPlugin> plugin = builtin->plugin();
        QStringList arguments = builtin->command();
        executeBuildinCommand(builtin->doc(), plugin, arguments, builtin->noLog(), builtin->logToVar());
        break;
    }
    case EventNodeStarted: {
        auto* status = static_cast<JobStatusEvent*>(event);
        onNodeStarted(status->node(), status->link(), status->config());
        break;
    }
    case EventSharedLibReturned: {
        auto* status = static_cast<JobStatusEvent*>(event);
        onSharedLibReturned(status->output(), status->result(), status->runId());
        break;
    }
    case EventFlowNotRun:
        onFlowNotRun(static_cast<JobStatusEvent*>(event)->output());
        break;
    default:
        break;
    }
}

void Bramble::onNodeStarted(const KBaseNodeXPtr& node, const KBaseLinkXPtr& link, const XPtr<PluginConfig>& config)
{
    if (config) {
        const QDateTime start = QDateTime::currentDateTimeUtc();
        const QString now = timeText(start);
        m_briefView->addBuildStep(QString::fromStdString(config->getDisplayName()), start, now);
        writeLog(QStringLiteral("\r\n%1\r\n-%2:Start Executing Step: %3 %4\r\n%1\r\n")
                     .arg(StepRule, now, QString::fromStdString(config->getGroup()),
                          QString::fromStdString(config->getName())),
                 true, false, false);
    }
    emit working(node, link);
}

void Bramble::onFlowNotRun(const QString& flow)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString time = timeText(now);
    const QString step = QStringLiteral("Flow \"%1\"").arg(flow);
    const QString result = QStringLiteral("No start node, not run");
    // The row first: its part of the detailed log begins here.
    KLogListViewItem* item = m_briefView->addBuildStep(step, now, time);
    writeLog(QStringLiteral("\r\n-%1:Flow \"%2\" has no start node, it did not run\r\n").arg(time, flow), true, false,
             false);
    appendDetailResult(QStringLiteral("\t\t%1\t\t-->%2\t\t  end at: %3\r\n").arg(result, step, time));
    if (item) {
        item->finish(result, now, time);
        m_briefView->endBriefLogItem(item);
    }
}

void Bramble::appendDetailResult(const QString& line)
{
    const std::string text = line.toStdString();
    m_detailResult += text;
    // Setting the whole text at every step would copy it, a cost that
    // grows with every step of a long run: the line is appended while
    // nothing else has changed the variable, else the whole text is set.
    KVariableManager* vars = runVariables();
    if (const XPtr<KVariable> globals = vars ? vars->getGlobalVarialbes() : XPtr<KVariable>()) {
        m_detailStamp = globals->appendValue("DETAILBUILDRESULT", text, m_detailStamp);
        if (m_detailStamp == 0)
            m_detailStamp = globals->assignValue("DETAILBUILDRESULT", m_detailResult);
    }
}

void Bramble::onSharedLibReturned(const QString& output, int result, quint64 runId)
{
    writeLog(output, true, false, false);
    // The output stays on screen a moment before the result moves the run on;
    // the GUI keeps answering meanwhile. The step has finished: a stop
    // meanwhile ends the run before the next step, not this one.
    m_finishedStepResult = result;
    QTimer::singleShot(PluginResultDelayMs, this, [this, runId]() {
        if (isLiveJob(runId) && m_finishedStepResult)
            onExecuteEnd(*std::exchange(m_finishedStepResult, std::nullopt));
    });
}

void Bramble::onSharedLibReturnedAfterStop(const QString& output, int result, bool endedBeforeStop)
{
    writeLog(output, true, false, false);
    // A plug-in that sees a stop fails, its work left undone. One that
    // succeeded had done its work all the same (a file editor that had just
    // replaced its file): its step is finished, as is one that returned
    // before the stop came.
    if (endedBeforeStop || result == 0)
        m_finishedStepResult = result;
}

void Bramble::resetLogToVariable(const QString& name)
{
    storeLogVariable();
    m_logToVar = name;
    if (!name.isEmpty() && runVariables())
        runVariables()->setGlobalVariable(name.toStdString(), std::string(), VAR_TYPE_USER, false, std::string());
}

bool Bramble::startNewProcess(QStringList& command, const QProcessEnvironment& environment,
                              const QString& workingFolder, bool noLog, const QString& logToVar)
{
    if (command.isEmpty() || command.first().isEmpty()) {
        writeLog(QStringLiteral("Error: command is NULL when excuting"), true, false, false);
        onExecuteEnd(-1);
        return false;
    }
    // One process object serves the commands of a run one after the other:
    // making and wiring a new one costs more than starting the command.
    if (m_process && m_process->state() != QProcess::NotRunning)
        deleteCurrentProcess();
    resetLogToVariable(logToVar);

    if (!m_process) {
        m_process = new QProcess(this);
        connect(m_process, &QProcess::errorOccurred, this, &Bramble::processError);
        connect(m_process, &QProcess::readyReadStandardOutput, this, &Bramble::readFromStdout);
        connect(m_process, &QProcess::readyReadStandardError, this, &Bramble::readFromStdErr);
        connect(m_process, &QProcess::finished, this, &Bramble::processQuit);
        // Each command leads a group of its own, for a stop to reach all
        // that it starts. The group stays in this session. The stop signals
        // are the command's own from the fork on.
        m_process->setChildProcessModifier([] {
            ProcessGroup::leadNewGroup();
            resetStopSignalsForExec();
        });
        // A program that reads its input gets end-of-file at once instead of
        // waiting for ever.
        m_process->setStandardInputFile(QProcess::nullDevice());
    }
    m_stdoutDecoder = QStringDecoder(QStringDecoder::Utf8);
    m_stderrDecoder = QStringDecoder(QStringDecoder::Utf8);
    // Every setting is made anew for each command; an empty file name gives
    // the channel back to this program.
    const QString discarded = noLog ? QProcess::nullDevice() : QString();
    m_process->setStandardOutputFile(discarded);
    m_process->setStandardErrorFile(discarded);
    m_process->setWorkingDirectory(workingFolder);
    // The mark lets a stop find every process the command starts, also
    // those that leave its group. A mark inherited from a build that runs
    // this one is kept, so that its stop reaches these processes too.
    QProcessEnvironment marked = environment.isEmpty() ? QProcessEnvironment::systemEnvironment() : environment;
    const QByteArray job = nextJobMark(m_liveRunId);
    const QString jobVariable = QString::fromLatin1(JobMark::JobVariable);
    const QString inherited = marked.value(jobVariable, qEnvironmentVariable(JobMark::JobVariable));
    marked.insert(jobVariable, inherited.isEmpty() ? QString::fromLatin1(job)
                                                   : inherited + QLatin1Char(',') + QString::fromLatin1(job));
    if (!m_buildFileOfRun.isEmpty())
        marked.insert(QString::fromLatin1(JobMark::BuildFileVariable), m_buildFileOfRun);
    // The history ties the processes to the records the dashboard closes,
    // whatever path named the build file. One inherited from an outer build
    // names that build's history, not this one's.
    const QString historyVariable = QString::fromLatin1(JobMark::HistoryVariable);
    if (m_historyFileOfRun.isEmpty())
        marked.remove(historyVariable);
    else
        marked.insert(historyVariable, m_historyFileOfRun);
    // Names the editor that a dashboard started, which is no command's.
    marked.remove(QString::fromLatin1(JobMark::SessionVariable));
    m_process->setProcessEnvironment(marked);

    writeLog(QStringLiteral("start process: %1\r\n").arg(displayCommand(command)), true, false, false);
    m_processJobOpen = true;
    const QString program = command.takeFirst();
    m_process->start(program, command, QIODevice::ReadOnly);
    // A program that failed to start has ended its job already.
    if (m_processJobOpen)
        m_processGroup.adopt(m_process->processId(), job);
    return true;
}

void Bramble::readFromStdout()
{
    if (m_process)
        writeLog(m_stdoutDecoder.decode(m_process->readAllStandardOutput()), false, false, true);
}

void Bramble::readFromStdErr()
{
    if (m_process)
        writeLog(m_stderrDecoder.decode(m_process->readAllStandardError()), false, false, true);
}

void Bramble::processQuit(int exitCode, QProcess::ExitStatus exitStatus)
{
    KLog(KLogProgress, "SLOT: on process quit");
    // Output that arrived with the end of the process.
    readFromStdout();
    readFromStdErr();
    // A crash gives no exit code of the program's own: it is a failure.
    endProcessJob(exitStatus == QProcess::CrashExit ? -1 : exitCode);
}

void Bramble::processError(QProcess::ProcessError error)
{
    // The process library would call a stopped step's process crashed.
    QString reason = m_process ? m_process->errorString() : QString();
    if (m_stopping) {
        reason = stopReason();
        m_stopLogged = true;
    }
    writeLog(QStringLiteral("\r\n%1\r\nError:can not start process error info:%2\r\n%3\r\n")
                 .arg(ResultRule, processErrorName(error), reason),
             true, false, false);
    if (KLogListViewItem* item = m_briefView->currentLogItem()) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        item->finish(QStringLiteral("Failure"), now, timeText(now));
    }
    // No finished signal follows a program that could not be started.
    if (error == QProcess::FailedToStart)
        endProcessJob(-1);
}

void Bramble::endProcessJob(int result)
{
    if (!m_processJobOpen)
        return;
    m_processJobOpen = false;
    // A stop that ends the command's processes still needs their group.
    if (!isLiveJob(m_liveRunId))
        return;
    m_processGroup.forget();
    onExecuteEnd(result);
}

bool Bramble::executeBuildinCommand(KMultiFlowDoc* doc, XPtr<KPlugin>& plugin, QStringList& arguments, bool noLog,
                                    const QString& logToVar)
{
    if (!plugin) {
        writeLog(QStringLiteral("No Execotor for Build in command"), true, false, false);
        onExecuteEnd(-1);
        return false;
    }
    resetLogToVariable(logToVar);

    ArgumentVector argv(arguments);
    const auto entry = reinterpret_cast<BuiltinEntry>(plugin->queryInterface("Execute"));
    long result = -1;
    std::string log;
    const quint64 runId = m_liveRunId;
    if (entry) {
        // The document stays alive even if a stop while the built-in waits
        // lets go of the run.
        const XPtr<KMultiFlowDoc> keepAlive(doc);
        const BuiltinCallMode mode(m_unattended);
        result = entry(argv.count(), argv.data(), doc, log);
    } else {
        writeLog(QStringLiteral("Can not find Execotor's main function for Build in command"), true, false, false);
    }
    if (!noLog)
        writeLog(QString::fromStdString(log), true, false, true);
    // A stop may have come while the built-in ran (a built-in can wait and
    // keep the GUI answering); its result then belongs to no run.
    if (isLiveJob(runId))
        onExecuteEnd(static_cast<int>(result));
    return true;
}

void Bramble::onExecuteEnd(int result)
{
    const quint64 runId = m_liveRunId;
    recordStepResult(result);
    // A receiver may have stopped the run.
    if (!isLiveJob(runId))
        return;
    emit aboutToContinue();
    if (!isLiveJob(runId))
        return;
    m_worker->commandFinished(result);
}

void Bramble::recordStepResult(int result)
{
    // The result's conditions and the next node may read the variable.
    storeLogVariable();
    const QString resultText = QString::number(result);
    const XPtr<PluginConfig> config = m_worker->currentConfig();
    KVariableManager* vars = m_worker->variables();
    QString condition, group, name;
    if (config && vars) {
        if (config->getPluginVar())
            config->getPluginVar()->setValue("RETURN", resultText.toStdString(), VAR_TYPE_USER, false, std::string());
        vars->setGlobalVariable("LASTERROR", resultText.toStdString(), VAR_TYPE_USER, false, std::string());
        condition = QString::fromStdString(config->getSatisfiedConditionName(vars));
        group = QString::fromStdString(config->getGroup());
        name = QString::fromStdString(config->getName());
    }
    writeLog(QStringLiteral("\r\n%1\r\n*%2:Step %3 %4 execution finished with return value:%5 %6\r\n%1\r\n")
                 .arg(ResultRule, nowText(), group, name, resultText, condition),
             true, false, false);
    const quint64 runId = m_liveRunId;
    const bool stopping = m_stopping;
    emit finishedOneStep(true);
    emit stepExeResult(KBaseNodeXPtr(), condition);
    // A receiver may have stopped the run: the step is then recorded as
    // stopped, unless the stop had come after the step finished.
    if (!stopping && !isLiveJob(runId))
        return;

    if (KLogListViewItem* item = m_briefView->currentLogItem()) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString finish = timeText(now);
        item->finish(QStringLiteral("%1($RETURN==%2)").arg(condition, resultText), now, finish);
        const QString line = QStringLiteral("\t\t%1(RETURN==%2)\t\t-->%3\t\t  end at: %4\r\n")
                                 .arg(condition, resultText, item->text(KLogListViewItem::StepColumn).trimmed(), finish);
        appendDetailResult(line);
        m_briefView->endBriefLogItem(item);
    }
}

// ---------------------------------------------------------------- the end

void Bramble::endStoppedStep()
{
    KLogListViewItem* item = m_briefView->currentLogItem();
    // The step's record is closed once it has its end position.
    if (!item || item->endPosition() >= 0)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A command's stop is said where its process ends; any other step's here.
    if (!m_stopLogged) {
        const XPtr<PluginConfig> config = m_worker ? m_worker->currentConfig() : XPtr<PluginConfig>();
        const QString step = config ? QString::fromStdString(config->getGroup() + ' ' + config->getName())
                                    : item->text(KLogListViewItem::StepColumn).trimmed();
        writeLog(QStringLiteral("\r\n%1\r\n*%2:Step %3 did not finish: %4\r\n%1\r\n")
                     .arg(ResultRule, timeText(now), step, stopReason()),
                 true, false, false);
        m_stopLogged = true;
    }
    item->finish(QStringLiteral("Stoped"), now, timeText(now));
    m_briefView->endBriefLogItem(item);
    // The chart shows the stopped node as the brief log does.
    emit stepExeResult(KBaseNodeXPtr(), QStringLiteral("Stoped"));
}

QString Bramble::stopReason() const
{
    return m_stopCause == StopCause::TerminationSignal ? QStringLiteral("The step was stopped by a termination signal")
                                                       : QStringLiteral("The step was stopped by the user");
}

void Bramble::finishRun()
{
    // The worker posts its last event just before it returns.
    m_worker->wait();
    m_runActive = false;
    // A stopped step's output, as far as it came.
    storeLogVariable();

    if (m_document && !m_document->getFileName().empty()) {
        try {
            m_document->saveXML(m_document->getFileName());
        } catch (const BException& error) {
            reportError(tr("Save Build File Error"),
                        tr("File %1 can not be saved properly, error info:%2.")
                            .arg(QString::fromStdString(m_document->getFileName()),
                                 QString::fromStdString(error.GetErrorString())));
        }
    }
    m_briefView->setDeferredFitting(false);
    if (runVariables() && m_briefView->isBuildHistoryOpen())
        m_briefView->endBuildHistoryItem(globalText("BUILDRESULT"));
    writeLog(QStringLiteral("\r\n%1\r\n-%2:All the job finished\r\n%1\r\n").arg(StepRule, nowText()), true, false, false);
    writeHTMLLog();
    closeLogFile();
    // The task is used up: a later start needs a new assignment. Both go
    // before the signal, whose receivers may assign and start the next run.
    m_document = XPtr<KMultiFlowDoc>();
    m_worker->clearTask();
    emit finished();
    emit updateRunToolbar();
}

// ---------------------------------------------------------------- helpers

void Bramble::reportError(const QString& title, const QString& text)
{
    // The detailed log keeps what went wrong, also after the box is gone.
    writeLog(QStringLiteral("Error: %1: %2\r\n").arg(title, text), true, false, false);
    if (m_unattended) {
        writeStandardError((title + QLatin1String(": ") + text + QLatin1Char('\n')).toUtf8());
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText); // it names files and tells their errors as they are
    box.exec();
}

KVariableManager* Bramble::runVariables() const
{
    return m_worker ? m_worker->variables() : nullptr;
}

QString Bramble::globalText(const char* name) const
{
    KVariableManager* vars = runVariables();
    return vars ? QString::fromStdString(vars->getGlobalVariable(name)) : QString();
}

void Bramble::setGlobalText(const char* name, const QString& value, const char* description)
{
    if (KVariableManager* vars = runVariables())
        vars->setGlobalVariable(name, value.toStdString(), VAR_TYPE_USER, false, description);
}

QString Bramble::nowText() const
{
    return timeText(QDateTime::currentDateTimeUtc());
}

QString Bramble::timeText(const QDateTime& moment) const
{
    // Turning the clock into local time and text costs more than the rest
    // of a quick step; within one second the text stays the same (unless the
    // format shows fractions of a second).
    const UIGlobalSetting& settings = UIGlobalSetting::instance();
    if (settings.get(QStringLiteral("TimeFormat"), "").contains(QLatin1Char('z')))
        return settings.getDateTimeString(moment.toLocalTime());
    const qint64 second = moment.toSecsSinceEpoch();
    if (second != m_clockSecond) {
        m_clockSecond = second;
        m_clockText = settings.getDateTimeString(QDateTime::fromSecsSinceEpoch(second));
    }
    return m_clockText;
}


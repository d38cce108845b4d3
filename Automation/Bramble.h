#pragma once

#include "KBaseLink.h"
#include "KBaseNode.h"
#include "KMultiFlowDoc.h"
#include "KPlugin.h"
#include "PluginConfig.h"
#include "ProcessGroup.h"
#include "XPtr.h"

#include <QDateTime>
#include <QFile>
#include <QFrame>
#include <QProcess>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <QTabWidget>

#include <cstdint>
#include <optional>
#include <string>

class KLogListView;
class KLogListViewItem;
class KSearchWidget;
class KSyntaxHighter;
class KVariableManager;
class KWorkerThread;
class QAction;
class QGridLayout;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QToolBar;
class UITabWidget;

using KBaseNodeXPtr = XPtr<KBaseNode>;
using KBaseLinkXPtr = XPtr<KBaseLink>;

// The runner: runs one flow document (or one node configuration alone) on
// its worker thread and shows the run in a brief log (one row per step) and
// a detailed log. Command nodes run as processes owned by this widget,
// built-ins are called here on the GUI thread, shared-library plug-ins by
// the worker on a thread of their own (PluginCall). It writes the detailed
// log file, the brief log and build history (through its brief view) and an
// HTML report at the end.
//
// Holders drive it through the virtual operations (assign, then start;
// pause/step/go in debug runs; stop at any time) and follow its signals.
class Bramble : public QFrame
{
    Q_OBJECT
public:
    // `name` and `flags` are accepted for the holders' sake and not used.
    explicit Bramble(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Bramble() override;

    // Refused (false) while a run is going.
    virtual bool assignTask(const XPtr<KMultiFlowDoc>& doc, const QString& logFile, const XPtr<KBaseNode>& start);
    virtual void clearTask();
    // Refused (false) while a run is going.
    virtual bool assignSingleTask(const XPtr<KMultiFlowDoc>& doc, const XPtr<KPlugin>& plugin,
                                  const XPtr<PluginConfig>& config, KVariableManager* vars, const QString& logFile);
    virtual bool releaseTask();
    // Does nothing while a run is going or when nothing is assigned.
    virtual void start(bool debug);
    virtual void pause();
    virtual void step();
    virtual void go();

    // A process runs, the worker runs, or the end of a run is not handled yet.
    bool isRunning();
    // Stops as stop() does, for the program was told to end: the log says
    // so of the step it cuts short.
    void stopOnTerminationSignal();
    void clear();
    void clearLog();
    void showLog(const QString& text);
    void showLogDetailWindow();
    void copy();
    bool logviewerHasFocus();
    QProcess* getProcess() { return m_process; }
    KLogListViewItem* getCurrentLogItem();
    void setCurrentLogItem(KLogListViewItem* item);
    void setTabPosition(QTabWidget::TabPosition position);

    bool find(const QString& text, bool forward, bool caseSensitive, bool wholeWord);
    // Shows the records of a byte range of a brief-log file; the number of
    // rows shown (0: none).
    int readBriefLog(const QString& briefFile, int start, int end);
    void updateBriefLog();

    bool writeLog(const QString& text, bool indent, bool isError, bool toVariable);
    void writeHTMLLog();

    // A runner of a program that runs unattended opens no modal box: what a
    // box would say goes to the detailed log and standard error, and a stop
    // ends a running process without asking.
    void setUnattended(bool unattended) { m_unattended = unattended; }
    bool isUnattended() const { return m_unattended; }

    QPlainTextEdit* getLogViewer() const { return m_detailView; }
    KLogListView* getBriefLogView() const { return m_briefView; }
    KSearchWidget* getSearchWidget() const { return m_findBar; }
    QToolBar* getToolBar() const { return m_toolbar; }
    UITabWidget* getTabWidget() const { return m_tabs; }
    KWorkerThread* getWorker() const { return m_worker; }
    // The path of the report the last run wrote ("" before the first).
    QString getHTMLReportFile() const { return m_reportFile; }

signals:
    void finished();
    void finishedOneStep(bool ok);
    void updateRunToolbar();
    void working(const KBaseNodeXPtr& node, const KBaseLinkXPtr& link);
    void stepExeResult(const KBaseNodeXPtr& node, const QString& condition);
    // A stop ended the run: no node is working any more.
    void stopped();
    // The run is about to go on: a step has ended and the worker is to be let
    // go to the next, or a job of the next step is to start. A receiver that
    // knows of a stop not yet handled (a termination signal waits for the
    // event loop, which a built-in holds) stops the run now; it then goes no
    // further.
    void aboutToContinue();

public slots:
    void readFromStdout();
    void readFromStdErr();
    void processQuit(int exitCode, QProcess::ExitStatus exitStatus);
    void timeout();
    void stop();
    void onShowDetail();
    void onShowBrief();
    void onTabChange(int currentIndex);
    void onChangeFont();
    void processError(QProcess::ProcessError error);
    void onBrieflogBtnPressed();
    void onDetaillogBtnPressed();
    void onFindNext();
    void onFindPrevious();

protected:
    void customEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool prepareAssignment(const QString& logFile, bool indentStartLine);
    void setBuildFileOfRun(const XPtr<KMultiFlowDoc>& doc);
    // Construction and layout.
    void createToolbar();
    void createTabs();
    QAction* addToolbarAction(const QString& text, const QString& icon, bool checkable, bool textBesideIcon);
    void applySavedLogFont();
    QMenu* createContextMenu();

    // Jobs on the GUI thread.
    bool isLiveJob(quint64 runId) const;
    void onNodeStarted(const KBaseNodeXPtr& node, const KBaseLinkXPtr& link, const XPtr<PluginConfig>& config);
    void onSharedLibReturned(const QString& output, int result, quint64 runId);
    // A plug-in's result that the run had not taken when it was stopped.
    void onSharedLibReturnedAfterStop(const QString& output, int result, bool endedBeforeStop);
    // The flow has nodes but no start node: the logs say it did not run.
    void onFlowNotRun(const QString& flow);
    // Adds a step's line to "DETAILBUILDRESULT".
    void appendDetailResult(const QString& line);
    bool startNewProcess(QStringList& command, const QProcessEnvironment& environment, const QString& workingFolder,
                         bool noLog, const QString& logToVar);
    bool executeBuildinCommand(KMultiFlowDoc* doc, XPtr<KPlugin>& plugin, QStringList& arguments, bool noLog,
                               const QString& logToVar);
    void onExecuteEnd(int result);
    // The finished step's result in its variables, the logs and its row.
    void recordStepResult(int result);
    void endProcessJob(int result);
    void resetLogToVariable(const QString& name);
    void finishRun();
    // Closes the record of the step a stop cut short, as the run's is, and
    // says in the detailed log what stopped it.
    void endStoppedStep();
    // Why the step a stop cuts short did not end by itself.
    QString stopReason() const;

    // Stopping.
    enum class StopChoice { Stop, Kill, Cancel };
    enum class StopCause { User, TerminationSignal };
    StopChoice askHowToStop();
    int stopProcess(StopChoice choice);
    int killProcess();
    bool deleteCurrentProcess();
    // The command's program runs, or a process it started does (in its
    // group, or anywhere with its job mark).
    bool processesRun() const;
    // Signals the command's group, then its marked processes; names in the
    // log the processes of the command that neither reaches.
    void signalProcesses(int signal);
    // Waits until no process of the command runs, at most `timeoutMs`.
    void waitForProcesses(int timeoutMs);
    void endWorkerThread();
    void showProgress(bool) {}

    // Logs.
    void appendToLogFile(const QByteArray& bytes);
    void appendToLogVariable(const QByteArray& bytes);
    // Sets the variable to the output collected for it.
    void storeLogVariable();
    void closeLogFile();
    void reportError(const QString& title, const QString& text);
    // A log, history or report file that can not be written: said once per
    // file and run: on standard error when unattended, in the detailed log,
    // and in sight in its view. `what` names the file's kind, `reason` says
    // what failed.
    void reportWriteFailure(const QString& what, const QString& file, const QString& reason);
    KVariableManager* runVariables() const;
    QString globalText(const char* name) const;
    void setGlobalText(const char* name, const QString& value, const char* description = "");
    // A moment as logs show it (the current one for nowText), made once a
    // second.
    QString nowText() const;
    QString timeText(const QDateTime& moment) const;
    QString reportFilePath(const QString& project) const;

    KWorkerThread* m_worker = nullptr;
    QString m_logFile;
    // The absolute path of the build file being run; empty for a document
    // never saved.
    QString m_buildFileOfRun;
    // The build history the run records itself in; empty without a log.
    QString m_historyFileOfRun;
    QTimer* m_busyTimer = nullptr;
    XPtr<KMultiFlowDoc> m_document;
    QAction* m_briefAction = nullptr;
    QAction* m_detailAction = nullptr;
    KLogListView* m_briefView = nullptr;
    QPlainTextEdit* m_detailView = nullptr;
    KSyntaxHighter* m_highlighter = nullptr;
    QGridLayout* m_layout = nullptr;
    UITabWidget* m_tabs = nullptr;
    QWidget* m_briefPage = nullptr;
    QWidget* m_detailPage = nullptr;
    QProcess* m_process = nullptr;
    // The group and the job mark of the command's processes, known while its
    // job is open and while a stop ends them.
    ProcessGroup m_processGroup;
    QDateTime m_briefFileTime;
    QString m_briefFile;
    int m_briefStart = -1;
    int m_briefEnd = -1;
    QString m_logToVar;
    // The step's output for the variable, while it is collected.
    std::string m_logToVarValue;
    bool m_logToVarCollecting = false;
    QToolBar* m_toolbar = nullptr;
    KSearchWidget* m_findBar = nullptr;
    QString m_lastFindText;
    QString m_startBuildNumber;

    // The run now going: its number, whether its end is still to be
    // handled, and whether a stop has been confirmed (its jobs are dropped).
    quint64 m_liveRunId = 0;
    bool m_runActive = false;
    bool m_stopping = false;
    StopCause m_stopCause = StopCause::User;
    // The detailed log has said why the stopped step ended.
    bool m_stopLogged = false;
    // A plug-in step's result while its output stays on screen: the step
    // has finished, and a stop meanwhile does not undo that.
    std::optional<int> m_finishedStepResult;
    bool m_processJobOpen = false;
    bool m_unattended = false;
    QStringDecoder m_stdoutDecoder;
    QStringDecoder m_stderrDecoder;
    QFile m_logOutput;
    // The files whose failed writes this run has reported.
    QSet<QString> m_failedWrites;
    // "DETAILBUILDRESULT" of the run, and the stamp to append to it.
    std::string m_detailResult;
    std::uint64_t m_detailStamp = 0;
    QString m_reportFile;
    mutable qint64 m_clockSecond = -1;
    mutable QString m_clockText;
};

// Whole builds through the runner widget with real processes (/bin/sh):
// results, run variables, the detailed log, records and the HTML report.
#include "KVariableManager.h"
#include "KWorkerThread.h"
#include "DescriptorCapture.h"
#include "ModalDialogDriver.h"
#include "RunnerHarness.h"
#include "SmallFileSystem.h"

#include "TestMain.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <unistd.h>

using namespace Fixtures;

// Runs whole flows through a RunnerHarness with real shell processes. Each test then checks what
// the runner leaves behind: node return values, global run variables such as BUILDRESULT and
// DETAILBUILDRESULT, the detailed log text, brief log and history records, the HTML report, the
// saved build file and the dialogs shown.
class TestRunner : public QObject
{
    Q_OBJECT
private:
    // One shell node that fails on a non-zero return and names the return 0 "ok".
    XPtr<KBaseNode> addCheckedShellNode(const XPtr<KMultiFlowDoc>& doc, const std::string& name,
                                        const std::string& script)
    {
        const XPtr<KBaseNode> node = addShellNode(mainFlow(doc), name, script);
        // A non-zero return makes the build Fail, as the exit code row below shows.
        failWhenNotZero(node);
        // The condition named ok becomes the prefix of the step's result, as in "ok($RETURN==0)"
        // in the brief log and DETAILBUILDRESULT.
        configOf(node)->addCondition("ok", "$RETURN==0");
        return node;
    }

private slots:
    // The columns are the script, the return value expected on the node and in LASTERROR, the
    // BUILDRESULT, and texts the log must and must not hold.
    void processOutcome_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("returnValue");
        QTest::addColumn<QString>("buildResult");
        QTest::addColumn<QStringList>("logHas");
        QTest::addColumn<QStringList>("logHasNot");
        // Standard error output is logged as its own line, without an "Error: " prefix.
        QTest::newRow("success, both channels")
            << "echo to-out; echo to-err >&2" << "0" << "Success"
            << QStringList({"\nto-out\n", "\nto-err\n", "execution finished with return value:0 ok"})
            << QStringList({"Error: to-err"});
        // The trailing space after 3 is where a condition name would stand; return 0 shows " ok"
        // there.
        QTest::newRow("exit code") << "echo failing; exit 3" << "3" << "Fail"
                                   << QStringList({"execution finished with return value:3 "}) << QStringList();
        // A shell that kills itself with SIGSEGV is reported as return value -1, with Crashed as
        // its error info.
        QTest::newRow("crash") << "kill -SEGV $$" << "-1" << "Fail"
                               << QStringList({"error info:Crashed", "return value:-1"}) << QStringList();
        // cat ends at once and read meets end of input with status 1, so the child's standard
        // input is closed rather than left waiting.
        QTest::newRow("standard input is closed")
            << "cat; read line; echo read-status:$?" << "0" << "Success"
            << QStringList({"read-status:1"}) << QStringList();
        // printf writes the first byte of a two-byte character, pauses, then writes the rest. The
        // log must hold the joined text and no U+FFFD replacement character.
        QTest::newRow("utf-8 split across two writes")
            << "printf 'Gr\\303'; sleep 0.3; printf '\\274\\303\\237e\\n'" << "0" << "Success"
            << QStringList({QStringLiteral("Gr\u00fc\u00dfe\n")}) << QStringList({QStringLiteral("\ufffd")});
    }

    void processOutcome()
    {
        QFETCH(QString, script);
        QFETCH(QString, returnValue);
        QFETCH(QString, buildResult);
        QFETCH(QStringList, logHas);
        QFETCH(QStringList, logHasNot);
        RunnerHarness harness("outcome");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        const XPtr<KBaseNode> node = addCheckedShellNode(doc, "Step", script.toStdString());
        QSignalSpy steps(&harness.runner, &Bramble::finishedOneStep);

        QVERIFY(harness.run(doc));

        QCOMPARE(QString::fromStdString(nodeReturn(node)), returnValue);
        QCOMPARE(QString::fromStdString(global(doc, "LASTERROR")), returnValue);
        QCOMPARE(QString::fromStdString(global(doc, "BUILDRESULT")), buildResult);
        // BUILDNUMBER reads 1 unless the build succeeds, which advances it to 2.
        QCOMPARE(global(doc, "BUILDNUMBER"), std::string(buildResult == "Success" ? "2" : "1"));
        const QString detail = QString::fromStdString(global(doc, "DETAILBUILDRESULT"));
        // Each DETAILBUILDRESULT line holds the return in brackets, then the step name after -->,
        // then its end time.
        QVERIFY2(detail.contains("(RETURN==" + returnValue + ")\t\t-->Step\t\t  end at: "), qPrintable(detail));
        QCOMPARE(steps.count(), 1);
        // The first argument of finishedOneStep is true in every row, the failing and crashing
        // ones included.
        QCOMPARE(steps.first().first().toBool(), true);
        const QString log = harness.log();
        for (const QString& text : logHas)
            QVERIFY2(log.contains(text), qPrintable(text + " not in:\n" + log));
        for (const QString& text : logHasNot)
            QVERIFY2(!log.contains(text), qPrintable(text + " in:\n" + log));
    }

    // A program that cannot be started still ends as a normal step, with one step signal, one
    // result signal and a closed brief-log record.
    void missingProgramEndsTheJobNormally()
    {
        RunnerHarness harness("missing");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        const XPtr<KBaseNode> node = addNode(mainFlow(doc), makeConfig("command", "Ghost", "/nonexistent/tolvane-tool"));
        failWhenNotZero(node);
        QSignalSpy steps(&harness.runner, &Bramble::finishedOneStep);
        QSignalSpy results(&harness.runner, &Bramble::stepExeResult);

        QVERIFY(harness.run(doc));

        QCOMPARE(nodeReturn(node), std::string("-1"));
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Fail"));
        QVERIFY(harness.logContains("error info:FailedToStart"));
        QVERIFY(harness.logContains("execution finished with return value:-1"));
        QCOMPARE(steps.count(), 1);
        QCOMPARE(results.count(), 1);
        const QList<BriefLogRecord> brief = harness.briefLog();
        QCOMPARE(brief.size(), 1);
        QVERIFY(brief[0].endPosition >= 0); // the step record was closed
        // There is no ok prefix because this node has no condition named ok, only failWhenNotZero.
        QCOMPARE(brief[0].result, QString("($RETURN==-1)"));
    }

    void logToVariable_data()
    {
        // noLog turns off the node's log, and with it the capture into the variable.
        QTest::addColumn<bool>("noLog");
        QTest::newRow("logged") << false;
        QTest::newRow("no log") << true;
    }

    // The output without its line ends, pieces of lines and line ends
    // coming apart; the next node reads it.
    void logToVariable()
    {
        QFETCH(bool, noLog);
        RunnerHarness harness("logtovar");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        doc->getVariableManager()->setGlobalVariable("OUT", "old value");
        // The output arrives in pieces: a bare carriage return, a line feed on its own, a word in
        // two parts and a multi-byte character split across writes. Pauses keep each piece in its
        // own write.
        const XPtr<KBaseNode> node =
            addShellNode(mainFlow(doc), "Talk",
                         "echo one; printf 'two\\r'; sleep 0.2; printf '\\nthr'; sleep 0.2; printf 'ee \\303'; "
                         "sleep 0.2; printf '\\274\\r\\n'");
        configOf(node)->setLogtoVar(true);
        configOf(node)->setLogtoVarName("OUT");
        configOf(node)->setNoLog(noLog);
        const XPtr<KBaseNode> next = addShellNode(mainFlow(doc), "Next", "echo \"next:[$(OUT)]\"");
        mainFlow(doc)->linkNode(node, next, "");

        QVERIFY(harness.run(doc));

        // The value is the output with every \r and \n removed and the rest joined, so "one\n",
        // "two\r", "\nthr" and "ee ..." give "onetwothree ...". With the log off, OUT is
        // overwritten with an empty string and does not keep "old value".
        const std::string value = noLog ? "" : "onetwothree \xc3\xbc";
        QCOMPARE(global(doc, "OUT"), value);
        // The log keeps the raw bytes in order, so the \r and the \n that came in separate writes
        // stand side by side.
        QCOMPARE(harness.logContains("one\ntwo\r\nthree"), !noLog);
        // The runner replaces $(OUT) in the next node's script before the shell runs it, so the
        // echo shows the captured value in brackets.
        QVERIFY2(harness.logContains(QString::fromStdString("next:[" + value + "]\n")), qPrintable(harness.log()));
    }

    // A stopped run leaves the output that came before the stop.
    void logToVariableOfAStoppedStep()
    {
        RunnerHarness harness("logtovarstop");
        harness.runner.setUnattended(true);
        const XPtr<KMultiFlowDoc> doc = newDocument();
        // exec leaves sleep running in place of the shell, so the step is still running after its
        // two lines when it is stopped.
        const XPtr<KBaseNode> node = addShellNode(mainFlow(doc), "Talk", "echo one; echo two; exec sleep 30");
        configOf(node)->setLogtoVar(true);
        configOf(node)->setLogtoVarName("OUT");

        QVERIFY(harness.begin(doc));
        // Waits up to 20 seconds for the second line to reach the log, so both lines were read
        // before the stop.
        QTRY_VERIFY_WITH_TIMEOUT(harness.logContains("\ntwo\n"), 20000);
        harness.runner.stop();

        // Once stop() returns, the runner is no longer running and OUT already holds the lines
        // read before the stop.
        QVERIFY(!harness.runner.isRunning());
        QCOMPARE(global(doc, "OUT"), std::string("onetwo"));
    }

    void workingFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("property");
        // The folder names hold = and a space, or ###. The property is either the path itself or
        // $(WF), which names the same path through a global variable.
        QTest::newRow("folder holding =") << "a=b c" << "%1";
        QTest::newRow("folder from a variable") << "a=b c" << "$(WF)";
        QTest::newRow("folder holding ###") << "x###y" << "%1";
    }

    void workingFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, property);
        RunnerHarness harness("workingfolder");
        const QString folder = harness.folder + '/' + name;
        QVERIFY(QDir().mkpath(folder));
        const XPtr<KMultiFlowDoc> doc = newDocument();
        doc->getVariableManager()->setGlobalVariable("WF", folder.toStdString());
        const XPtr<KBaseNode> node = addShellNode(mainFlow(doc), "Where", "echo \"at:$(pwd)\"");
        // arg puts the folder into "%1"; "$(WF)" has no placeholder, so it stays as it is and the
        // runner resolves it.
        addParameter(configOf(node), IConfigItem::PropertyItem, "WorkingFolder",
                     property.arg(folder).toStdString(), PluginConfig::SeparatorNone);

        QVERIFY(harness.run(doc));
        // Both sides are compared in canonical form, so links in the scratch path do not make the
        // texts differ.
        QVERIFY2(harness.logContains("at:" + QDir(folder).canonicalPath() + "\n"), qPrintable(harness.log()));
    }

    void environment()
    {
        RunnerHarness harness("environment");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        KVariableManager* vars = doc->getVariableManager();
        // An environment variable whose value refers to PART. PART and TOLVANE_USER_ONLY are plain
        // globals.
        vars->setGlobalVariable("TOLVANE_FROM_BUILD", "build $(PART)", VAR_TYPE_ENV, false, "");
        vars->setGlobalVariable("PART", "value");
        vars->setGlobalVariable("TOLVANE_USER_ONLY", "hidden");
        // printenv, not "$NAME": the runner substitutes references in parameters itself.
        addShellNode(mainFlow(doc), "Env",
                     "echo \"env:[$(printenv TOLVANE_FROM_BUILD)][$(printenv TOLVANE_USER_ONLY)]"
                     "[$(printenv HOME >/dev/null && echo home)]\"");

        QVERIFY(harness.run(doc));
        // The reference is resolved, the plain global is absent from the child's environment, and
        // HOME is still inherited.
        QVERIFY2(harness.logContains("env:[build value][][home]\n"), qPrintable(harness.log()));
    }

    // The commands of a run share the runner's process object: what one
    // command was given (no log, a working folder, its own environment, a
    // program that cannot start) must not reach the next.
    void eachCommandGetsItsOwnSettings()
    {
        RunnerHarness harness("settings");
        const QString folder = harness.folder + "/elsewhere";
        QVERIFY(QDir().mkpath(folder));
        const XPtr<KMultiFlowDoc> doc = newDocument();
        const XPtr<KBaseNode> quiet =
            addShellNode(mainFlow(doc), "Quiet",
                         "echo quiet-out; echo quiet-err >&2; echo \"env:$(printenv TOLVANE_NODE_ENV)\"");
        configOf(quiet)->setNoLog(true);
        // An environment variable set only in this node's own variables.
        configOf(quiet)->getPluginVar()->setValue("TOLVANE_NODE_ENV", "quiet only", VAR_TYPE_ENV, false, "");
        addParameter(configOf(quiet), IConfigItem::PropertyItem, "WorkingFolder", folder.toStdString(),
                     PluginConfig::SeparatorNone);
        // A node whose program cannot start sits between them, so a failed start must not leave
        // its state to Loud either.
        const XPtr<KBaseNode> ghost =
            addNode(mainFlow(doc), makeConfig("command", "Ghost", "/nonexistent/tolvane-tool"));
        const XPtr<KBaseNode> loud = addShellNode(mainFlow(doc), "Loud",
                                                  "echo loud-out; echo loud-err >&2; echo \"at:$(pwd)\"; "
                                                  "echo \"env:[$(printenv TOLVANE_NODE_ENV)]\"");
        mainFlow(doc)->linkNode(quiet, ghost, "");
        mainFlow(doc)->linkNode(ghost, loud, "");

        QVERIFY(harness.run(doc));

        const QString log = harness.log();
        // The command line is logged; its output is not.
        QVERIFY2(!log.contains("\nquiet-out\n") && !log.contains("\nquiet-err\n")
                     && !log.contains("env:quiet only"),
                 qPrintable(log));
        QVERIFY(log.contains("error info:FailedToStart"));
        QVERIFY2(log.contains("\nloud-out\n") && log.contains("\nloud-err\n"), qPrintable(log));
        // Loud has no WorkingFolder of its own, so it runs in the test's current folder and not in
        // Quiet's.
        QVERIFY2(log.contains("at:" + QDir::current().canonicalPath() + "\n"), qPrintable(log));
        // Quiet's node variable is empty for Loud.
        QVERIFY2(log.contains("env:[]\n"), qPrintable(log));
        QCOMPARE(nodeReturn(loud), std::string("0"));
    }

    void argumentsArriveWhole()
    {
        RunnerHarness harness("arguments");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        doc->getVariableManager()->setGlobalVariable("NAME", "x y");
        doc->getVariableManager()->setGlobalVariable("JOINED", "one###two");
        // sh -c takes the first argument after the script as $0, so printing $0 and then $@ shows
        // every parameter, each in angle brackets.
        const XPtr<KBaseNode> node = addShellNode(mainFlow(doc), "Args", "printf '<%s>' \"$0\" \"$@\"; echo");
        // The values hold a space, a quote, trailing backslashes, a $NAME reference and a ###
        // token. Each must arrive as one argument, with the reference replaced and ### kept.
        for (const char* value : {"a b", "q\"uote", "back\\slash\\", "$NAME", "$JOINED"})
            addParameter(configOf(node), IConfigItem::NormalItem, "", value, PluginConfig::SeparatorQuoteNoSpace, 1);

        QVERIFY(harness.run(doc));
        QVERIFY2(harness.logContains("<a b><q\"uote><back\\slash\\><x y><one###two>\n"), qPrintable(harness.log()));
    }

    // A command line holding "###" runs as written: it removes the one
    // folder it names, not the folder above it.
    void commandLineHoldingTheTokenSeparator()
    {
        RunnerHarness harness("separatorcommand");
        const QString scratch = harness.folder + "/scratch";
        // A folder whose name begins with ### inside scratch, next to a file that must survive.
        QVERIFY(QDir().mkpath(scratch + "/###old"));
        QFile keep(scratch + "/keep.txt");
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        const XPtr<KMultiFlowDoc> doc = newDocument();
        const XPtr<KBaseNode> node = addShellNode(mainFlow(doc), "Clean", "rm -rf scratch/###old");
        addParameter(configOf(node), IConfigItem::PropertyItem, "WorkingFolder", harness.folder.toStdString(),
                     PluginConfig::SeparatorNone);
        failWhenNotZero(node);

        QVERIFY(harness.run(doc));

        // The logged command line shows the script passed whole after -c.
        QVERIFY2(harness.logContains("-c \"rm -rf scratch/###old\""), qPrintable(harness.log()));
        QVERIFY(!QFileInfo::exists(scratch + "/###old"));
        QVERIFY(QFileInfo::exists(scratch + "/keep.txt"));
    }

    void runVariablesOfTwoNodes()
    {
        RunnerHarness harness("twonodes");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        // A dotted build number: on success only its last part is advanced, so 1.2.9 becomes
        // 1.2.10.
        doc->getVariableManager()->setGlobalVariable("BUILDNUMBER", "1.2.9");
        const XPtr<KBaseNode> first = addCheckedShellNode(doc, "First", "exit 0");
        const XPtr<KBaseNode> second = addShellNode(mainFlow(doc), "Second", "exit 4");
        // The link is taken only when First returned 0.
        mainFlow(doc)->linkNode(first, second, "$RETURN==0");

        QVERIFY(harness.run(doc));

        QCOMPARE(nodeReturn(first), std::string("0"));
        QCOMPARE(nodeReturn(second), std::string("4"));
        // LASTERROR holds the last node's return, 4, yet the build is Success, because Second has
        // no failWhenNotZero.
        QCOMPARE(global(doc, "LASTERROR"), std::string("4"));
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Success"));
        QCOMPARE(global(doc, "BUILDNUMBER"), std::string("1.2.10"));
        // DETAILBUILDRESULT has one line per step, each ended by \r\n; splitting with empty parts
        // dropped gives exactly two lines.
        const QStringList lines = QString::fromStdString(global(doc, "DETAILBUILDRESULT")).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith("\t\tok(RETURN==0)\t\t-->First"));
        QVERIFY(lines[1].startsWith("\t\t(RETURN==4)\t\t-->Second"));
        QVERIFY(!global(doc, "BUILDDATETIME").empty());
        QVERIFY(!global(doc, "BUILDDATE").empty());
        QVERIFY(!global(doc, "BUILDTIME").empty());
    }

    void recordsWithNonAsciiNames()
    {
        RunnerHarness harness("records");
        // A project name with non-ASCII UTF-8 bytes and "||". The literal is split after the hex
        // escape so that the escape does not swallow the letters that follow.
        const char* project = "N\xc3\xa4" "chtlich || Build";
        const XPtr<KMultiFlowDoc> doc = newDocument(project);
        const XPtr<KBaseNode> first = addCheckedShellNode(doc, "\xc3\x9c" "bersetzen", "exit 0");
        const XPtr<KBaseNode> second = addCheckedShellNode(doc, "Pr\xc3\xbc" "fen", "exit 2");
        mainFlow(doc)->linkNode(first, second, "");

        QVERIFY(harness.run(doc));
        QVERIFY(harness.run(doc)); // a second run appends its own records

        const QList<BuildHistoryRecord> history = harness.history(QString::fromUtf8(project));
        QCOMPARE(history.size(), 2);
        // Each run fails, because the second step exits 2 under failWhenNotZero.
        QCOMPARE(history[0].status, QString("Fail"));
        QCOMPARE(history[0].label, QString("Build 1"));
        QCOMPARE(history[0].briefStart, qint64(0));
        // History records cover consecutive byte ranges of the brief log: the second starts where
        // the first ended and ends at the file's current size.
        QCOMPARE(history[1].briefStart, history[0].briefEnd);
        QCOMPARE(history[1].briefEnd, BuildRecordFile::fileSize(BuildRecordFile::briefLogFileFor(harness.logFile)));
        const QList<BriefLogRecord> brief = harness.briefLog();
        // Two steps a run and two runs give four brief records, the second run's after the
        // first's.
        QCOMPARE(brief.size(), 4);
        QCOMPARE(brief[0].stepName, QString::fromUtf8("\xc3\x9c" "bersetzen"));
        QCOMPARE(brief[0].result, QString("ok($RETURN==0)"));
        QCOMPARE(brief[1].stepName, QString::fromUtf8("Pr\xc3\xbc" "fen"));
        QCOMPARE(brief[1].result, QString("($RETURN==2)"));
        for (const BriefLogRecord& record : brief)
            QVERIFY(record.endPosition > record.startPosition);
    }

    void historyRecordOfAMissingStartNode()
    {
        RunnerHarness harness("nostart");
        const XPtr<KMultiFlowDoc> doc = newDocument("NoStart");
        addShellNode(mainFlow(doc), "A", "exit 0");
        addShellNode(mainFlow(doc), "B", "exit 0");
        // Two unlinked nodes, neither marked as the start: the build is Fail and still leaves one
        // history record.
        QVERIFY(harness.run(doc));
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Fail"));
        const QList<BuildHistoryRecord> history = harness.history("NoStart");
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].status, QString("Fail"));
    }

    // A flow that holds nodes but no start node does not run, and the logs
    // say so; a flow without any node is passed over in silence.
    void flowWithoutStartNodeIsTold_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<int>("nodes"); // unlinked, none marked as the start
        QTest::addColumn<bool>("told");
        QTest::addColumn<QString>("buildResult");

        // Each case runs once in the main flow and once in a flow named On Failure.
        for (const QString& flow : {QStringLiteral("Main"), QStringLiteral("On Failure")}) {
            const bool failure = flow == QLatin1String("On Failure");
            // With no node at all nothing is told, yet the build is Fail in both flows.
            QTest::addRow("%s, no node", qPrintable(flow)) << flow << 0 << false << "Fail";
            // A single node runs as the start. In On Failure the build is already Fail from the
            // main flow's breaking step, so it stays Fail.
            QTest::addRow("%s, one node", qPrintable(flow)) << flow << 1 << false << (failure ? "Fail" : "Success");
            QTest::addRow("%s, two nodes", qPrintable(flow)) << flow << 2 << true << "Fail";
        }
    }

    void flowWithoutStartNodeIsTold()
    {
        QFETCH(QString, flow);
        QFETCH(int, nodes);
        QFETCH(bool, told);
        QFETCH(QString, buildResult);

        RunnerHarness harness("nostartnode");
        const XPtr<KMultiFlowDoc> doc = newDocument("NoStartNode");
        // A failing main step makes the On Failure flow run.
        if (flow != QLatin1String("Main"))
            failWhenNotZero(addShellNode(mainFlow(doc), "Breaking", "exit 1"));
        const XPtr<KFlowDoc> tested = doc->addDoc(flow.toStdString());
        for (int i = 0; i < nodes; ++i) {
            const std::string name = "Loose" + std::to_string(i);
            addShellNode(tested, name, "echo ran-" + name);
        }
        QVERIFY(harness.run(doc));

        QCOMPARE(QString::fromStdString(global(doc, "BUILDRESULT")), buildResult);
        const QString log = harness.log();
        QCOMPARE(log.contains("\nran-Loose0\n"), nodes == 1);
        const QString toldLine = QStringLiteral("Flow \"%1\" has no start node, it did not run\r\n").arg(flow);
        // The told line appears exactly once, and when nothing is told no "has no start node" text
        // appears at all.
        QCOMPARE(log.count(toldLine), told ? 1 : 0);
        QVERIFY(!log.contains("has no start node") || told);
        // Before the end of the run.
        if (told)
            QVERIFY(log.indexOf(toldLine) < log.indexOf("All the job finished"));

        const QList<BriefLogRecord> steps = harness.briefLog();
        // The told case is recorded as a brief-log step named after the flow.
        const QString step = QStringLiteral("Flow \"%1\"").arg(flow);
        QList<BriefLogRecord> toldSteps;
        for (const BriefLogRecord& record : steps) {
            if (record.stepName == step)
                toldSteps << record;
        }
        QCOMPARE(toldSteps.size(), told ? 1 : 0);
        const QString detail = QString::fromStdString(global(doc, "DETAILBUILDRESULT"));
        QCOMPARE(detail.contains(step), told);
        if (told) {
            const BriefLogRecord& record = toldSteps.first();
            QCOMPARE(record.result, QStringLiteral("No start node, not run"));
            QVERIFY(!record.finishTime.isEmpty());
            // The step's part of the detailed log is the line that tells it.
            QVERIFY(record.endPosition > record.startPosition);
            // The record's positions are used as offsets into the detailed log's text, so the
            // slice between them must hold the told line.
            QVERIFY(RunnerHarness::readText(harness.logFile)
                        .mid(record.startPosition, record.endPosition - record.startPosition)
                        .contains(toldLine));
            // The told record is the last brief record of the run.
            QVERIFY(steps.last().stepName == step);
            QVERIFY(detail.contains("No start node, not run"));
        }
        const QList<BuildHistoryRecord> history = harness.history("NoStartNode");
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].status, buildResult);
    }

    void htmlReport_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("shownProject");
        QTest::newRow("plain") << "Nightly" << "Nightly";
        // Markup and & in the name are escaped once in the heading, and the / does not create a
        // folder for the report.
        QTest::newRow("markup and a folder separator") << "Night <b>&amp; \u00fc/x" << "Night &lt;b&gt;&amp;amp; \u00fc/x";
        // A name shaped like a template placeholder must appear as written.
        QTest::newRow("a placeholder as a name") << "__table__" << "__table__";
    }

    void htmlReport()
    {
        QFETCH(QString, project);
        QFETCH(QString, shownProject);
        RunnerHarness harness("report");
        const XPtr<KMultiFlowDoc> doc = newDocument(project.toUtf8().constData());
        // The report's file name and a table cell show this build number, 41.
        doc->getVariableManager()->setGlobalVariable("BUILDNUMBER", "41");
        const XPtr<KBaseNode> first = addCheckedShellNode(doc, "Compile <fast>", "exit 0");
        const XPtr<KBaseNode> second = addCheckedShellNode(doc, "Test", "exit 0");
        mainFlow(doc)->linkNode(first, second, "");

        QVERIFY(harness.run(doc));

        const QString reportPath = QString::fromStdString(global(doc, "HtmlReportFile"));
        QCOMPARE(reportPath, harness.runner.getHTMLReportFile());
        // The report is written in the detailed log's folder.
        QCOMPARE(QFileInfo(reportPath).absolutePath(), harness.folder);
        QVERIFY(QFileInfo(reportPath).fileName().endsWith(" Build 41.log.htm"));
        const QString report = RunnerHarness::readText(reportPath);
        QVERIFY(!report.isEmpty());
        // Takes the text between the first <h1> and the next </h1>.
        const QString filledProject = report.section("<h1>", 1).section("</h1>", 0, 0);
        QCOMPARE(filledProject, shownProject);
        QVERIFY(report.contains("result-Success\">Success<"));
        QVERIFY(report.contains("<td>41</td>"));
        QVERIFY(report.contains("Compile &lt;fast&gt;"));
        // One table row per step, and there are two steps.
        QCOMPARE(report.count("<tr><td"), 2);
        // Every placeholder is filled; only the project name may look like one.
        QString rest = report;
        // Removing the shown name first keeps a project called __table__ from counting as an
        // unfilled placeholder.
        rest.remove(shownProject);
        QVERIFY2(!rest.contains(QRegularExpression("__[A-Za-z]+__")), qPrintable(report));
    }

    // Without its template the report is written empty, and the detailed log
    // (standard error too in batch mode) says which template and why.
    void unreadableTemplate_data()
    {
        QTest::addColumn<bool>("folderInItsPlace"); // else missing
        QTest::addColumn<bool>("unattended");
        QTest::newRow("missing") << false << false;
        QTest::newRow("missing, unattended") << false << true;
        QTest::newRow("a folder in its place") << true << false;
        QTest::newRow("a folder in its place, unattended") << true << true;
    }

    void unreadableTemplate()
    {
        QFETCH(bool, folderInItsPlace);
        QFETCH(bool, unattended);
        const QString appDir = Tolvane::Testing::TestEnvironment::current()->applicationDirectory();
        const QString path = appDir + "/reportTemplate.htm";
        const QString aside = appDir + "/reportTemplate.htm.aside";
        // Moves the template beside the application aside. The guard removes whatever stands in
        // its place and moves the template back even when a check returns early.
        QVERIFY(QFile::rename(path, aside));
        const auto restore = qScopeGuard([&] {
            // removeRecursively clears the folder case and QFile::remove clears the file case.
            QDir(path).removeRecursively();
            QFile::remove(path);
            QFile::rename(aside, path);
        });
        if (folderInItsPlace)
            QVERIFY(QDir().mkpath(path + "/inside"));

        Tolvane::Testing::ModalDialogDriver driver;
        RunnerHarness harness("notemplate");
        harness.runner.setUnattended(unattended);
        const XPtr<KMultiFlowDoc> doc = newDocument("NoTemplate");
        addShellNode(mainFlow(doc), "A", "exit 0");
        QString errors;
        {
            // Standard error is captured for the run only; in unattended mode the message must
            // appear there once as well.
            Tolvane::Testing::DescriptorCapture standardError(STDERR_FILENO);
            QVERIFY(harness.run(doc));
            errors = standardError.text();
        }

        const QString report = QString::fromStdString(global(doc, "HtmlReportFile"));
        QVERIFY(QFileInfo(report).isFile());
        QCOMPARE(QFileInfo(report).size(), 0);
        // The line must end with a reason of at least one non-space character, then \r\n.
        const QRegularExpression line(
            QStringLiteral("The report template %1 can not be read: \\S[^\r\n]*\r\n").arg(QRegularExpression::escape(path)));
        QCOMPARE(harness.log().count(line), 1);
        QCOMPARE(errors.count(QStringLiteral("The report template %1 can not be read: ").arg(path)), unattended ? 1 : 0);
        // The missing template is told in the logs only, with no dialog.
        QCOMPARE(driver.seenDialogs(), QStringList());
        // An unreadable template does not fail the build.
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Success"));
    }

    // A long project name is cut so that the name keeps the build number:
    // each build has its own report, and the name fits the file system.
    void longProjectNameLeavesTheBuildNumber_data()
    {
        QTest::addColumn<QString>("project");
        // Every name here is well over the 200 bytes checked below: 240, 480, 300 and 280 bytes at
        // 1, 2, 3 and 4 bytes a character.
        QTest::newRow("240 letters") << QString(240, 'N');
        QTest::newRow("two bytes a letter") << QString(240, QChar(0x00fc));
        QTest::newRow("three bytes a letter") << QString(100, QChar(0x6784));
        QTest::newRow("four bytes a letter") << QString::fromUcs4(std::u32string(70, U'\U0001F528').c_str());
    }

    void longProjectNameLeavesTheBuildNumber()
    {
        QFETCH(QString, project);
        RunnerHarness harness("longname");
        for (const char* number : {"41", "42"}) {
            const XPtr<KMultiFlowDoc> doc = newDocument(project.toUtf8().constData());
            doc->getVariableManager()->setGlobalVariable("BUILDNUMBER", number);
            addShellNode(mainFlow(doc), "Step", "exit 0");
            QVERIFY(harness.run(doc));

            const QString report = harness.runner.getHTMLReportFile();
            const QString name = QFileInfo(report).fileName();
            QVERIFY2(name.endsWith(QStringLiteral(" Build %1.log.htm").arg(number)), qPrintable(name));
            // Byte length is checked, not characters; decoding the encoded name must give it back
            // unchanged, so no character was cut in half.
            QVERIFY(name.toUtf8().size() <= 200);
            QCOMPARE(QString::fromUtf8(name.toUtf8()), name); // no character cut in half
            QVERIFY(project.startsWith(name.section(" Build ", 0, 0)));
            // With three bytes a letter, 200 bytes leave room for at most 61 letters beside the 17
            // bytes of " Build 41.log.htm", so the name is cut near the limit and not to a stub.
            QVERIFY(name.size() > 60);
            QVERIFY(QFileInfo::exists(report));
        }
        // Two build numbers give two report files.
        QCOMPARE(QDir(harness.folder).entryList({"*.log.htm"}).size(), 2);
    }

    // The disk is full when the run ends: the report cannot be saved, which
    // is reported, and an older report of that name stays as it was.
    void reportOnAFullFileSystem()
    {
        Tolvane::Testing::SmallFileSystem disk;
        // Needs a small file system it can mount, and is skipped where none can be set up.
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.errorString()));
        Tolvane::Testing::ModalDialogDriver driver;
        RunnerHarness harness("fullreport");
        harness.logFile = disk.filePath("build.log");
        const XPtr<KMultiFlowDoc> doc = newDocument("Nightly");
        doc->getVariableManager()->setGlobalVariable("BUILDNUMBER", "41");
        addCheckedShellNode(doc, "Compile", "exit 0");
        const QString report = disk.filePath("Nightly Build 41.log.htm");
        QFile oldReport(report);
        QVERIFY(oldReport.open(QIODevice::WriteOnly));
        oldReport.write("an older report");
        oldReport.close();
        // No free space is left before the run starts.
        QVERIFY(disk.leaveFree(0));
        // The driver answers the expected error box with OK, so the run is not left waiting on it.
        driver.clickButton("OK");

        QVERIFY(harness.run(doc));

        QVERIFY(driver.unexpectedDialogs().isEmpty());
        QCOMPARE(driver.seenDialogs().size(), 1);
        QVERIFY2(driver.seenDialogs().first().startsWith("Save Report Error"), qPrintable(driver.seenDialogs().first()));
        QVERIFY2(driver.seenDialogs().first().contains("No space left on device"), qPrintable(driver.seenDialogs().first()));
        QCOMPARE(RunnerHarness::readText(report), QString("an older report"));
        disk.makeRoom();
        // Once room is made, the disk holds no file whose name starts with a dot.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Hidden | QDir::Files).filter(QRegularExpression("^\\.")), QStringList());
    }

    // The log folder is a regular file: no log, brief log, history or report
    // can be written. In the editor each failing file is said once, with the
    // system's reason, in the detailed log's view, which keeps it in sight
    // while the steps' output is shown.
    void unwritableLogsAreSaidInTheView()
    {
        Tolvane::Testing::ModalDialogDriver driver;
        RunnerHarness harness("unwritablelogs");
        QFile blocker(harness.folder + "/blocker");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A path through a regular file, so every log file under it fails with Not a directory.
        harness.logFile = harness.folder + "/blocker/build.log";
        harness.runner.show();
        // The detailed log's view is shown, as in the editor, where the messages must appear.
        harness.runner.showLogDetailWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.runner));
        const XPtr<KMultiFlowDoc> doc = newDocument("Nightly");
        addCheckedShellNode(doc, "Compile", "echo compiled");
        driver.clickButton("OK");

        QVERIFY(harness.run(doc));

        QPlainTextEdit* viewer = harness.runner.getLogViewer();
        // The view takes in output a few times a second.
        QTRY_VERIFY2(viewer->toPlainText().contains("compiled"), qPrintable(viewer->toPlainText()));
        const QString view = viewer->toPlainText();
        const QString briefLog = BuildRecordFile::briefLogFileFor(harness.logFile);
        const QString history = BuildRecordFile::historyFileFor(harness.logFile, "Nightly");
        for (const QString& line : {QString("the detailed log %1 can not be written: ").arg(harness.logFile),
                                    QString("the brief log %1 can not be written: ").arg(briefLog),
                                    QString("the build history %1 can not be written: ").arg(history)}) {
            QVERIFY2(view.contains(line), qPrintable(view));
            QCOMPARE(view.count(line), 1);
        }
        QVERIFY2(view.contains("Not a directory"), qPrintable(view));
        // The report's own box; the logs ask nobody.
        QCOMPARE(driver.seenDialogs().size(), 1);
        QVERIFY2(driver.seenDialogs().first().startsWith("Save Report Error"), qPrintable(driver.seenDialogs().first()));
    }

    void documentSavedAtTheEnd()
    {
        RunnerHarness harness("save");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        // Output put into a variable goes into the file with it, bytes that
        // XML cannot hold as well.
        const XPtr<KBaseNode> node = addShellNode(mainFlow(doc), "A", "printf 'a<&\\042\\001b\\n'; exit 0");
        configOf(node)->setLogtoVar(true);
        configOf(node)->setLogtoVarName("OUT");
        const QString file = harness.folder + "/build.tvp";
        doc->setFileName(file.toStdString());
        QVERIFY(harness.run(doc));
        XPtr<KMultiFlowDoc> saved(new KMultiFlowDoc);
        // loadXML returns an empty string on success, so an empty result means the saved file was
        // read back.
        QCOMPARE(saved->loadXML(file.toStdString()), std::string());
        // The build number the run advanced is in the saved file.
        QCOMPARE(global(saved, "BUILDNUMBER"), std::string("2"));
        // The value comes back with every character intact and without its trailing line end.
        QCOMPARE(global(saved, "OUT"), std::string("a<&\"\x01" "b"));
    }

    void saveErrorIsReported_data()
    {
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<bool>("fullDisk"); // else a path through a regular file
        QTest::newRow("message box") << false << false;
        QTest::newRow("unattended: log only") << true << false;
        QTest::newRow("full disk: message box") << false << true;
        QTest::newRow("full disk, unattended: log only") << true << true;
    }

    void saveErrorIsReported()
    {
        QFETCH(bool, unattended);
        QFETCH(bool, fullDisk);
        Tolvane::Testing::ModalDialogDriver driver;
        RunnerHarness harness("saveerror");
        harness.runner.setUnattended(unattended);
        const XPtr<KMultiFlowDoc> doc = newDocument();
        addShellNode(mainFlow(doc), "A", "exit 0");
        Tolvane::Testing::SmallFileSystem disk;
        QByteArray oldFile;
        if (fullDisk) {
            if (!disk.isMounted())
                QSKIP(qPrintable(disk.errorString()));
            // A build file of a few pages, saved once; then the disk fills up.
            doc->getVariableManager()->setGlobalVariable("NOTES", std::string(9000, 'n'));
            QVERIFY(doc->saveXML(disk.filePath("build.tvp").toStdString()));
            oldFile = RunnerHarness::readText(disk.filePath("build.tvp")).toUtf8();
            // 4096 bytes are left, less than the 9000-byte NOTES value alone, so the new save
            // cannot fit.
            QVERIFY(disk.leaveFree(4096));
        } else {
            // The build file's path runs through a regular file named build.tvp, so saving fails.
            doc->setFileName((harness.folder + "/build.tvp/inside/no-such-folder.tvp").toStdString());
            QFile blocker(harness.folder + "/build.tvp");
            QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder would be
            blocker.close();
        }
        // Only an attended run shows a box, which the driver answers.
        if (!unattended)
            driver.clickButton("OK");

        QVERIFY(harness.run(doc));

        if (fullDisk) {
            disk.makeRoom();
            // The failed save leaves the earlier file byte for byte, and no other file, hidden or
            // not, remains.
            QCOMPARE(RunnerHarness::readText(disk.filePath("build.tvp")).toUtf8(), oldFile);
            QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"build.tvp"});
        }

        QVERIFY(driver.unexpectedDialogs().isEmpty());
        QCOMPARE(driver.seenDialogs().size(), unattended ? 0 : 1);
        if (!unattended)
            QVERIFY(driver.seenDialogs().first().startsWith("Save Build File Error"));
        // The detailed log keeps it, whether a box said it or not.
        QVERIFY(harness.logContains("Save Build File Error"));
        // The rest of the end still happens.
        QVERIFY(harness.logContains("All the job finished"));
        // A failed save does not change the build result.
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Success"));
    }

    // The box names the build file as it is, markup or not.
    void saveErrorNamesTheFileAsTyped()
    {
        Tolvane::Testing::ModalDialogDriver driver;
        RunnerHarness harness("saveerrorname");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        addShellNode(mainFlow(doc), "A", "exit 0");
        // A path holding tags, which would be lost if the box showed it as rich text.
        const QString path = harness.folder + "/<i>build.tvp/inside/<b>x</b>.tvp";
        doc->setFileName(path.toStdString());
        QFile blocker(harness.folder + "/<i>build.tvp");
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder would be
        blocker.close();
        // answerNextBox fills seen with the next box's text and text format.
        Tolvane::Testing::ModalDialogDriver::SeenBox seen;
        driver.answerNextBox(seen, QMessageBox::Ok);
        QVERIFY(harness.run(doc));
        QVERIFY2(seen.text.startsWith("File " + path + " can not be saved properly"), qPrintable(seen.text));
        // Plain text format shows the tags as typed.
        QCOMPARE(seen.format, Qt::PlainText);
        QVERIFY(driver.unexpectedDialogs().isEmpty());
    }

    void detailedLogKeepsEveryRun()
    {
        RunnerHarness harness("twice");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        addShellNode(mainFlow(doc), "A", "echo marker-line");
        QVERIFY(harness.run(doc));
        QVERIFY(harness.run(doc));
        const QString log = harness.log();
        // A second run appends to the detailed log, so each marker appears twice.
        QCOMPARE(log.count("* Start Work On "), 2);
        QCOMPARE(log.count("\nmarker-line\n"), 2);
        QCOMPARE(log.count("All the job finished"), 2);
        QVERIFY(log.indexOf("* Start Work On ", 1) < log.indexOf("All the job finished"));
    }

    void workingSignals()
    {
        RunnerHarness harness("signals");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        const XPtr<KBaseNode> first = addCheckedShellNode(doc, "A", "exit 0");
        const XPtr<KBaseNode> second = addShellNode(mainFlow(doc), "B", "exit 0");
        const XPtr<KBaseLink> link = mainFlow(doc)->linkNode(first, second, "");
        QSignalSpy working(&harness.runner, &Bramble::working);
        QSignalSpy results(&harness.runner, &Bramble::stepExeResult);

        QVERIFY(harness.run(doc));

        // working is emitted once per node, with the node and the link that led to it.
        QCOMPARE(working.count(), 2);
        QCOMPARE(working[0][0].value<KBaseNodeXPtr>(), first);
        QVERIFY(!working[0][1].value<KBaseLinkXPtr>()); // nothing led to the first node
        QCOMPARE(working[1][0].value<KBaseNodeXPtr>(), second);
        QCOMPARE(working[1][1].value<KBaseLinkXPtr>(), link);
        QCOMPARE(results.count(), 2);
        // The second argument of stepExeResult is the name of the matched condition, ok for A.
        QCOMPARE(results[0][1].toString(), QString("ok"));
        QVERIFY(!results[0][0].value<KBaseNodeXPtr>());
    }
};

TOLVANE_TEST_MAIN(TestRunner)
#include "tst_runner.moc"

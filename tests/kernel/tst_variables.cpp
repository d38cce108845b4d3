/*
 * Exercises KVariableManager and KVariable: how references in the $NAME, $(NAME) and %NAME% forms
 * resolve against stacked sets (process environment, document globals, a node level), how
 * expansion is bounded in size and depth and logs what it refuses, and how change stamps gate
 * appends. Each test makes a fresh manager, sets globals, optionally pushes a node-level set, then
 * reads through resolveVarExpression, getResolvedVariable or getResolvedEnvVarialbes. The process
 * environment must be set with qputenv before the manager is made, since it is read at
 * construction. Log lines are checked by capturing stderr with DescriptorCapture around the
 * resolving call only.
 */
#include "KVariableManager.h"
#include "DescriptorCapture.h"
#include "KValueText.h"

#include "TestMain.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <unistd.h>

using Tolvane::Testing::DescriptorCapture;

namespace {

// Variables that a hostile or a large build file may hold, what is resolved
// against them, and its full expansion.
struct ExpansionCase
{
    // Set onto the manager in this order; the entry whose name equals name also gives the raw
    // value expected back when expansion is refused.
    std::vector<std::pair<std::string, std::string>> variables;
    std::string name; // the variable resolved
    std::string expanded; // "" where it is far too large to build
};

// Builds the variables for one row kind; an unknown kind yields an empty case. For doubling with
// size 3: V1 is "x", V2 is "$V1$(V1)" or "xx", V3 is "$V2$(V2)" or "xxxx", that is 2^(3-1)
// characters.
ExpansionCase makeExpansionCase(const QString& kind, int size)
{
    ExpansionCase c;
    const auto v = [](const char* prefix, int n) { return prefix + std::to_string(n); };
    if (kind == "doubling" || kind == "doubling through a cycle") {
        // Each variable holds the one before twice: 2^(size-1) characters.
        c.name = v("V", size);
        // Through a cycle, V1 refers back to the top variable, so the chain never ends in plain
        // text and expanded stays empty.
        c.variables.emplace_back("V1", kind == "doubling" ? "x" : "x$" + c.name);
        for (int n = 2; n <= size; ++n)
            c.variables.emplace_back(v("V", n), "$" + v("V", n - 1) + "$(" + v("V", n - 1) + ")");
        // Above 26 deep the full string would be 2^26 characters or more, so it is not built;
        // those rows only expect the text unchanged.
        if (kind == "doubling" && size <= 26)
            c.expanded = std::string(size_t(1) << (size - 1), 'x');
    } else if (kind == "fan-out") {
        // Five megabytes of captured output, referenced size times.
        std::string output;
        // Grows the captured output line by line until it reaches at least 5 MiB (5u << 20 bytes).
        for (int line = 0; output.size() < 5u << 20; ++line)
            output += "compiling unit " + std::to_string(line) + ": 100% done\n";
        c.variables.emplace_back("OUTPUT", output);
        c.name = "ALL";
        std::string all;
        for (int n = 0; n < size; ++n) {
            all += "%OUTPUT%;";
            // With 1000 references the expansion would be about 5 GB, so it is only built for
            // small sizes.
            if (size <= 8)
                c.expanded += output + ';';
        }
        c.variables.emplace_back(c.name, all);
    } else if (kind == "nesting") {
        // N1 refers to N2 ... to N<size>, which holds "end".
        for (int n = 1; n < size; ++n)
            c.variables.emplace_back(v("N", n), "$" + v("N", n + 1));
        // Only the last variable holds plain text, so resolving N1 must follow size - 1 references
        // before reaching it.
        c.variables.emplace_back(v("N", size), "end");
        c.name = "N1";
        c.expanded = "end";
    }
    return c;
}

} // namespace

class TestVariables : public QObject
{
    Q_OBJECT
private:
    // OUT refers to ROOT, which is set after it, so resolving must look names up when used, not
    // when set. SELF, A/B and C1 to C3 give a self reference, a two-name cycle and a cycle entered
    // from outside.
    static void fill(KVariableManager& manager)
    {
        manager.setGlobalVariable("PROJECTNAME", "Tolvane");
        manager.setGlobalVariable("OUT", "$(ROOT)/out");
        manager.setGlobalVariable("ROOT", "/work/%PROJECTNAME%");
        manager.setGlobalVariable("SELF", "x$SELF");
        manager.setGlobalVariable("A", "$B");
        manager.setGlobalVariable("B", "$A");
        manager.setGlobalVariable("PATHS", "bin:$OUT");
        manager.setGlobalVariable("UNICODE", "Grüße");
        manager.setGlobalVariable("C1", "$C2");
        manager.setGlobalVariable("C2", "$C3");
        manager.setGlobalVariable("C3", "$C2");
    }

private slots:
    void resolve_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "no references" << "no references";
        QTest::newRow("dollar") << "$PROJECTNAME" << "Tolvane";
        QTest::newRow("parenthesised") << "$(PROJECTNAME)Build" << "TolvaneBuild";
        QTest::newRow("percent") << "%PROJECTNAME%.log" << "Tolvane.log";
        QTest::newRow("nested") << "$OUT" << "/work/Tolvane/out";
        QTest::newRow("twice nested") << "$PATHS" << "bin:/work/Tolvane/out";
        QTest::newRow("unknown stays") << "$NOPE and %NOPE% and $(NOPE)" << "$NOPE and %NOPE% and $(NOPE)";
        // The name takes every following name character, so "PROJECTNAMEx" is an unknown name and
        // stays as written.
        QTest::newRow("greedy name") << "$PROJECTNAMEx" << "$PROJECTNAMEx";
        QTest::newRow("not a reference") << "100% $ 5 %" << "100% $ 5 %";
        // RETURN is not among the globals here, so a condition text is left as it is.
        QTest::newRow("condition") << "$RETURN==0" << "$RETURN==0";
        QTest::newRow("self reference") << "$SELF" << "x$SELF";
        QTest::newRow("mutual cycle") << "$A" << "$A";
        // A variable expanded once is copied later only when no cycle was met in it.
        QTest::newRow("cycle reached two ways") << "$C1 $C3" << "$C2 $C3";
        // Each variable occurs twice, so a cycle met in SELF must not stop OUT from being reused
        // or SELF from giving the same text again.
        QTest::newRow("cycle beside a repeated variable") << "$SELF $OUT $SELF $OUT"
                                                          << "x$SELF /work/Tolvane/out x$SELF /work/Tolvane/out";
        QTest::newRow("utf-8") << "$UNICODE!" << "Grüße!";
        // The value comes from the process environment, set in resolve just before the manager is
        // made.
        QTest::newRow("system environment") << "$TOLVANE_TEST_ENV" << "from the system";
    }

    void resolve()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Set on every row, so no row depends on one that ran before.
        qputenv("TOLVANE_TEST_ENV", "from the system");
        KVariableManager manager; // the system environment is read when made
        fill(manager);
        // toStdString and fromStdString both use UTF-8, so "Grüße" survives the round trip.
        QCOMPARE(QString::fromStdString(manager.resolveVarExpression(text.toStdString())), expected);
    }

    // The rows place the size bound between 8 MB (24 deep, 2^23 characters) and 64 MB (27 deep),
    // and the depth bound between 64 and 65 nested variables.
    void expansionIsBounded_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("call"); // "text", "variable" or "environment"
        QTest::addColumn<bool>("expands"); // else: stays as it was, with a log line

        QTest::newRow("doubling 24 deep: 8 MB") << "doubling" << 24 << "text" << true;
        QTest::newRow("doubling 27 deep: 64 MB") << "doubling" << 27 << "text" << false;
        QTest::newRow("doubling 40 deep") << "doubling" << 40 << "text" << false;
        QTest::newRow("doubling 40 deep, one variable") << "doubling" << 40 << "variable" << false;
        QTest::newRow("doubling 40 deep, environment") << "doubling" << 40 << "environment" << false;
        QTest::newRow("doubling 40 deep through a cycle") << "doubling through a cycle" << 40 << "text" << false;
        QTest::newRow("5 MB referenced 4 times") << "fan-out" << 4 << "text" << true;
        QTest::newRow("5 MB referenced 4 times, one variable") << "fan-out" << 4 << "variable" << true;
        // A thousand references to 5 MB would be about 5 GB, refused before it is built.
        QTest::newRow("5 MB referenced 1000 times") << "fan-out" << 1000 << "text" << false;
        QTest::newRow("5 MB referenced 1000 times, environment") << "fan-out" << 1000 << "environment" << false;
        QTest::newRow("nested 64 deep") << "nesting" << 64 << "text" << true;
        QTest::newRow("nested 65 deep") << "nesting" << 65 << "text" << false;
    }

    // Whatever the variables hold, resolving ends soon; a text that would pass
    // the bound stays as it was before, and the log names the variable.
    void expansionIsBounded()
    {
        QFETCH(QString, kind);
        QFETCH(int, size);
        QFETCH(QString, call);
        QFETCH(bool, expands);

        const ExpansionCase c = makeExpansionCase(kind, size);
        // Environment rows store every variable as an environment variable, since
        // getResolvedEnvVarialbes leaves other types out.
        const VariableType type = call == "environment" ? VAR_TYPE_ENV : VAR_TYPE_USER;
        KVariableManager manager;
        std::string stored;
        for (const auto& [name, value] : c.variables) {
            // The fourth argument is the item's required flag, false here, as buildNumber shows it
            // is kept on the item.
            manager.setGlobalVariable(name, value, type, false, "");
            if (name == c.name)
                stored = value;
        }
        // Resolved in the same call as the large one, and kept.
        if (call == "environment") {
            // SIDE is an environment variable but SIDEVALUE a user one, so SIDE is resolved and
            // kept even though the large variable beside it is refused.
            manager.setGlobalVariable("SIDE", "[$SIDEVALUE]", VAR_TYPE_ENV, false, "");
            manager.setGlobalVariable("SIDEVALUE", "s");
        }

        // The reference is wrapped in text, so a refused expansion must leave the surrounding
        // characters and the reference all as they were.
        const std::string text = "<$(" + c.name + ")>";
        std::string result;
        std::string unchanged;
        std::string expanded;
        QElapsedTimer watchdog;
        watchdog.start();
        // Capture starts just before the resolving call, so only log lines from that call are
        // checked.
        DescriptorCapture log(STDERR_FILENO);
        if (call == "text") {
            result = manager.resolveVarExpression(text);
            unchanged = text;
            expanded = '<' + c.expanded + '>';
        } else if (call == "variable") {
            result = manager.getResolvedVariable(c.name);
            unchanged = stored;
            expanded = c.expanded;
        } else {
            const XPtr<KVariable> environment = manager.getResolvedEnvVarialbes();
            result = environment->getValue(c.name);
            unchanged = stored;
            expanded = c.expanded;
            QCOMPARE(environment->getValue("SIDE"), std::string("[s]"));
        }
        // Read right after the call, before any check can write to stderr itself.
        const QString logged = log.text();
        // Generous: it catches work without a bound, not a slow machine.
        QVERIFY2(watchdog.elapsed() < 30000, "resolving took longer than the watchdog allows");

        // On failure only the size and the first 40 characters are printed, not a value of many
        // megabytes.
        QVERIFY2(result == (expands ? expanded : unchanged),
                 qPrintable(QString("%1 characters, starting \"%2\"")
                                .arg(result.size())
                                .arg(QString::fromStdString(result.substr(0, 40)))));
        // The space or colon after the name keeps "V24" from matching a line about a longer name
        // such as "V240".
        const QRegularExpression excess("variable " + QString::fromStdString(c.name) + "[ :].*unexpanded");
        if (expands)
            QVERIFY2(!logged.contains("unexpanded"), qPrintable(logged));
        else
            QVERIFY2(logged.contains(excess), qPrintable(logged));
    }

    void nodeLevelHidesGlobals()
    {
        KVariableManager manager;
        manager.setGlobalVariable("RETURN", "global");
        XPtr<KVariable> node(new KVariable);
        node->setValue("RETURN", "-1", VAR_TYPE_USER, false, "");
        // The node's set sits above the globals, so its RETURN of "-1" is found first.
        manager.pushVariables(KVariableManager::NodeLevel, "A Var", node);
        QCOMPARE(manager.resolveVarExpression("$RETURN!=0"), std::string("-1!=0"));

        // Pushing at a taken level replaces that set instead of stacking.
        XPtr<KVariable> next(new KVariable);
        // The three-argument setValue is used here, while node's RETURN was given a type
        // explicitly.
        next->setValue("RETURN", "0");
        manager.pushVariables(KVariableManager::NodeLevel, "B Var", next);
        QCOMPARE(manager.sets().size(), size_t(3));
        QCOMPARE(manager.getVariable("RETURN"), std::string("0"));
        QCOMPARE(node->count(), 1); // the manager let go of the old set

        // After the pop, nothing at node level remains, not even the replaced set, so the global
        // shows through.
        manager.popVariables(KVariableManager::NodeLevel);
        QCOMPARE(manager.getVariable("RETURN"), std::string("global"));
    }

    // setVariable writes to the level where the name already lives and otherwise creates the name
    // among the globals; it returns true in both cases.
    void setVariableWritesWhereTheNameLives()
    {
        KVariableManager manager;
        XPtr<KVariable> node(new KVariable);
        node->setValue("LOCAL", "1");
        manager.pushVariables(KVariableManager::NodeLevel, "N Var", node);
        QVERIFY(manager.setVariable("LOCAL", "2"));
        QVERIFY(manager.setVariable("FRESH", "3"));
        QCOMPARE(node->getValue("LOCAL"), std::string("2"));
        QCOMPARE(manager.getGlobalVariable("FRESH"), std::string("3"));
        QVERIFY(!node->contains("FRESH"));
    }

    // The environment result holds the process's variables, such as PATH, plus the manager's
    // environment variables, whose values are resolved against user variables that themselves stay
    // out.
    void environmentKeepsSystemAndAddsOwn()
    {
        qputenv("TOLVANE_TEST_ENV", "system value");
        KVariableManager manager;
        manager.setGlobalVariable("PROJECTNAME", "P");
        manager.setGlobalVariable("BUILD_DIR", "/tmp/$PROJECTNAME", VAR_TYPE_ENV, false, "");
        manager.setGlobalVariable("NOT_ENV", "x", VAR_TYPE_USER, false, "");
        XPtr<KVariable> env = manager.getResolvedEnvVarialbes();
        QCOMPARE(env->getValue("BUILD_DIR"), std::string("/tmp/P"));
        QCOMPARE(env->getValue("TOLVANE_TEST_ENV"), std::string("system value"));
        QVERIFY(env->contains("PATH"));
        QVERIFY(!env->contains("NOT_ENV"));
    }

    // A relative log file name is joined to the document folder after references are resolved; an
    // absolute one is kept, and an unknown name gives an empty string.
    void buildLogFileNameIsTakenAgainstDocumentFolder()
    {
        KVariableManager manager;
        manager.setGlobalVariable("PROJECTNAME", "P");
        manager.setGlobalVariable("BUILDLOGFILENAME", "logs/$PROJECTNAME.log");
        manager.setDocumentDirectory("/builds/one");
        QCOMPARE(manager.getResolvedVariable("BUILDLOGFILENAME"), std::string("/builds/one/logs/P.log"));
        manager.setGlobalVariable("BUILDLOGFILENAME", "/abs/P.log");
        QCOMPARE(manager.getResolvedVariable("BUILDLOGFILENAME"), std::string("/abs/P.log"));
        QCOMPARE(manager.getResolvedVariable("UNKNOWN"), std::string());
    }

    // Only the last group of digits is increased, keeping its width: "0099" becomes "0100" and
    // "1.2.9" becomes "1.2.10"; a value with no digits starts at "1".
    void buildNumber_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("plain") << "41" << "42";
        QTest::newRow("carry") << "99" << "100";
        QTest::newRow("leading zeros") << "0099" << "0100";
        QTest::newRow("dotted") << "1.2.9" << "1.2.10";
        QTest::newRow("empty") << "" << "1";
        QTest::newRow("no digits") << "none" << "1";
    }

    void buildNumber()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        KVariableManager manager;
        // Marked required and given a description, so the check below can see the increase rewrote
        // only the value.
        manager.setGlobalVariable("BUILDNUMBER", before.toStdString(), VAR_TYPE_USER, true, "the number");
        manager.increaseBuildNumber();
        VariableItem item;
        QVERIFY(manager.getGlobalVarialbes()->getItem("BUILDNUMBER", item));
        QCOMPARE(QString::fromStdString(item.value), after);
        QVERIFY(item.required); // the rest of the variable is kept
    }

    // Names in any letter case, the node's value over the document's, and
    // of a long value only the start a view shows.
    void filteredByPrefix()
    {
        KVariableManager manager;
        // Three times the shown length, so the filtered view must be cut.
        const std::string output(3 * KValueText::ShownLength, 'o');
        manager.setGlobalVariable("BUILDDATE", "d");
        manager.setGlobalVariable("buildtime", "t");
        manager.setGlobalVariable("BUILDOUTPUT", output);
        manager.setGlobalVariable("OTHER", "o");
        XPtr<KVariable> node(new KVariable);
        node->setValue("BUILDDATE", "node");
        manager.pushVariables(KVariableManager::NodeLevel, "N Var", node);

        // "build" matches BUILDDATE, buildtime and BUILDOUTPUT in any letter case but not OTHER;
        // keys keep their own case.
        const std::map<std::string, QString> filtered = manager.getFilteredVarialbes("build");
        const std::map<std::string, QString> expected{
            {"BUILDDATE", "node"},
            {"BUILDOUTPUT", KValueText::shown(output)},
            {"buildtime", "t"},
        };
        QVERIFY(filtered == expected);
        // The extra 100 leaves room for the cut mark on top of the shown length.
        QVERIFY(filtered.at("BUILDOUTPUT").size() < KValueText::ShownLength + 100);
    }

    // Readers keep what they made of a set while its stamp stays the same.
    void stampChangesWithEveryChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("value") << "value";
        QTest::newRow("same value again") << "same";
        QTest::newRow("whole variable") << "item";
        QTest::newRow("new variable") << "new";
        QTest::newRow("removed") << "remove";
        QTest::newRow("cleared") << "clear";
        QTest::newRow("assigned from another set") << "assign";
        QTest::newRow("appended to") << "append";
    }

    void stampChangesWithEveryChange()
    {
        QFETCH(QString, change);
        KVariable set;
        // assignValue returns a stamp for later appends, kept for the append row.
        const std::uint64_t appendStamp = set.assignValue("A", "1");
        const std::uint64_t before = set.stamp();
        KVariable other;
        if (change == "value")
            set.setValue("A", "2");
        else if (change == "same")
            set.setValue("A", "1");
        else if (change == "item")
            set.setValue("A", "1", VAR_TYPE_ENV, false, "");
        else if (change == "new")
            set.setValue("B", "1");
        else if (change == "remove")
            QVERIFY(set.removeValue("A"));
        else if (change == "clear")
            set.clear();
        else if (change == "assign")
            set = other;
        else if (change == "append")
            QVERIFY(set.appendValue("A", "2", appendStamp) != 0);
        // Even setting the same value again moves the stamp, so readers cannot rely on comparing
        // values.
        QVERIFY(set.stamp() != before);
        // Nothing that did not change moves it.
        const std::uint64_t after = set.stamp();
        // A failed remove and taking a snapshot change nothing, so the stamp must stay.
        QVERIFY(!set.removeValue("NOT THERE"));
        set.snapshot();
        QCOMPARE(set.stamp(), after);
    }

    // A copy takes a new stamp of its own although its content equals the original's, as the
    // snapshots show.
    void noTwoSetsShareAStamp()
    {
        KVariable first;
        first.setValue("A", "1");
        const KVariable copy(first);
        KVariable fresh;
        QVERIFY(copy.stamp() != first.stamp());
        QVERIFY(fresh.stamp() != first.stamp() && fresh.stamp() != copy.stamp());
        QVERIFY(copy.snapshot() == first.snapshot());
    }

    // snapshot with a type returns only the items of that type, each with value, type, required
    // flag and description.
    void snapshotOfOneType()
    {
        KVariable set;
        set.setValue("PATH_ADD", "/opt", VAR_TYPE_ENV, true, "tools");
        set.setValue("USER_VALUE", "x", VAR_TYPE_USER, false, "");
        set.setValue("HOME_ADD", "/h", VAR_TYPE_ENV, false, "");
        const KVariable::Map environment = set.snapshot(VAR_TYPE_ENV);
        QCOMPARE(environment.size(), size_t(2));
        QCOMPARE(environment.at("PATH_ADD"), (VariableItem{"/opt", VAR_TYPE_ENV, true, "tools"}));
        QVERIFY(environment.count("HOME_ADD"));
        QCOMPARE(set.snapshot(VAR_TYPE_USER).size(), size_t(1));
    }

    // Appending adds to the value only while nothing else changed the
    // variable since the stamp was handed out.
    void appendOnlyWhileUnchanged_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("appended");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("another variable changed") << "other" << true;
        QTest::newRow("value set") << "set" << false;
        QTest::newRow("same value set") << "same" << false;
        QTest::newRow("whole variable set") << "item" << false;
        QTest::newRow("removed and set again") << "readd" << false;
        QTest::newRow("set cleared and set again") << "clear" << false;
        QTest::newRow("set assigned") << "assign" << false;
        QTest::newRow("stamp of an older append") << "old" << false;
    }

    void appendOnlyWhileUnchanged()
    {
        QFETCH(QString, between);
        QFETCH(bool, appended);
        KVariable set;
        // The stamp from assignValue allows one append; each successful append returns the stamp
        // for the next.
        const std::uint64_t first = set.assignValue("LOG", "a");
        std::uint64_t stamp = set.appendValue("LOG", "b", first);
        QVERIFY(stamp != 0);
        if (between == "other") {
            set.setValue("OTHER", "x");
        } else if (between == "set") {
            set.setValue("LOG", "theirs");
        } else if (between == "same") {
            // "ab" equals what the variable already holds, yet the append is still refused, so any
            // write counts, not a changed value.
            set.setValue("LOG", "ab");
        } else if (between == "item") {
            set.setValue("LOG", "ab", VAR_TYPE_USER, false, "");
        } else if (between == "readd") {
            set.removeValue("LOG");
            set.setValue("LOG", "ab");
        } else if (between == "clear") {
            set.clear();
            set.setValue("LOG", "ab");
        } else if (between == "assign") {
            KVariable other;
            other.setValue("LOG", "ab");
            set = other;
        } else if (between == "old") {
            // A stamp already used for an append is not accepted again.
            stamp = first;
        }
        const std::string before = set.getValue("LOG");
        const std::uint64_t next = set.appendValue("LOG", "c", stamp);
        QCOMPARE(next != 0, appended);
        // A refused append leaves the value exactly as it was.
        QCOMPARE(set.getValue("LOG"), appended ? before + "c" : before);
        if (appended)
            QVERIFY(set.appendValue("LOG", "d", next) != 0);
    }

    void appendNeedsAStamp()
    {
        KVariable set;
        set.setValue("LOG", "a");
        // Zero is never a valid append stamp.
        QCOMPARE(set.appendValue("LOG", "b", 0), std::uint64_t(0));
        QCOMPARE(set.appendValue("LOG", "b", set.stamp()), std::uint64_t(0)); // the set's stamp is not the variable's
        KVariable copy(set);
        const std::uint64_t stamp = set.assignValue("LOG", "a");
        // Copied after the stamp was handed out, so the copy holds the same value but refuses the
        // original's stamp.
        KVariable later(set);
        QCOMPARE(later.appendValue("LOG", "b", stamp), std::uint64_t(0)); // a copy hands out its own stamps
        QCOMPARE(later.getValue("LOG"), std::string("a"));
        // A stamp works only for the variable it was handed out for, and GONE is not in the set at
        // all.
        QCOMPARE(set.appendValue("GONE", "b", stamp), std::uint64_t(0));
    }

    // Only the environment variables are taken, whatever else the sets hold.
    void environmentLeavesOtherVariablesOut()
    {
        KVariableManager manager;
        // A hundred thousand characters of user data must stay out of the environment result.
        manager.setGlobalVariable("DETAILBUILDRESULT", std::string(100000, 'x'));
        XPtr<KVariable> node(new KVariable);
        node->setValue("NODE_ENV", "$(PROJECTNAME)-n", VAR_TYPE_ENV, false, "");
        node->setValue("RETURN", "0");
        // Set after the node's value was written, showing references are resolved when the
        // environment is asked for.
        manager.setGlobalVariable("PROJECTNAME", "P");
        manager.pushVariables(KVariableManager::NodeLevel, "N Var", node);
        const KVariable::Map environment = manager.getResolvedEnvVarialbes()->snapshot();
        QCOMPARE(environment.at("NODE_ENV").value, std::string("P-n"));
        QVERIFY(!environment.count("DETAILBUILDRESULT"));
        QVERIFY(!environment.count("RETURN"));
        QVERIFY(!environment.count("PROJECTNAME"));
    }

    // In a variable's own value its name means what the level below holds:
    // the process's environment under the document's variables, those under
    // the node's. Rows: variables as "<level> <env|user> NAME=value" (level 1
    // the document's, 2 the node's); the call; the variable or text resolved;
    // the result, "<NAME>" standing for the process's own value of NAME; the
    // variable a cycle line names ("" for none).
    void ownNameMeansTheLevelBelow_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("call"); // "environment", "variable" or "text"
        QTest::addColumn<QString>("resolved");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("cycle");

        // The document's PATH refers to its own name, so that reference reads the process's
        // inherited PATH instead of looping.
        const QStringList path{"1 env PATH=$PATH:/opt/xbin"};
        QTest::newRow("PATH extends the inherited PATH") << path << "environment" << "PATH" << "<PATH>:/opt/xbin" << "";
        QTest::newRow("PATH, in a command") << path << "text" << "ls $(PATH)" << "ls <PATH>:/opt/xbin" << "";
        // The document's value reads the process's value through %...%, and the node's value reads
        // the document's through $(...), giving three levels joined.
        const QStringList libraries{"1 env TOLVANE_TEST_LIBS=/opt/lib:%TOLVANE_TEST_LIBS%",
                                    "2 env TOLVANE_TEST_LIBS=$(TOLVANE_TEST_LIBS):/node/lib"};
        QTest::newRow("library path over three levels")
            << libraries << "environment" << "TOLVANE_TEST_LIBS" << "/opt/lib:<TOLVANE_TEST_LIBS>:/node/lib" << "";
        QTest::newRow("library path over three levels, as a variable")
            << libraries << "variable" << "TOLVANE_TEST_LIBS" << "/opt/lib:<TOLVANE_TEST_LIBS>:/node/lib" << "";
        const QStringList flags{"1 user CFLAGS=-Wall", "2 user CFLAGS=$CFLAGS -O2"};
        QTest::newRow("node's user variable extends the document's")
            << flags << "variable" << "CFLAGS" << "-Wall -O2" << "";
        QTest::newRow("node's user variable, in a text")
            << flags << "text" << "cc $CFLAGS $CFLAGS" << "cc -Wall -O2 -Wall -O2" << "";
        // The own-name rule holds even when the variable is reached from another variable's value.
        QTest::newRow("reached through another variable")
            << QStringList{"1 user TOLVANE_TEST_LIBS=$TOLVANE_TEST_LIBS:/more", "1 user LINK=-L $TOLVANE_TEST_LIBS"}
            << "text" << "$LINK" << "-L <TOLVANE_TEST_LIBS>:/more" << "";
        QTest::newRow("nothing below: stays as it is")
            << QStringList{"1 user ALONE=x$ALONE"} << "variable" << "ALONE" << "x$ALONE" << "";
        QTest::newRow("nothing below, environment")
            << QStringList{"1 env TOLVANE_TEST_ALONE=$(TOLVANE_TEST_ALONE):x"} << "environment" << "TOLVANE_TEST_ALONE"
            << "$(TOLVANE_TEST_ALONE):x" << "";
        // Each name reaches the other, not itself, so the own-name rule does not apply; the loop
        // is left unexpanded and logged for CYCLE_A.
        QTest::newRow("two names in a cycle")
            << QStringList{"1 env CYCLE_A=$CYCLE_B", "1 env CYCLE_B=x$CYCLE_A"} << "environment" << "CYCLE_A"
            << "x$CYCLE_A" << "CYCLE_A";
        // The node's CYCLE_A takes "a" from the document for its own name, but through CYCLE_B it
        // reaches the node's CYCLE_A again, which stays and is logged.
        QTest::newRow("two names in a cycle, beside the own name")
            << QStringList{"2 user CYCLE_A=$CYCLE_A-$CYCLE_B", "1 user CYCLE_A=a", "1 user CYCLE_B=$CYCLE_A"}
            << "variable" << "CYCLE_A" << "a-$CYCLE_A" << "CYCLE_A";
    }

    void ownNameMeansTheLevelBelow()
    {
        QFETCH(QStringList, variables);
        QFETCH(QString, call);
        QFETCH(QString, resolved);
        QFETCH(QString, expected);
        QFETCH(QString, cycle);
        // Set and unset before the manager is made so it sees them; TOLVANE_TEST_ALONE must be
        // missing for the nothing-below rows.
        qputenv("TOLVANE_TEST_LIBS", "/usr/lib/inherited");
        qunsetenv("TOLVANE_TEST_ALONE");
        KVariableManager manager; // the system environment is read when made
        XPtr<KVariable> node(new KVariable);
        for (const QString& variable : variables) {
            // The part before the first '=' gives level, type and name; section('=', 1) keeps
            // everything after it, so a value may itself hold '='.
            const QStringList parts = variable.section('=', 0, 0).split(' ');
            QCOMPARE(parts.size(), 3);
            const VariableType type = parts.at(1) == "env" ? VAR_TYPE_ENV : VAR_TYPE_USER;
            const std::string name = parts.at(2).toStdString();
            const std::string value = variable.section('=', 1).toStdString();
            if (parts.at(0) == "2")
                node->setValue(name, value, type, false, "");
            else
                manager.setGlobalVariable(name, value, type, false, "");
        }
        // Pushed even when the row puts nothing at node level, so every row resolves with the same
        // levels present.
        manager.pushVariables(KVariableManager::NodeLevel, "N Var", node);
        static const QRegularExpression inherited("<([A-Z_]+)>");
        // Each "<NAME>" in the expected text is replaced with the process's value of NAME,
        // matching again until none is left.
        for (QRegularExpressionMatch match = inherited.match(expected); match.hasMatch();
             match = inherited.match(expected))
            expected.replace(match.captured(0), QString::fromLocal8Bit(qgetenv(match.captured(1).toLatin1())));

        DescriptorCapture log(STDERR_FILENO);
        std::string result;
        if (call == "environment")
            result = manager.getResolvedEnvVarialbes()->getValue(resolved.toStdString());
        else if (call == "variable")
            result = manager.getResolvedVariable(resolved.toStdString());
        else
            result = manager.resolveVarExpression(resolved.toStdString());
        const QString logged = log.text();

        QCOMPARE(QString::fromStdString(result), expected);
        // Rows without a cycle must log none, so a stray cycle line fails them too.
        if (cycle.isEmpty())
            QVERIFY2(!logged.contains("reference cycle"), qPrintable(logged));
        else
            QVERIFY2(logged.contains("variable " + cycle + " takes part in a reference cycle"), qPrintable(logged));
    }

    // The worker resolves while the GUI thread changes variables.
    void concurrentUse()
    {
        KVariableManager manager;
        manager.setGlobalVariable("NAME", "value");
        manager.setGlobalVariable("TEXT", "<$NAME>");
        // Atomic because the reader thread writes it and the main thread reads it after the join.
        std::atomic<bool> wrong{false};
        std::thread reader([&] {
            for (int i = 0; i < 20000; ++i) {
                // Each result must be one whole value, never a mix of the old and new NAME or a
                // partly built text.
                const std::string text = manager.resolveVarExpression("$TEXT");
                if (text != "<value>" && text != "<other>")
                    wrong = true;
            }
        });
        for (int i = 0; i < 20000; ++i) {
            // Alternates NAME on each pass, so the reader meets both values while writes are under
            // way.
            manager.setGlobalVariable("NAME", i % 2 ? "value" : "other");
            XPtr<KVariable> node(new KVariable);
            node->setValue("RETURN", std::to_string(i));
            // Each push replaces the node level, as nodeLevelHidesGlobals shows, so sets do not
            // pile up over 20000 passes.
            manager.pushVariables(KVariableManager::NodeLevel, "N Var", node);
        }
        // Joined before wrong is read, so every result the reader produced has been checked.
        reader.join();
        QVERIFY(!wrong);
    }
};

TOLVANE_TEST_MAIN(TestVariables)
#include "tst_variables.moc"

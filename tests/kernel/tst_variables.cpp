#include "KVariableManager.h"

#include "TestMain.h"

#include <QtTest>

#include <atomic>
#include <thread>

class TestVariables : public QObject
{
    Q_OBJECT
private:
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
        QTest::newRow("greedy name") << "$PROJECTNAMEx" << "$PROJECTNAMEx";
        QTest::newRow("not a reference") << "100% $ 5 %" << "100% $ 5 %";
        QTest::newRow("condition") << "$RETURN==0" << "$RETURN==0";
        QTest::newRow("self reference") << "$SELF" << "x$SELF";
        QTest::newRow("mutual cycle") << "$A" << "$A";
        QTest::newRow("utf-8") << "$UNICODE!" << "Grüße!";
        QTest::newRow("system environment") << "$TOLVANE_TEST_ENV" << "from the system";
    }

    void resolve()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        qputenv("TOLVANE_TEST_ENV", "from the system");
        KVariableManager manager; // the system environment is read when made
        fill(manager);
        QCOMPARE(QString::fromStdString(manager.resolveVarExpression(text.toStdString())), expected);
    }

    void nodeLevelHidesGlobals()
    {
        KVariableManager manager;
        manager.setGlobalVariable("RETURN", "global");
        XPtr<KVariable> node(new KVariable);
        node->setValue("RETURN", "-1", VAR_TYPE_USER, false, "");
        manager.pushVariables(KVariableManager::NodeLevel, "A Var", node);
        QCOMPARE(manager.resolveVarExpression("$RETURN!=0"), std::string("-1!=0"));

        // Pushing at a taken level replaces that set instead of stacking.
        XPtr<KVariable> next(new KVariable);
        next->setValue("RETURN", "0");
        manager.pushVariables(KVariableManager::NodeLevel, "B Var", next);
        QCOMPARE(manager.sets().size(), size_t(3));
        QCOMPARE(manager.getVariable("RETURN"), std::string("0"));
        QCOMPARE(node->count(), 1); // the manager let go of the old set

        manager.popVariables(KVariableManager::NodeLevel);
        QCOMPARE(manager.getVariable("RETURN"), std::string("global"));
    }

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
        manager.setGlobalVariable("BUILDNUMBER", before.toStdString(), VAR_TYPE_USER, true, "the number");
        manager.increaseBuildNumber();
        VariableItem item;
        QVERIFY(manager.getGlobalVarialbes()->getItem("BUILDNUMBER", item));
        QCOMPARE(QString::fromStdString(item.value), after);
        QVERIFY(item.required); // the rest of the variable is kept
    }

    void filteredByPrefix()
    {
        KVariableManager manager;
        manager.setGlobalVariable("BUILDDATE", "d");
        manager.setGlobalVariable("buildtime", "t");
        manager.setGlobalVariable("OTHER", "o");
        XPtr<KVariable> filtered = manager.getFilteredVarialbes("build");
        QVERIFY(filtered->contains("BUILDDATE"));
        QVERIFY(filtered->contains("buildtime"));
        QVERIFY(!filtered->contains("OTHER"));
    }

    // The worker resolves while the GUI thread changes variables.
    void concurrentUse()
    {
        KVariableManager manager;
        manager.setGlobalVariable("NAME", "value");
        manager.setGlobalVariable("TEXT", "<$NAME>");
        std::atomic<bool> wrong{false};
        std::thread reader([&] {
            for (int i = 0; i < 20000; ++i) {
                const std::string text = manager.resolveVarExpression("$TEXT");
                if (text != "<value>" && text != "<other>")
                    wrong = true;
            }
        });
        for (int i = 0; i < 20000; ++i) {
            manager.setGlobalVariable("NAME", i % 2 ? "value" : "other");
            XPtr<KVariable> node(new KVariable);
            node->setValue("RETURN", std::to_string(i));
            manager.pushVariables(KVariableManager::NodeLevel, "N Var", node);
        }
        reader.join();
        QVERIFY(!wrong);
    }
};

TOLVANE_TEST_MAIN(TestVariables)
#include "tst_variables.moc"

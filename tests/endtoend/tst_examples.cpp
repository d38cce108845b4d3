#include "RunnerHarness.h"
#include "DescriptorCapture.h"

#include "BuiltinLibrary.h"
#include "AppPaths.h"
#include "TestMain.h"

#include <QDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <utility>
#include <unistd.h>

using namespace Fixtures;

using Tolvane::Testing::DescriptorCapture;

namespace {

// Sets an environment variable while it lives.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

XPtr<KBaseNode> nodeNamed(const XPtr<KMultiFlowDoc>& doc, const std::string& name)
{
    const XPtr<KFlowDoc> flow = mainFlow(doc);
    for (auto it = flow->beginNode(); it != flow->endNode(); ++it) {
        if (it->second->getExecutorConfig() && it->second->getExecutorConfig()->getDisplayName() == name)
            return it->second;
    }
    return {};
}

} // namespace

// The example build files the application directory holds, run as shipped.
class TestExamples : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        std::string error;
        QVERIFY2(loadBuiltinLibrary(&error), error.c_str());
    }

    // hello.tvp: a command writes hello.ini into a folder of its own, the
    // file-editor plug-in replaces "world" in it, a built-in reads the
    // greeting back, a command removes the file and its folder, and a
    // condition fails the build unless the word was replaced. A step that
    // fails leaves the removal to the "On Failure" flow. No run leaves
    // anything in the temporary folder.
    void hello_data()
    {
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("fileToEdit");
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("names");

        const QString write = QStringLiteral("Write hello.ini");
        const QString replace = QStringLiteral("Replace world");
        const QString read = QStringLiteral("Read the greeting");
        const QString remove = QStringLiteral("Remove hello.ini");
        const QString check = QStringLiteral("Check the greeting");
        QTest::newRow("as shipped") << "" << "" << "hello Tolvane" << "Success"
                                    << QStringList{write, replace, read, remove, check};
        // Nothing replaced: the check must catch it.
        QTest::newRow("word not found") << "planet" << "" << "hello world" << "Fail"
                                        << QStringList{write, replace, read, remove, check, "Indicate Build Fail"};
        QTest::newRow("a step fails") << "" << "$HELLOFILE.missing" << "" << "Fail"
                                      << QStringList{write, replace, remove};
    }

    void hello()
    {
        QFETCH(QString, find);
        QFETCH(QString, fileToEdit);
        QFETCH(QString, greeting);
        QFETCH(QString, result);
        QFETCH(QStringList, names);

        RunnerHarness harness(QStringLiteral("hello"));
        const QString shipped = QString::fromStdString(GetApplicationDirectory()) + "/examples/hello.tvp";
        const QString copy = harness.folder + "/hello.tvp";
        QVERIFY2(QFile::copy(shipped, copy), qPrintable(shipped));
        // The build's own folder goes under TMPDIR.
        const QString temporary = harness.folder + "/tmp";
        QVERIFY(QDir().mkpath(temporary));
        const ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(temporary));

        XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
        QCOMPARE(QString::fromStdString(doc->loadXML(copy.toStdString())), QString());
        const XPtr<KBaseNode> edit = nodeNamed(doc, "Replace world");
        QVERIFY(edit);
        for (const auto& [name, value] : {std::pair{"Find_What", find}, std::pair{"file_name", fileToEdit}}) {
            if (value.isEmpty())
                continue;
            const XPtr<IConfigItem> item = edit->getExecutorConfig()->findParaConfigItem(name);
            QVERIFY(item);
            item->setValue(value.toStdString());
        }

        QByteArray output;
        {
            DescriptorCapture capture(STDOUT_FILENO);
            const bool ran = harness.run(doc);
            output = capture.bytes();
            QVERIFY(ran);
        }

        QCOMPARE(QString::fromStdString(global(doc, "BUILDRESULT")), result);
        QCOMPARE(QString::fromStdString(global(doc, "GREETING")), greeting);
        const QString written = QString::fromStdString(global(doc, "HELLOFILE"));
        QVERIFY2(written.startsWith(temporary + "/hello."), qPrintable(written));
        QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

        // One line per finished step, in order, nothing else.
        const QList<QByteArray> lines = output.split('\n');
        QCOMPARE(lines.last(), QByteArray());
        QCOMPARE(lines.size() - 1, names.size());
        for (int i = 0; i < names.size(); ++i) {
            QVERIFY2(lines.at(i).startsWith("Build Step: ") && lines.at(i).endsWith('\r'), lines.at(i).constData());
            const BriefLogRecord record = BriefLogRecord::fromLine(
                QString::fromUtf8(lines.at(i).mid(12).chopped(1)));
            QCOMPARE(record.stepName, names.at(i));
        }
    }
};

TOLVANE_TEST_MAIN(TestExamples)
#include "tst_examples.moc"

/*
 * Tests findProgram, which takes an executor and a PATH-style string joined with the platform list
 * separator, and returns the absolute path of the program to run or an empty string. Each data row
 * gets a fresh scratch folder holding the same tree of tools, folders and non-executable files.
 * The test then makes that folder the working directory, so the row with empty PATH parts can show
 * that the current folder is not searched.
 */
#include "ProgramLookup.h"

#include "TestMain.h"

#include <QtTest>

// Which file runs a node's program: only an executable regular file counts,
// folders are searched in order, and a Windows name finds its program here.
class TestProgramLookup : public QObject
{
    Q_OBJECT
private:
    // Writes a shell header and sets owner read and write, plus execute for everyone when
    // executable is set. It returns an empty string if the file cannot be opened, which the
    // callers' QVERIFY catches.
    static QString makeFile(const QString& path, bool executable)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write("#!/bin/sh\n");
        file.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        file.setPermissions(permissions);
        return path;
    }

    // Numbers the rows, so each row builds its tree in a new "lookup-N" folder and no files are
    // left over from another row.
    int m_run = 0;

private slots:
    void findsTheProgram_data()
    {
        QTest::addColumn<QString>("executor");
        QTest::addColumn<QStringList>("pathFolders"); // "<root>" stands for the scratch folder
        QTest::addColumn<QString>("expected");        // relative to the scratch folder, "" for none

        QTest::newRow("first folder that holds it") << "tool" << QStringList{"empty", "second", "third"} << "second/tool";
        // No tool.exe exists in the second folder, so the ".exe" is dropped and second/tool is
        // found.
        QTest::newRow("Windows name finds the program") << "tool.exe" << QStringList{"second"} << "second/tool";
        // A file named exactly "both.exe" is taken as written, ahead of "both".
        QTest::newRow("Windows name as it is first") << "both.exe" << QStringList{"third"} << "third/both.exe";
        QTest::newRow("not executable") << "plain" << QStringList{"second"} << "";
        // second/sub is a folder, and only a regular file counts.
        QTest::newRow("a folder of that name") << "sub" << QStringList{"second"} << "";
        QTest::newRow("empty parts are no folder") << "local" << QStringList{"", "", "empty"} << "";
        QTest::newRow("no path at all") << "tool" << QStringList{} << "";
        // A name that contains a folder is used as it stands, without PATH.
        QTest::newRow("a name with a folder as it stands") << "<root>/third/tool" << QStringList{} << "third/tool";
        // The ".exe" rule applies to such names too, and the tool in the third folder on PATH is
        // not used.
        QTest::newRow("a name with a folder, Windows form") << "<root>/second/tool.exe" << QStringList{"third"}
                                                         << "second/tool";
        QTest::newRow("no executor") << "" << QStringList{"second"} << "";
    }

    void findsTheProgram()
    {
        QFETCH(QString, executor);
        QFETCH(QStringList, pathFolders);
        QFETCH(QString, expected);

        const QString root = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory(QStringLiteral("lookup-%1").arg(++m_run));
        for (const char* folder : {"empty", "second", "third", "second/sub"})
            QVERIFY(QDir(root).mkpath(folder));
        QVERIFY(!makeFile(root + "/second/tool", true).isEmpty());
        QVERIFY(!makeFile(root + "/third/tool", true).isEmpty());
        QVERIFY(!makeFile(root + "/third/both", true).isEmpty());
        QVERIFY(!makeFile(root + "/third/both.exe", true).isEmpty());
        QVERIFY(!makeFile(root + "/second/plain", false).isEmpty());
        // In the current folder, which an empty part of PATH must not name.
        QVERIFY(!makeFile(root + "/local", true).isEmpty());
        QVERIFY(QDir::setCurrent(root));

        QStringList folders;
        for (const QString& folder : pathFolders)
            folders << (folder.isEmpty() ? folder : root + '/' + folder);
        executor.replace("<root>", root);
        const std::string found =
            findProgram(executor.toStdString(), folders.join(QDir::listSeparator()).toStdString());
        QCOMPARE(QString::fromStdString(found), expected.isEmpty() ? QString() : root + '/' + expected);
    }
};

TOLVANE_TEST_MAIN(TestProgramLookup)

#include "tst_programlookup.moc"

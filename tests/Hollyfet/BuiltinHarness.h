#pragma once

// Calls built-ins the way the runner does, and checks one row of a case
// table: the options, the variables before, the result, the variables after
// and the log.

#include "StreamCapture.h"

#include "BuildInFuncFactory.h"
#include "BuiltinLibrary.h"
#include "KMultiFlowDoc.h"
#include "KVariableManager.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace HollyfetTest {

struct Call
{
    long result = 0;
    QString log;
    QString errors; // what the call wrote to standard error
    QString output; // and to standard output
};

// Registers the built-ins as every program that runs them does: linking the
// library does not. Called from each test class's initTestCase().
inline void loadBuiltins()
{
    std::string error;
    QVERIFY2(loadBuiltinLibrary(&error), error.c_str());
}

// Every token in a buffer of its own, no program name in front, looked up by
// its registered name: as the runner calls a built-in node.
inline Call callBuiltin(const char* name, const QStringList& tokens, KMultiFlowDoc* doc)
{
    Call call;
    const BuiltinEntry entry = BuildInFuncFactory::instance()->getFunction(name);
    if (!entry) {
        call.result = -999;
        call.log = QStringLiteral("no built-in registered as ") + QLatin1String(name);
        return call;
    }
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<char*> argv;
    for (const QString& token : tokens) {
        const QByteArray bytes = token.toUtf8();
        buffers.push_back(std::make_unique<char[]>(size_t(bytes.size()) + 1));
        std::memcpy(buffers.back().get(), bytes.constData(), size_t(bytes.size()) + 1);
        argv.push_back(buffers.back().get());
    }
    std::string log;
    StreamCapture errors(std::cerr);
    StreamCapture output(std::cout);
    call.result = entry(int(argv.size()), argv.data(), doc, log);
    call.log = QString::fromStdString(log);
    call.errors = QString::fromStdString(errors.text());
    call.output = QString::fromStdString(output.text());
    return call;
}

// Texts in the tables may name places that exist only while the test runs.
using Placeholders = QMap<QString, QString>;

inline QString expand(QString text, const Placeholders& placeholders)
{
    for (auto it = placeholders.begin(); it != placeholders.end(); ++it)
        text.replace(it.key(), it.value());
    return text;
}

inline QStringList expand(QStringList texts, const Placeholders& placeholders)
{
    for (QString& text : texts)
        text = expand(text, placeholders);
    return texts;
}

// "NAME=value" sets a global variable.
inline void setVariables(KMultiFlowDoc& doc, const QStringList& assignments)
{
    for (const QString& assignment : assignments) {
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        doc.getVariableManager()->setGlobalVariable(assignment.left(equals).toStdString(),
                                                    assignment.mid(equals + 1).toStdString());
    }
}

// "NAME=value": the document's variable holds that value; "!NAME": there is
// no such variable.
inline void verifyVariables(const KMultiFlowDoc& doc, const QStringList& expected)
{
    const XPtr<KVariable> variables = doc.getVariables();
    QVERIFY(variables);
    for (const QString& expectation : expected) {
        if (expectation.startsWith(QLatin1Char('!'))) {
            QVERIFY2(!variables->contains(expectation.mid(1).toStdString()), qPrintable(expectation));
            continue;
        }
        const qsizetype equals = expectation.indexOf(QLatin1Char('='));
        const std::string name = expectation.left(equals).toStdString();
        QVERIFY2(variables->contains(name), qPrintable("missing variable: " + expectation));
        QCOMPARE(QString::fromStdString(variables->getValue(name)), expectation.mid(equals + 1));
    }
}

// The log as its lines: "A\r\n\r\n" is {"A", ""}.
inline QString joinLogLines(const QStringList& lines)
{
    return lines.isEmpty() ? QString() : lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
}

// No built-in may make a variable whose name is blank: nobody could refer to it.
inline void verifyNoBlankVariable(const KMultiFlowDoc& doc)
{
    const XPtr<KVariable> variables = doc.getVariables();
    for (const auto& [name, item] : variables->snapshot())
        QVERIFY2(!QString::fromStdString(name).trimmed().isEmpty(), "a variable with a blank name was made");
}

inline void addCaseColumns()
{
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("log");
}

// Runs the current row against a new document and checks everything the
// table says.
inline Call runCase(const char* builtin, const Placeholders& placeholders = {})
{
    QFETCH(QStringList, tokens);
    QFETCH(QStringList, before);
    QFETCH(int, result);
    QFETCH(QStringList, after);
    QFETCH(QStringList, log);

    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    setVariables(*doc, expand(before, placeholders));
    const Call call = callBuiltin(builtin, expand(tokens, placeholders), doc.ptr());
    [&] {
        QCOMPARE(call.log, joinLogLines(expand(log, placeholders)));
        QCOMPARE(int(call.result), result);
        verifyVariables(*doc, expand(after, placeholders));
        verifyNoBlankVariable(*doc);
    }();
    return call;
}

} // namespace HollyfetTest

/*
 * Drives "Show Messagebox", "Select File or Dir", "Variables Input Dialog" and "Play Sound"
 * through real Qt dialogs, which a ModalDialogDriver answers. A test that opens a dialog puts a
 * new driver in m_driver, registers a handler with onNextModal or clickButton, and then calls the
 * built-in; while the call waits on the dialog, the handler copies what it showed into locals or a
 * SeenDialog and closes it, and the checks run after the call returns. cleanup runs after every
 * test function: it switches unattended mode back off, requires that the driver met no unexpected
 * dialog and has no handler left, and deletes the driver. initTestCase fills one scratch directory
 * with small text files, a folder and a short silent WAV for the file and sound tests.
 */
#include "BuiltinHarness.h"
#include "ModalDialogDriver.h"
#include "TestMain.h"

#include "BuiltinFunctions.h"
#include "KValueText.h"
#include "KVariableManager.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>

using namespace HollyfetTest;
using Tolvane::Testing::ModalDialogDriver;

namespace {

// If the open fails, QVERIFY records the failure and returns from this helper only; the calling
// test carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A tenth of a second of silence: 8 kHz, 16-bit mono PCM.
void writeSilentWav(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    // RIFF fields are little-endian. The stream and the direct file.write calls share one QFile,
    // so the bytes land in the order they are written here.
    out.setByteOrder(QDataStream::LittleEndian);
    // 800 samples at 8000 per second make one tenth of a second.
    const quint32 samples = 800;
    // Two bytes per 16-bit sample: 800 × 2 = 1600 bytes of data.
    const quint32 dataSize = samples * 2;
    file.write("RIFF");
    // The RIFF size counts everything after this field: 4 for "WAVE", 8 for the "fmt " chunk
    // header, 16 for its body and 8 for the "data" header, so 36 + 1600 = 1636.
    out << quint32(36 + dataSize);
    file.write("WAVEfmt ");
    // The fmt body: chunk size 16, format 1 (PCM), 1 channel, 8000 samples per second, 16000 bytes
    // per second (8000 × 2), block align 2, 16 bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    file.write("data");
    out << dataSize;
    // All-zero samples are silence.
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(0);
}

// Types a choice into the dialog's file-name field, as a user does.
// QFileDialog::selectFile() leaves the field alone once it has the focus,
// which it gets when the dialog becomes active: a race with the driver.
void typeFileName(QFileDialog* dialog, const QString& text)
{
    // The field is found by its object name; if the dialog has none, QVERIFY fails and returns
    // from this helper only.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(field);
    field->setText(text);
}

// findChildren searches the application object's whole child tree, so a player counts here only
// while it hangs below that object; the sound tests rely on this to see one created and later
// deleted.
QList<QMediaPlayer*> livePlayers()
{
    return QCoreApplication::instance()->findChildren<QMediaPlayer*>();
}

// What a dialog showed, for the checks after it closed.
struct SeenDialog
{
    QString title;
    QString text;
    // icon and fileMode start at -1, which no real dialog reports, so a handler that never ran
    // cannot pass as a match.
    int icon = -1;
    int fileMode = -1;
    bool showDirsOnly = false;
    QStringList nameFilters;
    QStringList labels;
    QStringList values;
};

} // namespace

// "Show Messagebox", "Select File or Dir", "Variables Input Dialog" and
// "Play Sound", answered by the modal-dialog driver.
class InteractiveTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void messageBox_data();
    void messageBox();
    void messageBoxClickedByText();
    void textsShowAsTyped_data();
    void textsShowAsTyped();

    void selectFile_data();
    void selectFile();
    void selectSeveralFiles();
    void selectionNeedsAVariable();

    void variablesDialogOk();
    void variablesDialogCancel();
    void variablesDialogKeepsALongValue();
    void variablesDialogWritesOnlyWhatWasEdited_data();
    void variablesDialogWritesOnlyWhatWasEdited();
    void variablesDialogSkipsBlankNamesAndKeepsTheLastRow();

    void unattendedRunAsksNobody_data();
    void unattendedRunAsksNobody();

    void playSoundFailures_data();
    void playSoundFailures();
    void playSoundReturnsAtOnceAndReleasesThePlayer_data();
    void playSoundReturnsAtOnceAndReleasesThePlayer();

private:
    // Scratch directory path, set once in initTestCase and used by every file and sound test.
    QString m_dir;
    // Owned by the test: each dialog test creates one, and cleanup checks and deletes it.
    ModalDialogDriver* m_driver = nullptr;
};

void InteractiveTest::initTestCase()
{
    loadBuiltins();
    m_dir = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory(QStringLiteral("interactive"));
    // The two .txt files match the "Text (*.txt)" filter the selection tests pass; c.log does not.
    for (const char* name : {"a.txt", "b.txt", "c.log"})
        writeFile(m_dir + QLatin1Char('/') + QLatin1String(name), "x");
    QVERIFY(QDir(m_dir).mkpath(QStringLiteral("folder")));
    writeSilentWav(m_dir + QStringLiteral("/beep.wav"));
}

void InteractiveTest::cleanup()
{
    // Reset first, because a failing QCOMPARE below returns from cleanup and would skip anything
    // after it.
    BuildInFuncFactory::instance()->setUnattended(false);
    if (m_driver) {
        // A dialog that no handler claimed, or a handler that no dialog used, fails the test that
        // has just run.
        QCOMPARE(m_driver->unexpectedDialogs(), QStringList());
        QCOMPARE(m_driver->pendingHandlers(), 0);
    }
    delete m_driver;
    m_driver = nullptr;
}

void InteractiveTest::messageBox_data()
{
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<int>("press");  // the standard button the user presses
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // Switches -1 to -5 carry title, icon, buttons, text and target variable. Values are quoted,
    // because the last row shows that an unquoted title and text arrive empty.
    const auto tokens = [](const QString& icon, const QString& buttons, const QString& variable = "'V'") {
        return QStringList{"-1", "'Deploy'", "-2", icon, "-3", buttons, "-4", "\"Go on?\"", "-5", variable};
    };

    // Each row pairs the button pressed with the value the built-in must return for it and with
    // the answer text stored in V.
    QTest::newRow("yes, no and cancel: no")
        << tokens("'Question'", "'Yes, No and Cancel'") << int(QMessageBox::No) << 65536 << QStringList{"V=No"}
        << int(QMessageBox::Question) << "Deploy" << "Go on?";
    QTest::newRow("ok only") << tokens("'Information'", "'OK only'") << int(QMessageBox::Ok) << 1024
                             << QStringList{"V=Ok"} << int(QMessageBox::Information) << "Deploy" << "Go on?";
    QTest::newRow("ok and cancel: cancel")
        << tokens("'Warning'", "'OK and Cancel'") << int(QMessageBox::Cancel) << 4194304 << QStringList{"V=Cancel"}
        << int(QMessageBox::Warning) << "Deploy" << "Go on?";
    QTest::newRow("abort, retry and ignore: retry")
        << tokens("'Critical'", "'Abort, Retry and Ignore'") << int(QMessageBox::Retry) << 524288
        << QStringList{"V=Retry"} << int(QMessageBox::Critical) << "Deploy" << "Go on?";
    // An icon name the built-in does not know gives no icon instead of failing the call.
    QTest::newRow("unknown icon: none") << tokens("'Bogus'", "'OK only'") << int(QMessageBox::Ok) << 1024
                                        << QStringList{"V=Ok"} << int(QMessageBox::NoIcon) << "Deploy" << "Go on?";
    // With an unquoted variable name the answer is only returned; the expected entries check that
    // neither V nor a blank-named variable was made.
    QTest::newRow("unquoted variable: the answer only")
        << tokens("'None'", "'Yes, No and Cancel'", "V") << int(QMessageBox::Yes) << 16384 << QStringList{"!V", "! "}
        << int(QMessageBox::NoIcon) << "Deploy" << "Go on?";
    QTest::newRow("unquoted texts show empty")
        << QStringList{"-1", "Deploy", "-2", "'None'", "-3", "'OK only'", "-4", "Go", "-5", "'V'"}
        << int(QMessageBox::Ok) << 1024 << QStringList{"V=Ok"} << int(QMessageBox::NoIcon) << "" << "";
}

void InteractiveTest::messageBox()
{
    QFETCH(QStringList, tokens);
    QFETCH(int, press);
    QFETCH(int, result);
    QFETCH(QStringList, after);
    QFETCH(int, icon);
    QFETCH(QString, title);
    QFETCH(QString, text);

    m_driver = new ModalDialogDriver;
    SeenDialog seen;
    // The handler runs while callBuiltin is still waiting on the box, so seen is filled before the
    // checks below read it.
    m_driver->onNextModal([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        box->button(QMessageBox::StandardButton(press))->click();
    });
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    const Call call = callBuiltin(BIShowMessageboxNamespace::Name, tokens, doc.ptr());
    QCOMPARE(int(call.result), result);
    // A message box answered by the user writes nothing to the log.
    QCOMPARE(call.log, QString());
    verifyVariables(*doc, after);
    QCOMPARE(seen.icon, icon);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.text, text);
}

void InteractiveTest::messageBoxClickedByText()
{
    m_driver = new ModalDialogDriver;
    // The button is found by its visible text, mnemonic ampersand included, instead of by a
    // handler.
    m_driver->clickButton(QStringLiteral("&No"));
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    const Call call = callBuiltin(BIShowMessageboxNamespace::Name,
                                  {"-1", "'Q'", "-2", "'Question'", "-3", "'Yes, No and Cancel'", "-4", "'Sure?'",
                                   "-5", "'ANSWER'"},
                                  doc.ptr());
    QCOMPARE(call.result, 65536L);
    verifyVariables(*doc, {"ANSWER=No"});
}

void InteractiveTest::textsShowAsTyped_data()
{
    QTest::addColumn<bool>("messageBox");
    QTest::newRow("Show Messagebox") << true;
    QTest::newRow("Variables Input Dialog") << false;
}

// A build's own texts (its message, prompt and variable names) that look
// like markup are shown as they are.
void InteractiveTest::textsShowAsTyped()
{
    QFETCH(bool, messageBox);
    m_driver = new ModalDialogDriver;
    QStringList texts;
    QList<Qt::TextFormat> formats;
    m_driver->onNextModal([&](QWidget* dialog) {
        // The message-box branch records the text and presses Ok; any other dialog is the
        // variables input dialog.
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            texts << box->text();
            formats << box->textFormat();
            box->button(QMessageBox::Ok)->click();
            return;
        }
        QList<QLabel*> labels{dialog->findChild<QLabel*>(QStringLiteral("prompt"))};
        // The variable-name labels sit under the scroll area's contents widget, the prompt label
        // outside it, so both are collected.
        labels << dialog->findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"))->findChildren<QLabel*>();
        for (const QLabel* label : labels) {
            texts << label->text();
            formats << label->textFormat();
        }
        // Cancel is enough here, since only the shown texts matter.
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    if (messageBox) {
        callBuiltin(BIShowMessageboxNamespace::Name,
                    {"-1", "'Deploy'", "-2", "'None'", "-3", "'OK only'", "-4", "'<b>Disk</b> full at <i>/srv</i>'",
                     "-5", "'V'"},
                    doc.ptr());
        QCOMPARE(texts, QStringList{"<b>Disk</b> full at <i>/srv</i>"});
    } else {
        // The prompt holds an entity and tags, and the variable name an unclosed tag; all of them
        // must appear unchanged.
        callBuiltin(BIVariableInputNamespace::Name, {"-1", "'Set <b>VERSION</b> &amp; more'", "-2", "'<i>V1'"},
                    doc.ptr());
        QCOMPARE(texts, (QStringList{"Set <b>VERSION</b> &amp; more", "<i>V1"}));
    }
    // Every box and label must use PlainText, so that the markup is shown as characters and not
    // rendered.
    for (Qt::TextFormat format : formats)
        QCOMPARE(format, Qt::PlainText);
}

void InteractiveTest::selectFile_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("choice");  // null: the user cancels
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("log");

    // "{dir}" stands for the scratch directory and is expanded in selectFile. The switches pick
    // the mode: none gives AnyFile, -8 ExistingFile, -6 ExistingFiles, -4 Directory, and -4 wins
    // over -6.
    QTest::newRow("existing file") << QStringList{"-3", "-8"} << "{dir}/a.txt" << int(QFileDialog::ExistingFile) << 0
                                   << QStringList{"V={dir}/a.txt"} << QStringList{};
    QTest::newRow("any file: a new name") << QStringList{} << "{dir}/new.txt" << int(QFileDialog::AnyFile) << 0
                                          << QStringList{"V={dir}/new.txt"} << QStringList{};
    QTest::newRow("directory") << QStringList{"-4"} << "{dir}/folder" << int(QFileDialog::Directory) << 0
                               << QStringList{"V={dir}/folder"} << QStringList{};
    QTest::newRow("directory wins over multiple")
        << QStringList{"-4", "-6"} << "{dir}/folder" << int(QFileDialog::Directory) << 0
        << QStringList{"V={dir}/folder"} << QStringList{};
    // A cancel returns -1, logs one line, and leaves V at the value set before the call.
    QTest::newRow("cancelled") << QStringList{"-8"} << QString() << int(QFileDialog::ExistingFile) << -1
                               << QStringList{"V=before"} << QStringList{"Canceled the selection", ""};
    QTest::newRow("multiple cancelled") << QStringList{"-6"} << QString() << int(QFileDialog::ExistingFiles) << -1
                                        << QStringList{"V=before"} << QStringList{"Canceled the selection", ""};
}

void InteractiveTest::selectFile()
{
    QFETCH(QStringList, options);
    QFETCH(QString, choice);
    QFETCH(int, fileMode);
    QFETCH(int, result);
    QFETCH(QStringList, after);
    QFETCH(QStringList, log);
    // The same placeholder map expands the typed choice and the expected variables.
    const Placeholders places = {{QStringLiteral("{dir}"), m_dir}};

    m_driver = new ModalDialogDriver;
    SeenDialog seen;
    m_driver->onNextModal([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(files);
        seen.title = files->windowTitle();
        seen.fileMode = files->fileMode();
        seen.showDirsOnly = files->testOption(QFileDialog::ShowDirsOnly);
        seen.nameFilters = files->nameFilters();
        // A null choice rejects the dialog, as pressing Cancel does.
        if (choice.isNull()) {
            files->reject();
            return;
        }
        files->setDirectory(m_dir);
        // The name is typed into the field, not set with selectFile(), for the reason given at
        // typeFileName.
        typeFileName(files, expand(choice, places));
        // accept() is virtual, so calling it through QDialog* still reaches QFileDialog's
        // override, which checks the typed name.
        static_cast<QDialog*>(files)->accept(); // the file dialog checks the choice
    });
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    // V is set beforehand, so that a cancel visibly leaves it unchanged.
    setVariables(*doc, {"V=before"});
    // Fixed title, filter and target variable V, followed by the row's mode switches.
    const QStringList tokens =
        QStringList{"-1", "'Pick one'", "-5", "'Text (*.txt)'", "-7", "'V'"} + options;
    const Call call = callBuiltin(BISelectFileDirNamespace::Name, tokens, doc.ptr());
    QCOMPARE(call.log, joinLogLines(log));
    QCOMPARE(int(call.result), result);
    verifyVariables(*doc, expand(after, places));
    QCOMPARE(seen.title, QStringLiteral("Pick one"));
    QCOMPARE(seen.fileMode, fileMode);
    // ShowDirsOnly must be set exactly when the mode is Directory.
    QCOMPARE(seen.showDirsOnly, fileMode == QFileDialog::Directory);
    // Name filters are compared only outside Directory mode.
    if (fileMode != QFileDialog::Directory)
        QCOMPARE(seen.nameFilters, QStringList{"Text (*.txt)"});
}

// Several files can be picked, with or without the "exist" switch.
void InteractiveTest::selectSeveralFiles()
{
    // Each option set gets its own driver, and the loop calls cleanup itself, because the
    // framework's cleanup runs only once after the whole function.
    for (const QStringList& options : {QStringList{"-6"}, QStringList{"-6", "-8"}}) {
        m_driver = new ModalDialogDriver;
        int fileMode = -1;
        m_driver->onNextModal([&](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(files);
            fileMode = files->fileMode();
            files->setDirectory(m_dir);
            // Two quoted names in one field select both files.
            typeFileName(files, QStringLiteral("\"a.txt\" \"b.txt\""));
            static_cast<QDialog*>(files)->accept(); // the file dialog checks the choice
        });
        XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
        const Call call = callBuiltin(BISelectFileDirNamespace::Name,
                                      QStringList{"-1", "'Pick'", "-5", "''", "-7", "'V'"} + options, doc.ptr());
        QCOMPARE(call.result, 0L);
        QCOMPARE(fileMode, int(QFileDialog::ExistingFiles));
        // The full paths are stored joined by ';' in the order they were typed.
        verifyVariables(*doc, {"V=" + m_dir + "/a.txt;" + m_dir + "/b.txt"});
        // cleanup leaves m_driver null, so the framework's own cleanup after this slot finds
        // nothing to check twice.
        cleanup();
    }
}

void InteractiveTest::selectionNeedsAVariable()
{
    m_driver = new ModalDialogDriver;
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    // The unquoted V leaves the target variable empty, which the built-in rejects before it opens
    // any dialog.
    const Call call = callBuiltin(BISelectFileDirNamespace::Name, {"-1", "'Pick'", "-5", "''", "-7", "V"}, doc.ptr());
    QCOMPARE(call.result, -1L);
    QCOMPARE(call.log, joinLogLines({"Error: the variable to store the selection in is empty!", ""}));
    // No dialog was shown at all.
    QCOMPARE(m_driver->seenDialogs(), QStringList());
    verifyNoBlankVariable(*doc);
}

void InteractiveTest::variablesDialogOk()
{
    m_driver = new ModalDialogDriver;
    SeenDialog seen;
    m_driver->onNextModal([&](QWidget* dialog) {
        seen.title = dialog->windowTitle();
        seen.text = dialog->findChild<QLabel*>(QStringLiteral("prompt"))->text();
        for (QLabel* label : dialog->findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"))
                                 ->findChildren<QLabel*>())
            seen.labels << label->text();
        // The test takes the line edits in row order, VERSION first and TARGET second, as the
        // seen.values check below confirms.
        const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
        for (QLineEdit* edit : edits)
            seen.values << edit->text();
        edits.at(0)->setText(QStringLiteral("new version"));
        edits.at(1)->setText(QStringLiteral("/out"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    // OTHER is not listed in the call and must come through untouched.
    setVariables(*doc, {"VERSION=1.0", "TARGET=/tmp", "OTHER=kept"});
    const Call call = callBuiltin(BIVariableInputNamespace::Name,
                                  {"-1", "'Check the release'", "-2", "'VERSION; TARGET'"}, doc.ptr());
    QCOMPARE(call.result, 0L);
    QCOMPARE(call.log, QString());
    // The window title is fixed; the -1 text shows up in the prompt label instead.
    QCOMPARE(seen.title, QStringLiteral("Please input values for variables"));
    QCOMPARE(seen.text, QStringLiteral("Check the release"));
    QCOMPARE(seen.labels, (QStringList{"VERSION", "TARGET"}));
    QCOMPARE(seen.values, (QStringList{"1.0", "/tmp"}));
    verifyVariables(*doc, {"VERSION=new version", "TARGET=/out", "OTHER=kept"});
}

void InteractiveTest::variablesDialogCancel()
{
    m_driver = new ModalDialogDriver;
    // A field is edited and then the dialog is cancelled: the call returns -1 and the edit is
    // thrown away.
    m_driver->onNextModal([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>()->setText(QStringLiteral("changed"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    setVariables(*doc, {"VERSION=1.0"});
    const Call call = callBuiltin(BIVariableInputNamespace::Name, {"-1", "'P'", "-2", "'VERSION'"}, doc.ptr());
    QCOMPARE(call.result, -1L);
    verifyVariables(*doc, {"VERSION=1.0"});
}

// A value longer than its field holds (a captured output) is shown cut, as
// the variable views show it, and OK keeps it whole; the other rows work as
// ever.
void InteractiveTest::variablesDialogKeepsALongValue()
{
    m_driver = new ModalDialogDriver;
    // 40000 'o' followed by three non-ASCII bytes, 40003 bytes in all, far longer than the field
    // shows.
    const std::string output = std::string(40000, 'o') + "\xe2\x82\xac";
    QString shown;
    bool readOnly = false;
    m_driver->onNextModal([&](QWidget* dialog) {
        const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
        // One row for OUTPUT and one for TARGET.
        QCOMPARE(edits.size(), 2);
        shown = edits.at(0)->text();
        readOnly = edits.at(0)->isReadOnly();
        edits.at(1)->setText(QStringLiteral("/out"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    // Set through the variable manager as raw bytes, bypassing setVariables.
    doc->getVariableManager()->setGlobalVariable("OUTPUT", output);
    setVariables(*doc, {"TARGET=/tmp"});
    const Call call = callBuiltin(BIVariableInputNamespace::Name, {"-1", "'P'", "-2", "'OUTPUT;TARGET'"}, doc.ptr());
    QCOMPARE(call.result, 0L);
    // The field shows the first KValueText::ShownLength characters followed by the cut mark built
    // from the full byte length, 40003.
    QCOMPARE(shown, QString(KValueText::ShownLength, QLatin1Char('o')) + KValueText::cutMark(output.size()));
    QVERIFY(readOnly);
    // Compared byte for byte as std::string: pressing OK did not shorten the value to what the
    // field showed.
    QVERIFY(doc->getVariableManager()->getGlobalVariable("OUTPUT") == output);
    verifyVariables(*doc, {"TARGET=/out"});
}

// A value whose text was left as it was keeps its bytes, in the document and
// in the saved build file, also where they are no UTF-8 (a Latin-1 INI
// file's text read into it); an edited one is written as typed; a listed
// variable that did not exist is made.
void InteractiveTest::variablesDialogWritesOnlyWhatWasEdited_data()
{
    // before is the stored value's bytes, typed the field text set by the handler, after the bytes
    // expected once OK is pressed.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("typed"); // null: the field left as it was
    QTest::addColumn<QByteArray>("after");

    const QByteArray latin1("caf\xe9 na\xefve");
    QTest::newRow("not UTF-8, left as it was") << latin1 << QString() << latin1;
    // An edited value is stored as the UTF-8 of the text typed.
    QTest::newRow("not UTF-8, edited") << latin1 << QStringLiteral("café naïve")
                                       << QByteArray("caf\xc3\xa9 na\xc3\xafve");
    // Setting the field to QString::fromUtf8 of the stored bytes still leaves those bytes as they
    // were.
    QTest::newRow("not UTF-8, edited and typed back")
        << latin1 << QString::fromUtf8(latin1) << latin1;
    // Control characters and a CR LF pair survive a field that was left alone.
    QTest::newRow("control characters, left as they were") << QByteArray("a\x01\r\nb") << QString()
                                                           << QByteArray("a\x01\r\nb");
    QTest::newRow("ASCII, edited") << QByteArray("1.0") << QStringLiteral("2.0") << QByteArray("2.0");
}

void InteractiveTest::variablesDialogWritesOnlyWhatWasEdited()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, typed);
    QFETCH(QByteArray, after);

    m_driver = new ModalDialogDriver;
    m_driver->onNextModal([&](QWidget* dialog) {
        const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
        QCOMPARE(edits.size(), 2);
        // A null typed value leaves the field exactly as the dialog filled it.
        if (!typed.isNull())
            edits.at(0)->setText(typed);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    // toStdString keeps the raw bytes, including those that are not UTF-8.
    doc->getVariableManager()->setGlobalVariable("READ", before.toStdString());
    const Call call = callBuiltin(BIVariableInputNamespace::Name, {"-1", "'P'", "-2", "'READ;NEW'"}, doc.ptr());
    QCOMPARE(call.result, 0L);
    QCOMPARE(QByteArray::fromStdString(doc->getVariableManager()->getGlobalVariable("READ")), after);
    // NEW did not exist before and is created empty.
    verifyVariables(*doc, {"NEW="});

    const QString path = m_dir + QStringLiteral("/variables.tvp");
    // A save and a fresh load must give back the same bytes; loadXML returns an empty string when
    // it succeeds.
    QVERIFY(doc->saveXML(path.toStdString()));
    XPtr<KMultiFlowDoc> saved(new KMultiFlowDoc);
    QCOMPARE(saved->loadXML(path.toStdString()), std::string());
    QCOMPARE(QByteArray::fromStdString(saved->getVariableManager()->getGlobalVariable("READ")), after);
}

// "A;;A;" names A twice and two blank names: the blank ones get no row (they
// would make a variable with an empty name), and A takes its last row.
void InteractiveTest::variablesDialogSkipsBlankNamesAndKeepsTheLastRow()
{
    m_driver = new ModalDialogDriver;
    QStringList labels;
    m_driver->onNextModal([&](QWidget* dialog) {
        for (QLabel* label : dialog->findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"))
                                 ->findChildren<QLabel*>())
            labels << label->text();
        const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
        QCOMPARE(edits.size(), 2);
        // The upper field belongs to the first "A" and the lower field to the second.
        edits.at(0)->setText(QStringLiteral("upper row"));
        edits.at(1)->setText(QStringLiteral("lower row"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    // Between the two A names is an empty name, and after the last ';' a blank one; neither may
    // get a row.
    const Call call = callBuiltin(BIVariableInputNamespace::Name, {"-1", "'P'", "-2", "'A;;A; '"}, doc.ptr());
    QCOMPARE(call.result, 0L);
    QCOMPARE(labels, (QStringList{"A", "A"}));
    // A ends with the lower row's value, so the later row is written last.
    verifyVariables(*doc, {"A=lower row", "!", "! "});
    verifyNoBlankVariable(*doc);
}

// A run that nobody watches opens no window: the built-in fails at once,
// says so in the log, and changes no variable.
void InteractiveTest::unattendedRunAsksNobody_data()
{
    QTest::addColumn<QString>("builtin");
    QTest::addColumn<QStringList>("tokens");

    QTest::newRow("Show Messagebox")
        << BIShowMessageboxNamespace::Name
        << QStringList{"-1", "'Deploy'", "-2", "'Question'", "-3", "'OK only'", "-4", "'Go on?'", "-5", "'V'"};
    QTest::newRow("Select File or Dir")
        << BISelectFileDirNamespace::Name << QStringList{"-1", "'Pick'", "-5", "''", "-7", "'V'"};
    QTest::newRow("Variables Input Dialog")
        << BIVariableInputNamespace::Name << QStringList{"-1", "'Check'", "-2", "'V'"};
    // The unknown -9 makes the parse fail, yet the unattended check still answers first, with the
    // same log line.
    QTest::newRow("Show Messagebox after a parse error")
        << BIShowMessageboxNamespace::Name << QStringList{"-9", "'what'", "-5", "'V'"};
}

void InteractiveTest::unattendedRunAsksNobody()
{
    QFETCH(QString, builtin);
    QFETCH(QStringList, tokens);

    m_driver = new ModalDialogDriver;
    // cleanup switches this off again, even when a check below fails.
    BuildInFuncFactory::instance()->setUnattended(true);
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    setVariables(*doc, {"V=before"});
    QElapsedTimer clock;
    clock.start();
    const Call call = callBuiltin(qPrintable(builtin), tokens, doc.ptr());
    // The call must return within 2000 ms, so it cannot have waited on any window.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(call.result, -1L);
    // The log names the built-in and ends with two CRLF pairs.
    QCOMPARE(call.log, "Error: " + builtin + ": nobody can be asked, the build runs unattended!\r\n\r\n");
    verifyVariables(*doc, {"V=before"});
    // The driver saw no dialog at all.
    QCOMPARE(m_driver->seenDialogs(), QStringList());
}

void InteractiveTest::playSoundFailures_data()
{
    QTest::addColumn<QStringList>("tokens");

    // All four rows share one log line: a missing file, an unquoted name that reads as empty, a
    // folder, and no options at all.
    QTest::newRow("missing file") << QStringList{"-1", "'{dir}/none.wav'", "-2", "1"};
    QTest::newRow("unquoted file name") << QStringList{"-1", "{dir}/beep.wav", "-2", "1"};
    QTest::newRow("a folder") << QStringList{"-1", "'{dir}/folder'", "-2", "1"};
    QTest::newRow("no options") << QStringList{};
}

void InteractiveTest::playSoundFailures()
{
    QFETCH(QStringList, tokens);
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    const Call call = callBuiltin(BIPlaySoundNamespace::Name, expand(tokens, {{"{dir}", m_dir}}), doc.ptr());
    QCOMPARE(call.result, -1L);
    QCOMPARE(call.log, joinLogLines({"Error: the input sound file does not exist!", ""}));
    // A failed call creates no player.
    QVERIFY(livePlayers().isEmpty());
}

// Whether or not the machine has a sound device, the call returns at once
// and the player goes away when the sound ends or fails.
void InteractiveTest::playSoundReturnsAtOnceAndReleasesThePlayer_data()
{
    QTest::addColumn<QString>("loops");
    QTest::addColumn<int>("playedLoops");

    // Text that is not a number, 0 and -1 each give one loop; only a count above 1 repeats.
    QTest::newRow("once") << "1" << 1;
    QTest::newRow("twice") << "2" << 2;
    QTest::newRow("not a number: once") << "abc" << 1;
    QTest::newRow("zero: once") << "0" << 1;
    QTest::newRow("for ever: once") << "-1" << 1;
}

void InteractiveTest::playSoundReturnsAtOnceAndReleasesThePlayer()
{
    QFETCH(QString, loops);
    QFETCH(int, playedLoops);

    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    const Call call = callBuiltin(BIPlaySoundNamespace::Name, {"-1", "'" + m_dir + "/beep.wav'", "-2", loops},
                                  doc.ptr());
    // The call returns 0 at once, without waiting for the sound to finish.
    QCOMPARE(call.result, 0L);
    QCOMPARE(call.log, QString());
    const QList<QMediaPlayer*> players = livePlayers();
    // Right after the call exactly one player exists below the application object, set to the
    // expected loop count.
    QCOMPARE(players.size(), 1);
    QCOMPARE(players.first()->loops(), playedLoops);
    // Waits up to 30 s for that player to be deleted, whether playback ended or failed.
    QTRY_VERIFY_WITH_TIMEOUT(livePlayers().isEmpty(), 30000);
}

TOLVANE_TEST_MAIN(InteractiveTest)
#include "tst_interactive.moc"

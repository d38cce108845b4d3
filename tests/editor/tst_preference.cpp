// The preferences dialog: what it shows of the global settings, the node
// size check, and the settings file written on OK alone, with a warning when
// the file cannot take the values.
#include "UIPreference.h"

#include "AppPaths.h"
#include "UIGlobalSetting.h"

#include "ModalDialogDriver.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <memory>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::SmallFileSystem;

namespace {

UIGlobalSetting& settings()
{
    return UIGlobalSetting::instance();
}

QString settingsFile()
{
    return QString::fromStdString(GetGlobalSettingFile());
}

// The store reads `file` afresh, which holds `values` (none: no file).
void startFrom(const QString& file, const QMap<QString, QString>& values = {})
{
    // Removing the file first keeps keys from an earlier test out of the new store; with an empty
    // map no file is made, and the store then reads a missing file, which the "nothing stored" row
    // treats as all defaults.
    QFile::remove(file);
    if (!values.isEmpty()) {
        // The writer lives only inside this block, so its destructor flushes the values to disk
        // before the store reads the file below.
        QSettings written(file, QSettings::IniFormat);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            written.setValue(it.key(), it.value());
    }
    settings().read(file);
}

using Values = QMap<QString, QString>;

// Returns an empty array when the file cannot be opened, so a missing file before and after a run
// compares equal.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Clicking this button goes through the dialog's own OK handling, the same path a user's click
// takes.
QPushButton* okButton(UIPreference& dialog)
{
    return dialog.buttonBox->button(QDialogButtonBox::Ok);
}

} // namespace

// Each private slot is one test, and a slot ending in _data feeds rows to the test of the same
// name; cleanup runs after every test and every row.
class PreferenceTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void showsTheStoredValues_data();
    void showsTheStoredValues();
    void nodeSizeCheck_data();
    void nodeSizeCheck();
    void bothSizesWrongWarnsForTheWidthFirst();
    void ownFormatIsStoredUnchanged();
    void fileWrittenOnlyOnOk_data();
    void fileWrittenOnlyOnOk();
    void failedWriteWarnsAndKeepsTheValues_data();
    void failedWriteWarnsAndKeepsTheValues();
};

void PreferenceTest::cleanup()
{
    // The failed-write test can leave a folder where the settings file belongs, which the plain
    // file removal in startFrom would not remove.
    QDir(settingsFile()).removeRecursively();
    // The store is shared by all tests, so it is reset to an empty file here.
    startFrom(settingsFile());
}

// An index of -1 means the combo box text matches none of its listed items; an empty map gives the
// defaults, which include width 318 and height 80.
void PreferenceTest::showsTheStoredValues_data()
{
    QTest::addColumn<Values>("stored");
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("dateItem");
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("timeItem");
    QTest::addColumn<bool>("autoFill");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");

    QTest::newRow("nothing stored") << Values{} << "yyyy.MM.dd" << 0 << "hh::mm::ss" << -1 << false
                                    << "318" << "80";
    // The two formats are the last items of their lists: item 9 of the 10 dates and item 3 of the
    // 4 times, and the stored "1" shows as a ticked box.
    QTest::newRow("listed formats")
        << Values{{"DateFormat", "yy-M-d"}, {"TimeFormat", "hh:mm:ss"}, {"AutoFillParameter", "1"},
                                  {"NodeWidth", "400"}, {"NodeHeight", "21"}}
        << "yy-M-d" << 9 << "hh:mm:ss" << 3 << true << "400" << "21";
    // Formats that are not listed show as edit text with index -1, and the keys that are not
    // stored fall back to their defaults.
    QTest::newRow("own formats") << Values{{"DateFormat", "dd MMMM yyyy"}, {"TimeFormat", "H.m"}}
                                 << "dd MMMM yyyy" << -1 << "H.m" << -1 << false << "318" << "80";
    // Items are matched exactly, letter case included.
    QTest::newRow("format in other letter case") << Values{{"DateFormat", "YYYY.MM.DD"}}
                                                 << "YYYY.MM.DD" << -1 << "hh::mm::ss" << -1 << false << "318"
                                                 << "80";
}

void PreferenceTest::showsTheStoredValues()
{
    QFETCH(Values, stored);
    QFETCH(QString, date);
    QFETCH(int, dateItem);
    QFETCH(QString, time);
    QFETCH(int, timeItem);
    QFETCH(bool, autoFill);
    QFETCH(QString, width);
    QFETCH(QString, height);
    startFrom(settingsFile(), stored);

    UIPreference dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Preference"));
    QCOMPARE(dialog.tabWidget->currentIndex(), 0);
    // The list sizes do not depend on the stored values, so every row checks them.
    QCOMPARE(dialog.dateformat->count(), 10);
    QCOMPARE(dialog.timeformat->count(), 4);
    QCOMPARE(dialog.dateformat->currentIndex(), dateItem);
    QCOMPARE(dialog.dateformat->currentText(), date);
    QCOMPARE(dialog.timeformat->currentIndex(), timeItem);
    QCOMPARE(dialog.timeformat->currentText(), time);
    QCOMPARE(dialog.autofill->isChecked(), autoFill);
    QCOMPARE(dialog.nodeWidth->text(), width);
    QCOMPARE(dialog.nodeHeight->text(), height);
}

// Sizes from 21 to 599 are accepted, and both ends are tested; 20 and 600 lie just outside that
// range.
void PreferenceTest::nodeSizeCheck_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("warning"); // empty: accepted

    QTest::newRow("smallest") << "21" << "21" << "";
    QTest::newRow("largest") << "599" << "599" << "";
    // Each expected entry reads as the box's title, then " / ", then its message.
    const QString widthError = QStringLiteral("Width Input error / Node Width should be a number greater than 20 "
                                              "and less than 600");
    const QString heightError = QStringLiteral("Height Input error / Node Height should be a number greater than "
                                               "20 and less than 600");
    // "4e2" would read as 400 in exponent form but is still rejected, so only plain integer text
    // passes. Each bad value is tried once in each field, with a valid value in the other field.
    for (const char* wrong : {"20", "600", "abc", "", "-50", "4e2"}) {
        QTest::addRow("width \"%s\"", wrong) << wrong << "80" << widthError;
        QTest::addRow("height \"%s\"", wrong) << "318" << wrong << heightError;
    }
}

void PreferenceTest::nodeSizeCheck()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, warning);
    startFrom(settingsFile());

    // The driver must exist before the click, because the warning box is modal and the click
    // returns only after that box has closed.
    ModalDialogDriver driver;
    UIPreference dialog;
    dialog.show();
    dialog.nodeWidth->setText(width);
    dialog.nodeHeight->setText(height);
    // Ticking the box gives the rejected rows a value that must not reach the store.
    dialog.autofill->setChecked(true);
    // The driver is told to answer only when a warning is expected, so any other box is reported
    // as unexpected.
    if (!warning.isEmpty())
        driver.clickButton(QStringLiteral("OK"));
    okButton(dialog)->click();

    // A count of 0 shows that the armed answer was used, that is, the warning did appear.
    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
    if (warning.isEmpty()) {
        QCOMPARE(driver.seenDialogs(), QStringList());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The store keeps the sizes as numbers, so the typed text is compared after conversion.
        QCOMPARE(settings().get(QStringLiteral("NodeWidth"), 0), width.toInt());
        QCOMPARE(settings().get(QStringLiteral("NodeHeight"), 0), height.toInt());
        QCOMPARE(settings().get(QStringLiteral("AutoFillParameter"), false), true);
    } else {
        QCOMPARE(driver.seenDialogs(), QStringList{warning});
        QVERIFY(dialog.isVisible());
        // A result of 0, the given default, means the key was never set. Rejected input leaves the
        // dialog open, the store unchanged and no file written.
        QCOMPARE(settings().get(QStringLiteral("NodeWidth"), 0), 0);
        QCOMPARE(settings().get(QStringLiteral("AutoFillParameter"), false), false);
        QVERIFY(!QFile::exists(settingsFile()));
    }
}

// Each press of OK shows at most one warning, and the width is checked first; once the width is
// fixed, the next press warns about the height.
void PreferenceTest::bothSizesWrongWarnsForTheWidthFirst()
{
    startFrom(settingsFile());
    ModalDialogDriver driver;
    UIPreference dialog;
    dialog.show();
    dialog.nodeWidth->setText(QStringLiteral("10"));
    dialog.nodeHeight->setText(QStringLiteral("1000"));
    driver.clickButton(QStringLiteral("OK"));
    okButton(dialog)->click();
    QCOMPARE(driver.seenDialogs().size(), 1);
    QVERIFY(driver.seenDialogs().constFirst().startsWith(QStringLiteral("Width Input error")));

    dialog.nodeWidth->setText(QStringLiteral("100"));
    driver.clickButton(QStringLiteral("OK"));
    okButton(dialog)->click();
    QCOMPARE(driver.seenDialogs().size(), 2);
    QVERIFY(driver.seenDialogs().at(1).startsWith(QStringLiteral("Height Input error")));
    QVERIFY(dialog.isVisible());
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
}

// Pressing OK without touching the custom formats writes them back exactly as they were, rather
// than replacing them with a listed item.
void PreferenceTest::ownFormatIsStoredUnchanged()
{
    startFrom(settingsFile(), {{"DateFormat", "dd MMMM yyyy"}, {"TimeFormat", "H.m"}});
    UIPreference dialog;
    dialog.show();
    okButton(dialog)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QSettings written(settingsFile(), QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("DateFormat")).toString(), QStringLiteral("dd MMMM yyyy"));
    QCOMPARE(written.value(QStringLiteral("TimeFormat")).toString(), QStringLiteral("H.m"));
}

// Four ways of closing the dialog; only OK accepts it and writes the file.
void PreferenceTest::fileWrittenOnlyOnOk_data()
{
    QTest::addColumn<QString>("close");
    QTest::addColumn<bool>("written");
    QTest::newRow("OK") << "ok" << true;
    QTest::newRow("Cancel") << "cancel" << false;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("window closed") << "window" << false;
}

void PreferenceTest::fileWrittenOnlyOnOk()
{
    QFETCH(QString, close);
    QFETCH(bool, written);
    // "Other" is a key the dialog does not edit: it must survive a write, and when nothing is
    // written the file's bytes must stay the same.
    startFrom(settingsFile(), {{"Other", "kept"}});
    const QByteArray before = contents(settingsFile());

    UIPreference dialog;
    dialog.show();
    // The Escape row needs a window that is really on screen to receive the key.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.dateformat->setEditText(QStringLiteral("yyyy/MM/dd"));
    // Item 0 of the time list is written as "h.m.s", as the written branch below checks.
    dialog.timeformat->setCurrentIndex(0);
    dialog.autofill->setChecked(true);
    dialog.nodeWidth->setText(QStringLiteral("200"));
    dialog.nodeHeight->setText(QStringLiteral("100"));
    if (close == QLatin1String("ok"))
        okButton(dialog)->click();
    else if (close == QLatin1String("cancel"))
        dialog.buttonBox->button(QDialogButtonBox::Cancel)->click();
    else if (close == QLatin1String("escape"))
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        dialog.close();
    // Every way of closing hides the dialog.
    QVERIFY(dialog.isHidden());
    QCOMPARE(dialog.result(), int(written ? QDialog::Accepted : QDialog::Rejected));

    if (!written) {
        QCOMPARE(contents(settingsFile()), before);
        // Both the file and the store stay as they were; NodeWidth and DateFormat were never
        // stored, so the defaults come back.
        QCOMPARE(settings().get(QStringLiteral("NodeWidth"), 0), 0);
        QCOMPARE(settings().get(QStringLiteral("DateFormat"), "none"), QStringLiteral("none"));
        return;
    }
    const QSettings file(settingsFile(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("DateFormat")).toString(), QStringLiteral("yyyy/MM/dd"));
    QCOMPARE(file.value(QStringLiteral("TimeFormat")).toString(), QStringLiteral("h.m.s"));
    // The ticked box is written as "1".
    QCOMPARE(file.value(QStringLiteral("AutoFillParameter")).toString(), QStringLiteral("1"));
    QCOMPARE(file.value(QStringLiteral("NodeWidth")).toString(), QStringLiteral("200"));
    QCOMPARE(file.value(QStringLiteral("NodeHeight")).toString(), QStringLiteral("100"));
    // The write leaves keys the dialog does not know in place.
    QCOMPARE(file.value(QStringLiteral("Other")).toString(), QStringLiteral("kept"));
}

void PreferenceTest::failedWriteWarnsAndKeepsTheValues_data()
{
    QTest::addColumn<int>("freeBytes"); // -1: the file is replaced by a folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("file replaced by a folder") << -1 << "Is a directory";
    // No room even for the lock file.
    QTest::newRow("full file system") << 0 << "the disk may be full";
    QTest::newRow("file system with a page left") << 4096 << "No space left on device";
}

// With -1 the settings file becomes a folder of the same name; any other value puts the file on a
// small file system filled until that many bytes are left.
void PreferenceTest::failedWriteWarnsAndKeepsTheValues()
{
    QFETCH(int, freeBytes);
    QFETCH(QString, reason);
    const bool fullDisk = freeBytes >= 0;
    std::unique_ptr<SmallFileSystem> disk;
    QString file = settingsFile();
    // Where the small file system cannot be mounted, the test is skipped with the reason the file
    // system gives.
    if (fullDisk) {
        disk = std::make_unique<SmallFileSystem>();
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->errorString()));
        // Inside the small file system the file keeps the settings file's own name.
        file = disk->filePath(QFileInfo(file).fileName());
    }
    // The store goes back to its own file before the small one goes.
    const auto restore = qScopeGuard([] { startFrom(settingsFile()); });
    // About 10 KB: more than the page left, less than one write buffer.
    startFrom(file, {{"NodeWidth", "318"}, {"Other", QString(10000, QLatin1Char('v'))}});
    // The file's bytes are taken while there is still room, for the comparison at the end.
    const QByteArray before = contents(file);
    if (fullDisk) {
        // From here on, writes of more than freeBytes fail.
        QVERIFY(disk->leaveFree(freeBytes));
    } else {
        // A folder by the same name makes opening the path for writing fail.
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file));
    }

    ModalDialogDriver driver;
    UIPreference dialog;
    dialog.show();
    dialog.nodeWidth->setText(QStringLiteral("250"));
    dialog.dateformat->setEditText(QStringLiteral("yy.M.d"));
    // The warning about the failed write is modal, so its OK is armed before the click.
    driver.clickButton(QStringLiteral("OK"));
    okButton(dialog)->click();

    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
    QCOMPARE(driver.seenDialogs().size(), 1);
    const QString warning = driver.seenDialogs().constFirst();
    // The warning must name both the file and the reason; on failure the whole text is printed.
    QVERIFY2(warning.contains(QFileInfo(file).fileName()) && warning.contains(reason), qPrintable(warning));
    // A failed write still accepts and hides the dialog.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.isHidden());
    // The session goes on with the new values; the file is as it was.
    QCOMPARE(settings().get(QStringLiteral("NodeWidth"), 0), 250);
    QCOMPARE(settings().get(QStringLiteral("DateFormat"), ""), QStringLiteral("yy.M.d"));
    if (fullDisk) {
        // Space is freed so that the file can be read back; equal bytes show that the failed write
        // left the old file whole.
        disk->makeRoom();
        QCOMPARE(contents(file), before);
    }
}

TOLVANE_TEST_MAIN(PreferenceTest)
#include "tst_preference.moc"

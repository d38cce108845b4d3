// Names, paths and times that a user gave, as the dashboard shows them: never
// read as markup, cut to the window instead of widening it, and the start
// time of the build that runs.
#include "BuildRecordFile.h"
#include "ProjectList.h"
#include "UIAddProject.h"
#include "UIMainDashboard.h"
#include "UIProjectListView.h"
#include "WindowFixtures.h"

#include "ModalDialogDriver.h"
#include "TestEnvironment.h"

#include "TestMain.h"

#include <QDir>
#include <QHelpEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <functional>
#include <memory>

using ListFixtures::fileTrigger;
using ListFixtures::writeBuildFile;
using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;
using WindowFixtures::openWindow;

namespace {

// Contains tags that Qt::mightBeRichText recognises, so any place that showed it in AutoText or
// RichText would render bold and red text instead of the characters as typed.
const QString MarkupName = QStringLiteral("<b>Bold</b> <font color=red>RED</font>");

// Qt shows a text as it is when told so, or when it does not look like markup.
bool showsLiterally(Qt::TextFormat format, const QString& text)
{
    // Only PlainText, or AutoText whose text Qt does not take for markup, counts. RichText and
    // MarkdownText always fail, even for text without any tags.
    return format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text));
}

bool showsLiterally(const QLabel* label)
{
    // Judges a label by its own text format and its current text.
    return showsLiterally(label->textFormat(), label->text());
}

// What a tool tip of this text shows.
QString shownToolTip(const QString& tip)
{
    // Plain tips come back unchanged. A tip Qt takes for markup is rendered through QTextDocument
    // into the text a reader sees. For the long name starting with <i>, an unescaped tip would
    // render as only the W's and fail the comparison, while an escaped one renders back to the
    // typed text.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// The tool tip that hovering over the widget's middle shows.
QString hoverToolTip(QWidget* widget)
{
    // Any tip left from an earlier hover is hidden first, so a widget that shows no tip of its own
    // is not credited with the earlier one.
    QToolTip::hideText();
    // It fades out first.
    for (QDeadlineTimer deadline(2000); QToolTip::isVisible() && !deadline.hasExpired();)
        QTest::qWait(20);
    const QPoint middle = widget->rect().center();
    // A ToolTip help event at the centre, with the local position and its global counterpart as a
    // hover gives. sendEvent delivers it synchronously, so if the widget shows a tip it is visible
    // on return.
    QHelpEvent event(QEvent::ToolTip, middle, widget->mapToGlobal(middle));
    QCoreApplication::sendEvent(widget, &event);
    // An empty string means no tip was shown.
    return QToolTip::isVisible() ? shownToolTip(QToolTip::text()) : QString();
}

using SeenBox = ModalDialogDriver::SeenBox;

// Judges a message box by the format and text the driver recorded when it answered it.
bool showsLiterally(const SeenBox& box)
{
    return showsLiterally(box.format, box.text);
}

// A history file of records with these statuses and start times.
bool writeHistory(const QString& path, const QList<QPair<QString, QString>>& records)
{
    // Records are numbered from 1, so labels read Build 1, Build 2 and so on. Each line is the
    // record's toLine() in UTF-8 plus a newline. Returns false when the file cannot be opened or a
    // write left an error.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    int number = 0;
    for (const auto& [status, startTime] : records) {
        BuildHistoryRecord record;
        record.label = QStringLiteral("Build %1").arg(++number);
        record.startTime = startTime;
        record.briefLogFile = path + QStringLiteral(".brief");
        record.status = status;
        record.briefStart = 0;
        // A Running record gets no briefEnd and no duration. An ended record gets briefEnd 0 and a
        // duration built from its number, for example 00:00:02 for the second record.
        if (status != QLatin1String("Running")) {
            record.briefEnd = 0;
            record.duration = QStringLiteral("00:00:0%1").arg(number);
        }
        file.write(record.toLine().toUtf8() + '\n');
    }
    return file.error() == QFileDevice::NoError;
}

} // namespace

class TestUserText : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void detailsShowTextsAsTyped_data();
    void detailsShowTextsAsTyped();
    void boxesShowTextsAsTyped_data();
    void boxesShowTextsAsTyped();
    void longTextsKeepTheWindowsSize();
    void runningBuildShowsItsStartTime();

private:
    // The list lives in the application directory that all cases share, which is why init and
    // cleanup both delete it.
    QString listPath() const { return TestEnvironment::current()->applicationDirectory() + "/projects.list"; }
    // A project whose build file in `folder` names it and its log folder.
    void addProject(ProjectList& list, const QString& folder, const QString& name, bool enabled = true,
                    const TriggerList& triggers = {});

    // Per-case scratch folder, named after the test function, that holds the project folders.
    QString m_folder;
};

void TestUserText::init()
{
    // Removing the list file first means every case writes its own projects from nothing.
    m_folder = TestEnvironment::current()->makeScratchDirectory(QString::fromLatin1(QTest::currentTestFunction()));
    QFile::remove(listPath());
}

void TestUserText::cleanup()
{
    QFile::remove(listPath());
}

void TestUserText::addProject(ProjectList& list, const QString& folder, const QString& name, bool enabled,
                              const TriggerList& triggers)
{
    const QString logDir = folder + QStringLiteral("/logs");
    // A failed QVERIFY here returns only from this helper and marks the test failed; the caller
    // then carries on.
    QVERIFY(QDir().mkpath(logDir));
    const QString buildFile = folder + QStringLiteral("/build.tvp");
    QVERIFY(writeBuildFile(buildFile, name, logDir));
    list.addProject(buildFile, name, logDir, triggers, enabled);
}

void TestUserText::detailsShowTextsAsTyped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::newRow("markup in the name") << MarkupName << QStringLiteral("plain");
    QTest::newRow("markup in the paths") << QStringLiteral("Plain") << QStringLiteral("<i>italic");
    // Entity text must stay as the literal characters, with &amp; shown as five characters rather
    // than turned into an ampersand.
    QTest::newRow("entities") << QStringLiteral("Tom &amp; Jerry &lt;b&gt;") << QStringLiteral("a &lt;i&gt; b");
    QTest::newRow("both") << QStringLiteral("<u>Under</u>") << QStringLiteral("<h1>big");
}

// The Latest Build tab shows the name, the build file and the log folder as
// they are.
void TestUserText::detailsShowTextsAsTyped()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);
    // The folder row's text becomes a path segment, so markup also reaches the build file and log
    // folder labels.
    const QString projectFolder = m_folder + QLatin1Char('/') + folder;
    {
        ProjectList list(listPath());
        addProject(list, projectFolder, name);
        QVERIFY(list.saveProjects());
    }
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    // Each label must both hold the exact text and show it literally. Text equality alone would
    // pass a label in AutoText that renders the markup.
    const struct { const QLabel* label; QString text; } places[] = {
        {window->_lblProjectName, name},
        {window->_lblProjectFile, projectFolder + QStringLiteral("/build.tvp")},
        {window->_lblProjectLog, projectFolder + QStringLiteral("/logs")},
    };
    for (const auto& place : places) {
        QCOMPARE(place.label->text(), place.text);
        QVERIFY2(showsLiterally(place.label), qPrintable(place.label->objectName()));
    }
    // Any dialog raised while the window was open fails the case, and its text is printed.
    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join('\n')));
}

void TestUserText::boxesShowTextsAsTyped_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // A path with markup that does not exist, used both as a missing build file and as a trigger's
    // file.
    const QString path = QStringLiteral("/<i>nowhere</i>/build.tvp");
    // Each row names the action that raises the box, with its expected title and full text. Every
    // text embeds the name or path with its tags intact.
    QTest::newRow("remove project") << "remove" << "Remove Project"
                                    << QStringLiteral("Do you want to remove project %1?").arg(MarkupName);
    QTest::newRow("delete trigger")
        << "trigger" << "Delete trigger"
        << QStringLiteral("Do you want to remove this trigger: File Trigger:If %1 exists?").arg(path);
    QTest::newRow("enable without build file")
        << "enable" << "Enable Project"
        << QStringLiteral("Project Build file %1 does not exist, can not enable this project?").arg(path);
    QTest::newRow("add project without build file")
        << "add" << "Input Error" << QStringLiteral("The build file %1 does not exist").arg(path);
}

// Boxes that name a project or a file show the name as it is.
void TestUserText::boxesShowTextsAsTyped()
{
    QFETCH(QString, place);
    QFETCH(QString, title);
    QFETCH(QString, text);
    const QString missing = QStringLiteral("/<i>nowhere</i>/build.tvp");
    {
        ProjectList list(listPath());
        // The project is disabled only in the enable row, so enabling it runs into the missing
        // build file. Every row gets one file trigger on the missing path, which gives the delete
        // row its box text.
        addProject(list, m_folder, MarkupName, place != QLatin1String("enable"),
                   {fileTrigger(missing, FileTriggerItem::FileExist)});
        // Only in the enable row is the build file swapped for the missing path, after the project
        // was added with a real one.
        if (place == QLatin1String("enable"))
            list.at(0)->setBuildFile(missing);
        QVERIFY(list.saveProjects());
    }
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    SeenBox seen;
    if (place == QLatin1String("remove")) {
        // Answering No keeps the project and the trigger, and the counts afterwards confirm the
        // answer was taken. The enable and add boxes are acknowledged with Ok instead.
        driver.answerNextBox(seen, QMessageBox::No);
        window->onRemoveProject();
        QCOMPARE(window->_projectListView->projectCount(), 1);
    } else if (place == QLatin1String("trigger")) {
        window->_listTriggers->setCurrentItem(window->_listTriggers->topLevelItem(0));
        driver.answerNextBox(seen, QMessageBox::No);
        window->onDeleteTrigger();
        QCOMPARE(window->_listTriggers->topLevelItemCount(), 1);
    } else if (place == QLatin1String("enable")) {
        driver.answerNextBox(seen, QMessageBox::Ok);
        window->onEnableDisable();
    } else {
        // The add dialog is driven by setting its build file field and calling its OK handler
        // directly, which checks the file and raises the box.
        UIAddProject dialog(window.get());
        dialog._ibBuildFile->setText(missing);
        driver.answerNextBox(seen, QMessageBox::Ok);
        dialog._btnOK_clicked();
    }
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.text, text);
    // The recorded box must show its text literally, not merely contain it.
    QVERIFY(showsLiterally(seen));
    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join('\n')));
}

// A 300-letter name and a path of more than 1,650 letters: the window keeps
// its size, before, while and after they are shown, and the labels give the
// whole text in their tool tips.
void TestUserText::longTextsKeepTheWindowsSize()
{
    // A three-character tag plus 297 letters makes 300. The leading tag also tests the labels on
    // the long path against markup.
    const QString longName = QStringLiteral("<i>") + QString(297, QLatin1Char('W'));
    QString longFolder = m_folder;
    // Segments of a slash and 200 letters are added until the length reaches 1650. With a
    // 60-character scratch folder that takes eight segments, giving 1668.
    while (longFolder.size() < 1650)
        longFolder += QLatin1Char('/') + QString(200, QLatin1Char('p'));
    {
        ProjectList list(listPath());
        addProject(list, m_folder + QStringLiteral("/short"), QStringLiteral("Short"));
        addProject(list, longFolder, longName);
        QVERIFY(list.saveProjects());
    }
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    // A fixed size is set, and the size after exposure is the baseline every later check compares
    // with.
    window->resize(1080, 814);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QSize size = window->size();

    window->_projectListView->setCurrentItem(window->_projectListView->projectAt(1));
    // The short wait lets queued layout and update events run before any size is read.
    QTest::qWait(50);
    QCOMPARE(window->_lblProjectName->text(), longName);
    QCOMPARE(window->size(), size);
    // The window's minimum size hint must stay within its width, so the long labels do not demand
    // a wider window.
    QVERIFY2(window->minimumSizeHint().width() <= size.width(), qPrintable(QString::number(
                                                                    window->minimumSizeHint().width())));
    const struct { QLabel* label; QString text; } places[] = {
        {window->_lblProjectName, longName},
        {window->_lblProjectFile, longFolder + QStringLiteral("/build.tvp")},
        {window->_lblProjectLog, longFolder + QStringLiteral("/logs")},
    };
    for (const auto& place : places) {
        // Each label's right edge must stay inside the central widget, and its tool tip must give
        // the whole text as a reader sees it.
        QVERIFY2(place.label->geometry().right() < window->centralWidget()->width(),
                 qPrintable(place.label->objectName()));
        QCOMPARE(hoverToolTip(place.label), place.text);
    }

    window->_projectListView->setCurrentItem(window->_projectListView->projectAt(0));
    QTest::qWait(50);
    QCOMPARE(window->_lblProjectName->text(), QStringLiteral("Short"));
    // Switching back to the short project must neither shrink nor grow the window.
    QCOMPARE(window->size(), size);
    // A text that fits has no tool tip of its own.
    QCOMPARE(hoverToolTip(window->_lblProjectName), QString());
    // Hides the last tip so it does not outlive the case.
    QToolTip::hideText();
    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join('\n')));
}

// While a build runs, Latest Build shows when it started; the time its
// triggers count from stays the last ended build's.
void TestUserText::runningBuildShowsItsStartTime()
{
    const QString name = QStringLiteral("Runs");
    {
        ProjectList list(listPath());
        addProject(list, m_folder, name);
        // The last build time is set to the ended record's start, so the case can later check that
        // the running build leaves it alone.
        list.at(0)->setLastBuildDTime(QStringLiteral("2026-03-01 10:00:00"));
        QVERIFY(list.saveProjects());
    }
    const QString history = BuildRecordFile::historyFileInFolder(m_folder + QStringLiteral("/logs"), name);
    // One ended build, followed by one running build second in the file.
    QVERIFY(writeHistory(history, {{QStringLiteral("Success"), QStringLiteral("2026-03-01 10:00:00")},
                                   {QStringLiteral("Running"), QStringLiteral("2026-03-02 11:30:00")}}));
    // The running build's editor holds its record, as the runner does.
    QFile written(history);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    BuildRecordFile::OpenRecordLock editorHolds;
    // The lock offset is where the Running record's line starts. indexOf finds its status field,
    // lastIndexOf finds the newline before that, and adding 1 steps past it. Here that is the
    // first byte after the first record's line; for a record on the first line, lastIndexOf gives
    // -1 and the offset becomes 0.
    QVERIFY(editorHolds.acquire(history, bytes.lastIndexOf('\n', bytes.indexOf("||Running||")) + 1));
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    // One timer tick is run directly, so the window reads the history now rather than waiting for
    // its timer.
    window->onTimer();
    // Result, build time and build label come from the Running record. The project's last build
    // time stays at the ended build's value set earlier.
    QCOMPARE(window->_lblProjectResult->text(), QStringLiteral("Running"));
    QCOMPARE(window->_lblProjectBuildTime->text(), QStringLiteral("2026-03-02 11:30:00"));
    QCOMPARE(window->_lblBuildNumber->text(), QStringLiteral("Build 2"));
    QCOMPARE(window->_projectListView->projectAt(0)->project()->lastBuildDTime(),
             QStringLiteral("2026-03-01 10:00:00"));
    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join('\n')));
}

TOLVANE_TEST_MAIN(TestUserText)
#include "tst_usertext.moc"

// The dashboard shows stored builds through a runner that runs nothing:
// readBriefLog for a history record's range, updateBriefLog on every tick.
#include "Bramble.h"
#include "BuildRecordFile.h"
#include "KLogListView.h"

#include "TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace Tolvane::Testing;

namespace {

// The record carries only a step name; the result is whatever appendRecord returns.
qint64 appendStep(const QString& briefFile, const QString& name)
{
    BriefLogRecord record;
    record.stepName = name;
    return BuildRecordFile::appendRecord(briefFile, record.toLine());
}

// A failed QVERIFY returns from this helper only, so the calling test goes on after it.
void setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Reads the step column of each top-level row; the list is empty when the runner has no
// KLogListView child.
QStringList shownSteps(Bramble& runner)
{
    QStringList names;
    auto* view = runner.findChild<KLogListView*>();
    for (int row = 0; view && row < view->topLevelItemCount(); ++row)
        names << view->topLevelItem(row)->text(KLogListViewItem::StepColumn);
    return names;
}

} // namespace

class TestBriefReplay : public QObject
{
    Q_OBJECT
private:
    QString m_brief;
    QDateTime m_stamp;

private slots:
    // Runs before each test: a fresh brief file with one step whose modification time is set a
    // minute back, so that a test can later move the time forward or set it to the same value.
    void init()
    {
        m_brief = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("replay"))
            + QStringLiteral("/Nächtlich.log.brief");
        appendStep(m_brief, QStringLiteral("Übersetzen"));
        m_stamp = QDateTime::currentDateTime().addSecs(-60);
        setModified(m_brief, m_stamp);
    }

    // A start past every record and a missing file must both report that nothing was shown.
    void readBriefLogAnswersWhetherItShowedRecords_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("shown");
        QTest::newRow("records") << true << 0 << true;
        QTest::newRow("range past the records") << true << 100000 << false;
        QTest::newRow("missing file") << false << 0 << false;
    }

    void readBriefLogAnswersWhetherItShowedRecords()
    {
        QFETCH(bool, existing);
        QFETCH(int, start);
        QFETCH(bool, shown);
        Bramble runner(nullptr, nullptr, Qt::WindowFlags());
        const QString file = existing ? m_brief : m_brief + QStringLiteral(".gone");
        // Any nonzero return counts as having shown records, and the view must agree with it.
        QCOMPARE(runner.readBriefLog(file, start, -1) != 0, shown);
        QCOMPARE(shownSteps(runner).isEmpty(), !shown);
    }

    void updateFollowsAChangedFile()
    {
        Bramble runner(nullptr, nullptr, Qt::WindowFlags());
        QVERIFY(runner.readBriefLog(m_brief, 0, -1));

        appendStep(m_brief, QStringLiteral("链接"));
        // Thirty seconds past the stored time counts as a change, so updateBriefLog reads the file
        // again and shows both steps.
        setModified(m_brief, m_stamp.addSecs(30));
        runner.updateBriefLog();
        QCOMPARE(shownSteps(runner), QStringList({"Übersetzen", "链接"}));
    }

    void updateLeavesAnUnchangedFileAlone()
    {
        Bramble runner(nullptr, nullptr, Qt::WindowFlags());
        QVERIFY(runner.readBriefLog(m_brief, 0, -1));
        // The content changes, the modification time does not: no reread.
        appendStep(m_brief, QStringLiteral("unseen"));
        setModified(m_brief, m_stamp);
        runner.updateBriefLog();
        QCOMPARE(shownSteps(runner), QStringList({"Übersetzen"}));
    }

    // With no file read yet, an update has nothing to follow and leaves the view empty.
    void updateBeforeAnyReadDoesNothing()
    {
        Bramble runner(nullptr, nullptr, Qt::WindowFlags());
        runner.updateBriefLog();
        QVERIFY(shownSteps(runner).isEmpty());
    }
};

TOLVANE_TEST_MAIN(TestBriefReplay)
#include "tst_briefreplay.moc"

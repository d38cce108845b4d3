// The window's Help: the shipped page in the desktop's viewer, or a box that
// names the file when it can not be opened.
#include "UIMainDashboard.h"
#include "WindowFixtures.h"

#include "HelpPageFixture.h"
#include "ModalDialogDriver.h"
#include "TestMain.h"

#include <QUrl>
#include <QtTest>

#include <memory>

using Tolvane::Testing::HelpPageFixture;
using Tolvane::Testing::ModalDialogDriver;
using WindowFixtures::openWindow;

class TestHelp : public QObject
{
    Q_OBJECT
private slots:
    void help_data();
    void help();
};

void TestHelp::help_data()
{
    HelpPageFixture::addRows();
}

void TestHelp::help()
{
    QFETCH(bool, pagePresent);
    QFETCH(bool, desktopLauncher);
    QFETCH(bool, opens);
    const HelpPageFixture help(pagePresent, desktopLauncher);
    QVERIFY(help.isReady());

    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    // Only when the page can't open is a click on OK queued, before onHelp shows its modal box; a
    // pending count of 0 afterwards proves that box appeared and took the click.
    if (!opens)
        driver.clickButton(QStringLiteral("OK"));
    window->onHelp();
    // Opening passes exactly one local-file URL, the fixture's page, to the viewer; a failed open
    // passes none.
    QCOMPARE(help.opened(), opens ? QList<QUrl>{QUrl::fromLocalFile(help.page())} : QList<QUrl>());
    QCOMPARE(driver.seenDialogs(),
             opens ? QStringList()
                   : QStringList(QStringLiteral("Help / The help file %1 can not be opened.").arg(help.page())));
    QCOMPARE(driver.pendingHandlers(), 0);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

TOLVANE_TEST_MAIN(TestHelp)
#include "tst_help.moc"

// The window's Help: the shipped page in the desktop's viewer, or a box that
// names the file when it can not be opened.
#include "UIMainDashboard.h"
#include "WindowFixtures.h"

#include "ModalDialogDriver.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>
#include <QtTest>

#include <memory>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;
using WindowFixtures::openWindow;

class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

class TestHelp : public QObject
{
    Q_OBJECT
private slots:
    void help_data();
    void help();
};

void TestHelp::help_data()
{
    QTest::addColumn<bool>("pagePresent");
    QTest::addColumn<bool>("desktopLauncher");
    QTest::addColumn<bool>("opens");
    QTest::newRow("page shipped") << true << true << true;
    QTest::newRow("page missing") << false << true << false;
    // A minimal machine: no xdg-open on the PATH, nothing that takes the page.
    QTest::newRow("no desktop launcher") << true << false << false;
}

void TestHelp::help()
{
    QFETCH(bool, pagePresent);
    QFETCH(bool, desktopLauncher);
    QFETCH(bool, opens);
    const QString page =
        TestEnvironment::current()->applicationDirectory() + QStringLiteral("/help/Online Help Tolvane.html");
    // The test's own page in place of whatever the build put there.
    const QString aside = page + QStringLiteral(".aside");
    QFile::remove(aside);
    const bool shipped = QFile::rename(page, aside);
    const auto restore = qScopeGuard([&] {
        QFile::remove(page);
        if (shipped)
            QFile::rename(aside, page);
    });
    if (pagePresent) {
        QVERIFY(QDir().mkpath(QFileInfo(page).path()));
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><body>Help</body></html>");
    }
    UrlRecorder recorder;
    if (desktopLauncher)
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    const QByteArray path = qgetenv("PATH");
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
    if (!desktopLauncher)
        qputenv("PATH", TestEnvironment::current()->makeScratchDirectory(QStringLiteral("empty path")).toLocal8Bit());

    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    if (!opens)
        driver.clickButton(QStringLiteral("OK"));
    window->onHelp();
    QCOMPARE(recorder.opened, opens ? QList<QUrl>{QUrl::fromLocalFile(page)} : QList<QUrl>());
    QCOMPARE(driver.seenDialogs(),
             opens ? QStringList() : QStringList(QStringLiteral("Help / The help file %1 can not be opened.").arg(page)));
    QCOMPARE(driver.pendingHandlers(), 0);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

TOLVANE_TEST_MAIN(TestHelp)
#include "tst_help.moc"

/*
 * Sets the scene for a help-command test. The constructor moves the build's page aside and writes
 * the test's page when asked. It then either registers this object as the handler for file URLs or
 * points PATH at an empty scratch folder. The destructor undoes each of these.
 */
#include "HelpPageFixture.h"

#include "TestEnvironment.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace Tolvane::Testing {

HelpPageFixture::HelpPageFixture(bool pagePresent, bool desktopLauncher)
    : m_page(TestEnvironment::current()->applicationDirectory() + QStringLiteral("/help/Online Help Tolvane.html"))
    , m_aside(m_page + QStringLiteral(".aside"))
    , m_path(qgetenv("PATH"))
{
    // The test's own page in place of whatever the build put there.
    QFile::remove(m_aside);
    // The rename succeeds only when a page was there, so the destructor moves a page back only
    // then.
    m_shipped = QFile::rename(m_page, m_aside);
    if (pagePresent)
        writePage();
    if (desktopLauncher)
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
    else
        qputenv("PATH", TestEnvironment::current()->makeScratchDirectory(QStringLiteral("empty path")).toLocal8Bit());
}

HelpPageFixture::~HelpPageFixture()
{
    qputenv("PATH", m_path);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QFile::remove(m_page);
    if (m_shipped)
        QFile::rename(m_aside, m_page);
}

void HelpPageFixture::addRows()
{
    QTest::addColumn<bool>("pagePresent");
    QTest::addColumn<bool>("desktopLauncher");
    QTest::addColumn<bool>("opens");
    QTest::newRow("page shipped") << true << true << true;
    QTest::newRow("page missing") << false << true << false;
    // A minimal machine: no xdg-open on the PATH, nothing that takes the page.
    QTest::newRow("no desktop launcher") << true << false << false;
}

// QDesktopServices calls this slot, named "open" in setUrlHandler, for each file URL it is asked
// to open.
void HelpPageFixture::open(const QUrl& url)
{
    m_opened << url;
}

void HelpPageFixture::writePage()
{
    QFile file(m_page);
    // The help folder is made first because the build may not have made one; either failure leaves
    // isReady() false.
    m_ready = QDir().mkpath(QFileInfo(m_page).path()) && file.open(QIODevice::WriteOnly);
    if (m_ready)
        file.write("<html><body>Help</body></html>");
}

} // namespace Tolvane::Testing

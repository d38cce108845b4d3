#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace Tolvane::Testing {

// The scene of a test of a window's help command: the help page in the
// application directory shipped or missing, and a desktop that takes the page
// (this object, recording it, in place of a viewer) or a minimal machine
// with no launcher on the PATH. Everything is put back when it goes.
//
//     void TestWindow::help_data() { HelpPageFixture::addRows(); }
//     void TestWindow::help()
//     {
//         QFETCH(bool, pagePresent);
//         QFETCH(bool, desktopLauncher);
//         QFETCH(bool, opens);
//         const HelpPageFixture help(pagePresent, desktopLauncher);
//         QVERIFY(help.isReady());
//         ... the window's help command ...
//         QCOMPARE(help.opened(), opens ? QList<QUrl>{QUrl::fromLocalFile(help.page())} : QList<QUrl>());
//     }
class HelpPageFixture : public QObject
{
    Q_OBJECT
public:
    HelpPageFixture(bool pagePresent, bool desktopLauncher);
    ~HelpPageFixture() override;

    HelpPageFixture(const HelpPageFixture&) = delete;
    HelpPageFixture& operator=(const HelpPageFixture&) = delete;

    // The columns pagePresent, desktopLauncher and opens (whether the page
    // is to open), with a row for each scene.
    static void addRows();

    QString page() const { return m_page; }
    // False when the page asked for could not be written.
    bool isReady() const { return m_ready; }
    // What the desktop was asked to open, in order.
    QList<QUrl> opened() const { return m_opened; }

private slots:
    void open(const QUrl& url);

private:
    void writePage();

    const QString m_page;
    // Whatever the build put in the page's place, kept aside meanwhile.
    const QString m_aside;
    bool m_shipped = false;
    bool m_ready = true;
    const QByteArray m_path;
    QList<QUrl> m_opened;
};

} // namespace Tolvane::Testing

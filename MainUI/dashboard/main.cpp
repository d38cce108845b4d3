// The dashboard TolvaneDashboard: keeps the list of projects, fires their time
// and file triggers and starts their batch builds. No command-line options.
#include "AppPaths.h"
#include "ClosedOutput.h"
#include "DashboardInstanceLock.h"
#include "KLog.h"
#include "StandardStreams.h"
#include "TerminationSignals.h"
#include "UIIconMap.h"
#include "UIMainDashboard.h"
#include "UISplashScreen.h"

#include <QApplication>
#include <QFile>
#include <QFont>

namespace {

const char version[] = "3.0.246";

void applyStyleSheet()
{
    QFile file(QString::fromStdString(GetApplicationDirectory()) + QStringLiteral("/styles/dashboard.qss"));
    // A missing or unreadable style sheet leaves the default look.
    const QByteArray styleSheet = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    qApp->setStyleSheet(QString::fromLatin1(styleSheet));
}

} // namespace

int main(int argc, char** argv)
{
    // First: a closed standard descriptor would be taken by the next one
    // opened (the termination signals' pipe among them).
    openClosedStandardStreams();
    // Before anything can write: a reader of standard error that went away
    // must not end the dashboard at its first message.
    surviveClosedOutput();
    writeMessagesThroughTheWriter();
    // A termination signal that comes while the dashboard starts (the
    // start-up ends what dead editors' builds left, which takes seconds) is
    // kept, and closes the window once it is up, instead of ending the
    // process in the middle of that cleaning.
    TerminationSignals::catchFromStart();
    QApplication app(argc, argv);
    // Held to the process's end: the list is this dashboard's own.
    const QString applicationDirectory = QString::fromStdString(GetApplicationDirectory());
    DashboardInstanceLock instance(applicationDirectory);
    switch (instance.acquire()) {
    case DashboardInstanceLock::Acquired:
        break;
    case DashboardInstanceLock::HeldElsewhere:
        return DashboardInstanceLock::refuseSecondStart(applicationDirectory);
    case DashboardInstanceLock::Unavailable:
        KLog(KLogProblem, "A second dashboard on this application directory would not be stopped: %s",
             qUtf8Printable(instance.errorString()));
        break;
    }
    QApplication::setFont(QFont(QStringLiteral("Arial"), QApplication::font().pointSize()));
    applyStyleSheet();

    UISplashScreen splash(UIIconMap::instance()->pixmap(QStringLiteral("splash")));
    splash.setMessage(QStringLiteral("Tolvane %1").arg(QLatin1String(version)));
    splash.show();

    MainDashboard window(nullptr, "maindashboard",
                         Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                             | Qt::WindowMaximizeButtonHint);
    window.setWindowTitle(QStringLiteral("Tolvane Dashboard"));
    window.showMaximized();
    // Closed, not finished: finishing runs the events while it waits for the
    // window, and a box the window opens at start-up would come up under it.
    splash.close();

    // A termination signal closes the window as the user would; builds and
    // editors the dashboard started go on, each in its own session.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &window, &MainDashboard::closeOnSignal);
    return QApplication::exec();
}

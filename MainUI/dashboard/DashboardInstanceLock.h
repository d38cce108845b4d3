#pragma once

#include "TolvaneDashboardGlobal.h"

#include <QCoreApplication>
#include <QString>

// Keeps one dashboard per application directory: the project list is the
// running dashboard's own, and a second one would save its own list over
// the first one's and start every triggered build again. The lock is a
// kernel lock on a file in the directory, held while the process lives; the
// system drops it however the process ends, so a killed dashboard leaves
// nothing that blocks the next start. Started programs do not inherit it.
class TOLVANE_DASHBOARD_EXPORT DashboardInstanceLock
{
    Q_DECLARE_TR_FUNCTIONS(DashboardInstanceLock)
public:
    enum Result { Acquired, HeldElsewhere, Unavailable };

    explicit DashboardInstanceLock(const QString& applicationDirectory);
    ~DashboardInstanceLock();
    DashboardInstanceLock(const DashboardInstanceLock&) = delete;
    DashboardInstanceLock& operator=(const DashboardInstanceLock&) = delete;

    // Takes the lock without waiting. Unavailable (the reason in
    // errorString()) when the lock file cannot be opened, as in a folder
    // this user may not write.
    Result acquire();
    bool isHeld() const { return m_descriptor >= 0; }

    QString applicationDirectory() const { return m_applicationDirectory; }
    QString lockFilePath() const;
    QString errorString() const { return m_error; }

    // What a second start says: on standard error, and in a box that a
    // termination signal closes too. Answers the exit code, 1.
    static int refuseSecondStart(const QString& applicationDirectory);
    static QString secondStartText(const QString& applicationDirectory);

private:
    QString m_applicationDirectory;
    QString m_error;
    int m_descriptor = -1;
};

#pragma once

#include <QLockFile>
#include <QString>

// Keeps the other writers of an ini file out while one reads, changes and
// replaces it; without it the last of two writers wins and the other's keys
// are lost. The file itself cannot carry the lock, as each write puts a new
// file in its place: the lock is the lock file beside it that Qt's settings
// take, "<file>.lock", so that this program's writers and a program writing
// the file through QSettings wait for each other. The lock of a writer that
// was killed is taken over at once; one whose owner cannot be told (another
// machine's) once it is older than QLockFile's stale time.
class IniFileLock
{
public:
    explicit IniFileLock(const QString& iniFile);

    // Waits for the other writers, answering events, for at most a little
    // longer than a lock takes to go stale. False with the reason when the
    // lock file cannot be made, the wait is over, or the run was stopped.
    // The lock is held until this object goes.
    bool lock();
    QString errorString() const { return m_error; }

private:
    QLockFile m_lock;
    QString m_error;
};

#pragma once

#include "TolvaneDashboardGlobal.h"

#include <QString>

// One stat of a path: whether something is there and when it was last
// modified, as plain numbers. Ticks compare these; nothing here builds dates.
class TOLVANE_DASHBOARD_EXPORT FileStamp
{
public:
    FileStamp() = default;

    static FileStamp of(const QString& path);

    // A folder counts; a link counts when its target exists.
    bool exists() const { return m_exists; }
    // Neither a folder, a FIFO nor a device: a file that can be read.
    bool isRegularFile() const { return m_regular; }
    // Since 1970-01-01 00:00 UTC; 0 when nothing is there.
    qint64 modifiedSecs() const { return m_modifiedSecs; }
    qint64 modifiedMSecs() const { return m_modifiedMSecs; }

    friend bool operator==(const FileStamp& a, const FileStamp& b)
    {
        return a.m_exists == b.m_exists && a.m_modifiedMSecs == b.m_modifiedMSecs;
    }
    friend bool operator!=(const FileStamp& a, const FileStamp& b) { return !(a == b); }

private:
    bool m_exists = false;
    bool m_regular = false;
    qint64 m_modifiedSecs = 0;
    qint64 m_modifiedMSecs = 0;
};

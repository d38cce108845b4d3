#pragma once

#include "TolvaneDashboardGlobal.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

#include <sys/types.h>

// The records of one build-history file that runs left "Running", and the
// closing of those whose editors ended without closing them (killed,
// crashed), however those editors were started. A runner locks its record
// while it is open (BuildRecordFile::OpenRecordLock), so a record no editor
// holds is one whose editor has ended. Each check reads only what was
// appended since the one before, and takes the file's lock only while it
// knows of a record still open.
class TOLVANE_DASHBOARD_EXPORT LeftOpenRecords
{
public:
    // Closes, as "Fail" with a line in each build's detailed log, the records
    // of `historyFile` left open by editors that no longer run. Returns how
    // many it closed. When there is one, `beforeClosing` (when given) runs
    // first, without the file's lock: what must be done before any such
    // record reads as closed. A record whose close failed stays known and is
    // tried again at the next call. A file that is not a regular file is not
    // read.
    int closeEnded(const QString& historyFile, const std::function<void()>& beforeClosing = {});

    // The open records known from the last check.
    int openCount() const { return int(m_open.size()); }

private:
    struct OpenRecord
    {
        qint64 position = -1;
        QByteArray line;
        // Why its last close failed, as traced.
        QString failure;
    };
    void forget();
    // Whether a known record is still open and no editor holds it.
    bool anyEnded();
    // Reads the whole lines appended since the last read; false when the
    // file cannot be read.
    bool readAppended(qint64 size);

    // Far more than a record holds: a longer line is read in pieces of this
    // size and taken for none.
    static constexpr qint64 MaximumRecordBytes = 1 << 20;
    // What one read takes of a history.
    static constexpr qint64 ReadPieceBytes = 1 << 20;

    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    // Where the first line not read yet begins, and the file's size then: a
    // last line without its end is read again only once the file has grown.
    qint64 m_readTo = 0;
    qint64 m_sizeRead = 0;
    QList<OpenRecord> m_open;
};

namespace LeftOpenRecord {

// The line the dashboard adds to the detailed log of a build it closed
// because its editor ended.
TOLVANE_DASHBOARD_EXPORT QString closedLine();

// Closes the record `line` that begins at `position` of `historyFile` with
// `status`, its end and duration as of now, and adds `detailLine` (when not
// empty) to the build's detailed log. False when the record cannot be
// written, with the reason in *failure when given, else traced; the record
// then stays as it was.
TOLVANE_DASHBOARD_EXPORT bool close(const QString& historyFile, qint64 position, const QByteArray& line,
                                    const QString& status, const QString& detailLine,
                                    QString* failure = nullptr);

} // namespace LeftOpenRecord

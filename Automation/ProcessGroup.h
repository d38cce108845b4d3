#pragma once

#include <QtGlobal>

#include <sys/types.h>

// The process group a command node runs in. The node's program leads it and
// whatever that program starts (the compilers under make or ninja) joins it,
// so that one signal reaches the whole build, also once the leader has ended.
// The group stays in the session of this program: whoever ends the session's
// processes still reaches the node's.
class ProcessGroup
{
public:
    // Runs in the child between fork and exec: the child leads a new group.
    static void leadNewGroup();

    // Remembers the group that the started process `leader` leads. Puts the
    // leader there from this side as well: a signal sent before the child
    // has done so itself would miss the group.
    void adopt(qint64 leader);
    void forget() { m_id = 0; }
    bool isKnown() const { return m_id > 0; }
    bool contains(qint64 pid) const;

    // Sends `signal` to every process of the group; false when none got it.
    bool signal(int signal) const;
    // A process of the group has not ended. Ended processes that wait for
    // their parent to collect them do not count.
    bool hasLiveMembers() const;

private:
    pid_t m_id = 0;
};

#pragma once

// A project's state as its history file gives it. The numbers are those of a
// history record's status, with Inactive for a history file that cannot be
// read; nothing else ever occurs.
enum ProjectState {
    StateSuccess = 0,
    StateFail = 1,
    StateRunning = 2,
    StateInactive = 3,
    StateUnknown = 4
};

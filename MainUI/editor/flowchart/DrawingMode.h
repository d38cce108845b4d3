#pragma once

// What a press in a flow view does; one mode holds for every flow view of a
// project window.
enum DRAWINGMODE {
    SelectionMode = 0,
    ConnectionMode = 1,
    NoteMode = 2,
};

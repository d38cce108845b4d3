#pragma once

// Process-wide node identifiers. Identifiers start at 1; loading a document
// reserves its identifiers so that new nodes never take one of them.
class KCounter
{
public:
    static unsigned generateID();
    // Makes every later generateID() answer more than id.
    static void reserveID(unsigned id);
};

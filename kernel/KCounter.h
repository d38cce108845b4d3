#pragma once

// Process-wide node identifiers, unique across every document of the process.
// Identifiers start at 1; loading a document reserves its identifiers so that
// new nodes never take one of them. Every node holds its identifier here for
// its lifetime (KMatrixNode does it), so an identifier in use is never handed
// out again, even once the 32-bit range above the highest one has run out.
class KCounter
{
public:
    // An identifier that no node holds and that was not handed out before
    // without a node taking it: the next above every identifier handed out or
    // reserved; once that passes 4294967295, the lowest one not in use. 0 only
    // when every identifier is in use.
    static unsigned generateID();
    // Makes every later generateID() answer more than id, while the range
    // above it lasts.
    static void reserveID(unsigned id);

private:
    friend class KMatrixNode;
    // A node took or let go of an identifier.
    static void holdID(unsigned id);
    static void releaseID(unsigned id);
};

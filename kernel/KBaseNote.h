#pragma once

#include "KIProperty.h"
#include "XPtr.h"

#include <string>

// A text note of a flow. Properties: "x", "y", "w", "h".
class KBaseNote : public KIProperty, public KRefCount
{
public:
    KBaseNote() = default;

    const std::string& getNote() const { return m_note; }
    void setNote(const std::string& note) { m_note = note; }

protected:
    // Deleted through its own type: KRefCount is not the first base here, and
    // the base's own `delete this`, inlined into a handle's release, reads to
    // the optimiser as freeing an inner address.
    void Free() override { delete this; }

private:
    std::string m_note;
};

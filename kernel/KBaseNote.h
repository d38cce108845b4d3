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

private:
    std::string m_note;
};

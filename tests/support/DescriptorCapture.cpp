/*
 * Points one descriptor at a temporary file with dup2 and keeps a duplicate of the old target.
 * restore() puts that target back exactly once, whether bytes() or the destructor comes first.
 * bytes() then reads the file from its start.
 */
#include "DescriptorCapture.h"

#include <cstdio>
#include <unistd.h>

namespace Tolvane::Testing {

DescriptorCapture::DescriptorCapture(int descriptor)
    : m_descriptor(descriptor)
{
    if (!m_file.open())
        return;
    // What stdio holds so far belongs to the old target.
    std::fflush(nullptr);
    m_saved = ::dup(m_descriptor);
    ::dup2(m_file.handle(), m_descriptor);
}

DescriptorCapture::~DescriptorCapture()
{
    restore();
}

QByteArray DescriptorCapture::bytes()
{
    restore();
    m_file.seek(0);
    return m_file.readAll();
}

void DescriptorCapture::restore()
{
    // A value of -1 means the descriptor was never redirected (the file would not open) or was
    // already restored, so later calls do nothing.
    if (m_saved < 0)
        return;
    std::fflush(nullptr);
    ::dup2(m_saved, m_descriptor);
    ::close(m_saved);
    m_saved = -1;
}

} // namespace Tolvane::Testing

#pragma once

#include <QByteArray>
#include <QTemporaryFile>

namespace Tolvane::Testing {

// Sends what the process writes to one of its descriptors (standard output
// or standard error, whoever writes: C stdio, C++ streams, child processes)
// into a file while it lives; bytes() ends the capture and answers them.
class DescriptorCapture
{
public:
    explicit DescriptorCapture(int descriptor);
    ~DescriptorCapture();
    DescriptorCapture(const DescriptorCapture&) = delete;
    DescriptorCapture& operator=(const DescriptorCapture&) = delete;

    QByteArray bytes();
    QString text() { return QString::fromUtf8(bytes()); }

private:
    void restore();

    QTemporaryFile m_file;
    int m_descriptor;
    int m_saved = -1;
};

} // namespace Tolvane::Testing

#pragma once

#include <iostream>
#include <sstream>
#include <string>

// Collects what is written to a standard stream (std::cout, std::cerr) while
// it lives, and gives the stream its own buffer back at the end.
class StreamCapture
{
public:
    explicit StreamCapture(std::ostream& stream)
        : m_stream(stream)
        , m_original(stream.rdbuf(m_captured.rdbuf()))
    {
    }

    ~StreamCapture() { m_stream.rdbuf(m_original); }

    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    std::string text() const { return m_captured.str(); }

private:
    std::ostream& m_stream;
    std::ostringstream m_captured;
    std::streambuf* m_original;
};

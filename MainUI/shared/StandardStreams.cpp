#include "StandardStreams.h"

#include "KStandardStream.h"

#include <QString>

#include <cerrno>
#include <iostream>
#include <streambuf>

#include <fcntl.h>
#include <unistd.h>

namespace {

void writeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line = qFormatLogMessage(type, context, message);
    // A pattern may leave a message out.
    if (!line.isNull())
        writeStandardError((line + QLatin1Char('\n')).toLocal8Bit());
}

// Hands every piece a C++ standard stream is given straight to the
// program's writer. Unbuffered, so that threads share it safely, as they
// share C's unbuffered standard error.
class WriterBuffer : public std::streambuf
{
public:
    using Write = void (*)(QByteArrayView);
    explicit WriterBuffer(Write write)
        : m_write(write)
    {
    }

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override
    {
        m_write(QByteArrayView(bytes, qsizetype(count)));
        return count;
    }
    int_type overflow(int_type character) override
    {
        if (!traits_type::eq_int_type(character, traits_type::eof())) {
            const char byte = traits_type::to_char_type(character);
            m_write(QByteArrayView(&byte, 1));
        }
        return traits_type::not_eof(character);
    }

private:
    Write m_write;
};

// A stream on a writer buffer until the program's statics go; the stream's
// own buffer is back for its last flush at exit.
class StreamOnWriter
{
public:
    StreamOnWriter(std::ostream& stream, WriterBuffer::Write write)
        : m_stream(stream)
        , m_buffer(write)
        , m_original(stream.rdbuf(&m_buffer))
    {
    }
    ~StreamOnWriter() { m_stream.rdbuf(m_original); }
    StreamOnWriter(const StreamOnWriter&) = delete;
    StreamOnWriter& operator=(const StreamOnWriter&) = delete;

private:
    std::ostream& m_stream;
    WriterBuffer m_buffer;
    std::streambuf* m_original;
};

} // namespace

void openClosedStandardStreams()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Inherited by the programs a build starts, as the closed one was
        // not: no O_CLOEXEC.
        const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // The lowest free descriptor is this one; moved all the same, should
        // the system answer another.
        if (opened >= 0 && opened != descriptor) {
            ::dup2(opened, descriptor);
            ::close(opened);
        }
    }
}

void writeMessagesThroughTheWriter()
{
    qInstallMessageHandler(&writeQtMessage);
    static StreamOnWriter output(std::cout, &writeStandardOutput);
    static StreamOnWriter error(std::cerr, &writeStandardError);
    static StreamOnWriter log(std::clog, &writeStandardError);
}

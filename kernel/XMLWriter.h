#pragma once

#include <QFile>
#include <QXmlStreamWriter>

namespace XMLWriter {

// A file to write XML into; the caller opens it.
class FileOutputStream : public QFile
{
public:
    explicit FileOutputStream(const char* path) : QFile(QString::fromUtf8(path)) {}
    explicit FileOutputStream(const QString& path) : QFile(path) {}
};

// An XML writer over a device, formatting automatically.
class Output : public QXmlStreamWriter
{
public:
    explicit Output(QIODevice* device) : QXmlStreamWriter(device) { setAutoFormatting(true); }
    explicit Output(FileOutputStream& stream) : Output(static_cast<QIODevice*>(&stream)) {}
};

} // namespace XMLWriter

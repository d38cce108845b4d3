#pragma once

class KMultiFlowDoc;
class QXmlStreamWriter;

namespace BuildFileWriter {

// Writes the whole document as a build file; the caller checks the writer's
// error state and commits or drops the output.
void write(QXmlStreamWriter& writer, const KMultiFlowDoc& doc);

} // namespace BuildFileWriter

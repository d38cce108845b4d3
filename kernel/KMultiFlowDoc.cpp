/*
 * Keeps a build file's named flows and its variable manager, and moves them to and from disk.
 * Loading passes the file through DigestingReader, which hashes each byte as BuildFileReader pulls
 * it. Saving streams BuildFileWriter's XML through AtomicFileDevice into a KAtomicFile, which also
 * hashes it. Both record the resolved path and the digest, and isFileChangedOnDisk compares
 * against that pair. During a run, getNextNode picks the next node of a flow by evaluating the
 * conditions on the current node's outgoing links.
 */
#include "KMultiFlowDoc.h"

#include "AnyValue.h"
#include "BException.h"
#include "BuildFileReader.h"
#include "BuildFileWriter.h"
#include "KAtomicFile.h"
#include "KRegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QXmlStreamWriter>

namespace {

// The explicit length keeps embedded zero bytes and needs no terminator.
QString toQString(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An empty string counts as blank too, because find_first_not_of on "" returns npos.
bool isBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// A link's condition holds when, resolved, it evaluates to a true value.
bool conditionHolds(const std::string& condition, const KVariableManager* vars)
{
    AnyValue value;
    // Without a variable manager the condition text is evaluated exactly as written.
    const std::string resolved = vars ? vars->resolveVarExpression(condition) : condition;
    // A condition that cannot be calculated counts as false, so its link is never chosen.
    return calcExpression(resolved, value) && value.isTrue();
}

// What a writer that takes a device writes, streamed into a KAtomicFile.
class AtomicFileDevice : public QIODevice
{
public:
    // The device opens itself here because QIODevice refuses writes on a closed device. Unbuffered
    // sends each write straight to writeData.
    explicit AtomicFileDevice(KAtomicFile& file) : m_file(file) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // Returning -1 makes the QIODevice write fail, which QXmlStreamWriter records as an error.
        return m_file.write(QByteArrayView(data, size)) ? size : -1;
    }

private:
    KAtomicFile& m_file;
};

// A file as a reader that takes a device reads it, digested on the way.
class DigestingReader : public QIODevice
{
public:
    DigestingReader(QFile& file, KContentDigest& digest) : m_file(file), m_digest(digest)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // For a non-sequential device, bytesAvailable and atEnd are measured against size(). The
    // inherited value of 0 would make the reader see an empty file.
    qint64 size() const override { return m_file.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 read = m_file.read(data, maxSize);
        // Only bytes that were really read are hashed. A return of 0 at the end or -1 on error
        // adds nothing.
        if (read > 0)
            m_digest.addData(QByteArrayView(data, read));
        return read;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile& m_file;
    KContentDigest& m_digest;
};

QString resolvedPath(const std::string& path)
{
    // canonicalFilePath gives "" for a file that does not exist, so a vanished file never matches
    // m_diskFile.
    return QFileInfo(toQString(path)).canonicalFilePath();
}

} // namespace

// The variable manager must exist before setDefaultVariables writes its globals. A new document
// gets both standard flows.
KMultiFlowDoc::KMultiFlowDoc() : m_variables(std::make_unique<KVariableManager>()), m_version(CurrentVersion)
{
    setDefaultVariables();
    addDoc(MainFlow);
    addDoc(FailureFlow);
}

KMultiFlowDoc::~KMultiFlowDoc() = default;

void KMultiFlowDoc::setDefaultVariables()
{
    // A fresh variable set replaces the manager's globals outright rather than being merged into
    // them.
    XPtr<KVariable> variables(new KVariable);
    variables->setValue("PROJECTNAME", "NewProject", VAR_TYPE_USER, true, "The name of the project");
    variables->setValue("BUILDLOGFILENAME", "logs/$(PROJECTNAME).log", VAR_TYPE_USER, true,
                        "The log file of a build, relative to the build file's folder");
    variables->setValue("BUILDNUMBER", "1", VAR_TYPE_USER, false, "The number of the next build");
    for (const char* runVariable :
         {"BUILDRESULT", "DETAILBUILDRESULT", "BUILDDATETIME", "BUILDDATE", "BUILDTIME", "LASTERROR"})
        variables->setValue(runVariable, "", VAR_TYPE_USER, false, "");
    variables->setValue("HtmlReportFile", "", VAR_TYPE_USER, false, "HTML Build Result Report File");
    m_variables->setGlobalVarialbes(variables);
}

std::string KMultiFlowDoc::loadXML(const std::string& path)
{
    // The name is set before the file is opened, so even a failed load leaves the document naming
    // the file it tried.
    clearDocs(true);
    setFileName(path);
    m_version.clear();
    m_loadWarnings.clear();
    // Clearing the disk record first means an unreadable or failed load makes isFileChangedOnDisk
    // answer false.
    m_diskFile.clear();

    QFile file(toQString(path));
    QString reason;
    if (openRegularFile(file, QIODevice::ReadOnly, &reason) != KFileOpen::Opened)
        return "Cannot open the build file: " + reason.toStdString();

    KContentDigest digest;
    DigestingReader device(file, digest);
    BuildFileReader reader(*this);
    std::string error = reader.read(&device);
    m_version = reader.version();
    m_loadWarnings = reader.warnings();
    // A reader stopped by damage leaves the rest of the file unread.
    QByteArray rest;
    // The remaining bytes are still read, in pieces of 1 MiB, so the digest covers the whole file
    // as KContentDigest::ofFile would.
    while (file.error() == QFileDevice::NoError && !(rest = file.read(1024 * 1024)).isEmpty())
        digest.addData(rest);
    // After a read error the digest is incomplete, so no disk record is kept. An error from the
    // reader takes precedence over the read error.
    if (file.error() != QFileDevice::NoError) {
        if (error.empty())
            error = "Cannot read the build file: " + file.errorString().toStdString();
        m_diskFile.clear();
    } else {
        m_diskFile = resolvedPath(path);
        m_diskDigest = digest;
    }
    return error;
}

bool KMultiFlowDoc::saveXML(const std::string& path)
{
    // An empty name throws before any file is created.
    if (path.empty())
        throw BException("The build file has no name.");

    // Streamed to the new file: the file is never gathered in memory, and
    // a variable of hundreds of megabytes goes out a piece at a time.
    KAtomicFile file(toQString(path));
    if (!file.open())
        throw BException("Cannot save the build file: " + file.errorString().toStdString());
    KContentDigest digest;
    file.digestInto(&digest);
    AtomicFileDevice device(file);
    QXmlStreamWriter writer(&device);
    BuildFileWriter::write(writer, *this);
    // The file's state is checked before the writer's, so a failure of the file is reported with
    // the file's own reason.
    if (!file.isOpen())
        throw BException("Cannot save the build file: " + file.errorString().toStdString());
    if (writer.hasError())
        throw BException("Cannot write the build file " + path + ": a text cannot be stored");
    // Name, version and disk record change only after a successful commit. A throw anywhere above
    // leaves them as they were.
    if (!file.commit())
        throw BException("Cannot save the build file: " + file.errorString().toStdString());

    setFileName(path);
    m_version = CurrentVersion;
    m_diskFile = resolvedPath(path);
    m_diskDigest = digest;
    return true;
}

bool KMultiFlowDoc::isFileChangedOnDisk(const std::string& path) const
{
    const QString file = resolvedPath(path);
    // A path this document did not last read or write is never reported as changed.
    if (file.isEmpty() || file != m_diskFile)
        return false;
    KContentDigest now;
    return !KContentDigest::ofFile(file, now) || now != m_diskDigest;
}

void KMultiFlowDoc::setFileName(const std::string& path)
{
    m_fileName = path;
    // Relative log file names are taken against the build file's folder.
    m_variables->setDocumentDirectory(path.empty() ? std::string()
                                                   : QFileInfo(toQString(path)).absolutePath().toStdString());
}

void KMultiFlowDoc::clearDocs(bool resetVariables)
{
    // The standard flows are not recreated here, so after clearing the document holds no flows
    // until some are added.
    m_flows.clear();
    if (resetVariables) {
        // Node-level variables are popped before the defaults are reinstalled.
        m_variables->popVariables(KVariableManager::NodeLevel);
        setDefaultVariables();
    }
}

XPtr<KFlowDoc> KMultiFlowDoc::getDoc(const std::string& name) const
{
    const auto it = m_flows.find(name);
    return it == m_flows.end() ? XPtr<KFlowDoc>() : it->second;
}

XPtr<KFlowDoc> KMultiFlowDoc::addDoc(const std::string& name)
{
    // operator[] inserts an empty entry for a new name. Adding an existing name returns the flow
    // already there.
    XPtr<KFlowDoc>& flow = m_flows[name];
    if (!flow)
        flow = new KFlowDoc;
    return flow;
}

bool KMultiFlowDoc::removeDoc(const std::string& name)
{
    return m_flows.erase(name) != 0;
}

XPtr<KBaseNode> KMultiFlowDoc::getNode(unsigned id) const
{
    // Flows are searched in name order and the first match wins. If "Main" and "On Failure" both
    // hold node 3, the node from "Main" is returned.
    for (const auto& entry : m_flows) {
        if (entry.second) {
            if (XPtr<KBaseNode> node = entry.second->getNode(id))
                return node;
        }
    }
    return {};
}

XPtr<KFlowDoc> KMultiFlowDoc::getFlowOf(const KBaseNode* node) const
{
    if (!node)
        return {};
    for (const auto& entry : m_flows) {
        // The pointer is compared, not just the identifier, because another flow may hold a
        // different node with the same identifier.
        if (entry.second && entry.second->getNode(node->getID()).ptr() == node)
            return entry.second;
    }
    return {};
}

XPtr<KVariable> KMultiFlowDoc::getVariables() const
{
    return m_variables->getGlobalVarialbes();
}

XPtr<KBaseNode> KMultiFlowDoc::getStartNode(const std::string& flow) const
{
    const XPtr<KFlowDoc> doc = getDoc(flow);
    return doc ? doc->getStartNode() : XPtr<KBaseNode>();
}

XPtr<KBaseNode> KMultiFlowDoc::getNextNode(const XPtr<KBaseNode>& current, const KVariableManager* vars,
                                           XPtr<KBaseLink>& link) const
{
    link = XPtr<KBaseLink>();
    if (!current)
        return {};
    const KMatrixNode::LinkList* forward = current->getForwardLinks();
    if (!forward)
        return {};

    // Example: links 1 (blank), 2 with a condition that fails and 3 with one that holds give link
    // 3. If only link 1's case remained, link 1 would be taken.
    KBaseLink* fallback = nullptr;
    for (KBaseLink* candidate : *forward) {
        const std::string& condition = candidate->getCondition();
        // Blank conditions are never evaluated. Only the first blank link is kept as the fallback.
        if (isBlank(condition)) {
            if (!fallback)
                fallback = candidate;
            continue;
        }
        if (conditionHolds(condition, vars)) {
            link = candidate;
            return XPtr<KBaseNode>(candidate->getEndNode());
        }
    }
    if (!fallback)
        return {};
    link = fallback;
    return XPtr<KBaseNode>(fallback->getEndNode());
}

void KMultiFlowDoc::prepareForRun()
{
    // Every node in every flow has its executor configuration's retries reset. Nodes without a
    // configuration are skipped.
    for (const auto& entry : m_flows) {
        if (!entry.second)
            continue;
        for (auto it = entry.second->beginNode(); it != entry.second->endNode(); ++it) {
            if (const XPtr<PluginConfig> config = it->second->getExecutorConfig())
                config->resetRetry();
        }
    }
}

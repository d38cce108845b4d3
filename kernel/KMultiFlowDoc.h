#pragma once

#include "KContentDigest.h"
#include "KFlowDoc.h"
#include "KVariableManager.h"
#include "XPtr.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A build file: named flows ("Main" runs first, "On Failure" after a failed
// node), the document's variables, file name and format version.
class KMultiFlowDoc : public KRefCount
{
public:
    using FlowMap = std::map<std::string, XPtr<KFlowDoc>>;

    static constexpr const char* MainFlow = "Main";
    static constexpr const char* FailureFlow = "On Failure";
    // The version written into build files; a file without one is older.
    static constexpr const char* CurrentVersion = "2.0";

    // A new document holds the flows "Main" and "On Failure" and the run
    // variables with their defaults, ready to be drawn in and run.
    KMultiFlowDoc();
    ~KMultiFlowDoc() override;

    // Loads a build file. "" when loaded, else the error text; on an error the
    // document keeps what was read before it and stays usable.
    std::string loadXML(const std::string& path);
    // Saves atomically (the old file stays intact on failure). True on
    // success; throws BException with the reason on failure.
    bool saveXML(const std::string& path);
    // Whether the file at path holds other bytes than this document last
    // read from it or wrote to it: someone else wrote it since. False when
    // this document neither read nor wrote that file last, or the file is
    // gone; true when it can not be read.
    bool isFileChangedOnDisk(const std::string& path) const;

    // The problems the last loadXML got past (a link naming a node its flow
    // lacks, a renumbered node, a node with neither plugin nor configuration),
    // each a sentence naming flow and identifiers.
    const std::vector<std::string>& loadWarnings() const { return m_loadWarnings; }

    const std::string& getVersion() const { return m_version; }
    const std::string& getFileName() const { return m_fileName; }
    void setFileName(const std::string& path);

    // Removes every flow; with resetVariables also the variables (back to the
    // defaults of a new document).
    void clearDocs(bool resetVariables);

    size_t size() const { return m_flows.size(); }
    // Flows in name order; it->first is the name.
    FlowMap::const_iterator begin() const { return m_flows.begin(); }
    FlowMap::const_iterator end() const { return m_flows.end(); }
    XPtr<KFlowDoc> getDoc(const std::string& name) const;
    // The flow of that name, made when missing.
    XPtr<KFlowDoc> addDoc(const std::string& name);
    bool removeDoc(const std::string& name);

    // The node with that identifier in any flow; null when none.
    XPtr<KBaseNode> getNode(unsigned id) const;
    // The flow that holds a node; null when none.
    XPtr<KFlowDoc> getFlowOf(const KBaseNode* node) const;

    // The document's own variables (the globals of its variable manager).
    XPtr<KVariable> getVariables() const;
    KVariableManager* getVariableManager() const { return m_variables.get(); }

    // The start node of a flow; null when the flow or its start is missing.
    XPtr<KBaseNode> getStartNode(const std::string& flow) const;
    // The node after current: the first outgoing link (in identifier order)
    // whose condition holds, else the first one without a condition; link is
    // set to the link taken (null at the end of the flow).
    XPtr<KBaseNode> getNextNode(const XPtr<KBaseNode>& current, const KVariableManager* vars,
                                XPtr<KBaseLink>& link) const;
    // Readies the document for a run: refills every node's retries.
    void prepareForRun();

private:
    void setDefaultVariables();

    FlowMap m_flows;
    std::unique_ptr<KVariableManager> m_variables;
    std::string m_fileName;
    std::string m_version;
    std::vector<std::string> m_loadWarnings;
    // The file last read or written whole (its path with links resolved),
    // and what it held then.
    QString m_diskFile;
    KContentDigest m_diskDigest;
};

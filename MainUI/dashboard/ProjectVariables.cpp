/*
 * Loads a build file into a KMultiFlowDoc and reads two of its resolved variables, the project
 * name and the folder the runner writes its detailed log in; the outputs are assigned only after a
 * clean load.
 */
#include "ProjectVariables.h"

#include "BuildRecordFile.h"
#include "KMultiFlowDoc.h"
#include "XPtr.h"

#include <QFileInfo>

bool readProjectVariables(const QString& buildFile, QString& projectName, QString& logDir)
{
    const XPtr<KMultiFlowDoc> document(new KMultiFlowDoc);
    // A non-empty result from loadXML counts as a failed load; an empty path is refused before any
    // load is tried.
    if (buildFile.isEmpty() || !document->loadXML(buildFile.toStdString()).empty())
        return false;
    const KVariableManager* variables = document->getVariableManager();
    if (!variables)
        return false;
    const QString logFile = QString::fromStdString(variables->getResolvedVariable("BUILDLOGFILENAME"));
    // The folder the runner writes in: its log's name may differ from the variable's.
    logDir = QFileInfo(BuildRecordFile::detailLogFileFor(logFile)).absolutePath();
    projectName = QString::fromStdString(variables->getResolvedVariable("PROJECTNAME"));
    return true;
}

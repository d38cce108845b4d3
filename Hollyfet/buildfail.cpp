#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

#include "KMultiFlowDoc.h"

// "Indicate Build Fail": marks the build as failed. The node itself succeeds;
// the runner reads the outcome from BUILDRESULT when the run ends.
namespace BUILDFAIL_NAMESPACE {

long execute(int, char**, KMultiFlowDoc* doc, std::string& log)
{
    return Hollyfet::runGuarded(Name, log, [&]() -> long {
        KVariableManager* variables = doc ? doc->getVariableManager() : nullptr;
        if (!variables)
            return -1;
        variables->setGlobalVariable("BUILDRESULT", "Fail", VAR_TYPE_USER, false, std::string());
        Hollyfet::appendLogLine(log, "Error: The Build Fail!");
        return 0;
    });
}

} // namespace BUILDFAIL_NAMESPACE

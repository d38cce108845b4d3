#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

#include "KMultiFlowDoc.h"

// "Indicate Build Success": marks the build as succeeded in BUILDRESULT.
namespace BINDSUCCESS_NAMESPACE {

long execute(int, char**, KMultiFlowDoc* doc, std::string& log)
{
    return Hollyfet::runGuarded(Name, log, [&]() -> long {
        KVariableManager* variables = doc ? doc->getVariableManager() : nullptr;
        if (!variables)
            return -1;
        variables->setGlobalVariable("BUILDRESULT", "Success", VAR_TYPE_USER, false, std::string());
        Hollyfet::appendLogLine(log, "The Build Succeed!");
        return 0;
    });
}

} // namespace BINDSUCCESS_NAMESPACE

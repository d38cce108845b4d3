// Registers the built-ins with the core library while the library loads. All
// registrations stand in this one file, in this order, so that the order of
// the registry is the order of the table below.

#include "BuiltinFunctions.h"
#include "RunControl.h"

#include "BuildInFuncFactory.h"

namespace {

struct Registration
{
    const char* name;
    BuiltinEntry entry;
};

const Registration builtins[] = {
    {BUILDFAIL_NAMESPACE::Name, &BUILDFAIL_NAMESPACE::execute},
    {BINDSUCCESS_NAMESPACE::Name, &BINDSUCCESS_NAMESPACE::execute},
    {CHECKDIRFILE_Namespace::Name, &CHECKDIRFILE_Namespace::execute},
    {BIFileIteratorNamespace::Name, &BIFileIteratorNamespace::execute},
    {BIIFSTATEMENT_NAMESPACE::Name, &BIIFSTATEMENT_NAMESPACE::execute},
    {BIShowMessageboxNamespace::Name, &BIShowMessageboxNamespace::execute},
    {BIReadIniNamespace::Name, &BIReadIniNamespace::execute},
    {BISelectFileDirNamespace::Name, &BISelectFileDirNamespace::execute},
    {BIStringCaseNamespace::Name, &BIStringCaseNamespace::execute},
    {BIStringCompareNamespace::Name, &BIStringCompareNamespace::execute},
    {BIStringReplaceNamespace::Name, &BIStringReplaceNamespace::execute},
    {BIStringSubstringNamespace::Name, &BIStringSubstringNamespace::execute},
    {BIStringTrimNamespace::Name, &BIStringTrimNamespace::execute},
    {BIVariableInputNamespace::Name, &BIVariableInputNamespace::execute},
    {BIWRITEININamespace::Name, &BIWRITEININamespace::execute},
    {BIStringFileNamespace::Name, &BIStringFileNamespace::execute},
    {BIPlaySoundNamespace::Name, &BIPlaySoundNamespace::execute},
    {edit_var::Name, &edit_var::execute},
};

// What a new run must not inherit from the last one: the directory walks and
// a stop request.
void resetForNewRun()
{
    BIFileIteratorNamespace::resetWalks();
    Hollyfet::clearRunStop();
}

bool registerBuiltins()
{
    BuildInFuncFactory* registry = BuildInFuncFactory::instance();
    for (const Registration& builtin : builtins)
        registry->registerClass(builtin.name, builtin.entry);
    registry->registerResetHook(&resetForNewRun);
    registry->registerStopHook(&Hollyfet::requestRunStop);
    return true;
}

const bool registered = registerBuiltins();

} // namespace

extern "C" void initBuildInLibrary()
{
}

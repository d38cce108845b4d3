#pragma once

// The built-in node functions. Each one is an entry of the BuiltinEntry form
// (kernel's BuildInFuncFactory.h): the node's option tokens without a program
// name, the running document (borrowed, may be null) and the log that the
// built-in appends whole "\r\n"-ended lines to. The answer is the node's
// return value, which the conditions of its outgoing links test.
//
// Every one registers itself under its Name when the library loads.

#include "HollyfetGlobal.h"

#include <string>

class KMultiFlowDoc;

#define HOLLYFET_DECLARE_BUILTIN(Namespace, DisplayName)                                      \
    namespace Namespace {                                                                    \
    inline constexpr char Name[] = DisplayName;                                              \
    HOLLYFET_EXPORT long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log); \
    }

HOLLYFET_DECLARE_BUILTIN(BUILDFAIL_NAMESPACE, "Indicate Build Fail")
HOLLYFET_DECLARE_BUILTIN(BINDSUCCESS_NAMESPACE, "Indicate Build Success")
HOLLYFET_DECLARE_BUILTIN(CHECKDIRFILE_Namespace, "Check Dir or File")
HOLLYFET_DECLARE_BUILTIN(BIFileIteratorNamespace, "File Dir Iterator")
HOLLYFET_DECLARE_BUILTIN(BIIFSTATEMENT_NAMESPACE, "Condition Check(IF)")
HOLLYFET_DECLARE_BUILTIN(BIShowMessageboxNamespace, "Show Messagebox")
HOLLYFET_DECLARE_BUILTIN(BIReadIniNamespace, "Read Ini File")
HOLLYFET_DECLARE_BUILTIN(BISelectFileDirNamespace, "Select File or Dir")
HOLLYFET_DECLARE_BUILTIN(BIStringCaseNamespace, "Change Case")
HOLLYFET_DECLARE_BUILTIN(BIStringCompareNamespace, "stringcompare")
HOLLYFET_DECLARE_BUILTIN(BIStringReplaceNamespace, "stringreplace")
HOLLYFET_DECLARE_BUILTIN(BIStringSubstringNamespace, "substring")
HOLLYFET_DECLARE_BUILTIN(BIStringTrimNamespace, "Trim")
HOLLYFET_DECLARE_BUILTIN(BIVariableInputNamespace, "Variables Input Dialog")
HOLLYFET_DECLARE_BUILTIN(BIWRITEININamespace, "Write Ini File")
HOLLYFET_DECLARE_BUILTIN(BIStringFileNamespace, "File Path String Operation")
HOLLYFET_DECLARE_BUILTIN(BIPlaySoundNamespace, "Play Sound")
HOLLYFET_DECLARE_BUILTIN(edit_var, "Edit Variable")

#undef HOLLYFET_DECLARE_BUILTIN

namespace BIFileIteratorNamespace {
// Forgets every directory walk; the next call of each node starts afresh.
HOLLYFET_EXPORT void resetWalks();
}

// Loading the library is what registers the built-ins; the program links this
// one function so that the library is loaded with it. Does nothing.
extern "C" HOLLYFET_EXPORT void initBuildInLibrary();

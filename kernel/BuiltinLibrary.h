#pragma once

#include <string>

// Loads the built-in library (libHollyfet.so in the application directory) so
// that its built-ins register with BuildInFuncFactory. Linking the library is
// not enough: a linker that drops unused libraries would leave the registry
// empty. Every program and test that runs built-ins calls this first.
//
// Answers true once the library is loaded and its initBuildInLibrary called;
// later calls answer true at once. On failure answers false with the reason
// in *error (when error is not null); a later call tries again. The library is
// never unloaded: the registry holds pointers into it. Safe to call from any
// thread.
bool loadBuiltinLibrary(std::string* error);

#pragma once

#include <string>

// The executable regular file that runs a node's program, "" when none.
// A bare name is looked for in each folder of pathList (split on the
// platform's list separator; empty parts are skipped, so the current folder
// is never searched by accident); a name with a folder is taken as it
// stands. Programs written for Windows name "tool.exe": where that file is
// missing, "tool" is taken.
std::string findProgram(const std::string& executor, const std::string& pathList);

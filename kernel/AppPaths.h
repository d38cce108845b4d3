#pragma once

#include <string>

// The application directory: the root of every program file (plugins, styles,
// the report template, the command-path table). No trailing separator.
// TOLVANE_APP_DIR overrides it, so that tests run in a copy.
std::string GetApplicationDirectory();

// The global settings file of the current user (in the per-user configuration
// folder, so that every program of the system shares it).
std::string GetGlobalSettingFile();

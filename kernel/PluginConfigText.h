#pragma once

// Small text helpers shared by the configuration sources (not installed API).

#include "IConfigItem.h"

#include <string>
#include <vector>

namespace PluginConfigText {

// True for "TRUE" in any letter case.
bool isTrue(const std::string& text);

// Splits at every separator, empty parts kept ("a;;b" gives three parts).
std::vector<std::string> split(const std::string& text, char separator);

// The whole text read as a decimal int; fallback when it is not one.
int toInt(const std::string& text, int fallback = 0);

// Whether a disabled field ("ParameterEnabled" set and not true).
bool isDisabled(const IConfigItem& item);

// The name a field goes by in a form: its "name", or, for an unnamed item, a
// name made from its place in the configuration's item list, so that a form
// written for a configuration matches its items again.
std::string fieldName(const IConfigItem& item, size_t position);

} // namespace PluginConfigText

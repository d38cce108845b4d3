#pragma once

#include "SorrelwickGlobal.h"

#include <map>
#include <string>

// The last value saved for a parameter, by the parameter's display text, for
// this process only: a parameter that several nodes share under one display
// text is filled with the value last entered anywhere (when the global
// setting "AutoFillParameter" is on; the fields decide when to ask).
class SORRELWICK_EXPORT UIParaAutoFiller
{
public:
    static UIParaAutoFiller* instance();

    UIParaAutoFiller() = default;
    UIParaAutoFiller(const UIParaAutoFiller&) = default;
    UIParaAutoFiller& operator=(const UIParaAutoFiller&) = default;
    virtual ~UIParaAutoFiller();

    // The value remembered for `display`; "" when none is.
    std::string getValue(const std::string& display) const;
    void setValue(const std::string& display, const std::string& value);

private:
    std::map<std::string, std::string> m_values;
};

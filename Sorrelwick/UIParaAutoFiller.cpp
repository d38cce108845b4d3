/*
 * Keeps values in one ordered map keyed by display text, reached through the object instance()
 * makes on its first call; a later setValue for the same text replaces the earlier value.
 */
#include "UIParaAutoFiller.h"

UIParaAutoFiller* UIParaAutoFiller::instance()
{
    // Never freed: fields may remember values until the very end.
    static UIParaAutoFiller* const filler = new UIParaAutoFiller;
    return filler;
}

UIParaAutoFiller::~UIParaAutoFiller() = default;

std::string UIParaAutoFiller::getValue(const std::string& display) const
{
    const auto it = m_values.find(display);
    return it == m_values.end() ? std::string() : it->second;
}

void UIParaAutoFiller::setValue(const std::string& display, const std::string& value)
{
    m_values[display] = value;
}

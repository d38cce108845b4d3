#pragma once

#include "KIProperty.h"
#include "KMatrix.h"
#include "XPtr.h"

#include <string>

// A link between two nodes with its condition (empty: always taken).
// Properties: "MidPoint", "ConditionAlias".
class KBaseLink : public KIProperty, public KMatrixLink
{
public:
    KBaseLink() = default;

    const std::string& getCondition() const { return m_condition; }
    void setCondition(const std::string& condition) { m_condition = condition; }

private:
    std::string m_condition;
};

using KBaseLinkXPtr = XPtr<KBaseLink>;

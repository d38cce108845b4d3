#pragma once

#include <QString>

// The form text a newly placed form widget starts from in the form designer.
namespace WendleDomXml {

// One widget element of the form format; empty for a class that is not one
// of the form widgets.
QString defaultWidget(const QString& className);

} // namespace WendleDomXml

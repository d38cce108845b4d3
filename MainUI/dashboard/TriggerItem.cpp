/*
 * Shared XML helpers for triggers: a trigger's settings are stored as empty "Parameter" children
 * with "Name" and "Value" attributes, written one by one by writeParameter and read back in order
 * by parameters. createTriggerItem picks the trigger class from an element's tag alone.
 */
#include "TriggerItem.h"

#include "TriggerItemFile.h"
#include "TriggerItemTime.h"

#include <QDomElement>
#include <QXmlStreamWriter>

namespace {
const QString ParameterTag = QStringLiteral("Parameter");
const QString NameAttribute = QStringLiteral("Name");
const QString ValueAttribute = QStringLiteral("Value");
} // namespace

TriggerItem::~TriggerItem() = default;

TriggerItem::Parameters TriggerItem::parameters(const QDomElement& element)
{
    Parameters result;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == ParameterTag)
            result.append({child.attribute(NameAttribute), child.attribute(ValueAttribute)});
    }
    return result;
}

void TriggerItem::writeParameter(QXmlStreamWriter* writer, const QString& name, const QString& value)
{
    writer->writeEmptyElement(ParameterTag);
    writer->writeAttribute(NameAttribute, name);
    writer->writeAttribute(ValueAttribute, value);
}

XPtr<TriggerItem> createTriggerItem(const QDomElement& element)
{
    // Only the tag is compared; the caller then reads the element into the new trigger, and any
    // other tag gives a null handle.
    if (element.tagName() == FileTriggerItem::ElementName)
        return XPtr<TriggerItem>(new FileTriggerItem);
    if (element.tagName() == TimeTriggerItem::ElementName)
        return XPtr<TriggerItem>(new TimeTriggerItem);
    return {};
}

#pragma once

#include "TolvaneDashboardGlobal.h"

#include "XPtr.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QTime>

class QDomElement;
class QWidget;
class QXmlStreamWriter;

// A project's reason to start a build: asked on every tick whether it fires
// now. A trigger keeps no memory of having fired; the project that asks it
// remembers what it started (see Occurrence). Held through XPtr handles.
class TOLVANE_DASHBOARD_EXPORT TriggerItem : public KRefCount
{
public:
    // Also the row of the kind in the trigger dialog's kind box.
    enum TypeId { TimeTrigger = 0, FileTrigger = 1 };

    // One firing of a time trigger: the day and the time of day whose window
    // it fell in. A project that started a build for an occurrence counts a
    // second answer for the same one as no answer.
    class TOLVANE_DASHBOARD_EXPORT Occurrence
    {
    public:
        Occurrence() = default;
        Occurrence(const QDate& date, const QTime& time) : m_date(date), m_time(time) {}

        bool isValid() const { return m_date.isValid(); }
        QDate date() const { return m_date; }
        QTime time() const { return m_time; }

        friend bool operator==(const Occurrence& a, const Occurrence& b)
        {
            return a.m_date == b.m_date && a.m_time == b.m_time;
        }
        friend bool operator!=(const Occurrence& a, const Occurrence& b) { return !(a == b); }

    private:
        QDate m_date;
        QTime m_time;
    };

    // What one ask answered.
    struct Answer
    {
        bool fires = false;
        // The occurrence a time trigger fires for; invalid otherwise.
        Occurrence occurrence;
        // The trigger's stored state moved (a file trigger saw a new time):
        // the project list is to be saved.
        bool stateChanged = false;
    };

    ~TriggerItem() override;

    // lastBuild: the start of the project's last build, invalid when it has
    // none. now: the tick's one reading of the dashboard's clock.
    virtual Answer check(const QDateTime& lastBuild, const QDateTime& now) = 0;
    // False, changing nothing, for an element not of this kind.
    virtual bool readXml(const QDomElement& element) = 0;
    virtual bool writeXml(QXmlStreamWriter* writer) const = 0;
    // A new editor of this trigger, a child of parent. It keeps the trigger
    // alive and writes every change of a control straight into it.
    virtual QWidget* createEditor(QWidget* parent) = 0;
    virtual XPtr<TriggerItem> clone() const = 0;
    virtual int typeId() const = 0;
    virtual QString typeName() const = 0;
    virtual QString description() const = 0;

protected:
    TriggerItem() = default;
    TriggerItem(const TriggerItem&) = default;

    using Parameters = QList<QPair<QString, QString>>;
    // The "Name" and "Value" of each "Parameter" child, in order; other
    // children are skipped, a missing attribute is empty.
    static Parameters parameters(const QDomElement& element);
    static void writeParameter(QXmlStreamWriter* writer, const QString& name, const QString& value);
};

// A new default trigger of the kind the element names ("TimeTriggerItem",
// "FileTriggerItem"), or null. It does not read the element.
TOLVANE_DASHBOARD_EXPORT XPtr<TriggerItem> createTriggerItem(const QDomElement& element);

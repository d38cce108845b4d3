/*
 * Decides when a time trigger fires, and stores its settings as parameters of an XML element.
 * check asks firesAt, which works in two steps. First it applies the daily or weekly spacing
 * against the last build's date, the week day list, or the day of the month. Then it requires the
 * current time to fall in the window of isInWindow around the build time. readXml and writeXml
 * carry the same six named parameters, with the type stored as a name, not a number. description
 * builds the list text from the same fields, and createEditor hands this object to a
 * UITimeTrigger.
 */
#include "TriggerItemTime.h"

#include "DashboardClock.h"
#include "UITimeTrigger.h"

#include "KDateTimeText.h"

#include <QDomElement>
#include <QStringList>
#include <QXmlStreamWriter>

// The tag that readXml requires and writeXml writes, so an element of any other kind is refused
// before any field changes.
const QString TimeTriggerItem::ElementName = QStringLiteral("TimeTriggerItem");

namespace {

// These texts name the type in the XML; readXml takes any text other than the weekly or monthly
// name as daily.
const QString DailyName = QStringLiteral("DailyTimeTrigger");
const QString WeeklyName = QStringLiteral("WeeklyTimeTrigger");
const QString MonthlyName = QStringLiteral("MonthlyTimeTrigger");

// Weeks begin on Monday; week numbers count from Monday 2000-01-03.
qint64 weekNumber(const QDate& date)
{
    // Whole weeks since the Monday 2000-01-03: 2000-01-09 is 6 days on and gives week 0, and
    // 2000-01-10 is 7 days on and gives week 1. Two dates in the same Monday-to-Sunday week
    // therefore get the same number.
    return QDate(2000, 1, 3).daysTo(date) / 7;
}

QString dayNames(const QList<int>& days)
{
    // Indexed by day number minus one, so 1 is Monday and 7 is Sunday, as QDate::dayOfWeek counts.
    static const char* const names[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
    QString text;
    for (int day : days) {
        // Numbers outside 1 to 7 are skipped. Each kept name is followed by a slash, so {1, 3}
        // gives "Monday/Wednesday/".
        if (day >= 1 && day <= 7)
            text += QLatin1String(names[day - 1]) + QLatin1Char('/');
    }
    return text;
}

QTime wholeSeconds(const QTime& time)
{
    // Drops the milliseconds, so a trigger made from the clock stores and prints a time in whole
    // seconds.
    return QTime(time.hour(), time.minute(), time.second());
}

} // namespace

TimeTriggerItem::TimeTriggerItem()
    : m_buildTime(wholeSeconds(DashboardClock::now().time()))
{
}

TimeTriggerItem::TimeTriggerItem(int everyNDays, const QString& time)
    : m_buildTime(KDateTimeText::timeFromText(time))
    , m_everyNDays(everyNDays)
{
}

TimeTriggerItem::~TimeTriggerItem() = default;

bool TimeTriggerItem::isInWindow(const QTime& now) const
{
    // QTime::msecsTo answers 0 for a null time, which would put every tick
    // in the window: a null build time is midnight, said so.
    const QTime buildTime = m_buildTime.isValid() ? m_buildTime : QTime(0, 0);
    // The signed milliseconds from now to the build time, truncated toward zero to seconds. With a
    // build time of 09:00:00, now at 08:59:58.5 gives 1500 ms and 1 s, and now at 09:00:03.9 gives
    // -3900 ms and -3 s. Both are inside, so the window runs just under four seconds either side.
    const int seconds = now.msecsTo(buildTime) / 1000;
    return seconds >= -3 && seconds <= 3;
}

bool TimeTriggerItem::firesAt(const QDateTime& lastBuild, const QDateTime& now) const
{
    const QDate today = now.date();
    switch (m_timeTriggerType) {
    case Daily:
        if (lastBuild.isValid()) {
            // Calendar days between the last build and today. A difference of 0, the same day, is
            // let through to the window, and so is any difference of at least m_everyNDays. With
            // everyNDays 3 and the last build on Monday, Wednesday (2) is refused and Thursday (3)
            // goes on to the time check.
            const qint64 days = lastBuild.date().daysTo(today);
            // A last build dated after today gives a negative difference, which is below any
            // positive spacing and so never fires.
            if (days != 0 && days < m_everyNDays)
                return false;
        }
        return isInWindow(now.time());
    case Weekly:
        if (lastBuild.isValid()) {
            // Counts Monday-based weeks, not seven-day spans: a build on Sunday and a check on the
            // next day's Monday differ by 1 week.
            const qint64 weeks = weekNumber(today) - weekNumber(lastBuild.date());
            if (weeks != 0 && weeks < m_everyNWeeks)
                return false;
        }
        // Only listed days can fire; an empty list never fires, whatever the spacing says.
        if (!m_weekDayList.contains(today.dayOfWeek()))
            return false;
        return isInWindow(now.time());
    case Monthly:
        // Monthly triggers ignore the last build and fire on every tick inside the window on that
        // day of the month. A day the month lacks never matches in that month.
        return today.day() == m_dayOfMonth && isInWindow(now.time());
    default:
        return false;
    }
}

TriggerItem::Answer TimeTriggerItem::check(const QDateTime& lastBuild, const QDateTime& now)
{
    Answer answer;
    answer.fires = firesAt(lastBuild, now);
    if (answer.fires)
        answer.occurrence = Occurrence(now.date(), m_buildTime.isValid() ? m_buildTime : QTime(0, 0));
    return answer;
}

bool TimeTriggerItem::readXml(const QDomElement& element)
{
    if (element.tagName() != ElementName)
        return false;
    // Only the names matched below change a field. A parameter that is absent leaves that field at
    // its current value, and an unknown name is ignored.
    for (const auto& [name, value] : parameters(element)) {
        if (name == QLatin1String("timeTriggerType")) {
            m_timeTriggerType = Daily;
            if (value == WeeklyName)
                m_timeTriggerType = Weekly;
            else if (value == MonthlyName)
                m_timeTriggerType = Monthly;
        } else if (name == QLatin1String("buildTime")) {
            m_buildTime = KDateTimeText::timeFromText(value);
        } else if (name == QLatin1String("dayOfMonth")) {
            // QString::toInt gives 0 for text that is not a number, so such a value becomes day 0,
            // spacing 0 or an empty week day.
            m_dayOfMonth = value.toInt();
        } else if (name == QLatin1String("everyNDays")) {
            m_everyNDays = value.toInt();
        } else if (name == QLatin1String("everyNWeeks")) {
            m_everyNWeeks = value.toInt();
        } else if (name == QLatin1String("weekDayList")) {
            // The old list is replaced, not merged, so reading the same element twice gives the
            // same days.
            m_weekDayList.clear();
            // An empty value still splits into one empty piece, which becomes a single 0. That 0
            // matches no week day and prints no name.
            for (const QString& piece : value.split(QLatin1Char(',')))
                m_weekDayList.append(piece.toInt());
        }
    }
    return true;
}

bool TimeTriggerItem::writeXml(QXmlStreamWriter* writer) const
{
    QString typeText = DailyName;
    if (m_timeTriggerType == Weekly)
        typeText = WeeklyName;
    else if (m_timeTriggerType == Monthly)
        typeText = MonthlyName;
    QStringList days;
    for (int day : m_weekDayList)
        days.append(QString::number(day));

    // All six parameters are written whatever the type, so switching type and back keeps the other
    // type's settings.
    writer->writeStartElement(ElementName);
    writeParameter(writer, QStringLiteral("timeTriggerType"), typeText);
    writeParameter(writer, QStringLiteral("buildTime"), KDateTimeText::timeToText(m_buildTime));
    writeParameter(writer, QStringLiteral("dayOfMonth"), QString::number(m_dayOfMonth));
    writeParameter(writer, QStringLiteral("everyNDays"), QString::number(m_everyNDays));
    writeParameter(writer, QStringLiteral("everyNWeeks"), QString::number(m_everyNWeeks));
    writeParameter(writer, QStringLiteral("weekDayList"), days.join(QLatin1Char(',')));
    writer->writeEndElement();
    return true;
}

QWidget* TimeTriggerItem::createEditor(QWidget* parent)
{
    return new UITimeTrigger(XPtr<TimeTriggerItem>(this), parent);
}

XPtr<TriggerItem> TimeTriggerItem::clone() const
{
    // Uses the private copy constructor, so the clone starts with every field equal to this one's.
    return XPtr<TriggerItem>(new TimeTriggerItem(*this));
}

QString TimeTriggerItem::typeName() const
{
    return QStringLiteral("Time Trigger");
}

QString TimeTriggerItem::description() const
{
    // Qt::TextDate gives the time in the locale-free hh:mm:ss form.
    const QString atTime = QStringLiteral(", At Time: ") + m_buildTime.toString(Qt::TextDate);
    switch (m_timeTriggerType) {
    case Daily:
        return QStringLiteral("Triggered Daily") + atTime + QStringLiteral(", Every ")
               + QString::number(m_everyNDays) + QStringLiteral("  Days");
    case Weekly: {
        QString text = QStringLiteral("Triggered Weekly") + atTime + QStringLiteral(", Every ")
                       + QString::number(m_everyNWeeks) + QStringLiteral("  Weeks");
        const QString days = dayNames(m_weekDayList);
        if (!days.isEmpty())
            text += QStringLiteral(", On the following days of week: ") + days;
        return text;
    }
    case Monthly:
        return QStringLiteral("Triggered Monthly") + atTime + QStringLiteral(", On ")
               + QString::number(m_dayOfMonth) + QStringLiteral("-th day of month");
    default:
        return {};
    }
}

#pragma once

#include "TriggerItem.h"

// Fires in a window of about three seconds around a time of day, on a daily,
// weekly or monthly pattern.
class TOLVANE_DASHBOARD_EXPORT TimeTriggerItem : public TriggerItem
{
public:
    enum TimeTriggerType { Daily = 0, Weekly = 1, Monthly = 2 };

    static const QString ElementName;

    // Daily at the clock's current time (whole seconds), every day, every week.
    TimeTriggerItem();
    // Daily, every everyNDays, at a time written as text (older project lists).
    TimeTriggerItem(int everyNDays, const QString& time);
    ~TimeTriggerItem() override;

    Answer check(const QDateTime& lastBuild, const QDateTime& now) override;
    bool readXml(const QDomElement& element) override;
    bool writeXml(QXmlStreamWriter* writer) const override;
    QWidget* createEditor(QWidget* parent) override;
    XPtr<TriggerItem> clone() const override;
    int typeId() const override { return TimeTrigger; }
    QString typeName() const override;
    QString description() const override;

    int timeTriggerType() const { return m_timeTriggerType; }
    void setTimeTriggerType(int type) { m_timeTriggerType = type; }
    QTime buildTime() const { return m_buildTime; }
    void setBuildTime(const QTime& time) { m_buildTime = time; }
    int dayOfMonth() const { return m_dayOfMonth; }
    void setDayOfMonth(int day) { m_dayOfMonth = day; }
    int everyNDays() const { return m_everyNDays; }
    void setEveryNDays(int days) { m_everyNDays = days; }
    int everyNWeeks() const { return m_everyNWeeks; }
    void setEveryNWeeks(int weeks) { m_everyNWeeks = weeks; }
    // 1 = Monday … 7 = Sunday, in the order kept.
    QList<int> weekDayList() const { return m_weekDayList; }
    void setWeekDayList(const QList<int>& days) { m_weekDayList = days; }

private:
    TimeTriggerItem(const TimeTriggerItem&) = default;

    bool firesAt(const QDateTime& lastBuild, const QDateTime& now) const;
    // Whether now lies in the window of the build time: the whole seconds
    // from now's time of day to it (truncated) within -3 to 3. A null build
    // time is midnight. The window never reaches across midnight.
    bool isInWindow(const QTime& now) const;

    int m_timeTriggerType = Daily;
    QTime m_buildTime;
    int m_dayOfMonth = 1;
    int m_everyNDays = 1;
    int m_everyNWeeks = 1;
    QList<int> m_weekDayList{1, 2, 3, 4, 5, 6, 7};
};

/*
 * Shows a time trigger's settings in the editor's controls and writes every control change
 * straight back into the trigger. The constructor loads the values before it connects any signal,
 * so loading writes nothing back. Each change rewrites every field from the controls, not only the
 * one that changed.
 */
#include "UITimeTrigger.h"

#include "KDateTimeText.h"

UITimeTrigger::UITimeTrigger(const XPtr<TimeTriggerItem>& item, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
{
    setupUi(this);
    // The build time is stored and described to the second: the edit shows
    // it in that form, whatever the locale's short form drops.
    _teBuildTime->setDisplayFormat(KDateTimeText::timeFormat());

    // Shown before the controls are connected, so showing writes nothing back.
    load();

    connect(_cbScheduleType, &QComboBox::currentIndexChanged, this, &UITimeTrigger::saveSetting);
    // The schedule box's row doubles as the stacked page index, so choosing a schedule kind also
    // shows that kind's page.
    connect(_cbScheduleType, &QComboBox::currentIndexChanged, _stackWidget, &QStackedWidget::setCurrentIndex);
    connect(_teBuildTime, &QTimeEdit::timeChanged, this, &UITimeTrigger::saveSetting);
    for (QSpinBox* spinBox : {_spEveryNDays, _spEveryNWeeks, _spDayofMonth})
        connect(spinBox, &QSpinBox::valueChanged, this, &UITimeTrigger::saveSetting);
    for (QCheckBox* dayBox : dayBoxes())
        connect(dayBox, &QCheckBox::stateChanged, this, &UITimeTrigger::saveSetting);
}

UITimeTrigger::~UITimeTrigger() = default;

QList<QCheckBox*> UITimeTrigger::dayBoxes() const
{
    return {_cbDay1, _cbDay2, _cbDay3, _cbDay4, _cbDay5, _cbDay6, _cbDay7};
}

bool UITimeTrigger::load()
{
    if (!m_item)
        return false;
    _cbScheduleType->setCurrentIndex(m_item->timeTriggerType());
    _stackWidget->setCurrentIndex(m_item->timeTriggerType());
    _teBuildTime->setTime(m_item->buildTime());
    _spEveryNDays->setValue(m_item->everyNDays());
    _spEveryNWeeks->setValue(m_item->everyNWeeks());
    _spDayofMonth->setValue(m_item->dayOfMonth());
    const QList<int> days = m_item->weekDayList();
    const QList<QCheckBox*> boxes = dayBoxes();
    // Boxes stand for day numbers 1 to 7 in order. A stored list of {1, 3} checks the first and
    // third boxes, and a number outside 1..7 checks none.
    for (int day = 1; day <= boxes.size(); ++day)
        boxes.at(day - 1)->setChecked(days.contains(day));
    return true;
}

void UITimeTrigger::saveSetting()
{
    if (!m_item)
        return;
    m_item->setTimeTriggerType(_cbScheduleType->currentIndex());
    m_item->setBuildTime(_teBuildTime->time());
    m_item->setEveryNDays(_spEveryNDays->value());
    m_item->setEveryNWeeks(_spEveryNWeeks->value());
    m_item->setDayOfMonth(_spDayofMonth->value());
    QList<int> days;
    const QList<QCheckBox*> boxes = dayBoxes();
    // The list is rebuilt from the checked boxes in ascending order, so what is stored never holds
    // a duplicate day.
    for (int day = 1; day <= boxes.size(); ++day) {
        if (boxes.at(day - 1)->isChecked())
            days.append(day);
    }
    m_item->setWeekDayList(days);
}

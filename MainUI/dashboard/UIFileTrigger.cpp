/*
 * Editor for a file trigger that adds a label and file browser row to the generated form. Each
 * change of the type box or the browser text is written straight into the shared trigger through
 * saveSetting. load fills the controls from the trigger once, and a null trigger leaves them at
 * their defaults and ignores later changes.
 */
#include "UIFileTrigger.h"

#include "UIFileBrowser.h"

#include <QLabel>

UIFileTrigger::UIFileTrigger(const XPtr<FileTriggerItem>& item, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
{
    setupUi(this);

    // The file's row goes between the kind and the spacer.
    gridLayout->removeItem(verticalSpacer);
    auto* fileLabel = new QLabel(tr("Trigger File "), this);
    fileLabel->setWordWrap(false);
    gridLayout->addWidget(fileLabel, 1, 0);
    m_fileBrowser = new UIFileBrowser(QString(), false, this, nullptr, Qt::WindowFlags());
    gridLayout->addWidget(m_fileBrowser, 1, 1);
    gridLayout->addItem(verticalSpacer, 2, 1);

    // Shown before the controls are connected, so showing writes nothing back.
    load();

    connect(_cbTriggerType, &QComboBox::currentIndexChanged, this, &UIFileTrigger::saveSetting);
    connect(m_fileBrowser, &UIFileBrowser::textChanged, this, &UIFileTrigger::saveSetting);
}

UIFileTrigger::~UIFileTrigger() = default;

bool UIFileTrigger::load()
{
    if (!m_item)
        return false;
    // The combo box index is the trigger's type number, in both directions.
    _cbTriggerType->setCurrentIndex(m_item->fileTriggerType());
    m_fileBrowser->setText(m_item->triggerFileName());
    return true;
}

void UIFileTrigger::saveSetting()
{
    if (!m_item)
        return;
    // Both values are written on every change, so the trigger always matches what the two controls
    // show.
    m_item->setFileTriggerType(_cbTriggerType->currentIndex());
    m_item->setTriggerFileName(m_fileBrowser->text());
}

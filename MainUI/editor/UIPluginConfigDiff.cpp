/*
 * Runs the dialog for a node whose configuration no longer matches its plugin's. The constructor
 * takes the node's configuration and a clone of the plugin's, builds the message from the node
 * configuration's comparison with that clone (or from the missing-plugin text) and lays the dialog
 * out around it. Merge writes the toolbox clone into the node's configuration; save then hands the
 * node either that merged configuration or the clone and closes. Merge and an effective save both
 * emit nodeModified.
 */
#include "UIPluginConfigDiff.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>

namespace {

// A horizontal sunken rule; the dialog places one across both columns between its sections.
QFrame* sunkenLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Word-wrapped bold Arial label at the given point size, used for the column headings and the
// note.
QLabel* boldLabel(const QString& text, int pointSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font(QStringLiteral("Arial"), pointSize);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// Where a configuration's parameter form would stand; it shows its label.
QFrame* formPlace(const QString& text, QWidget* parent)
{
    auto* place = new QFrame(parent);
    place->setFrameShape(QFrame::NoFrame);
    place->setMinimumHeight(120);
    auto* layout = new QGridLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(text, place), 0, 0, Qt::AlignCenter);
    return place;
}

} // namespace

UIPluginConfigDiff::UIPluginConfigDiff(KVariableManager* variables, const XPtr<KBaseNode>& node,
                                       const QPixmap& icon, QWidget* parent, const char* /*name*/,
                                       bool /*modal*/, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , m_node(node)
    , m_variables(variables)
{
    // A null node leaves both configurations null: the message becomes the missing-plugin text,
    // merge does nothing and save only closes.
    if (m_node) {
        m_nodeConfig = m_node->getExecutorConfig();
        const XPtr<KPlugin> plugin = m_node->getExecutor();
        const XPtr<PluginConfig> pluginConfig = plugin ? plugin->getPluginConfig() : XPtr<PluginConfig>();
        if (pluginConfig)
            m_toolboxConfig = pluginConfig->clone();
    }

    QString message;
    // Three outcomes: no toolbox configuration gives the missing-plugin text, both configurations
    // give the comparison text, and a toolbox configuration without a node configuration leaves
    // the message empty.
    if (!m_toolboxConfig) {
        message = missingPluginText();
    } else if (m_nodeConfig) {
        std::string diff;
        // compare writes its report into diff; whatever it returns is not used.
        m_nodeConfig->compare(m_toolboxConfig, diff);
        message = QString::fromStdString(diff);
    }
    setupUi(icon, message);
    setWindowTitle(tr("Node setting mismatch"));
    setWindowIcon(icon);
}

UIPluginConfigDiff::~UIPluginConfigDiff() = default;

QString UIPluginConfigDiff::missingPluginText()
{
    return tr("The plugin of this node is no longer in the toolbox, so there is nothing to compare or merge; "
              "the node keeps its settings.");
}

QString UIPluginConfigDiff::message() const
{
    return m_message->text();
}

void UIPluginConfigDiff::setupUi(const QPixmap& icon, const QString& message)
{
    auto* grid = new QGridLayout(this);

    auto* top = new QFrame(this);
    top->setFrameShape(QFrame::NoFrame);
    top->setFrameShadow(QFrame::Plain);
    auto* topGrid = new QGridLayout(top);
    topGrid->setContentsMargins(0, 0, 0, 0);
    // The message goes in column 1 when an icon stands before it, otherwise in column 0.
    int column = 0;
    if (!icon.isNull()) {
        auto* iconLabel = new QLabel(top);
        iconLabel->setPixmap(icon);
        iconLabel->setScaledContents(true);
        iconLabel->setAlignment(Qt::AlignVCenter);
        topGrid->addWidget(iconLabel, 0, column++);
    }
    m_message = new QLabel(message, top);
    // It names parameters and their values.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignVCenter);
    topGrid->addWidget(m_message, 0, column);
    // Grid rows: 0 message, 1 rule, 2 headings, 3 form places, 4 rule, 5 note, 6 buttons; all but
    // rows 2 and 3 span both columns.
    grid->addWidget(top, 0, 0, 1, 2);

    grid->addWidget(sunkenLine(this), 1, 0, 1, 2);

    grid->addWidget(boldLabel(tr("Node Setting In Build Project"), 12, this), 2, 0);
    grid->addWidget(boldLabel(tr("Node Setting In System Toolbox"), 12, this), 2, 1);
    grid->addWidget(formPlace(tr("No matching in current project"), this), 3, 0);
    grid->addWidget(formPlace(tr("No Mmatching in system toolbox"), this), 3, 1);

    grid->addWidget(sunkenLine(this), 4, 0, 1, 2);
    grid->addWidget(boldLabel(tr("*Note: The yellow fields are required parameters"), 8, this), 5, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(300, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_mergeButton = new QPushButton(tr("M&erge Parameter"), this);
    m_mergeButton->setDefault(true);
    buttons->addWidget(m_mergeButton);
    m_saveButton = new QPushButton(tr("S&ave and Close"), this);
    buttons->addWidget(m_saveButton);
    m_cancelButton = new QPushButton(tr("C&ancel"), this);
    buttons->addWidget(m_cancelButton);
    grid->addLayout(buttons, 6, 0, 1, 2);

    connect(m_mergeButton, &QPushButton::clicked, this, &UIPluginConfigDiff::onApplyToolBoxSetting);
    connect(m_saveButton, &QPushButton::clicked, this, &UIPluginConfigDiff::onSave);
    connect(m_cancelButton, &QPushButton::clicked, this, &UIPluginConfigDiff::onCancel);

    // A dialog lower than 300 pixels gets a 16:9 width from its height by integer division, e.g.
    // 270 high becomes 480 wide, even if it was wider.
    adjustSize();
    if (height() < 300)
        resize(height() * 16 / 9, height());
}

void UIPluginConfigDiff::onApplyToolBoxSetting()
{
    // Without all three the button does nothing and m_merged stays false, so a later save takes
    // the toolbox clone.
    if (!m_toolboxConfig || !m_nodeConfig || !m_node)
        return;
    // nodeModified is emitted here, before any save; cancelling afterwards emits nothing to
    // reverse the merge.
    m_nodeConfig->set(m_toolboxConfig);
    m_merged = true;
    emit nodeModified();
}

void UIPluginConfigDiff::onSave()
{
    // Without the toolbox's configuration there is nothing to take over: the
    // node keeps its own rather than losing it.
    if (m_node && m_toolboxConfig) {
        // After a merge the node's configuration is the one to keep: it holds
        // the toolbox's definition with the node's values.
        if (!m_merged)
            m_toolboxConfig->setAllDefault(false);
        // The node keeps its current plugin and only its configuration is replaced; the version
        // check then runs against the new configuration.
        m_node->setExecutor(m_node->getExecutor(), m_merged ? m_nodeConfig : m_toolboxConfig);
        m_node->checkMatchedVersion();
        emit nodeModified();
    }
    // accept runs even when nothing was taken over, so exec() reports Accepted for a node without
    // a plugin too.
    accept();
}

void UIPluginConfigDiff::onCancel()
{
    // Closes as Rejected without touching the node or emitting nodeModified.
    reject();
}

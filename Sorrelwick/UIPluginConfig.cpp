/*
 * Builds the node dialog in a fixed order: the parameter form on a clone of the configuration, the
 * designer widgets and buttons around it, the widgets filled from the node's configuration, then a
 * snapshot of what they show. A save binds the form to the configuration once, writes the general
 * settings, lets each parameter field write its value and takes a new snapshot for isEdited. Run
 * saves and hands the node to the runner; OK saves and closes only when modal.
 */
#include "UIPluginConfig.h"

#include "Bramble.h"
#include "KRegularFile.h"
#include "KVariableManager.h"
#include "ReturnValue.h"
#include "UICommon.h"
#include "UIConditionEditDlg.h"
#include "UILoader.h"

#include <QFile>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// A stored count larger than int would wrap negative and show as 0; let the
// spin box clamp it to its maximum instead.
int spinValue(unsigned value)
{
    // For example a stored 3000000000 becomes 2147483647; 500 passes unchanged.
    return static_cast<int>(std::min<unsigned>(value, std::numeric_limits<int>::max()));
}

// A form as drawn: its own size, grown to take in every field that shows.
QSize drawnSize(const QWidget* form)
{
    // Unites the form's own rectangle at the origin with each shown direct child's geometry;
    // QRect::right() is left plus width minus one, hence the +1 below: a 40 wide form with a child
    // at x 10, width 50, gives right 59 and a width of 60.
    QRect drawn(QPoint(0, 0), form->size());
    for (const QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child->isVisibleTo(form))
            drawn |= child->geometry();
    }
    return QSize(drawn.right() + 1, drawn.bottom() + 1);
}

} // namespace

UIPluginConfig::UIPluginConfig(const XPtr<KMultiFlowDoc>& doc, Bramble* runner, KVariableManager* variables,
                               XPtr<KPlugin> plugin, XPtr<PluginConfig> config, const QPixmap& icon,
                               const QString& helpFile, bool modal, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , m_doc(doc)
    , m_runner(runner)
    , m_config(config)
    , m_variables(variables)
    , m_plugin(plugin)
    , m_modal(modal)
{
    setModal(modal);
    // createConfigUI comes first, because createMainUI places the parameter form only when
    // m_paraForm is already built.
    createConfigUI();

    const QString group = fromUtf8(m_config->getGroup());
    const QString name = fromUtf8(m_config->getName());
    // The parameter tab's caption: group "Build" and name "Compile" give "Build Compile"; an empty
    // group gives just "Compile".
    createMainUI(icon, group.isEmpty() ? name : group + QLatin1Char(' ') + name);

    setWindowTitle(fromUtf8(m_config->getDisplayName()));
    QIcon windowIcon;
    windowIcon.addPixmap(icon, QIcon::Normal, QIcon::Off);
    setWindowIcon(windowIcon);

    // Loading needs the widgets createMainUI made; the snapshot comes after it, so isEdited
    // answers false until the user changes something.
    loadUI();
    loadHelp(helpFile);
    m_savedValues = shownValues();
}

UIPluginConfig::~UIPluginConfig() = default;

bool UIPluginConfig::createConfigUI()
{
    if (!m_config)
        return false;
    // Building the form binds its fields to the configuration it is given,
    // which takes the form's items and form file: a copy takes them, so that
    // a dialog only looked at leaves the node as it was.
    m_formConfig = m_config->clone();
    // m_paraWidgets is filled nowhere else in this file; its field objects are what loadUI, save
    // and shownValues walk.
    m_paraForm = UILoader::getInstance()->loadUI(this, m_formConfig, m_variables, m_paraWidgets);
    return true;
}

void UIPluginConfig::bindFormToConfig()
{
    // Runs once per dialog: the flag is set before the cast, so a form that is not a PluginConfig
    // is not tried again on later saves.
    if (m_formBound || !m_config)
        return;
    m_formBound = true;
    auto* form = dynamic_cast<PluginConfig*>(m_paraForm);
    if (!form)
        return;
    // A form made for a node without an identity gave the copy one.
    if (m_config->getUUID().empty() && m_formConfig)
        m_config->setUUID(m_formConfig->getUUID());
    // In save, saveUI and the field saves come after this copy, so their values are the last ones
    // written.
    m_config->copyPropertyFrom(form);
}

void UIPluginConfig::createMainUI(const QPixmap& icon, const QString& caption)
{
    Q_UNUSED(icon)

    m_mainLayout = new QGridLayout(this);
    m_mainLayout->setContentsMargins(2, 2, 2, 2);
    m_mainWidget = new QWidget(this);
    m_form.setupUi(m_mainWidget);
    m_mainLayout->addWidget(m_mainWidget, 0, 0);

    m_form._mainTab->setTabText(1, caption + QCoreApplication::translate("Dialog", " Parameters"));

    m_paraTabLayout = new QVBoxLayout(m_form._parameterTab);
    m_paraTabLayout->setObjectName(QStringLiteral("_paraTabLayout"));
    if (m_paraForm) {
        auto* scrollArea = new QScrollArea(m_form._parameterTab);
        scrollArea->setWidgetResizable(true);
        // The form places its fields by position: narrower than drawn, it
        // would cut them. It scrolls down, never sideways, so the dialog is
        // as wide as the form, the scroll bar's room included.
        m_paraForm->setMinimumSize(drawnSize(m_paraForm));
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // For example a 400 wide form, a 17 wide scroll bar and a 1 pixel frame give a minimum
        // width of 400 + 17 + 2 = 419.
        scrollArea->setMinimumWidth(m_paraForm->minimumWidth() + scrollArea->verticalScrollBar()->sizeHint().width()
                                    + 2 * scrollArea->frameWidth());
        scrollArea->setWidget(m_paraForm);
        m_paraTabLayout->addWidget(scrollArea, 0);
    }
    auto* line = new QFrame(m_form._parameterTab);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_paraTabLayout->addWidget(line, 0);

    auto* note = new QLabel(m_form._parameterTab);
    QFont noteFont(QStringLiteral("Arial"), 8);
    noteFont.setWeight(QFont::Bold);
    note->setFont(noteFont);
    note->setAlignment(Qt::AlignVCenter);
    note->setWordWrap(true);
    note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    note->setText(tr("*Note: The Yellow fields are required parameters"));
    m_paraTabLayout->addWidget(note, 3);

    m_buttonLayout = new QHBoxLayout;
    m_buttonSpacer = new QSpacerItem(300, 21, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_buttonLayout->addItem(m_buttonSpacer);
    m_runButton = new QPushButton(tr("R&un"), this);
    m_okButton = new QPushButton(m_modal ? tr("O&K") : tr("S&ave"), this);
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(tr("C&ancel"), this);
    m_buttonLayout->addWidget(m_runButton);
    m_buttonLayout->addWidget(m_okButton);
    m_buttonLayout->addWidget(m_cancelButton);
    m_mainLayout->addLayout(m_buttonLayout, 1, 0);

    connect(m_runButton, &QPushButton::clicked, this, &UIPluginConfig::onRun);
    connect(m_okButton, &QPushButton::clicked, this, &UIPluginConfig::onOK);
    // onCancel does nothing when non-modal, so there the button is hidden rather than connected.
    if (m_modal)
        connect(m_cancelButton, &QPushButton::clicked, this, &UIPluginConfig::onCancel);
    else
        m_cancelButton->hide();

    // clicked carries the radio button's checked state, true on a click, so the variable list is
    // enabled only while logging to a variable.
    connect(m_form._logToVar, &QRadioButton::clicked, m_form._varlist, &QWidget::setEnabled);
    connect(m_form._logToFile, &QRadioButton::clicked, m_form._varlist, &QWidget::setDisabled);
    connect(m_form._noLog, &QRadioButton::clicked, m_form._varlist, &QWidget::setDisabled);
    connect(m_form._setFailCondition, &QPushButton::clicked, this, &UIPluginConfig::onSetFailCondition);

    // adjustSize first gives the height the layouts need; then, for example, a height of 270 gives
    // a width of 270 * 16 / 9 = 480.
    adjustSize();
    // A form with few fields would make a narrow strip: keep it at 16:9.
    if (height() < 300)
        resize(height() * 16 / 9, height());

    m_form._mainTab->setCurrentIndex(1);
}

void UIPluginConfig::loadUI()
{
    if (!m_config)
        return;

    m_form._nodeName->setText(fromUtf8(m_config->getDisplayName()));

    // Three radio buttons from two stored flags: file logging shows when neither no-log nor
    // log-to-variable is set.
    const bool noLog = m_config->getNoLog();
    const bool logToVar = m_config->getLogtoVar();
    m_form._noLog->setChecked(noLog);
    m_form._logToVar->setChecked(logToVar);
    m_form._logToFile->setChecked(!noLog && !logToVar);
    m_form._varlist->setEditText(fromUtf8(m_config->getLogtoVarName()));
    m_form._varlist->setEnabled(logToVar);

    m_form._pauseAfterRun->setValue(spinValue(m_config->getPauseAfterRun()));
    m_form._retryPause->setValue(spinValue(m_config->getRetryPause()));
    m_form._retryTimes->setValue(spinValue(m_config->getRetryTimes()));
    m_form._comments->setPlainText(fromUtf8(m_config->getComment()));

    loadFailCondition();
    loadLogVariables();

    // getAllDefault is handed to each field's load; save clears it, so after a first save the
    // fields load without auto-fill.
    const bool autoFill = m_config->getAllDefault();
    for (QObject* object : std::as_const(m_paraWidgets)) {
        if (auto* field = dynamic_cast<UICommon*>(object))
            field->load(m_variables, autoFill);
    }
}

void UIPluginConfig::loadFailCondition()
{
    // Cleared first, so without return values the text stays empty; an empty condition shows the
    // ignore-failure text, and a condition named Error for rc!=0 shows as "Error : rc!=0", an
    // unnamed one bare.
    m_form._failCondition->clear();
    const XPtr<ReturnValue> returnValues = m_config->getReturnValues();
    if (!returnValues)
        return;
    const std::string condition = returnValues->getFailCondition();
    if (condition.empty()) {
        m_form._failCondition->setText(tr("Ignore failure for current node"));
        return;
    }
    const std::string name = returnValues->getName(condition);
    m_form._failCondition->setText(name.empty() ? fromUtf8(condition)
                                                : fromUtf8(name) + QLatin1String(" : ") + fromUtf8(condition));
}

void UIPluginConfig::loadLogVariables()
{
    if (!m_variables)
        return;
    const QString logToVarName = fromUtf8(m_config->getLogtoVarName());
    m_form._varlist->clear();
    // current keeps the first global whose name equals the stored one; with no match the stored
    // name is typed in as edit text, so a name missing from the globals still shows.
    int current = -1;
    if (const XPtr<KVariable> globals = m_variables->getGlobalVarialbes()) {
        for (const auto& [name, item] : globals->snapshot()) {
            Q_UNUSED(item)
            const QString text = fromUtf8(name);
            m_form._varlist->addItem(text);
            if (current < 0 && text == logToVarName)
                current = m_form._varlist->count() - 1;
        }
    }
    if (current >= 0)
        m_form._varlist->setCurrentIndex(current);
    else
        m_form._varlist->setEditText(logToVarName);
}

void UIPluginConfig::loadHelp(const QString& helpFile)
{
    // An empty path or a file that does not open leaves the help tab empty, with no message.
    if (helpFile.isEmpty())
        return;
    QFile file(helpFile);
    if (openRegularFile(file, QIODevice::ReadOnly) != KFileOpen::Opened)
        return;
    m_form._help->document()->setUndoRedoEnabled(false);
    QTextStream stream(&file);
    m_form._help->setHtml(stream.readAll());
}

void UIPluginConfig::saveUI()
{
    if (!m_config)
        return;
    m_config->setDisplayName(toUtf8(m_form._nodeName->text()));
    m_config->setNoLog(m_form._noLog->isChecked());
    const bool logToVar = m_form._logToVar->isChecked();
    m_config->setLogtoVar(logToVar);
    // The variable name is stored only with log-to-variable chosen; otherwise an empty string
    // replaces any earlier name.
    m_config->setLogtoVarName(logToVar ? toUtf8(m_form._varlist->currentText()) : std::string());
    m_config->setPauseAfterRun(static_cast<unsigned>(m_form._pauseAfterRun->value()));
    m_config->setRetryPause(static_cast<unsigned>(m_form._retryPause->value()));
    m_config->setRetryTimes(static_cast<unsigned>(m_form._retryTimes->value()));
    m_config->setComment(toUtf8(m_form._comments->toPlainText()));
}

bool UIPluginConfig::isEdited() const
{
    return shownValues() != m_savedValues;
}

// Everything the widgets give a save, as text.
QStringList UIPluginConfig::shownValues() const
{
    QStringList values{m_form._nodeName->text(),
                       QString::number(m_form._noLog->isChecked()),
                       QString::number(m_form._logToVar->isChecked()),
                       m_form._varlist->currentText(),
                       QString::number(m_form._pauseAfterRun->value()),
                       QString::number(m_form._retryPause->value()),
                       QString::number(m_form._retryTimes->value()),
                       m_form._comments->toPlainText()};
    for (QObject* object : m_paraWidgets) {
        if (auto* field = dynamic_cast<UICommon*>(object)) {
            // Each field adds its value and whether its widget is enabled, two entries per field
            // in m_paraWidgets' order, so enabling a field alone counts as an edit.
            values << fromUtf8(field->getValue())
                   << QString::number(field->getWidget() && field->getWidget()->isEnabled());
        }
    }
    return values;
}

bool UIPluginConfig::save()
{
    // Order: bind the form, write the general settings, clear the all-default flag, then let each
    // field write into the configuration.
    bindFormToConfig();
    saveUI();
    if (m_config)
        m_config->setAllDefault(false);

    // Every field is saved, also after an empty required one.
    int emptyRequired = 0;
    for (QObject* object : std::as_const(m_paraWidgets)) {
        if (auto* field = dynamic_cast<UICommon*>(object))
            emptyRequired += field->save(m_config.ptr());
    }

    // The snapshot is taken before any question, so isEdited answers false afterwards even when
    // the save answers false.
    m_savedValues = shownValues();
    bool result = true;
    if (emptyRequired != 0)
        result = m_modal && askToIgnoreRequiredParameters();
    emit saved();
    return result;
}

bool UIPluginConfig::askToIgnoreRequiredParameters()
{
    QMessageBox box(QMessageBox::Question, tr("Require some parameters"),
                    tr("Some parameters(the yellow fields) are required parameter\r\n"
                       "do you want to ignore these required parameters?"),
                    QMessageBox::NoButton, this);
    // Action roles: neither button may be taken for an escape button.
    QPushButton* ignore = box.addButton(tr("&Ignore"), QMessageBox::ActionRole);
    QPushButton* cancel = box.addButton(tr("&Cancel"), QMessageBox::ActionRole);
    box.setDefaultButton(cancel);
    box.exec();
    // Any outcome but a click on Ignore answers false; Cancel is the default button for Enter.
    return box.clickedButton() == ignore;
}

void UIPluginConfig::onOK()
{
    // save always runs first; the dialog closes only when it is modal and the save answered true.
    if (save() && m_modal)
        accept();
}

void UIPluginConfig::onCancel()
{
    if (m_modal)
        reject();
}

void UIPluginConfig::onRun()
{
    // The save's result is not checked, so the runner gets the values shown even when required
    // fields are empty.
    save();
    if (!m_runner)
        return;

    const QString logFile =
        m_variables ? fromUtf8(m_variables->getResolvedVariable("BUILDLOGFILENAME")) : QString();
    // A runner that is busy refuses the node; the run going on stays as it is.
    if (!m_runner->assignSingleTask(m_doc, m_plugin, m_config, m_variables, logFile)) {
        QMessageBox::warning(this, tr("Start Execution"),
                             tr("Can not start execution, because current work is still executing."),
                             QMessageBox::Ok);
        return;
    }
    m_runner->start(false);
    emit running();
    if (m_modal)
        accept();
}

void UIPluginConfig::onSetFailCondition()
{
    if (!m_config)
        return;
    const XPtr<ReturnValue> returnValues = m_config->getReturnValues();
    const QString condition = returnValues ? fromUtf8(returnValues->getFailCondition()) : QString();

    UIConditionEditDlg dialog(returnValues, condition, tr("Ignore failure for current node"),
                              tr("Setup Fail Condition for Current Node"), false, nullptr, nullptr, false,
                              Qt::WindowFlags());
    // Rejecting changes nothing; accepting writes the condition when return values exist and shows
    // its display name, and as shownValues leaves the fail condition out, this change alone does
    // not make isEdited true.
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (returnValues)
        returnValues->setFailCondition(toUtf8(dialog.getCondition()));
    m_form._failCondition->setText(dialog.getConditionDisplayName());
}

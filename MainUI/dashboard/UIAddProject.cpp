/*
 * Dialog that gathers a new project's build file, name, log folder, schedule switch and triggers,
 * which the caller reads once it is accepted. Choosing a build file reads the project name and log
 * folder from it through readProjectVariables. Triggers are added and edited through
 * UITriggerDialog into m_triggers, and the tree is rebuilt from that list after each change. OK
 * closes the dialog only when the build file field names an existing file, not a folder.
 */
#include "UIAddProject.h"

#include "BuildFileDialog.h"
#include "PlainText.h"
#include "ProjectVariables.h"
#include "UITriggerDialog.h"

#include <QDir>
#include <QFileInfo>

UIAddProject::UIAddProject(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setupUi(this);
    // The three tool buttons edit m_triggers; the other slots are named for the form's own
    // automatic connections.
    connect(_tbAddTrigger, &QToolButton::clicked, this, &UIAddProject::onAddTrigger);
    connect(_tbDeleteTrigger, &QToolButton::clicked, this, &UIAddProject::onDeleteTrigger);
    connect(_tbEditTrigger, &QToolButton::clicked, this, &UIAddProject::onEditTrigger);
}

UIAddProject::~UIAddProject() = default;

void UIAddProject::setBuildFile(const QString& path)
{
    _ibBuildFile->setText(QDir::toNativeSeparators(path));
    // A file that does not load tells no name and no log folder; what the
    // previous file told belongs to that file.
    QString projectName;
    QString logDir;
    // Reads from the field's native-separator text. Both locals start empty, so a failed read
    // clears the name field and m_logDir instead of keeping the earlier file's values.
    readProjectVariables(_ibBuildFile->text(), projectName, logDir);
    _ibProjectName->setText(projectName);
    m_logDir = logDir;
}

void UIAddProject::_fbBuildfile_clicked()
{
    const QString path = askForBuildFile(this, tr("Choose a build setting file"), _ibBuildFile->text());
    if (!path.isEmpty())
        setBuildFile(path);
}

void UIAddProject::_btnOK_clicked()
{
    if (_ibBuildFile->text().isEmpty()) {
        PlainMessageBox::information(this, tr("Input Error"), tr("The build file should not be empty"),
                                     QMessageBox::Ok);
        return;
    }
    // A project whose build file is not there can never run.
    const QFileInfo buildFile(_ibBuildFile->text());
    // A folder also exists, so it is tested separately to give a message that says which case it
    // is.
    if (!buildFile.exists() || buildFile.isDir()) {
        const QString reason = buildFile.isDir() ? tr("The build file %1 is a folder")
                                                 : tr("The build file %1 does not exist");
        PlainMessageBox::warning(this, tr("Input Error"), reason.arg(_ibBuildFile->text()), QMessageBox::Ok);
        return;
    }
    accept();
}

void UIAddProject::_btnCancel_clicked()
{
    reject();
}

int UIAddProject::currentTriggerRow() const
{
    QTreeWidgetItem* item = _listTriggers->currentItem();
    if (!item)
        return -1;
    const int row = _listTriggers->indexOfTopLevelItem(item);
    // A row index past the end of m_triggers gives -1, so the edit and delete slots never index
    // beyond the list.
    return row < m_triggers.size() ? row : -1;
}

void UIAddProject::onAddTrigger()
{
    UITriggerDialog dialog(XPtr<TriggerItem>(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Appended at the end, then the whole tree is rebuilt, so rows follow the list order.
    m_triggers.append(dialog.trigger());
    refreshTriggerList();
}

void UIAddProject::onEditTrigger()
{
    const int row = currentTriggerRow();
    if (row < 0)
        return;
    UITriggerDialog dialog(m_triggers.at(row), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The edited trigger replaces the old one at the same index; a cancelled dialog leaves both
    // the list and the rows untouched.
    m_triggers[row] = dialog.trigger();
    refreshTriggerList();
}

void UIAddProject::onDeleteTrigger()
{
    const int row = currentTriggerRow();
    if (row < 0)
        return;
    const XPtr<TriggerItem>& trigger = m_triggers.at(row);
    const QString question = tr("Do you want to remove this trigger: %1:%2?")
                                 .arg(trigger ? trigger->typeName() : QString(),
                                      trigger ? trigger->description() : QString());
    if (PlainMessageBox::question(this, tr("Delete trigger"), question, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The trigger and its row are removed at the same index, keeping the tree and m_triggers in
    // step without a rebuild.
    m_triggers.removeAt(row);
    delete _listTriggers->takeTopLevelItem(row);
}

void UIAddProject::refreshTriggerList()
{
    // Rows are rebuilt from scratch, one per non-null trigger, each showing the type name and the
    // description.
    _listTriggers->clear();
    for (const XPtr<TriggerItem>& trigger : std::as_const(m_triggers)) {
        if (trigger)
            new QTreeWidgetItem(_listTriggers, {trigger->typeName(), trigger->description()});
    }
}

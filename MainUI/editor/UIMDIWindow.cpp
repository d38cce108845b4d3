#include "UIMDIWindow.h"

#include "EditorMessages.h"
#include "MiniSplitter.h"
#include "UIIconMap.h"
#include "UIMultiFlowchartView.h"
#include "UIPropertyPane.h"

#include "Bramble.h"
#include "KRegularFile.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QSplitter>

namespace {

const char OutputWindowPosKey[] = "OutputWindowPos";
const char VerticalSplitterKey[] = "MDIVerticalSplitterSizes";
const char HorizontalSplitterKey[] = "MDIHorizontalSplitterSizes";
const char LastUsedDirKey[] = "LastUsedDir";
const char LastSavedFileKey[] = "LastSavedFile";

const char BuildProjectFilter[] = "Build Project File(*.tvp)";
// "*.*" would hide the names without a dot.
const char AllFilesFilter[] = "All Files(*)";

QSettings userSettings()
{
    return QSettings(QStringLiteral("Varnholt"), QStringLiteral("Tolvane"));
}

// A cut-short state is taken half-way, orientation included, so it is tried
// on a stand-in first.
void restoreSplitter(QSplitter* splitter, const QByteArray& state)
{
    QSplitter probe(splitter->orientation());
    if (probe.restoreState(state) && probe.orientation() == splitter->orientation())
        splitter->restoreState(state);
}

} // namespace

UIMDIWindow::UIMDIWindow(QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
    setWindowIcon(UIIconMap::instance()->pixmap(QStringLiteral("FlowView")));

    horizontalSplitter = new MiniSplitter(this);
    horizontalSplitter->setObjectName(QStringLiteral("horizontal_splitter"));
    horizontalSplitter->setOrientation(Qt::Horizontal);
    splitter = new MiniSplitter(horizontalSplitter);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setOrientation(Qt::Vertical);

    runner = new Bramble(splitter);
    // A build run unattended asks nobody, in its runner neither.
    runner->setUnattended(EditorMessages::isUnattended());
    connect(runner, &Bramble::finished, this, &UIMDIWindow::runStop);
    connect(runner, &Bramble::aboutToContinue, this, &UIMDIWindow::runAboutToContinue);
    connect(runner, &Bramble::updateRunToolbar, this, &UIMDIWindow::updateRunToolbar);

    auto* propertyPane = new UIPropertyPane(this);
    flowTabs = new UIMultiFlowchartView(runner, propertyPane, splitter);
    connect(flowTabs, &UIMultiFlowchartView::updateToolbar, this, &UIMDIWindow::updateToolbar);
    connect(runner, &Bramble::working, flowTabs, &UIMultiFlowchartView::onExecuting);
    connect(flowTabs, &UIMultiFlowchartView::flowViewModified, this, &UIMDIWindow::onFlowviewModified);

    splitter->addWidget(flowTabs);
    splitter->addWidget(runner);
    horizontalSplitter->addWidget(splitter);
    horizontalSplitter->addWidget(propertyPane);
    // The chart takes what the window gains or loses: the property pane
    // keeps the width it was given.
    horizontalSplitter->setStretchFactor(0, 1);
    setCentralWidget(horizontalSplitter);

    QSettings settings = userSettings();
    restoreState(settings.value(OutputWindowPosKey).toByteArray(), 0);
    // A process that ends without a save-as leaves no file for the dashboard.
    settings.setValue(LastSavedFileKey, QString());
    restoreSplitter(horizontalSplitter, settings.value(VerticalSplitterKey).toByteArray());
    restoreSplitter(splitter, settings.value(HorizontalSplitterKey).toByteArray());
}

UIMDIWindow::~UIMDIWindow()
{
    QSettings settings = userSettings();
    settings.setValue(VerticalSplitterKey, horizontalSplitter->saveState());
    settings.setValue(HorizontalSplitterKey, splitter->saveState());
    // The flow tabs go first: the property pane may show one of their items
    // and applies its edits while both live.
    delete flowTabs;
    flowTabs = nullptr;
}

bool UIMDIWindow::load(const QString& name)
{
    // Replacing the document under a running build would change what it runs.
    if (!flowTabs || runner->isRunning())
        return false;
    // Opening a FIFO or a device could block for ever, or read without end.
    {
        QFile test(name);
        const KFileOpen opened = openRegularFile(test, QIODevice::ReadOnly);
        if (opened != KFileOpen::Opened) {
            const QString text = opened == KFileOpen::NotRegular
                ? tr("File %1 can not be opened properly. It is not a regular file.").arg(name)
                : tr("File %1 can not be opened properly.").arg(name);
            EditorMessages::warning(this, tr("Open File Error"), text, QMessageBox::Ok, QMessageBox::Ok);
            return false;
        }
    }
    if (!flowTabs->load(name))
        return false;
    fileName = name;
    setWindowTitle(name);
    // The charts report their own state; a build of variables only has none.
    onFlowviewModified(false);
    return true;
}

bool UIMDIWindow::save()
{
    return saveFile(true);
}

bool UIMDIWindow::saveFile(bool confirm)
{
    if (!flowTabs)
        return false;
    if (fileName.isEmpty())
        return saveAs(documentTitle());
    if (confirm && !mayOverwrite(fileName))
        return false;
    if (!flowTabs->save(fileName))
        return false;
    emit message(tr("File %1 saved").arg(fileName), 2000);
    setWindowTitle(fileName);
    // The title's mark and the close question follow one flag. The charts
    // clear it as they are saved, but a build of variables only has none.
    onFlowviewModified(false);
    return true;
}

bool UIMDIWindow::saveAs(const QString& defaultName)
{
    const QString lastUsedDir = userSettings().value(LastUsedDirKey).toString();
    const QString startPath = lastUsedDir.isEmpty() ? QString() : lastUsedDir + QLatin1Char('/') + defaultName;

    QFileDialog dialog(this, tr("Save Build Project"), startPath);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The replace question below is the only one.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QString::fromLatin1(BuildProjectFilter), QString::fromLatin1(AllFilesFilter)});
    QString name;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        name = dialog.selectedFiles().constFirst();
    if (name.isEmpty()) {
        emit message(tr("Saving aborted"), 2000);
        return false;
    }
    if (dialog.selectedNameFilter() == QLatin1String(BuildProjectFilter)
        && QFileInfo(name).suffix().toUpper() != QLatin1String("TVP"))
        name += QLatin1String(".tvp");

    if (QFileInfo::exists(name)
        && EditorMessages::warning(this, tr("File already exist"),
                                   tr("File already exist, do you want to replace %1?").arg(name),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel,
                                   QMessageBox::Yes)
               != QMessageBox::Yes)
        return false;

    const QString previousName = fileName;
    fileName = name;
    userSettings().setValue(LastUsedDirKey, QFileInfo(name).absolutePath());
    if (!save()) {
        fileName = previousName;
        return false;
    }
    // The dashboard adds a project for this file, so it must exist.
    userSettings().setValue(LastSavedFileKey, name);
    return true;
}

bool UIMDIWindow::mayOverwrite(const QString& name)
{
    // Another program (a build the dashboard started, an editor) wrote the
    // file meanwhile: writing this window's older copy over it would lose
    // what it wrote, a build number for one.
    const XPtr<KMultiFlowDoc> document = flowTabs ? flowTabs->document() : XPtr<KMultiFlowDoc>();
    if (!document || !document->isFileChangedOnDisk(name.toUtf8().toStdString()))
        return true;
    const int answer = EditorMessages::warning(
        this, tr("File Changed on Disk"),
        tr("%1 was changed on disk since this window opened or saved it.\r\n"
           "Overwrite it with the build shown here?")
            .arg(name),
        {tr("&Overwrite"), tr("&Cancel")}, 0, 1);
    if (answer == 0)
        return true;
    emit message(tr("Saving aborted"), 2000);
    return false;
}

QString UIMDIWindow::documentTitle() const
{
    QString title = windowTitle();
    if (title.endsWith(QLatin1Char('*')))
        title.chop(1);
    return title;
}

double UIMDIWindow::zoomFactor() const
{
    return flowTabs ? flowTabs->zoomFactor() : 1.0;
}

DRAWINGMODE UIMDIWindow::drawingMode() const
{
    return flowTabs ? flowTabs->drawingMode() : SelectionMode;
}

KVariableManager* UIMDIWindow::variableManager() const
{
    return flowTabs ? flowTabs->variableManager() : nullptr;
}

void UIMDIWindow::help()
{
    EditorMessages::about(this, tr("Tolvane"), tr("Tolvane draws, runs and debugs build files."));
}

void UIMDIWindow::clear()
{
    if (flowTabs)
        flowTabs->clear();
}

void UIMDIWindow::onDrawModeChange(DRAWINGMODE mode)
{
    if (flowTabs)
        flowTabs->setDrawingMode(mode);
}

void UIMDIWindow::onDelete()
{
    if (flowTabs)
        flowTabs->onDelete();
}

void UIMDIWindow::copy()
{
    if (flowTabs)
        flowTabs->copy();
}

void UIMDIWindow::paste()
{
    if (flowTabs)
        flowTabs->paste();
}

void UIMDIWindow::onEnvVarEdit()
{
    if (flowTabs)
        flowTabs->onEnvVarEdit();
}

void UIMDIWindow::showOutputWindow(bool bShow)
{
    runner->setVisible(bShow);
}

void UIMDIWindow::enlarge()
{
    if (flowTabs)
        flowTabs->enlarge();
}

void UIMDIWindow::shrink()
{
    // The canvas only grows; shrinking it is not settled.
    if (flowTabs)
        flowTabs->enlarge();
}

void UIMDIWindow::zoomIn()
{
    if (flowTabs)
        flowTabs->scale(1.25, 1.25);
}

void UIMDIWindow::zoom(double factor)
{
    if (flowTabs)
        flowTabs->zoom(factor);
}

void UIMDIWindow::zoomOut()
{
    if (flowTabs)
        flowTabs->scale(0.8, 0.8);
}

void UIMDIWindow::mirror()
{
    // The flow tabs scale by positive factors only, so this shows nothing yet.
    if (flowTabs)
        flowTabs->scale(-1.0, 1.0);
}

void UIMDIWindow::moveL()
{
    if (flowTabs)
        flowTabs->translate(-16, 0);
}

void UIMDIWindow::moveR()
{
    if (flowTabs)
        flowTabs->translate(16, 0);
}

void UIMDIWindow::moveU()
{
    if (flowTabs)
        flowTabs->translate(0, -16);
}

void UIMDIWindow::moveD()
{
    if (flowTabs)
        flowTabs->translate(0, 16);
}

void UIMDIWindow::print()
{
    if (flowTabs)
        flowTabs->print();
}

void UIMDIWindow::setStartNode()
{
    if (flowTabs)
        flowTabs->setStartNode();
}

void UIMDIWindow::onAddNode(QString& nodeId)
{
    if (flowTabs)
        flowTabs->addNode(nodeId);
}

bool UIMDIWindow::isRunning() const
{
    return runner && runner->isRunning();
}

bool UIMDIWindow::start(bool bDebugMode)
{
    if (!runner)
        return false;
    if (runner->isRunning()) {
        if (EditorMessages::question(this, tr("Start Execution"),
                                     tr("Can not start execution, because current work is still executing, "
                                        "stop current work?"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return false;
        runner->stop();
    }
    if (fileName.isEmpty())
        EditorMessages::warning(this, tr("Save Changes"), tr("Please save %1 before running").arg(documentTitle()),
                                QMessageBox::Ok, QMessageBox::Ok);
    // The run goes on with the document in memory even when the save did
    // not; the run saves it at its end in any case, so this save asks
    // nothing about the file on disk either.
    saveFile(false);
    return flowTabs && flowTabs->start(bDebugMode);
}

void UIMDIWindow::pause()
{
    if (runner)
        runner->pause();
}

void UIMDIWindow::step()
{
    if (runner)
        runner->step();
}

void UIMDIWindow::go()
{
    if (runner)
        runner->go();
}

void UIMDIWindow::stop()
{
    if (runner)
        runner->stop();
}

void UIMDIWindow::stopOnTerminationSignal()
{
    if (runner)
        runner->stopOnTerminationSignal();
}

void UIMDIWindow::addBreakpoint()
{
    if (flowTabs)
        flowTabs->addBreakpoint();
}

void UIMDIWindow::removeBreakpoint()
{
    if (flowTabs)
        flowTabs->removeBreakpoint();
}

void UIMDIWindow::removeAllBreakpoint()
{
    if (flowTabs)
        flowTabs->removeAllBreakpoint();
}

void UIMDIWindow::onFlowviewModified(bool bModified)
{
    modified = bModified;
    const QString title = documentTitle();
    if (title.isEmpty())
        return;
    setWindowTitle(bModified ? title + QLatin1Char('*') : title);
}

void UIMDIWindow::closeEvent(QCloseEvent* event)
{
    userSettings().setValue(OutputWindowPosKey, saveState(0));
    if (mayClose())
        event->accept();
    else
        event->ignore();
}

bool UIMDIWindow::mayClose()
{
    // Edits waiting in the property pane go into the flow; they marked the
    // window modified when they were made, so the question below agrees
    // with the title.
    if (auto* pane = findChild<UIPropertyPane*>())
        pane->applyEdits();
    bool accept = true;
    bool stopFirst = true;
    if (modified) {
        const QMessageBox::StandardButton answer = EditorMessages::warning(
            this, tr("Save Changes"),
            tr("Build setting modified, save changes to %1 before closing?").arg(documentTitle()),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No, QMessageBox::Yes);
        // Closing after a failed save would lose the edits.
        if ((answer == QMessageBox::Yes && !save()) || (answer != QMessageBox::Yes && answer != QMessageBox::No)) {
            accept = false;
            stopFirst = false;
        }
    }
    if (stopFirst)
        stop();
    if (runner && runner->isRunning()) {
        EditorMessages::warning(this, tr("Can not close project"),
                                tr("Current Build Project is still running, can not close project"),
                                QMessageBox::Ok, QMessageBox::Ok);
        accept = false;
    }
    return accept;
}

#pragma once

#include "TolvaneEditorGlobal.h"

#include "DrawingMode.h"

#include <QMainWindow>
#include <QString>

class Bramble;
class KVariableManager;
class MiniSplitter;
class UIMultiFlowchartView;

// The window of one build file inside the main window's MDI area: the flow
// tabs above the runner that runs the file and shows its logs, the property
// pane on the right. It keeps the file name and the modified state in its
// title, loads and saves the file, starts runs and refuses to close while
// its build runs.
class TOLVANE_EDITOR_EXPORT UIMDIWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit UIMDIWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~UIMDIWindow() override;

    // Opens a build file into this window. A file that cannot be read, a
    // load the user cancels or a running build leave the window as it was;
    // true when the file (or what could be read of it) is shown.
    bool load(const QString& fileName);
    // Saves under the file name, or asks for one when there is none; true
    // once the file is written. A file that someone else wrote since this
    // window last loaded or saved it is overwritten only when the user says
    // so.
    bool save();
    // Asks for a file name and saves under it; a failed save keeps the old
    // name. True once the file is written.
    bool saveAs(const QString& defaultName);

    QString documentTitle() const;
    QString currentFileName() const { return fileName; }
    bool isModified() const { return modified; }
    // Whether this window's build runs.
    bool isRunning() const;

    double zoomFactor() const;
    DRAWINGMODE drawingMode() const;
    KVariableManager* variableManager() const;

signals:
    void message(const QString& text, int timeoutMs);
    void runStop();
    // The runner's aboutToContinue(): a stop known but not yet handled may
    // end the run here.
    void runAboutToContinue();
    void updateRunToolbar();
    void updateToolbar();

public slots:
    void help();
    void clear();
    void onDrawModeChange(DRAWINGMODE mode);
    void onDelete();
    void copy();
    void paste();
    void onEnvVarEdit();
    void showOutputWindow(bool bShow);
    void enlarge();
    void shrink();
    void zoomIn();
    void zoom(double factor);
    void zoomOut();
    void mirror();
    void moveL();
    void moveR();
    void moveU();
    void moveD();
    void print();
    void setStartNode();
    void onAddNode(QString& nodeId);
    // Starts a run of the document; true when one is going afterwards (no
    // run: no `runStop` will come for it).
    bool start(bool bDebugMode);
    void pause();
    void step();
    void go();
    void stop();
    // The stop of a batch run whose program was told to end.
    void stopOnTerminationSignal();
    void addBreakpoint();
    void removeBreakpoint();
    void removeAllBreakpoint();
    void onFlowviewModified(bool bModified);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Asks whether the window may close; saving or stopping as answered.
    bool mayClose();
    // save(), asking first over a file changed on disk when confirm is set.
    bool saveFile(bool confirm);
    // Whether the file may be written: not changed on disk since, or the
    // user chose to overwrite it.
    bool mayOverwrite(const QString& name);

    UIMultiFlowchartView* flowTabs = nullptr;
    Bramble* runner = nullptr;
    MiniSplitter* splitter = nullptr;
    MiniSplitter* horizontalSplitter = nullptr;
    QString fileName;
    bool modified = false;
};

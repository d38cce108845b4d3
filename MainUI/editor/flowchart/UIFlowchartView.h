#pragma once

#include "TolvaneEditorGlobal.h"

#include "DrawingMode.h"

#include "KBaseLink.h"
#include "KBaseNode.h"
#include "KFlowDoc.h"
#include "KMultiFlowDoc.h"
#include "XPtr.h"

#include <QGraphicsView>

class Bramble;
class QPrinter;
class UIFlowchartCanvas;
class UILinkWidget;
class UINodeWidget;

// Shows one flow of a build file and edits it: every edit changes the model
// and the chart items together and reports flowViewModified(true).
class TOLVANE_EDITOR_EXPORT UIFlowchartView : public QGraphicsView
{
    Q_OBJECT
public:
    // A null flow gives the view a new empty one. The runner is borrowed and
    // may be null; its steps are followed.
    UIFlowchartView(const XPtr<KFlowDoc>& flow, const XPtr<KMultiFlowDoc>& doc, Bramble* runner,
                    QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~UIFlowchartView() override;

    XPtr<KFlowDoc> flow() const { return m_flow; }
    // The build file the flow belongs to; its items' dialogs edit it.
    XPtr<KMultiFlowDoc> document() const { return m_doc; }

    // The view owns its canvas from here on.
    void setCanvas(UIFlowchartCanvas* canvas);
    // Makes the chart items anew from the flow; files without a version keep
    // positions in the old units.
    void buildScene(bool oldFormat);

    // Writes every item's state into the model before a save; the view stays
    // modified until markSaved().
    void writeToModel();
    // After the build file was written: the view is no longer modified.
    void markSaved();

    void clearRunMarks();
    // Every node item takes the node size of the global settings again.
    void applyNodeSize();
    // Adds a node of the plugin with that index text below the last one
    // added; true when a node was made.
    bool addNode(const QString& pluginName);
    void setStartNode();
    void addBreakpoint();
    void removeBreakpoint();
    void removeAllBreakpoint();

    void setDrawingMode(DRAWINGMODE mode);
    DRAWINGMODE drawingMode() const { return m_mode; }
    // Factors above 0 scale; -1 fits the window, -2 the width.
    void zoom(double factor);
    // Grows the canvas by a third in each direction.
    void enlarge();
    void print(QPrinter* printer);
    // Selects the next node, in the direction given, whose text matches;
    // false when no further one does.
    bool find(const QString& text, bool forward, bool caseSensitive, bool wholeWord);
    void resetFind();

signals:
    void status(const QString& text);
    void nodeChanged(bool nodeSelected);
    void selectNode(UINodeWidget* node);
    void selectLink(UILinkWidget* link);
    void flowViewModified(bool modified);

public slots:
    void saveSelectedNode();
    void onDeleteWidget();
    void copy();
    void paste();
    void onEnvVarEdit();
    void onExecuting(const KBaseNodeXPtr& workingNode, const KBaseLinkXPtr& workingLink);
    void onExeResult(const KBaseNodeXPtr& workingNode, const QString& result);

private:
    XPtr<KFlowDoc> m_flow;
    XPtr<KMultiFlowDoc> m_doc;
    Bramble* m_runner = nullptr;
    DRAWINGMODE m_mode = SelectionMode;
    bool m_modified = false;
};

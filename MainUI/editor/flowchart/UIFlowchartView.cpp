#include "UIFlowchartView.h"

#include "UIFlowchartCanvas.h"

#include "Bramble.h"

UIFlowchartView::UIFlowchartView(const XPtr<KFlowDoc>& flow, const XPtr<KMultiFlowDoc>& doc, Bramble* runner,
                                 QWidget* parent, Qt::WindowFlags flags)
    : QGraphicsView(parent)
    , m_flow(flow ? flow : XPtr<KFlowDoc>(new KFlowDoc))
    , m_doc(doc)
    , m_runner(runner)
{
    setStyleSheet(QStringLiteral("QGraphicsView{border: 0px;}"));
    setWindowFlags(flags);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setSceneRect(0, 0, 1000, 2000);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(false);
    if (m_runner) {
        connect(m_runner, &Bramble::finishedOneStep, this, &UIFlowchartView::nodeChanged);
        connect(m_runner, &Bramble::stepExeResult, this, &UIFlowchartView::onExeResult);
    }
}

UIFlowchartView::~UIFlowchartView() = default;

void UIFlowchartView::setCanvas(UIFlowchartCanvas* canvas)
{
    if (canvas)
        canvas->setParent(this);
    setScene(canvas);
    setInteractive(true);
    centerOn(0, 0);
}

void UIFlowchartView::buildScene(bool /*oldFormat*/)
{
}

void UIFlowchartView::writeToModel()
{
}

void UIFlowchartView::markSaved()
{
    m_modified = false;
    emit flowViewModified(false);
}

void UIFlowchartView::clearRunMarks()
{
}

void UIFlowchartView::applyNodeSize()
{
}

bool UIFlowchartView::addNode(const QString& /*pluginName*/)
{
    return false;
}

void UIFlowchartView::setStartNode()
{
}

void UIFlowchartView::addBreakpoint()
{
}

void UIFlowchartView::removeBreakpoint()
{
}

void UIFlowchartView::removeAllBreakpoint()
{
}

void UIFlowchartView::setDrawingMode(DRAWINGMODE mode)
{
    m_mode = mode;
}

void UIFlowchartView::zoom(double /*factor*/)
{
}

void UIFlowchartView::enlarge()
{
}

void UIFlowchartView::print(QPrinter* /*printer*/)
{
}

bool UIFlowchartView::find(const QString& /*text*/, bool /*forward*/, bool /*caseSensitive*/, bool /*wholeWord*/)
{
    return false;
}

void UIFlowchartView::resetFind()
{
}

void UIFlowchartView::saveSelectedNode()
{
}

void UIFlowchartView::onDeleteWidget()
{
}

void UIFlowchartView::copy()
{
}

void UIFlowchartView::paste()
{
}

void UIFlowchartView::onEnvVarEdit()
{
}

void UIFlowchartView::onExecuting(const KBaseNodeXPtr& /*workingNode*/, const KBaseLinkXPtr& /*workingLink*/)
{
}

void UIFlowchartView::onExeResult(const KBaseNodeXPtr& /*workingNode*/, const QString& /*result*/)
{
}

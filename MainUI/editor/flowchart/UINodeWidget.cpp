#include "UINodeWidget.h"

#include "UILinkWidget.h"

#include "UIGlobalSetting.h"
#include "UIPluginConfig.h"

#include <cstdlib>

UINodeWidget::UINodeWidget(QGraphicsScene* /*scene*/, UIFlowchartView* view)
    : m_view(view)
{
    setFlags(ItemIsMovable | ItemIsSelectable);
}

UINodeWidget::~UINodeWidget() = default;

void UINodeWidget::setNode(const XPtr<KBaseNode>& node)
{
    m_node = node;
}

void UINodeWidget::setIcon(const QPixmap& /*pixmap*/)
{
    applySizeSetting();
}

QString UINodeWidget::displayName() const
{
    return m_node ? QString::fromStdString(m_node->getDisplayName()) : QString();
}

void UINodeWidget::setStartNode(bool start)
{
    if (m_node)
        m_node->setStartNode(start);
}

void UINodeWidget::setBreakpoint(bool on)
{
    if (m_node)
        m_node->setBreakpoint(on);
}

void UINodeWidget::toggleBreakpoint()
{
    if (m_node)
        setBreakpoint(!m_node->isBreakpoint());
}

bool UINodeWidget::isEndNode() const
{
    return m_node && !m_node->getForwardLinks();
}

void UINodeWidget::loadProperties()
{
    if (m_node)
        setPos(std::atoi(m_node->getProperty("x").c_str()), std::atoi(m_node->getProperty("y").c_str()));
}

void UINodeWidget::savePosition()
{
    if (!m_node)
        return;
    m_node->setProperty("x", int(pos().x()));
    m_node->setProperty("y", int(pos().y()));
}

void UINodeWidget::refresh()
{
}

void UINodeWidget::applySizeSetting()
{
    const UIGlobalSetting& settings = UIGlobalSetting::instance();
    setRect(0, 0, settings.get(QStringLiteral("NodeWidth"), 318), settings.get(QStringLiteral("NodeHeight"), 80));
    updateLinks();
}

void UINodeWidget::addLink(UILinkWidget* link)
{
    if (link && !m_links.contains(link))
        m_links.append(link);
}

void UINodeWidget::removeLink(UILinkWidget* link)
{
    m_links.removeAll(link);
}

void UINodeWidget::updateLinks()
{
    for (UILinkWidget* link : std::as_const(m_links))
        link->updatePosition();
}

void UINodeWidget::setHighlighted(bool /*on*/)
{
}

void UINodeWidget::setRunning(bool running)
{
    m_running = running;
}

void UINodeWidget::setResult(const QString& text)
{
    m_running = false;
    m_resultText = text;
}

QRectF UINodeWidget::nodeSceneRect() const
{
    return mapRectToScene(rect());
}

int UINodeWidget::hitOffset(const QPointF& p) const
{
    const int x0 = int(pos().x());
    const int y0 = int(pos().y());
    if (p.x() < x0 || p.x() > x0 + int(rect().width()) || p.y() < y0 || p.y() > y0 + int(rect().height()))
        return 0;
    return int(p.x() + p.y() - x0 - y0);
}

UIPluginConfig* UINodeWidget::createConfigDialog(Bramble* /*runner*/, KVariableManager* /*variables*/)
{
    return nullptr;
}

void UINodeWidget::showConfigDialog(Bramble* /*runner*/)
{
}

void UINodeWidget::resolveVersion()
{
}

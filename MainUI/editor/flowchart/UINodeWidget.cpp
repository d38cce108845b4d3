/*
 * Draws one flow node as a rectangle item: a title band with the plugin icon and display name, a
 * run status, parameter lines laid out by NodeTextLayout::compute, and a bottom row with the
 * breakpoint and "On Failure" marks. refresh copies the name and the parameters out of the node's
 * plugin configuration, and paint uses only those copies and the run-state flags. The item keeps
 * the links that registered with it and moves them through updateLinks when its size changes. It
 * reads and writes its position as the node's "x" and "y" properties and opens the configuration
 * dialogs for the node.
 */
#include "UINodeWidget.h"

#include "ChartExtent.h"

#include "EditorMessages.h"
#include "UIFlowchartView.h"
#include "UILinkWidget.h"

#include "UIPluginConfig.h"
#include "UIPluginConfigDiff.h"

#include "IConfigItem.h"
#include "KMultiFlowDoc.h"
#include "ReturnValue.h"
#include "UIGlobalSetting.h"
#include "UIHelp.h"
#include "UIIconMap.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>

#include <cmath>
#include <limits>

namespace {

using ChartExtent::MaxCoordinate;
using ChartExtent::truncated;

// A position property as atoi reads it (leading blanks, a sign, decimal
// digits); 0 without digits or outside the chart's extent.
int positionFromText(const std::string& text)
{
    // Whitespace is the C-locale isspace set, as atoi skips it.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        value = value * 10 + (text[i] - '0');
        // Stopping once the value passes MaxCoordinate also keeps long digit strings from
        // overflowing. Examples: "  +42abc" reads as 42, "-7" as 0, "-0" as 0, and "x" as 0.
        if (value > MaxCoordinate)
            return 0;
    }
    if (!digits || (negative && value != 0))
        return 0;
    return int(value);
}

// The "checkbox" pixmap every node item draws, held by the application
// object and given up before the application's GUI goes.
class SharedNodePixmaps : public QObject
{
public:
    // As a child of the application object, the pixmaps go with the application when the post
    // routine has not freed them first.
    explicit SharedNodePixmaps(QObject* application)
        : QObject(application)
        , checkbox(UIIconMap::instance()->pixmap(QStringLiteral("checkbox")))
    {
        setObjectName(QStringLiteral("UINodeWidget shared pixmaps"));
    }

    const QPixmap checkbox;
};

// The QPointer turns null once the object is deleted, by either path, so loadSharedPixmaps can
// tell that it must load again.
QPointer<SharedNodePixmaps> sharedPixmaps;

void releaseSharedPixmaps()
{
    delete sharedPixmaps.data();
}

SharedNodePixmaps* loadSharedPixmaps()
{
    // Without an application there is nothing to parent the object to, and the answer is null.
    if (!sharedPixmaps && QCoreApplication::instance()) {
        sharedPixmaps = new SharedNodePixmaps(QCoreApplication::instance());
        // Post routines run once, at the start of the application's
        // destruction: each application that loads the pixmap registers anew.
        qAddPostRoutine(&releaseSharedPixmaps);
    }
    return sharedPixmaps.data();
}

QFont parameterFont(QFont font, bool bold)
{
    // The font arrives by value, so the caller's font is left unchanged.
    if (bold)
        font.setWeight(QFont::Bold);
    font.setPointSize(8);
    return font;
}

const char* const OnFailureText = "On Failure";

const QColor TitleBandColor(186, 186, 186);
const QColor PlainFillColor(248, 248, 248);
const QColor StartFillColor(0, 200, 0);

// Relative luminance as the contrast of text is measured.
qreal luminance(const QColor& color)
{
    // Converts an sRGB channel from 0 to 1 to linear light before the channels are weighted.
    const auto linear = [](qreal channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

qreal contrast(const QColor& a, const QColor& b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    // Example: black on white is (1 + 0.05) / (0 + 0.05) = 21. The title band (186 gray) has a
    // luminance of about 0.49, so pure red (0.2126) reaches only about 2.1 on it and is darkened.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The least contrast of a node's texts with what is behind them: they are
// small, and small text needs 4.5:1 to read well.
const qreal LeastTextContrast = 4.5;

// The frame colour where a text in it can be read on the background, else
// a darker shade of its hue, so that the state still shows in the text. The
// shade reaches a little more than the least contrast: antialiased strokes
// lose some of theirs.
QColor textColorOn(const QColor& frame, const QColor& background)
{
    // A handful of pairs, asked at every paint of every node: found once.
    static QHash<quint64, QRgb> found;
    // The frame's colour fills the high 32 bits of the key and the background's colour the low 32
    // bits, alpha included, so each pair has its own entry.
    const quint64 key = (quint64(frame.rgb()) << 32) | background.rgb();
    const auto known = found.constFind(key);
    if (known != found.cend())
        return QColor::fromRgb(known.value());
    QColor shade = frame.toHsv();
    if (contrast(frame, background) < LeastTextContrast) {
        // The brightness value goes down one step at a time, keeping hue and saturation, until the
        // contrast reaches 4.6. Blue on the title band starts at about 4.4 and needs only a few
        // steps.
        for (int value = shade.value(); value > 0; --value) {
            shade.setHsv(shade.hsvHue(), shade.hsvSaturation(), value);
            if (contrast(shade, background) >= LeastTextContrast + 0.1)
                break;
        }
    }
    found.insert(key, shade.rgb());
    return shade.toRgb();
}

} // namespace

NodeTextLayout NodeTextLayout::compute(qreal width, qreal height, const QStringList& names, const QStringList& values,
                                       const QFont& plain, const QFont& bold, const QSize& checkboxSize,
                                       QPaintDevice* paintDevice)
{
    const QFontMetricsF plainMetrics = paintDevice ? QFontMetricsF(plain, paintDevice) : QFontMetricsF(plain);
    const QFontMetricsF boldMetrics = paintDevice ? QFontMetricsF(bold, paintDevice) : QFontMetricsF(bold);
    NodeTextLayout layout;
    // limit keeps the parameter lines clear of the bottom row. y starts below the title band,
    // which ends at 17.
    const qreal limit = height - 8 - 5;
    qreal y = 18.0;
    // Names and values pair by index; entries beyond the shorter list are ignored.
    const int count = std::min(names.size(), values.size());
    for (int i = 0; i < count; ++i) {
        Line line;
        line.name = names.at(i);
        const QString value = values.at(i);
        qreal x = 6;
        // "TRUE" in any case turns the line into a checkbox with the name, and no value is drawn.
        // Any other value is shown in bold after "name: ".
        if (value.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
            line.checkbox = true;
            // The checkbox is centred in the 12-high row and placed at x 6; the name starts 8 past
            // its right side.
            line.checkboxPos = QPointF(6, truncated((12 - checkboxSize.height()) / 2.0 + y));
            x = checkboxSize.width() + 4 + 4;
        } else {
            line.name += QStringLiteral(": ");
        }
        const QRectF row(x, y, (width - 2) - x, 12.0);
        line.nameRect = row;
        if (!line.checkbox) {
            line.value = value;
            const QRectF nameBox = plainMetrics.boundingRect(row, Qt::AlignVCenter, line.name);
            const QRectF valueBox = boldMetrics.boundingRect(row, Qt::AlignVCenter, value);
            const qreal nameEnd = nameBox.x() + nameBox.width();
            // The value stays on the name's row only if it fits between the name's end and the
            // right edge. Otherwise it moves to the next row, indented to 12.
            if (width - nameEnd > valueBox.width()) {
                line.valueRect = QRectF(truncated(nameEnd), truncated(y), truncated(width - nameEnd), 12);
            } else {
                y += 10;
                line.valueRect = QRectF(12, truncated(y), truncated(width - 12), 12);
            }
        }
        layout.lines.append(line);
        y += 10;
        // Example at height 80: limit is 67. After the fifth line y is 68 and 68 + 8 > 67, so the
        // ellipsis row is set at 68 and bottomRow is 68.
        if (y + 8 > limit) {
            layout.ellipsis = true;
            layout.ellipsisRect = QRectF(6, truncated(y), truncated(width - 12), 12);
            break;
        }
    }
    layout.bottomRow = std::max(limit, y);
    return layout;
}

// Loading the shared pixmaps here ties them to the running application before the first paint.
UINodeWidget::UINodeWidget(QGraphicsScene* /*scene*/, UIFlowchartView* view)
    : m_view(view)
{
    setFlags(ItemIsMovable | ItemIsSelectable);
    setVisible(true);
    loadSharedPixmaps();
    m_errorHandlingIcon = UIIconMap::instance()->pixmap(QStringLiteral("errorhandling"));
    m_breakpointIcon = UIIconMap::instance()->pixmap(QStringLiteral("AddBreakpoint"));
}

// The caption is a child item and goes with the item; the links are not
// touched.
UINodeWidget::~UINodeWidget() = default;

void UINodeWidget::setNode(const XPtr<KBaseNode>& node)
{
    m_node = node;
    refresh();
}

bool UINodeWidget::isUnusable() const
{
    // A widget without a node is not unusable; only a node missing its plugin or its configuration
    // is.
    return m_node && (!m_node->getExecutor() || !m_node->getExecutorConfig());
}

QString UINodeWidget::unusableReason()
{
    return QCoreApplication::translate("UINodeWidget",
                                       "This node has no plugin or no configuration of its own in the build "
                                       "file, so it can not be opened, run, checked or copied.");
}

void UINodeWidget::setIcon(const QPixmap& pixmap)
{
    // The icon is scaled to fit 16×16, keeping its aspect ratio; a null pixmap is replaced by
    // "DefaultPlugin".
    const QPixmap given = pixmap.isNull() ? UIIconMap::instance()->pixmap(QStringLiteral("DefaultPlugin")) : pixmap;
    m_icon = given.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QSizeF size = nodeSizeSetting();
    // The configured size is used when the scaled icon fits in it; otherwise the rect follows the
    // given pixmap plus a 1-unit margin on each side.
    if (m_icon.width() <= size.width() && m_icon.height() <= size.height())
        setRect(0, 0, size.width(), size.height());
    else
        setRect(0, 0, given.width() + 2, given.height() + 2);
    placeCaption();
}

QString UINodeWidget::displayName() const
{
    if (!m_node)
        return QString();
    const XPtr<PluginConfig> config = m_node->getExecutorConfig();
    if (!config)
        return QString();
    return QString::fromUtf8(config->getDisplayName());
}

void UINodeWidget::setStartNode(bool start)
{
    // An unchanged value returns before writing the node or repainting.
    if (start == m_startNode)
        return;
    m_startNode = start;
    if (m_node)
        m_node->setStartNode(start);
    update();
}

void UINodeWidget::setBreakpoint(bool on)
{
    if (on == m_breakpoint)
        return;
    m_breakpoint = on;
    if (m_node)
        m_node->setBreakpoint(on);
    update();
}

void UINodeWidget::toggleBreakpoint()
{
    setBreakpoint(!m_breakpoint);
}

bool UINodeWidget::isEndNode() const
{
    // A node without forward links ends the flow.
    return m_node && m_node->getForwardLinks() == nullptr;
}

void UINodeWidget::loadProperties()
{
    if (!m_node)
        return;
    // A missing or unreadable "x" or "y" reads as 0 (see positionFromText), so such a node is
    // placed at the chart's edge.
    setPos(positionFromText(m_node->getProperty("x")), positionFromText(m_node->getProperty("y")));
    // Assigned directly, not through setStartNode or setBreakpoint, which would write the same
    // value back to the node and repaint.
    m_startNode = m_node->isStartNode();
    m_breakpoint = m_node->isBreakpoint();
}

void UINodeWidget::savePosition()
{
    if (!m_node)
        return;
    // Positions are stored as truncated whole numbers, so a fractional position is lost on saving.
    m_node->setProperty("x", truncated(pos().x()));
    m_node->setProperty("y", truncated(pos().y()));
    refresh();
    update();
}

void UINodeWidget::refresh()
{
    // The lists are cleared first, so a node without configuration paints no parameter lines.
    m_displayName = displayName();
    m_paramNames.clear();
    m_paramValues.clear();
    if (!m_node)
        return;
    const XPtr<PluginConfig> config = m_node->getExecutorConfig();
    if (!config)
        return;
    const XPtr<IConfigItem> root = config->getParaConfigItem();
    // The children of the root configuration item are used when there is a root; otherwise the
    // configuration's flat list.
    const std::vector<XPtr<IConfigItem>>& items = root ? root->getAllChild() : config->getParaConfigItems();
    for (const XPtr<IConfigItem>& item : items) {
        // Only the exact text "FALSE" hides a parameter; parameters with no display name or an
        // empty value are skipped as well.
        if (!item || item->getAttribute("ParameterEnabled") == "FALSE")
            continue;
        const std::string& display = item->getAttribute("display");
        if (display.empty())
            continue;
        const std::string value = item->getParameterForDisplay();
        if (value.empty())
            continue;
        m_paramNames.append(QString::fromLocal8Bit(display));
        m_paramValues.append(QString::fromLocal8Bit(value));
    }
    const XPtr<ReturnValue> returnValues = config->getReturnValues();
    // Counts the fail conditions; a nonzero count makes paint draw the "On Failure" mark.
    m_failConditionSet = returnValues ? int(returnValues->getFailCondition().size()) : 0;
}

QSizeF UINodeWidget::nodeSizeSetting()
{
    const UIGlobalSetting& settings = UIGlobalSetting::instance();
    // Without settings, a node is 318×80.
    return QSizeF(settings.get(QStringLiteral("NodeWidth"), 318), settings.get(QStringLiteral("NodeHeight"), 80));
}

void UINodeWidget::applySizeSetting()
{
    const QSizeF size = nodeSizeSetting();
    // An unchanged size returns early, so links are not moved for nothing.
    if (rect().width() == size.width() && rect().height() == size.height())
        return;
    setRect(0, 0, size.width(), size.height());
    updateLinks();
}

void UINodeWidget::followSizeSettingLater()
{
    // The flag keeps repeated paints from queuing more than one call.
    if (m_sizeFollowPending)
        return;
    m_sizeFollowPending = true;
    // Queued, so the rect changes after the current paint finishes and not during it; the call
    // runs in the context of m_sizeFollower.
    QMetaObject::invokeMethod(
        &m_sizeFollower,
        [this] {
            m_sizeFollowPending = false;
            applySizeSetting();
        },
        Qt::QueuedConnection);
}

void UINodeWidget::addLink(UILinkWidget* link)
{
    // Null and duplicate links are ignored, so updateLinks moves each link once.
    if (link && !m_links.contains(link))
        m_links.append(link);
}

void UINodeWidget::removeLink(UILinkWidget* link)
{
    if (link)
        m_links.removeAll(link);
}

void UINodeWidget::updateLinks()
{
    // std::as_const keeps the loop from detaching the shared list.
    for (UILinkWidget* link : std::as_const(m_links))
        link->updatePosition();
}

void UINodeWidget::setHighlighted(bool on)
{
    if (on == m_highlighted)
        return;
    m_highlighted = on;
    update();
}

void UINodeWidget::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    m_resultShown = false;
    update();
}

void UINodeWidget::setResult(const QString& text)
{
    // The same result as the last run's still ends this step.
    m_running = false;
    m_resultShown = true;
    m_resultText = text;
    update();
}

void UINodeWidget::clearRunState()
{
    // With nothing to clear, no repaint is asked for.
    if (!m_running && !m_resultShown && m_resultText.isEmpty())
        return;
    m_running = false;
    m_resultShown = false;
    m_resultText.clear();
    update();
}

QRectF UINodeWidget::nodeSceneRect() const
{
    // The bounding rect of the item's rect in scene coordinates; it is the rect that links clip
    // against.
    return mapToScene(rect()).boundingRect();
}

int UINodeWidget::hitOffset(const QPointF& p) const
{
    const int x0 = truncated(pos().x());
    const int y0 = truncated(pos().y());
    const qreal right = qreal(x0) + truncated(rect().width());
    const qreal bottom = qreal(y0) + truncated(rect().height());
    if (p.x() < x0 || p.x() > right || p.y() < y0 || p.y() > bottom)
        return 0;
    // Answers the sum of the x and y offsets of p from the node's top-left corner, or 0 outside
    // the node. Example: a node at (100,200) and p at (110,205) give 15. The corner itself also
    // answers 0.
    return truncated(p.x() + p.y() - x0 - y0);
}

void UINodeWidget::setCaption(QGraphicsTextItem* caption)
{
    // Setting the current caption again must not reach deleteCaption, which would delete the item
    // being set.
    if (caption == m_caption)
        return;
    deleteCaption();
    m_caption = caption;
    if (m_caption) {
        // As a child, the caption moves with the node and is deleted with it.
        m_caption->setParentItem(this);
        placeCaption();
    }
}

QSize UINodeWidget::captionSize() const
{
    if (!m_caption)
        return QSize(0, 0);
    const QRectF box = m_caption->boundingRect();
    return QSize(truncated(box.width()), truncated(box.height()));
}

void UINodeWidget::deleteCaption()
{
    delete m_caption;
    m_caption = nullptr;
}

void UINodeWidget::placeCaption()
{
    if (!m_caption)
        return;
    const QRectF node = nodeSceneRect();
    // The caption is centred under the node, 2 units below it. Example: a node at (100,100),
    // 318×80, and a caption 60 wide give the scene point (229,182), which is (129,82) in item
    // coordinates.
    const QPointF at(pos().x() + (node.width() - m_caption->boundingRect().width()) / 2,
                     pos().y() + node.height() + 2.0);
    m_caption->setPos(mapFromScene(at));
}

UIPluginConfig* UINodeWidget::createConfigDialog(Bramble* runner, KVariableManager* variables)
{
    // No dialog is made for a missing or unusable node; the dialog is parented to the view when
    // there is one.
    if (!m_node || isUnusable())
        return nullptr;
    const XPtr<KPlugin> plugin = m_node->getExecutor();
    const QString help = UIHelp::instance()->help(QString::fromStdString(plugin->pluginIndex()));
    auto dialog = new UIPluginConfig(m_view ? m_view->document() : XPtr<KMultiFlowDoc>(), runner, variables, plugin,
                                     m_node->getExecutorConfig(), m_icon, help, false, m_view);
    if (m_view)
        QObject::connect(dialog, &UIPluginConfig::saved, m_view, &UIFlowchartView::saveSelectedNode);
    return dialog;
}

void UINodeWidget::showConfigDialog(Bramble* runner)
{
    if (!m_node)
        return;
    if (isUnusable()) {
        EditorMessages::warning(m_view, QCoreApplication::translate("UINodeWidget", "Node Without Plugin"),
                                unusableReason(), QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    const XPtr<KMultiFlowDoc> document = m_view ? m_view->document() : XPtr<KMultiFlowDoc>();
    const XPtr<KPlugin> plugin = m_node->getExecutor();
    const QString help = UIHelp::instance()->help(QString::fromStdString(plugin->pluginIndex()));
    UIPluginConfig dialog(document, runner, document ? document->getVariableManager() : nullptr, plugin,
                          m_node->getExecutorConfig(), m_icon, help, true, m_view);
    // refresh after the modal dialog picks up the edited parameters for the next paint.
    dialog.exec();
    refresh();
}

void UINodeWidget::resolveVersion()
{
    if (!m_node)
        return;
    if (isUnusable()) {
        EditorMessages::warning(m_view, QCoreApplication::translate("UINodeWidget", "Node Without Plugin"),
                                unusableReason(), QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    const XPtr<KMultiFlowDoc> document = m_view ? m_view->document() : XPtr<KMultiFlowDoc>();
    UIPluginConfigDiff dialog(document ? document->getVariableManager() : nullptr, m_node, m_icon, m_view);
    // A merge or a taken-over configuration changes the flow: it must be saved.
    if (m_view)
        QObject::connect(&dialog, &UIPluginConfigDiff::nodeModified, m_view, &UIFlowchartView::markModified);
    dialog.exec();
    refresh();
    update();
}

QPixmap UINodeWidget::checkboxPixmap()
{
    const SharedNodePixmaps* shared = loadSharedPixmaps();
    // Without an application, no pixmap can be loaded, and an empty pixmap is answered.
    return shared ? shared->checkbox : QPixmap();
}

bool UINodeWidget::textReadable(qreal textHeight, qreal levelOfDetail)
{
    // Example: 12-unit text at a zoom of 0.2 spans 2.4 device units, below 3, so the parameter
    // lines are not drawn.
    return textHeight * levelOfDetail >= 3.0;
}

void UINodeWidget::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/)
{
    const QSizeF size = nodeSizeSetting();
    // Geometry must not change inside paint; the new size is applied by the queued call.
    if (rect().width() != size.width() || rect().height() != size.height())
        followSizeSettingLater();
    // This frame keeps the geometry the scene knows; a new size shows next.
    const QRectF frame = rect();
    const qreal width = frame.width();
    const qreal height = frame.height();
    const QPen savedPen = painter->pen();
    const QFont savedFont = painter->font();

    QColor color(0, 0, 0);
    // Selection overrides the run-state colours. Otherwise the later tests win: running gives
    // green, a shown result dark green, and highlighting red.
    if (isSelected()) {
        color = QColor(0, 0, 255);
    } else {
        if (m_running)
            color = QColor(0, 255, 0);
        if (m_resultShown)
            color = QColor(0, 128, 0);
        if (m_highlighted)
            color = QColor(255, 0, 0);
    }
    // A result mentioning "fail" or "error" in any case turns the frame red, even when the node is
    // selected.
    if (!m_resultText.isEmpty()
        && (m_resultText.contains(QLatin1String("fail"), Qt::CaseInsensitive)
            || m_resultText.contains(QLatin1String("error"), Qt::CaseInsensitive)))
        color = QColor(255, 0, 0);
    const QPen pen(QBrush(color), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);

    // A start node is filled 1 unit inside the frame in green; any other node fills the whole
    // frame.
    if (m_startNode)
        painter->fillRect(QRectF(1, 1, truncated(width - 2), truncated(height - 2)), StartFillColor);
    else
        painter->fillRect(frame, PlainFillColor);
    painter->setPen(pen);
    painter->drawRoundedRect(frame, 4.0, 4.0);

    painter->fillRect(QRectF(1, 1, truncated(width - 2), 16), TitleBandColor);
    painter->drawPixmap(QPointF(4, 1), m_icon);

    QFont titleFont = savedFont;
    titleFont.setWeight(QFont::Bold);
    painter->setFont(titleFont);
    // The title is drawn in the state colour, darkened where needed to stay readable on the band.
    painter->setPen(textColorOn(color, TitleBandColor));
    painter->drawText(QRectF(22, 2, truncated(width - 22), 16), Qt::AlignLeft | Qt::AlignVCenter, m_displayName);

    const QString status = m_running ? QStringLiteral("Running") : m_resultText;
    if (!status.isEmpty()) {
        // Measured with the bold title font, so the status is right-aligned 4 units from the edge.
        const QRectF box = painter->boundingRect(QRectF(4.0, 2.0, width - 4.0, 12.0), Qt::AlignVCenter, status);
        painter->drawText(QRectF(truncated(width - 4 - box.width()), 2, truncated(box.width()), truncated(box.height())),
                          Qt::AlignVCenter, status);
    }

    const QFont plain = parameterFont(savedFont, false);
    const QFont bold = parameterFont(savedFont, true);
    const QPixmap checkbox = checkboxPixmap();
    const NodeTextLayout layout = NodeTextLayout::compute(width, height, m_paramNames, m_paramValues, plain, bold,
                                                          checkbox.size(), painter->device());
    const qreal textHeight = QFontMetricsF(bold, painter->device()).height();
    // The text colour is checked against the fill the text actually sits on: green for a start
    // node, the plain fill otherwise.
    painter->setPen(textColorOn(color, m_startNode ? StartFillColor : PlainFillColor));
    if (textReadable(textHeight, QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform()))) {
        for (const NodeTextLayout::Line& line : layout.lines) {
            painter->setFont(plain);
            if (line.checkbox)
                painter->drawPixmap(line.checkboxPos, checkbox);
            painter->drawText(line.nameRect, Qt::AlignVCenter, line.name);
            painter->setFont(bold);
            if (!line.checkbox)
                painter->drawText(line.valueRect, Qt::AlignVCenter, line.value);
        }
        painter->setFont(bold);
        if (layout.ellipsis)
            painter->drawText(layout.ellipsisRect, Qt::AlignVCenter, QStringLiteral("........"));
    }

    painter->setFont(bold);
    const qreal bottom = layout.bottomRow;
    qreal x = 4;
    // The breakpoint icon sits at the left of the bottom row and pushes the start x to 24.
    if (m_breakpoint) {
        painter->drawPixmap(QPointF(4, truncated(bottom)), m_breakpointIcon);
        x = 24;
    }
    // The "On Failure" width is measured once, in the bold font, and kept for later paints.
    if (m_onFailureWidth <= 0.0)
        m_onFailureWidth = painter->boundingRect(QRectF(x, bottom, width - x, 12.0), Qt::AlignVCenter,
                                                 QString::fromLatin1(OnFailureText))
                               .width();
    if (m_failConditionSet != 0) {
        const qreal right = width - 4;
        painter->drawPixmap(QPointF(truncated(right - m_onFailureWidth - 16), truncated(bottom)), m_errorHandlingIcon);
        painter->drawText(QRectF(truncated(right - m_onFailureWidth), truncated(bottom), truncated(m_onFailureWidth), 16),
                          Qt::AlignTop, QString::fromLatin1(OnFailureText));
    }

    // The painter is shared with other items, so its font and pen are restored.
    painter->setFont(savedFont);
    painter->setPen(savedPen);
}

QVariant UINodeWidget::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // The base class handles the change first; its result is returned unchanged.
    const QVariant result = QGraphicsRectItem::itemChange(change, value);
    if (change == ItemSelectedChange)
        refresh();
    return result;
}

/*
 * Makes the structural kinds of a parameter form, a caption, a frame of rows, a tab widget and a
 * tab page, each created as a child of the widget passed in and bound through adoptWidget, which
 * records it and hands it to UICommon. The QPointer turns null when a parent deletes the widget
 * first, so the destructor never deletes it a second time.
 */
#include "UISelfMadeKinds.h"

#include "UILabel.h"
#include "UILayout.h"

#include <QFrame>
#include <QSpacerItem>
#include <QTabWidget>

UISelfMadeKind::UISelfMadeKind(const std::string& className, const XPtr<IConfigItem>& item)
    : UICommon(className, item)
{
}

UISelfMadeKind::~UISelfMadeKind()
{
    // A widget that found no parent has no other owner.
    if (m_madeWidget && !m_madeWidget->parent())
        delete m_madeWidget.data();
}

void UISelfMadeKind::setValue(const std::string&)
{
}

std::string UISelfMadeKind::getValue()
{
    return std::string();
}

void UISelfMadeKind::adoptWidget(QWidget* widget)
{
    m_madeWidget = widget;
    setWidget(widget);
}

UIItemLabel::UIItemLabel(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout)
    : UISelfMadeKind(className, item)
{
    auto* label = new UILabel(widget, "", Qt::WindowFlags());
    adoptWidget(label);
    // For example a display typed as a\nb, with a real backslash, shows a and b on two lines; each
    // replacement runs over the whole text.
    QString text = getAttribute(QStringLiteral("display"));
    text.replace(QLatin1String("\\r\\n"), QLatin1String("\r\n"));
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\\r"), QLatin1String("\r"));
    label->setText(text);
    if (layout)
        layout->addWidget(label);
}

UIItemLabel::~UIItemLabel() = default;

UIMainGroup::UIMainGroup(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout*)
    : UISelfMadeKind(className, item)
{
    auto* frame = new QFrame(widget);
    auto* rows = new UILayout(frame, 1);
    rows->setContentsMargins(0, 0, 0, 0);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    adoptWidget(frame);
}

UIMainGroup::~UIMainGroup() = default;

UITabView::UITabView(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout)
    : UISelfMadeKind(className, item)
{
    auto* tabs = new QTabWidget(widget);
    tabs->setTabPosition(QTabWidget::North);
    tabs->setTabShape(QTabWidget::Triangular);
    adoptWidget(tabs);
    if (layout)
        layout->addWidget(tabs);
    bool isNumber = false;
    // A CurrentPage of "2" selects index 2; a missing or non-numeric one selects 0.
    const int page = getAttribute(QStringLiteral("CurrentPage")).toInt(&isNumber, 10);
    tabs->setCurrentIndex(isNumber ? page : 0);
}

UITabView::~UITabView() = default;

UITabViewItem::UITabViewItem(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout*)
    : UISelfMadeKind(className, item)
{
    auto* page = new QWidget(widget);
    auto* rows = new UILayout(page, 1);
    adoptWidget(page);
    // A parent that is not a tab widget gets no tab; the page is still its child.
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
        tabs->addTab(page, getAttribute(QStringLiteral("display")));
    // The expanding spacer takes the page's spare height.
    rows->addItem(new QSpacerItem(10, 11, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

UITabViewItem::~UITabViewItem() = default;

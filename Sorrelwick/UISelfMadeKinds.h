#pragma once

#include "UICommon.h"

#include <QPointer>

// A kind that makes its own widget, as a child of the widget it is given.
// Made without a parent, the widget belongs to the kind, which deletes it.
// Such kinds hold no value: setValue shows nothing, getValue answers "".
class SORRELWICK_EXPORT UISelfMadeKind : public UICommon
{
public:
    UISelfMadeKind(const UISelfMadeKind&) = delete;
    UISelfMadeKind& operator=(const UISelfMadeKind&) = delete;
    ~UISelfMadeKind() override;

    void setValue(const std::string& value) override;
    std::string getValue() override;

protected:
    UISelfMadeKind(const std::string& className, const XPtr<IConfigItem>& item);
    // Binds the widget this kind made.
    void adoptWidget(QWidget* widget);

private:
    QPointer<QWidget> m_madeWidget;
};

// The item's "display" as a caption; "\n", "\r\n" and "\r" written as
// backslash sequences become line breaks.
class SORRELWICK_EXPORT UIItemLabel : public UISelfMadeKind
{
public:
    UIItemLabel(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout);
    ~UIItemLabel() override;
};

// The frame that holds a form's fields, one per row.
class SORRELWICK_EXPORT UIMainGroup : public UISelfMadeKind
{
public:
    UIMainGroup(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout);
    ~UIMainGroup() override;
};

// Tab pages; the item's "CurrentPage" is the page shown first.
class SORRELWICK_EXPORT UITabView : public UISelfMadeKind
{
public:
    UITabView(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout);
    ~UITabView() override;
};

// One tab page titled with the item's "display", added to its parent when
// that is a tab widget.
class SORRELWICK_EXPORT UITabViewItem : public UISelfMadeKind
{
public:
    UITabViewItem(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout);
    ~UITabViewItem() override;
};

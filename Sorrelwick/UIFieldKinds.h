#pragma once

#include "UICommon.h"

#include <QString>

#include <map>

class QAbstractButton;
class QComboBox;
class QGroupBox;
class QListWidget;
class QTextEdit;
class QTreeWidget;

// The field kinds: each shows a value text in one kind of widget and reads it
// back. A form widget carries its kind as second base, passes no widget and
// calls setWidget(this); a kind whose widget is missing or of another class
// shows nothing and answers its empty value.

// "TRUE" checks the box; any other text unchecks it.
class SORRELWICK_EXPORT UICheckBox : public UICommon
{
public:
    UICheckBox(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout);
    ~UICheckBox() override;
    void setValue(const std::string& value) override;
    std::string getValue() override;
};

class SORRELWICK_EXPORT UIRadioBox : public UICommon
{
public:
    UIRadioBox(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout);
    ~UIRadioBox() override;
    void setValue(const std::string& value) override;
    std::string getValue() override;
};

// The group box's check state; an uncheckable box answers "FALSE".
class SORRELWICK_EXPORT UIRadioGroupBox : public UICommon
{
public:
    UIRadioGroupBox(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout);
    ~UIRadioGroupBox() override;
    void setValue(const std::string& value) override;
    // Also records in "checkable" whether the box has a check box.
    std::string getValue() override;
};

// Plain text both ways: markup in a value is text, not formatting. A value
// comes back byte for byte unless the user changed it; a changed one keeps
// the line end ("\r\n", "\r" or "\n") the value used first.
class SORRELWICK_EXPORT UIInputBox : public UICommon
{
public:
    UIInputBox(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout);
    ~UIInputBox() override;
    void setValue(const std::string& value) override;
    std::string getValue() override;

private:
    std::string m_value;
    QString m_shownText;
};

// Shows the "availableValue" texts and stores the matching "InternalValue"
// parts; without stored values it stores what it shows.
class SORRELWICK_EXPORT UIComboBox : public UICommon
{
public:
    UIComboBox(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout);
    ~UIComboBox() override;
    void setValue(const std::string& value) override;
    std::string getValue() override;

private:
    // Shown text -> stored value; refill also puts the shown texts into the
    // combo box, keeping the current text when it is still there.
    void initValuemap(bool refill);

    std::map<QString, QString> m_valueMap;
};

// A completing line edit; setting a value emits nothing, so a loaded value
// never opens a completion list.
class SORRELWICK_EXPORT UILineEdit : public UICommon
{
public:
    UILineEdit(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout);
    ~UILineEdit() override;
    void setValue(const std::string& value) override;
    std::string getValue() override;
    // Also completes from these variables.
    void load(KVariableManager* variables, bool autoFill) override;
};

// A path field with a browse button; marks itself as a required field the
// browser's own way.
class SORRELWICK_EXPORT UIPluginFileBrowser : public UICommon
{
public:
    UIPluginFileBrowser(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget,
                        UILayout* layout);
    ~UIPluginFileBrowser() override;
    void setValue(const std::string& value) override;
    std::string getValue() override;
    // Also completes from these variables.
    void load(KVariableManager* variables, bool autoFill) override;
};

// Selected rows as their stored values (or texts), each followed by ";".
class SORRELWICK_EXPORT UIListBox : public UICommon
{
public:
    // The role under which a row keeps its stored value.
    static constexpr int StoredValueRole = 255;

    UIListBox(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout);
    ~UIListBox() override;
    void setValue(const std::string& value) override;
    std::string getValue() override;

private:
    void setItemData();
};

// The document's variables; the value is the selected names joined by ";".
class SORRELWICK_EXPORT UIVarListView : public UICommon
{
public:
    UIVarListView(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout);
    ~UIVarListView() override;
    void setValue(const std::string& value) override;
    std::string getValue() override;
    // Lists the variables; no remembered values, no variable lookup.
    void load(KVariableManager* variables, bool autoFill) override;
};

// One of the document's variable names.
class SORRELWICK_EXPORT UIVarViewBox : public UICommon
{
public:
    UIVarViewBox(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout);
    ~UIVarViewBox() override;
    void setValue(const std::string& value) override;
    std::string getValue() override;
    // Lists the variable names; no remembered values, no variable lookup.
    void load(KVariableManager* variables, bool autoFill) override;
};

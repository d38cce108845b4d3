/*
 * Each kind turns a value text into its widget's state and back: checkable widgets take exactly
 * "TRUE" and answer "TRUE" or "FALSE", text widgets carry the text, and list widgets read and
 * write ";"-separated parts. Most setValue versions end by refreshing the required-field colour,
 * while the file browser marks itself; getValue casts the bound widget afresh on each call. The
 * combo and list kinds rebuild their entries from the item's "availableValue" and "InternalValue"
 * attributes, paired by position; the variable kinds fill their widgets from the manager's global
 * variables in load and then select the stored value among them.
 */
#include "UIFieldKinds.h"

#include "UIAutoCompleteLineEdit.h"
#include "UIFileBrowser.h"

#include "KValueText.h"
#include "KVariableManager.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

const char* const True = "TRUE";
const char* const False = "FALSE";

const char* boolText(bool value)
{
    return value ? True : False;
}

// Empty parts are kept, which the positional pairing with InternalValue relies on: "a;;b" gives
// three parts, "a;" gives "a" and "", and "" gives one empty part.
QStringList splitList(const std::string& text)
{
    return QString::fromStdString(text).split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

QStringList splitAttribute(const XPtr<IConfigItem>& item, const char* key)
{
    return splitList(item->getAttribute(key));
}

// A null manager gives an empty pointer, and the variable kinds then add no rows.
XPtr<KVariable> globalVariables(KVariableManager* variables)
{
    return variables ? variables->getGlobalVarialbes() : XPtr<KVariable>();
}

// The line end a text uses first: "\r\n", "\r", or "\n" (also for a text
// without one).
std::string firstLineEnd(const std::string& text)
{
    // Traced: "a\r\nb" gives "\r\n", "a\rb\n" gives "\r" because the first end wins, and a text
    // ending in a lone "\r" gives "\r".
    const size_t at = text.find_first_of("\r\n");
    if (at == std::string::npos || text[at] == '\n')
        return "\n";
    return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

} // namespace

UICheckBox::UICheckBox(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout*)
    : UICommon(className, item)
{
    setWidget(widget);
}

UICheckBox::~UICheckBox() = default;

void UICheckBox::setValue(const std::string& value)
{
    if (auto* box = qobject_cast<QCheckBox*>(getWidget()))
        box->setChecked(value == True);
    setBackroundColor();
}

std::string UICheckBox::getValue()
{
    const auto* box = qobject_cast<QCheckBox*>(getWidget());
    return boolText(box && box->isChecked());
}

UIRadioBox::UIRadioBox(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout*)
    : UICommon(className, item)
{
    setWidget(widget);
}

UIRadioBox::~UIRadioBox() = default;

void UIRadioBox::setValue(const std::string& value)
{
    if (auto* button = qobject_cast<QRadioButton*>(getWidget()))
        button->setChecked(value == True);
    setBackroundColor();
}

std::string UIRadioBox::getValue()
{
    const auto* button = qobject_cast<QRadioButton*>(getWidget());
    return boolText(button && button->isChecked());
}

UIRadioGroupBox::UIRadioGroupBox(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget,
                                 UILayout*)
    : UICommon(className, item)
{
    setWidget(widget);
}

UIRadioGroupBox::~UIRadioGroupBox() = default;

void UIRadioGroupBox::setValue(const std::string& value)
{
    if (auto* box = qobject_cast<QGroupBox*>(getWidget()))
        box->setChecked(value == True);
    setBackroundColor();
}

std::string UIRadioGroupBox::getValue()
{
    const auto* box = qobject_cast<QGroupBox*>(getWidget());
    if (!box)
        return False;
    // Runs on every read, and setBackroundColor() reads the value, so setValue records "checkable"
    // too.
    setAttribute(QStringLiteral("checkable"), QLatin1String(boolText(box->isCheckable())));
    return boolText(box->isChecked());
}

UIInputBox::UIInputBox(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout*)
    : UICommon(className, item)
{
    setWidget(widget);
}

UIInputBox::~UIInputBox() = default;

void UIInputBox::setValue(const std::string& value)
{
    if (auto* edit = qobject_cast<QTextEdit*>(getWidget())) {
        edit->setPlainText(QString::fromStdString(value));
        m_value = value;
        // Kept as the edit hands the text back, not as it was set, so an untouched text compares
        // equal in getValue() even where the edit rewrote its line ends.
        m_shownText = edit->toPlainText();
    }
    setBackroundColor();
}

// The text edit keeps paragraphs, not line ends, and gives back every line
// end as "\n": a text the user left alone gives back the value's own bytes,
// an edited one ends its lines as the value did.
std::string UIInputBox::getValue()
{
    const auto* edit = qobject_cast<QTextEdit*>(getWidget());
    if (!edit)
        return std::string();
    const QString text = edit->toPlainText();
    if (text == m_shownText)
        return m_value;
    std::string value = text.toStdString();
    // Traced: with m_value "a\r\nb", a changed text handed back as "a\nbc" is returned as
    // "a\r\nbc".
    const std::string lineEnd = firstLineEnd(m_value);
    if (lineEnd == "\n")
        return value;
    std::string ended;
    ended.reserve(value.size());
    for (const char c : value) {
        if (c == '\n')
            ended += lineEnd;
        else
            ended += c;
    }
    return ended;
}

UIComboBox::UIComboBox(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout*)
    : UICommon(className, item)
{
    setWidget(widget);
}

UIComboBox::~UIComboBox() = default;

void UIComboBox::initValuemap(bool refill)
{
    m_valueMap.clear();
    const XPtr<IConfigItem> item = getConfigObj();
    if (!item)
        return;
    const QStringList shown = splitAttribute(item, "availableValue");
    const QStringList stored = splitAttribute(item, "InternalValue");
    // Checked on the raw attribute because splitting "" yields one empty part, which would
    // otherwise map the first shown text to an empty stored value.
    if (!item->getAttribute("InternalValue").empty()) {
        // Pairs by position; shown texts past the stored list stay unmapped and store themselves.
        // With "Yes;No" and "1;0", Yes maps to 1 and No to 0.
        for (int i = 0; i < shown.size() && i < stored.size(); ++i)
            m_valueMap[shown.at(i)] = stored.at(i);
    }

    auto* box = qobject_cast<QComboBox*>(getWidget());
    if (!refill || !box)
        return;
    const QString current = box->currentText();
    box->clear();
    box->addItems(shown);
    // A current text no longer listed yields -1, leaving nothing selected.
    box->setCurrentIndex(box->findText(current));
}

void UIComboBox::setValue(const std::string& value)
{
    initValuemap(true);
    if (auto* box = qobject_cast<QComboBox*>(getWidget())) {
        QString text = QString::fromStdString(value);
        // A reverse lookup in key order: value "0" shows as "No"; a value matching no stored part
        // is looked up unchanged as a shown text.
        for (const auto& [shown, stored] : m_valueMap) {
            if (stored == text) {
                text = shown;
                break;
            }
        }
        // A text not in the list selects no entry, and the box shows nothing.
        box->setCurrentIndex(box->findText(text));
    }
    setBackroundColor();
}

std::string UIComboBox::getValue()
{
    // No refill here, so reading the value leaves the entries and the selection untouched.
    initValuemap(false);
    const auto* box = qobject_cast<QComboBox*>(getWidget());
    if (!box)
        return std::string();
    const auto it = m_valueMap.find(box->currentText());
    return (it != m_valueMap.end() ? it->second : box->currentText()).toStdString();
}

UILineEdit::UILineEdit(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout*)
    : UICommon(className, item)
{
    setWidget(widget);
}

UILineEdit::~UILineEdit() = default;

void UILineEdit::setValue(const std::string& value)
{
    if (auto* edit = qobject_cast<UIAutoCompleteLineEdit*>(getWidget())) {
        // The blocker also silences anything else connected to the edit's signals while the value
        // goes in.
        const QSignalBlocker blocker(edit);
        edit->setText(QString::fromStdString(value));
    }
    setBackroundColor();
}

std::string UILineEdit::getValue()
{
    const auto* edit = qobject_cast<UIAutoCompleteLineEdit*>(getWidget());
    return edit ? edit->text().toStdString() : std::string();
}

void UILineEdit::load(KVariableManager* variables, bool autoFill)
{
    if (auto* edit = qobject_cast<UIAutoCompleteLineEdit*>(getWidget()))
        edit->setVarManager(variables);
    UICommon::load(variables, autoFill);
}

UIPluginFileBrowser::UIPluginFileBrowser(const std::string& className, const XPtr<IConfigItem>& item,
                                         QWidget* widget, UILayout*)
    : UICommon(className, item)
{
    setWidget(widget);
}

UIPluginFileBrowser::~UIPluginFileBrowser() = default;

void UIPluginFileBrowser::setValue(const std::string& value)
{
    auto* browser = qobject_cast<UIFileBrowser*>(getWidget());
    if (!browser)
        return;
    browser->getTextEditor()->setText(QString::fromStdString(value));
    // Only the required marking is passed, not whether the value is empty, and setBackroundColor()
    // is not used for this kind.
    browser->setBrowserBackroundColor(markedRequired());
}

std::string UIPluginFileBrowser::getValue()
{
    auto* browser = qobject_cast<UIFileBrowser*>(getWidget());
    return browser ? browser->text().toStdString() : std::string();
}

void UIPluginFileBrowser::load(KVariableManager* variables, bool autoFill)
{
    if (auto* browser = qobject_cast<UIFileBrowser*>(getWidget()))
        browser->getTextEditor()->setVarManager(variables);
    UICommon::load(variables, autoFill);
}

UIListBox::UIListBox(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout*)
    : UICommon(className, item)
{
    setWidget(widget);
}

UIListBox::~UIListBox() = default;

void UIListBox::setItemData()
{
    const XPtr<IConfigItem> item = getConfigObj();
    auto* list = qobject_cast<QListWidget*>(getWidget());
    if (!item || !list)
        return;
    list->clear();
    list->addItems(splitAttribute(item, "availableValue"));
    const QStringList stored = splitAttribute(item, "InternalValue");
    // Rows past the stored list get no data and fall back to their text: "A;B;C" with "1;2" stores
    // 1, 2 and C.
    for (int row = 0; row < list->count() && row < stored.size(); ++row)
        list->item(row)->setData(StoredValueRole, stored.at(row));
}

void UIListBox::setValue(const std::string& value)
{
    setItemData();
    auto* list = qobject_cast<QListWidget*>(getWidget());
    if (!list)
        return;
    list->clearSelection();
    const QStringList parts = splitList(value);
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* entry = list->item(row);
        const QString stored = entry->data(StoredValueRole).toString();
        // Traced with those rows: value "1;C;" splits into "1", "C" and "", selecting A and C.
        entry->setSelected(parts.contains(stored.isEmpty() ? entry->text() : stored));
    }
    setBackroundColor();
}

std::string UIListBox::getValue()
{
    const auto* list = qobject_cast<QListWidget*>(getWidget());
    if (!list)
        return std::string();
    QString value;
    for (const QListWidgetItem* entry : list->selectedItems()) {
        // Rows with empty text, such as the middle one from "A;;B", never go into the value.
        if (entry->text().isEmpty())
            continue;
        const QString stored = entry->data(StoredValueRole).toString();
        // With A and C selected this gives "1;C;", which setValue() splits back into the same
        // selection.
        value += (stored.isEmpty() ? entry->text() : stored) + QLatin1Char(';');
    }
    return value.toStdString();
}

UIVarListView::UIVarListView(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout*)
    : UICommon(className, item)
{
    setWidget(widget);
}

UIVarListView::~UIVarListView() = default;

void UIVarListView::setValue(const std::string& value)
{
    if (auto* tree = qobject_cast<QTreeWidget*>(getWidget())) {
        const QStringList names = splitList(value);
        for (int row = 0; row < tree->topLevelItemCount(); ++row) {
            QTreeWidgetItem* entry = tree->topLevelItem(row);
            // Matched on column 0 exactly; names with no row are dropped.
            entry->setSelected(names.contains(entry->text(0)));
        }
    }
    setBackroundColor();
}

std::string UIVarListView::getValue()
{
    const auto* tree = qobject_cast<QTreeWidget*>(getWidget());
    if (!tree)
        return std::string();
    QStringList names;
    for (const QTreeWidgetItem* entry : tree->selectedItems())
        names << entry->text(0);
    // Unlike UIListBox, no ";" follows the last name.
    return names.join(QLatin1Char(';')).toStdString();
}

void UIVarListView::load(KVariableManager* variables, bool)
{
    setVariableManager(variables);
    updateObjectName();
    auto* tree = qobject_cast<QTreeWidget*>(getWidget());
    // Without a manager or a tree the rows stay as they are, and the stored value is still
    // selected among them.
    if (variables && tree) {
        tree->clear();
        tree->setHeaderLabels({QStringLiteral("Variable"), QStringLiteral("Value")});
        tree->setSelectionMode(QAbstractItemView::MultiSelection);
        tree->setRootIsDecorated(false);
        // Under the set's lock: a run may write the variables meanwhile.
        if (const XPtr<KVariable> globals = globalVariables(variables)) {
            globals->forEach([tree](const std::string& name, const VariableItem& variable) {
                new QTreeWidgetItem(tree, {QString::fromStdString(name), KValueText::shown(variable.value)});
            });
        }
    }
    // Runs after the rows are rebuilt, so the stored names are selected among the current
    // variables.
    if (const XPtr<IConfigItem> item = getConfigObj())
        setValue(item->getValue());
}

UIVarViewBox::UIVarViewBox(const std::string& className, const XPtr<IConfigItem>& item, QWidget* widget, UILayout*)
    : UICommon(className, item)
{
    setWidget(widget);
}

UIVarViewBox::~UIVarViewBox() = default;

void UIVarViewBox::setValue(const std::string& value)
{
    if (auto* box = qobject_cast<QComboBox*>(getWidget())) {
        const QString text = QString::fromStdString(value);
        // A name not in the list selects nothing; an editable box still shows it, so getValue()
        // returns it, while a non-editable box returns "".
        box->setCurrentIndex(box->findText(text));
        if (box->isEditable())
            box->setEditText(text);
    }
    setBackroundColor();
}

std::string UIVarViewBox::getValue()
{
    const auto* box = qobject_cast<QComboBox*>(getWidget());
    return box ? box->currentText().toStdString() : std::string();
}

void UIVarViewBox::load(KVariableManager* variables, bool)
{
    setVariableManager(variables);
    updateObjectName();
    auto* box = qobject_cast<QComboBox*>(getWidget());
    if (variables && box) {
        box->clear();
        // A copy: a run may write the variables meanwhile.
        if (const XPtr<KVariable> globals = globalVariables(variables)) {
            for (const auto& entry : globals->snapshot())
                box->addItem(QString::fromStdString(entry.first));
        }
    }
    // Shown last so the stored name is looked up among the freshly listed names.
    if (const XPtr<IConfigItem> item = getConfigObj())
        setValue(item->getValue());
}

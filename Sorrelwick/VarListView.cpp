/*
 * Builds one table of variables, and the row type behind it. A VarListViewItem keeps a variable's
 * value as raw bytes and shows it escaped and bounded in column 1, with the type, the required
 * text and the description in the later columns. VarListView fills rows from a KVariable set and
 * edits them through modal boxes run by runBox. While a box is open the view is marked busy: a
 * setVar that arrives is deferred, and removing the tab is postponed until the box closes. With
 * quick update on, each add, edit and delete is written to the set at once; save() rewrites the
 * whole set from the rows.
 */
#include "VarListView.h"

#include "ItemDelegate.h"
#include "UIValueEditDlg.h"

#include "KValueText.h"

#include <QMessageBox>
#include <QTimer>

#include <utility>

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

VarListViewItem::VarListViewItem(QTreeWidget* tree)
    : QTreeWidgetItem(tree)
    , m_tree(tree)
{
}

VarListViewItem::VarListViewItem(const VarListViewItem& other)
    : QTreeWidgetItem(other)
    , m_tree(other.m_tree)
    , m_value(other.m_value)
    , m_type(other.m_type)
    , m_required(other.m_required)
{
}

VarListViewItem& VarListViewItem::operator=(const VarListViewItem& other)
{
    QTreeWidgetItem::operator=(other);
    m_tree = other.m_tree;
    m_value = other.m_value;
    m_type = other.m_type;
    m_required = other.m_required;
    return *this;
}

VarListViewItem::~VarListViewItem() = default;

void VarListViewItem::set(const QString& name, const std::string& value, int type, bool required,
                          const QString& description)
{
    m_value = value;
    // Any type other than VAR_TYPE_ENV is stored as VAR_TYPE_USER.
    m_type = type == VAR_TYPE_ENV ? VAR_TYPE_ENV : VAR_TYPE_USER;
    m_required = required;
    setText(0, name);
    setText(1, KValueText::shown(m_value, &VarListViewItem::escape));
    setText(2, QString::fromUtf8(VARTypeHelper::getName(m_type)));
    setText(3, required ? QStringLiteral("Required") : QStringLiteral("Optional"));
    setText(4, description);

    // A required variable without a value stands out in orange.
    const QBrush background(value.empty() && required ? QColor(255, 85, 0) : QColor(255, 255, 255));
    // The brush covers every column. An optional variable, or a required one with a value, gets
    // white.
    for (int column = 0; column < columnCount(); ++column)
        setBackground(column, background);
}

QString VarListViewItem::value() const
{
    return QString::fromStdString(m_value);
}

QString VarListViewItem::description() const
{
    // The description lives only in column 4, so set() is what stores it.
    return text(4);
}

QString VarListViewItem::escape(const QString& value)
{
    // For example, "a\b" followed by a line feed becomes the six characters a\\b\n.
    QString text;
    text.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            text += QLatin1String("\\\\");
        else if (c == QLatin1Char('\r'))
            text += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            text += QLatin1String("\\n");
        else
            text += c;
    }
    return text;
}

QString VarListViewItem::unescape(const QString& text)
{
    // Reverses escape(). A backslash followed by a backslash, r or n becomes one character. Any
    // other backslash, including a trailing one, is copied as it is, so "x\t" and "x\" stay
    // unchanged.
    QString value;
    value.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(i + 1);
            if (next == QLatin1Char('\\') || next == QLatin1Char('r') || next == QLatin1Char('n')) {
                value += next == QLatin1Char('r') ? QLatin1Char('\r')
                       : next == QLatin1Char('n') ? QLatin1Char('\n')
                                                  : QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        value += c;
    }
    return value;
}

VarListView::VarListView(QWidget* parent)
    : QTreeWidget(parent)
{
    // The five headers follow the column order that VarListViewItem::set writes.
    setHeaderLabels({QStringLiteral("Variable Name"), QStringLiteral("Value"), QStringLiteral("Type"),
                     QStringLiteral("If Required"), QStringLiteral("Description")});
    setRootIsDecorated(false);
    setLineWidth(1);
    setMidLineWidth(1);
    setItemDelegate(new ItemDelegate(this, QColor(250, 249, 244)));
    connect(this, &QTreeWidget::itemDoubleClicked, this, &VarListView::onEditVar);
}

VarListView::~VarListView() = default;

void VarListView::setVar(const XPtr<KVariable>& var, KVariableManager* vm)
{
    // The set is only stored here; runBox adopts it once the box closes.
    if (m_blockUpdate) {
        // The rows stay while a box is open; what it changes goes to this set.
        m_setDeferred = true;
        m_deferredVar = var;
        m_deferredManager = vm;
        return;
    }
    // m_lastFound is reset before clear() deletes the rows it may point to.
    m_lastFound = nullptr;
    clear();
    m_var = var;
    m_varManager = vm;
    if (!m_var)
        return;

    // Under the set's lock, as the worker may change it meanwhile; each row
    // copies its own value, not the whole set.
    for (const bool required : {true, false}) {
        m_var->forEach([this, required](const std::string& name, const VariableItem& item) {
            if (item.required != required)
                return;
            auto* row = new VarListViewItem(this);
            row->set(QString::fromStdString(name), item.value, item.type, item.required,
                     QString::fromStdString(item.description));
        });
    }
    resizeColumnToContents(0);
    resizeColumnToContents(2);
}

bool VarListView::save()
{
    if (!m_var)
        return false;
    // The set is emptied and then written back row by row in table order. With no set bound,
    // save() returns false and writes nothing.
    m_var->clear();
    for (int i = 0; i < topLevelItemCount(); ++i) {
        auto* row = static_cast<VarListViewItem*>(topLevelItem(i));
        m_var->setValue(utf8(row->text(0)), row->utf8Value(), row->type(), row->required(),
                        utf8(row->description()));
    }
    return true;
}

bool VarListView::find(const QString& text, bool forward, bool caseSensitive, bool flag3, bool moved)
{
    Q_UNUSED(flag3)
    if (topLevelItemCount() == 0)
        return false;

    // Only column 0 (the names) is searched, for rows whose name contains the text.
    Qt::MatchFlags flags = Qt::MatchContains | Qt::MatchRecursive;
    if (caseSensitive)
        flags |= Qt::MatchCaseSensitive;
    const QList<QTreeWidgetItem*> matches = findItems(text, flags, 0);
    if (matches.isEmpty()) {
        setCurrentItem(nullptr);
        m_lastFound = nullptr;
        return false;
    }

    QTreeWidgetItem* next = nullptr;
    const qsizetype k = m_lastFound ? matches.indexOf(m_lastFound) : -1;
    // With no earlier match, the first match is taken in either direction. If the earlier match no
    // longer matches, the first or last match is taken according to the direction. Otherwise the
    // search steps one match. For matches [A,B,C] with B found before, forward gives C.
    if (!m_lastFound)
        next = matches.first();
    else if (k < 0)
        next = forward ? matches.first() : matches.last();
    else if (forward && k + 1 < matches.size())
        next = matches.at(k + 1);
    else if (!forward && k > 0)
        next = matches.at(k - 1);

    // At the end of the matches in the search direction, find returns false unless `moved` is set.
    // In that case it selects the last found row again and returns true.
    if (!next) {
        if (!moved)
            return false;
        next = m_lastFound;
    }
    setCurrentItem(next);
    m_lastFound = next;
    return true;
}

void VarListView::deleteAfterBox(QWidget* page)
{
    m_pageToDelete = page;
}

int VarListView::runBox(QDialog& box)
{
    // m_blockUpdate is true only around exec(). A setVar from the event loop during the box is
    // therefore deferred, and UIValueView::removeTab hands the page over instead of deleting it.
    m_blockUpdate = true;
    const int result = box.exec();
    m_blockUpdate = false;
    // Our tab went away while the box was open; the caller still runs on us,
    // so the page goes once control is back in the event loop.
    if (m_pageToDelete) {
        m_pageToDelete->deleteLater();
        return result;
    }
    if (m_setDeferred) {
        // The set was replaced while the box was open: the caller writes its
        // change into the new set, and the rows show that set once it has.
        m_setDeferred = false;
        // std::exchange moves the deferred set in and leaves the holder empty.
        m_var = std::exchange(m_deferredVar, XPtr<KVariable>());
        m_varManager = m_deferredManager;
        // The refill waits one event-loop turn, so the caller's change is written to m_var first
        // and the refreshed rows show it. Without quick update, the rows are not refilled here.
        if (m_quickUpdate)
            QTimer::singleShot(0, this, [this] { setVar(m_var, m_varManager); });
    }
    return result;
}

VarListViewItem* VarListView::rowNamed(const QString& name, const QTreeWidgetItem* except) const
{
    // A linear scan of the top-level rows by exact column-0 text, skipping `except`; it returns
    // the first hit or null.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = topLevelItem(i);
        if (row != except && row->text(0) == name)
            return static_cast<VarListViewItem*>(row);
    }
    return nullptr;
}

void VarListView::deleteRow(QTreeWidgetItem* row)
{
    // Clearing m_lastFound keeps find() from comparing against a deleted row.
    if (row == m_lastFound)
        m_lastFound = nullptr;
    delete row;
}

bool VarListView::onEditVar(QTreeWidgetItem* pItem, int column)
{
    Q_UNUSED(column)
    auto* row = dynamic_cast<VarListViewItem*>(pItem);
    if (!row)
        return false;

    // Besides the menu and UIValueView, this also runs on a double-click through the connection in
    // the constructor, which ignores its bool.
    UIValueEditDlg dialog(this, m_varManager);
    const QString oldName = row->text(0);
    const std::string& whole = row->utf8Value();
    // A value longer than the dialog's field holds (a captured output) stays
    // as it is; the field shows what the row shows.
    const std::optional<QString> escaped =
        KValueText::whole(whole, dialog.longestValue(), &VarListViewItem::escape);
    dialog.setValues(oldName, escaped.value_or(QString()), row->type(), row->required(), row->description());
    if (!escaped)
        dialog.keepLongValue(row->text(1));
    dialog.setReadOnly(!m_editable);
    // A read-only view shows the dialog but never applies what it returns.
    if (runBox(dialog) != QDialog::Accepted || !m_editable)
        return false;

    const QString name = dialog.name();
    if (name.isEmpty())
        return false;
    // A value whose text was not changed keeps its bytes: the text is only
    // a decoding of them, lossy where they are no valid UTF-8.
    const bool valueUnchanged = dialog.valueKept() || (escaped && dialog.value() == *escaped);
    const std::string value = valueUnchanged ? whole : utf8(VarListViewItem::unescape(dialog.value()));
    // Renamed onto another variable: that one is replaced, so its row goes.
    if (VarListViewItem* other = rowNamed(name, row))
        deleteRow(other);
    row->set(name, value, dialog.type(), dialog.required(), dialog.description());

    // With quick update off, only the row changes and save() writes it later. On a rename, the old
    // key is removed before the new one is set.
    if (m_var && m_quickUpdate) {
        if (name != oldName)
            m_var->removeValue(utf8(oldName));
        m_var->setValue(utf8(name), value, dialog.type(), dialog.required(), utf8(dialog.description()));
    }
    // varModified is emitted after any accepted edit, whether or not the set was written.
    emit varModified(true);
    return true;
}

bool VarListView::onAddVar()
{
    // This emits no varModified; UIValueView::onAddVar emits it when this returns true.
    if (!m_editable)
        return false;

    UIValueEditDlg dialog(this, m_varManager);
    if (runBox(dialog) != QDialog::Accepted || dialog.name().isEmpty())
        return false;

    const QString name = dialog.name();
    // Added values are always unescaped, so a typed \n becomes a line feed.
    const std::string value = utf8(VarListViewItem::unescape(dialog.value()));
    // Adding an existing name replaces that variable, in its row.
    VarListViewItem* row = rowNamed(name);
    if (!row)
        row = new VarListViewItem(this);
    row->set(name, value, dialog.type(), dialog.required(), dialog.description());

    if (m_var && m_quickUpdate)
        m_var->setValue(utf8(name), value, dialog.type(), dialog.required(), utf8(dialog.description()));
    return true;
}

bool VarListView::onDeleteVar()
{
    if (!m_editable)
        return false;

    // The selected rows are collected first, so deleting them does not shift the indices being
    // walked.
    QList<QTreeWidgetItem*> selected;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->isSelected())
            selected << topLevelItem(i);
    }
    // With nothing selected, the method returns true without asking.
    if (selected.isEmpty())
        return true;

    QMessageBox question(QMessageBox::Warning, tr("Delete"), tr("Do you want to delete the selected item(s)?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    if (runBox(question) != QMessageBox::Yes)
        return false;

    // Each row is removed from the set by its column-0 name, then deleted through deleteRow.
    for (QTreeWidgetItem* row : std::as_const(selected)) {
        if (m_var && m_quickUpdate)
            m_var->removeValue(utf8(row->text(0)));
        deleteRow(row);
    }
    return true;
}

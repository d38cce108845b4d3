#include "UIAutoCompleteLineEdit.h"

#include "AppPaths.h"
#include "KVariableManager.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace {

// The characters of a variable name: ASCII letters, digits and "_".
bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// The index of the character before the name that ends at `position`;
// -1 when the name runs to the start of the text.
int beforeName(const QString& text, int position)
{
    int i = position - 1;
    while (i >= 0 && isNameCharacter(text.at(i)))
        --i;
    return i;
}

bool isReferenceMarker(QChar c)
{
    return c == QLatin1Char('$') || c == QLatin1Char('%');
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The last separator before `position`; -1 when there is none.
int separatorBefore(const QString& text, int position)
{
    int i = position - 1;
    while (i >= 0 && !isSeparator(text.at(i)))
        --i;
    return i;
}

bool isShown(const QDialog* popup)
{
    return popup && popup->isVisible();
}

void hidePopup(QDialog* popup)
{
    if (popup)
        popup->hide();
}

void selectRow(QTreeWidget* list, QTreeWidgetItem* row)
{
    list->clearSelection();
    list->setCurrentItem(row);
    row->setSelected(true);
    list->scrollToItem(row);
}

// Moves the selection one row down (or up); nothing when no row is selected
// or the selected row is the last (or first).
void moveSelection(QTreeWidget* list, bool down)
{
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* next = down ? list->itemBelow(selected.first()) : list->itemAbove(selected.first());
    if (next)
        selectRow(list, next);
}

QString applicationPixmap(const char* name)
{
    QString directory = QString::fromStdString(GetApplicationDirectory());
    if (!directory.endsWith(QLatin1Char('/')) && !directory.endsWith(QLatin1Char('\\')))
        directory += QLatin1Char('/');
    return directory + QLatin1String("pixmaps/") + QLatin1String(name);
}

} // namespace

QIcon* UIAutoCompleteLineEdit::dirIcon = nullptr;

UIAutoCompleteLineEdit::UIAutoCompleteLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    if (!dirIcon)
        dirIcon = new QIcon(applicationPixmap("diricon.png"));
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QLineEdit::textChanged, this, &UIAutoCompleteLineEdit::onTextEdit);
    connect(this, &QLineEdit::editingFinished, this, &UIAutoCompleteLineEdit::hideDlg);
}

UIAutoCompleteLineEdit::~UIAutoCompleteLineEdit()
{
    hideDlg();
    delete varPopup;
    delete filePopup;
}

void UIAutoCompleteLineEdit::setVarManager(KVariableManager* manager)
{
    varManager = manager;
}

void UIAutoCompleteLineEdit::setText(const QString& text)
{
    const QSignalBlocker blocker(this);
    QLineEdit::setText(text);
}

void UIAutoCompleteLineEdit::onTextEdit(const QString& text)
{
    if (!varManager)
        return;
    const int position = cursorPosition();
    const int marker = beforeName(text, position);
    if (marker >= 0 && isReferenceMarker(text.at(marker))) {
        fillVarList(text.mid(marker + 1, position - marker - 1));
        return;
    }
    fillFileList(text);
    hidePopup(varPopup);
}

void UIAutoCompleteLineEdit::onListClickVar(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(item)
    Q_UNUSED(column)
    setFocus(Qt::OtherFocusReason);
    completeVariable();
}

void UIAutoCompleteLineEdit::onListClickFile(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(item)
    Q_UNUSED(column)
    setFocus(Qt::OtherFocusReason);
    completeFileName();
}

void UIAutoCompleteLineEdit::hideDlg()
{
    hidePopup(varPopup);
    hidePopup(filePopup);
}

void UIAutoCompleteLineEdit::keyPressEvent(QKeyEvent* event)
{
    QTreeWidget* list = activeList();
    if (!list) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        moveSelection(list, event->key() == Qt::Key_Down);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only the active list completes: with a reference typed after a
        // folder both lists are open, and the file list would replace the
        // reference by a file name.
        if (list == varList) {
            completeVariable();
            hidePopup(filePopup);
        } else {
            completeFileName();
        }
        return;
    case Qt::Key_Escape:
        list->window()->hide();
        return;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

bool UIAutoCompleteLineEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == varPopup || watched == filePopup) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
            // While a list is open the keyboard reaches its window: typing
            // goes on in the field, as if the field had received the key.
            // The field also claims the keys it edits with before they can
            // trigger a shortcut of the window under it (Backspace would
            // delete the selected chart item). The window must not act on a
            // key as well: its own Tab would pull the focus back into the
            // list, hence into this field.
            QCoreApplication::sendEvent(this, event);
            return true;
        default:
            break;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

void UIAutoCompleteLineEdit::paintEvent(QPaintEvent* event)
{
    // The lists follow the field when it moves or resizes.
    placePopup(varPopup);
    placePopup(filePopup);
    QLineEdit::paintEvent(event);
}

QDialog* UIAutoCompleteLineEdit::makePopup(Qt::WindowFlags flags, QGridLayout*& layout, QTreeWidget*& list,
                                           const QStringList& headers)
{
    auto* popup = new QDialog(this, Qt::Popup | Qt::CustomizeWindowHint | flags);
    popup->setFocusProxy(this);
    popup->installEventFilter(this);

    layout = new QGridLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    list = new QTreeWidget(popup);
    list->setRootIsDecorated(false);
    list->setFocusProxy(this);
    list->setAllColumnsShowFocus(true);
    list->setFrameShape(QFrame::Panel);
    list->setColumnCount(headers.size());
    list->setHeaderLabels(headers);
    layout->addWidget(list, 0, 0);

    popup->resize(width(), 10 * height());
    popup->hide();
    return popup;
}

void UIAutoCompleteLineEdit::ensureVarPopup()
{
    if (varPopup)
        return;
    varPopup = makePopup({}, varLayout, varList, {tr("Variable"), tr("Definition")});
    connect(varList, &QTreeWidget::itemClicked, this, &UIAutoCompleteLineEdit::onListClickVar);
}

void UIAutoCompleteLineEdit::ensureFilePopup()
{
    if (filePopup)
        return;
    filePopup = makePopup(Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus, fileLayout, fileList,
                          {QString(), tr("Folder/File name")});
    connect(fileList, &QTreeWidget::itemClicked, this, &UIAutoCompleteLineEdit::onListClickFile);
}

void UIAutoCompleteLineEdit::fillVarList(const QString& prefix)
{
    ensureVarPopup();
    const std::map<std::string, QString> variables = varManager->getFilteredVarialbes(prefix.toStdString());
    varList->clear();
    QList<QTreeWidgetItem*> rows;
    for (const auto& [name, shownValue] : variables)
        rows.append(new QTreeWidgetItem({QString::fromStdString(name), shownValue}));
    // An empty list would only cover the fields under the field.
    if (rows.isEmpty()) {
        varPopup->hide();
        return;
    }
    varList->addTopLevelItems(rows);
    varList->resizeColumnToContents(0);
    varList->resizeColumnToContents(1);
    selectRow(varList, rows.first());
    placePopup(varPopup);
    varPopup->show();
}

void UIAutoCompleteLineEdit::fillFileList(const QString& text)
{
    ensureFilePopup();
    const QString resolved = QString::fromStdString(varManager->resolveVarExpression(text.toStdString()));
    const int separator = std::max(resolved.lastIndexOf(QLatin1Char('/')), resolved.lastIndexOf(QLatin1Char('\\')));
    // A leading "/" names the root folder; a leading "\" names nothing here.
    if (separator < 0 || (separator == 0 && resolved.at(0) != QLatin1Char('/'))) {
        filePopup->hide();
        return;
    }
    const QString folder = separator == 0 ? QStringLiteral("/") : resolved.left(separator);
    const QString filter = resolved.mid(separator + 1);

    // The folder's entries under its default filter, sorted by name (case
    // sensitive). Filtering before sorting and sorting bare names keeps a
    // keystroke in a large folder close to the cost of listing it.
    struct Entry
    {
        QString name;
        bool folder;
    };
    std::vector<Entry> entries;
    QDirIterator it(folder, QDir::AllEntries);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        QString name = info.fileName();
        if (name.startsWith(filter, Qt::CaseInsensitive) && name != QLatin1String(".")
            && name != QLatin1String(".."))
            entries.push_back({std::move(name), info.isDir()});
    }
    // Nothing to offer (a missing folder, or no entry matches): an empty
    // list would only cover the fields under the field.
    if (entries.empty()) {
        fileList->clear();
        filePopup->hide();
        return;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    fileList->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(entries.size()));
    for (const Entry& entry : entries) {
        auto* row = new QTreeWidgetItem;
        row->setText(1, entry.name);
        if (entry.folder)
            row->setIcon(0, *dirIcon);
        rows.append(row);
    }
    fileList->addTopLevelItems(rows);
    fileList->resizeColumnToContents(0);
    selectRow(fileList, rows.first());
    placePopup(filePopup);
    filePopup->show();
}

void UIAutoCompleteLineEdit::placePopup(QDialog* popup)
{
    if (!popup)
        return;
    const QPoint position = mapToGlobal(QPoint(0, height()));
    if (popup->pos() != position)
        popup->move(position);
    const QSize size(width(), 10 * height());
    if (popup->size() != size)
        popup->resize(size);
}

void UIAutoCompleteLineEdit::completeVariable()
{
    const QList<QTreeWidgetItem*> selected = varList->selectedItems();
    if (selected.isEmpty())
        return;
    const QString current = text();
    const int position = cursorPosition();
    const int marker = beforeName(current, position);
    if (marker < 0 || !isReferenceMarker(current.at(marker)))
        return;
    const int typedLength = position - marker - 1;
    QString replacement = selected.first()->text(0);
    if (current.at(marker) == QLatin1Char('%'))
        replacement += QLatin1Char('%');
    setText(QString(current).replace(marker + 1, typedLength, replacement));
    setCursorPosition(position + replacement.size() - typedLength);
    varPopup->hide();
}

void UIAutoCompleteLineEdit::completeFileName()
{
    const QList<QTreeWidgetItem*> selected = fileList->selectedItems();
    if (selected.isEmpty())
        return;
    const QString current = text();
    const int position = cursorPosition();
    const int separator = separatorBefore(current, position);
    if (separator < 0)
        return;
    const int typedLength = position - separator - 1;
    const QString name = selected.first()->text(1);
    setText(QString(current).replace(separator + 1, typedLength, name));
    setCursorPosition(separator + 1 + name.size());
    filePopup->hide();
}

QTreeWidget* UIAutoCompleteLineEdit::activeList() const
{
    if (isShown(varPopup))
        return varList;
    if (isShown(filePopup))
        return fileList;
    return nullptr;
}

// Keys typed in the fields of the property pane, in the editor's main window
// with a chart of linked nodes: the field edits, the chart's Delete, Copy and
// Paste (Backspace, Delete, Ctrl+C, Ctrl+V) stay out of it, also while a
// completion list of the field is open and holds the keyboard.
#include "UIFlowchartView.h"
#include "UIMDIWindow.h"
#include "UIMainWindow.h"
#include "UIMultiFlowchartView.h"
#include "UINodeWidget.h"
#include "UIPropertyPane.h"

#include "ModalDialogDriver.h"
#include "TestMain.h"

#include "KMultiFlowDoc.h"
#include "KPlugin.h"
#include "PluginManager.h"
#include "UIAutoCompleteLineEdit.h"
#include "UIFileBrowser.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

#include <memory>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// The fields of the shipped forms as the pane shows them, and the state a
// user leaves them in before the key: the list open or not.
enum class Field {
    LineEdit,
    LineEditVariableList,
    LineEditFileList,
    FileBrowser,
    InputBox,
    ComboBox,
    SpinBox,
    CheckBox,
};

const char CopyMark[] = "application/x-test-copy-mark";

struct Key
{
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const Key Keys[] = {
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier}, {"Delete", Qt::Key_Delete, Qt::NoModifier},
    {"Ctrl+C", Qt::Key_C, Qt::ControlModifier},       {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
    {"Ctrl+A", Qt::Key_A, Qt::ControlModifier},       {"Left", Qt::Key_Left, Qt::NoModifier},
};

// What a user sees of a field: its text, the selected text and the cursor
// position; a combo box's current text; a check box's check.
QString fieldState(QWidget* widget)
{
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        widget = spin->findChild<QLineEdit*>();
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return QStringLiteral("%1|%2|%3").arg(line->text(), line->selectedText()).arg(line->cursorPosition());
    if (auto* input = qobject_cast<QTextEdit*>(widget)) {
        const QTextCursor cursor = input->textCursor();
        return QStringLiteral("%1|%2|%3").arg(input->toPlainText(), cursor.selectedText()).arg(cursor.position());
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    if (auto* check = qobject_cast<QCheckBox*>(widget))
        return check->isChecked() ? QStringLiteral("checked") : QStringLiteral("not checked");
    return QString();
}

void copyCursor(const QLineEdit* from, QLineEdit* to)
{
    if (from->hasSelectedText())
        to->setSelection(from->selectionStart(), from->selectionLength());
    else
        to->setCursorPosition(from->cursorPosition());
}

// A plain Qt widget of the field's kind, in the field's state.
std::unique_ptr<QWidget> plainCopy(QWidget* field)
{
    if (auto* spin = qobject_cast<QSpinBox*>(field)) {
        auto plain = std::make_unique<QSpinBox>();
        plain->setRange(spin->minimum(), spin->maximum());
        plain->setValue(spin->value());
        copyCursor(spin->findChild<QLineEdit*>(), plain->findChild<QLineEdit*>());
        return plain;
    }
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        auto plain = std::make_unique<QLineEdit>(line->text());
        copyCursor(line, plain.get());
        return plain;
    }
    if (auto* input = qobject_cast<QTextEdit*>(field)) {
        auto plain = std::make_unique<QTextEdit>();
        plain->setPlainText(input->toPlainText());
        QTextCursor cursor = plain->textCursor();
        cursor.setPosition(input->textCursor().anchor());
        cursor.setPosition(input->textCursor().position(), QTextCursor::KeepAnchor);
        plain->setTextCursor(cursor);
        return plain;
    }
    if (auto* combo = qobject_cast<QComboBox*>(field)) {
        auto plain = std::make_unique<QComboBox>();
        for (int i = 0; i < combo->count(); ++i)
            plain->addItem(combo->itemText(i));
        plain->setCurrentIndex(combo->currentIndex());
        return plain;
    }
    if (auto* check = qobject_cast<QCheckBox*>(field)) {
        auto plain = std::make_unique<QCheckBox>();
        plain->setChecked(check->isChecked());
        return plain;
    }
    return nullptr;
}

// The key as QTest gives it to a window, straight to the widget as the
// window system's own (sendEvent would make it the program's, for which the
// editor's shortcuts are tried first).
void sendKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    const char ascii = QTest::keyToAscii(key);
    const QString text = ascii ? QString(QChar::fromLatin1(ascii)) : QString();
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, modifiers, text);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(widget, &event);
    }
}

} // namespace

Q_DECLARE_METATYPE(Field)

class PaneKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void aKeyInAFieldActsOnTheFieldOnly_data();
    void aKeyInAFieldActsOnTheFieldOnly();

private:
    UINodeWidget* addNode(const QString& name, int x, int y);
    void select(UINodeWidget* item);
    // As the window system delivers keys: to the open list's window while
    // one is open (it holds the keyboard), else to the main window.
    QWindow* keyWindow() const;
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString& keys);
    QWidget* fieldOf(Field field, UINodeWidget*& node);
    QString chartState() const;

    std::unique_ptr<ModalDialogDriver> m_driver;
    QPointer<UIMainWindow> m_window;
    QPointer<UIMDIWindow> m_project;
    UIFlowchartView* m_view = nullptr;
    UIPropertyPane* m_pane = nullptr;
    UINodeWidget* m_command = nullptr;
    UINodeWidget* m_fileEditor = nullptr;
    UINodeWidget* m_messageBox = nullptr;
    QString m_folder;
    QString m_chart;
};

UINodeWidget* PaneKeysTest::addNode(const QString& name, int x, int y)
{
    for (const XPtr<KPlugin>& plugin : PluginManager::instance()->plugins()) {
        const QString index = QString::fromStdString(plugin->pluginIndex());
        if (index == name || index.endsWith(QStringLiteral("::") + name))
            return m_view->addNodeByName(index, x, y) ? m_view->lastAddedNode() : nullptr;
    }
    return nullptr;
}

void PaneKeysTest::initTestCase()
{
    m_folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("keys"));
    for (const char* name : {"script.sh", "setup.txt"}) {
        QFile file(m_folder + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_driver = std::make_unique<ModalDialogDriver>();
    m_window = new UIMainWindow;
    m_window->resize(1280, 1000);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void PaneKeysTest::cleanupTestCase()
{
    delete m_window;
    QVERIFY2(m_driver->unexpectedDialogs().isEmpty(), qPrintable(m_driver->unexpectedDialogs().join('\n')));
    m_driver.reset();
}

// Each row on a chart of its own: three nodes linked in a row.
void PaneKeysTest::init()
{
    QVERIFY(m_window);
    const QString file = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("chart"))
        + QStringLiteral("/build.tvp");
    QVERIFY(KMultiFlowDoc().saveXML(file.toStdString()));
    m_project = m_window->open(file);
    QVERIFY(m_project);
    m_view = m_project->findChild<UIMultiFlowchartView*>()->currentView();
    m_pane = m_project->findChild<UIPropertyPane*>();
    QVERIFY(m_view && m_pane);

    m_command = addNode(QStringLiteral("Run Command"), 20, 20);
    m_fileEditor = addNode(QStringLiteral("File Editor"), 20, 160);
    m_messageBox = addNode(QStringLiteral("Show Messagebox"), 20, 300);
    QVERIFY(m_command && m_fileEditor && m_messageBox);
    QVERIFY(m_view->linkNodes(m_command, m_fileEditor));
    QVERIFY(m_view->linkNodes(m_fileEditor, m_messageBox));
    m_chart = chartState();
    QCOMPARE(m_chart, QStringLiteral("3 nodes, 2 links"));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void PaneKeysTest::cleanup()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->hide();
    // The row's edits are dropped: the window closes without a question.
    if (m_project) {
        m_pane->clear();
        m_project->onFlowviewModified(false);
        m_project->parentWidget()->close();
        QTRY_VERIFY(!m_project);
    }
}

QString PaneKeysTest::chartState() const
{
    return QStringLiteral("%1 nodes, %2 links").arg(m_view->nodeItems().size()).arg(m_view->linkItems().size());
}

// As a user selects a node: a click on it, which also selects it in the
// chart, where Delete, Copy and Paste act.
void PaneKeysTest::select(UINodeWidget* item)
{
    m_view->ensureVisible(item, 0, 0);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->mapFromScene(item->pos() + QPointF(20, 20)));
    QTRY_COMPARE(m_pane->currentNode(), item);
}

QWindow* PaneKeysTest::keyWindow() const
{
    QWidget* popup = QApplication::activePopupWidget();
    return popup ? popup->windowHandle() : m_window->windowHandle();
}

void PaneKeysTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(keyWindow(), key, modifiers);
}

void PaneKeysTest::type(const QString& keys)
{
    for (const QChar c : keys)
        QTest::keyClick(keyWindow(), c.toLatin1());
}

// The field of that kind in the pane, with the node it belongs to selected
// and the field's tab shown.
QWidget* PaneKeysTest::fieldOf(Field field, UINodeWidget*& node)
{
    const char* name = nullptr;
    switch (field) {
    case Field::LineEdit:
    case Field::LineEditVariableList:
    case Field::LineEditFileList:
        node = m_command;
        name = "CommandLine";
        break;
    case Field::FileBrowser:
        node = m_fileEditor;
        name = "file_name";
        break;
    case Field::CheckBox:
        node = m_fileEditor;
        name = "Match_cases";
        break;
    case Field::InputBox:
        node = m_messageBox;
        name = "message";
        break;
    case Field::ComboBox:
        node = m_messageBox;
        name = "icon";
        break;
    case Field::SpinBox:
        node = m_messageBox;
        name = "_retryTimes";
        break;
    }
    select(node);
    QWidget* dialog = m_pane->shownDialog();
    QWidget* widget = dialog ? dialog->findChild<QWidget*>(QLatin1String(name)) : nullptr;
    if (!widget)
        return nullptr;
    if (auto* browser = qobject_cast<UIFileBrowser*>(widget))
        widget = browser->getTextEditor();
    for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isAncestorOf(widget))
                tabs->setCurrentIndex(i);
        }
    }
    for (QWidget* p = widget->parentWidget(); p && p != m_pane; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p))
            area->ensureWidgetVisible(widget);
    }
    return widget;
}

void PaneKeysTest::aKeyInAFieldActsOnTheFieldOnly_data()
{
    QTest::addColumn<Field>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const std::pair<const char*, Field> fields[] = {
        {"line edit", Field::LineEdit},
        {"line edit, variable list open", Field::LineEditVariableList},
        {"line edit, file list open", Field::LineEditFileList},
        {"file browser, file list open", Field::FileBrowser},
        {"input box", Field::InputBox},
        {"combo box", Field::ComboBox},
        {"spin box", Field::SpinBox},
        {"check box", Field::CheckBox},
    };
    for (const auto& [fieldName, field] : fields) {
        for (const Key& key : Keys)
            QTest::addRow("%s: %s", fieldName, key.name) << field << int(key.key) << int(key.modifiers);
    }
}

void PaneKeysTest::aKeyInAFieldActsOnTheFieldOnly()
{
    QFETCH(Field, field);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    UINodeWidget* node = nullptr;
    QWidget* widget = fieldOf(field, node);
    QVERIFY(widget);
    // The node copied in the chart, marked as this copy: another copy
    // replaces the mark.
    m_view->copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    QVERIFY(copied && copied->hasText());
    auto* marked = new QMimeData;
    for (const QString& format : copied->formats())
        marked->setData(format, copied->data(format));
    marked->setData(QLatin1String(CopyMark), QByteArray("1"));
    QApplication::clipboard()->setMimeData(marked);
    widget->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(widget->hasFocus());

    // The field as the user left it, with the list of that row open.
    auto* line = qobject_cast<QLineEdit*>(widget);
    auto* spin = qobject_cast<QSpinBox*>(widget);
    auto* input = qobject_cast<QTextEdit*>(widget);
    auto* combo = qobject_cast<QComboBox*>(widget);
    auto* check = qobject_cast<QCheckBox*>(widget);
    switch (field) {
    case Field::LineEdit:
        QVERIFY(line);
        line->setText(QStringLiteral("echo hi"));
        break;
    case Field::LineEditVariableList:
        QVERIFY(line);
        line->setText(QStringLiteral("echo "));
        type(QStringLiteral("$"));
        break;
    case Field::LineEditFileList:
    case Field::FileBrowser:
        QVERIFY(line);
        line->setText(m_folder);
        type(QStringLiteral("/s"));
        break;
    case Field::InputBox:
        QVERIFY(input);
        input->setPlainText(QStringLiteral("hello"));
        input->moveCursor(QTextCursor::End);
        break;
    case Field::SpinBox:
        QVERIFY(spin);
        spin->setValue(35);
        line = spin->findChild<QLineEdit*>();
        break;
    case Field::ComboBox:
        QVERIFY(combo && combo->count() > 2);
        combo->setCurrentIndex(1);
        break;
    case Field::CheckBox:
        QVERIFY(check);
        check->setChecked(true);
        break;
    }
    const bool listOpen = field == Field::LineEditVariableList || field == Field::LineEditFileList
        || field == Field::FileBrowser;
    QCOMPARE(QApplication::activePopupWidget() != nullptr, listOpen);
    if (listOpen)
        QVERIFY(QApplication::activePopupWidget()->findChild<QTreeWidget*>()->topLevelItemCount() > 0);
    // Where the key needs it, the cursor in the middle or the whole text
    // selected.
    if (key == Qt::Key_Delete) {
        if (line)
            line->setCursorPosition(1);
        if (input) {
            QTextCursor cursor = input->textCursor();
            cursor.setPosition(1);
            input->setTextCursor(cursor);
        }
    }
    if (key == Qt::Key_C) {
        if (line)
            line->selectAll();
        if (input)
            input->selectAll();
    }
    const QString selected =
        line ? line->selectedText() : input ? input->textCursor().selectedText() : QString();

    // The same key on a plain widget of the field's kind in the same state.
    const std::unique_ptr<QWidget> plain = plainCopy(widget);
    QVERIFY(plain);

    press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::qWait(20);

    QCOMPARE(chartState(), m_chart);
    QCOMPARE(m_pane->currentNode(), node);
    // A check box's arrow keys move the focus on to the next button.
    QVERIFY(m_pane->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(widget->hasFocus() || check);
    if (key == Qt::Key_C && !selected.isEmpty()) {
        QCOMPARE(QApplication::clipboard()->text(), selected);
    } else {
        // Nothing copied over the chart's copy.
        QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(QLatin1String(CopyMark)));
    }
    sendKey(plain.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(fieldState(widget), fieldState(plain.get()));
}

TOLVANE_TEST_MAIN(PaneKeysTest)

#include "tst_panekeys.moc"

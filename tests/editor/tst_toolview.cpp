// A page of the plugin toolbox: walking folder trees of real forms, walking
// again only what changed, finding a plugin's program, and nodes leaving the
// page by a drag or a double click.
#include "FileTimes.h"
#include "UIToolView.h"

#include "EditorMessages.h"
#include "ModalDialogDriver.h"
#include "SmallFileSystem.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "UIHelp.h"
#include "UISplashScreen.h"

#include "KCommandPath.h"
#include "KPlugin.h"
#include "PluginConfig.h"
#include "PluginManager.h"

#include <QDrag>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// Every form of this test names a plugin of its own: the registry is shared
// by the whole process.
QString uniqueName(const QString& stem)
{
    // The counter is shared by every stem, so successive calls give "x 1", then "upper 2", then
    // "bak 3". No two forms in one process get the same name, whatever stem they use.
    static int count = 0;
    return QStringLiteral("%1 %2").arg(stem).arg(++count);
}

// Each call asks the test environment for a new scratch folder, named toolview1, toolview2 and so
// on. Every test, and every data row, starts from an empty tree of its own.
QString scratchFolder()
{
    static int count = 0;
    return TestEnvironment::current()->makeScratchDirectory(QStringLiteral("toolview%1").arg(++count));
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Missing parent folders are made first, so a deep path such as A/B/C/x.xml can be written in
    // one call. The result of mkpath is not checked; if the folder cannot be made, the open below
    // fails instead.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // True only when the file opens and every byte is written. A short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A plugin form at path; a command form runs executor.
bool writeForm(const QString& path, const QString& name, const QString& executor = QString(),
               const QString& icon = QString())
{
    // An empty executor gives a "plugin" form with no application name. Otherwise the form is a
    // "command" under application name "ToolViewTest", which is the name storedPathWins and
    // namesShowAsTyped pass to KCommandPath::makeKey. The bytes written are whatever
    // uiFileDocument produces for this config.
    XPtr<PluginConfig> config(new PluginConfig);
    config->setName(name.toStdString());
    config->setVersion("1");
    config->setType(executor.isEmpty() ? "plugin" : "command");
    config->setExecutor(executor.toStdString());
    config->setAppName(executor.isEmpty() ? std::string() : "ToolViewTest");
    config->setPluginIcon(icon.toStdString());
    config->addCondition("TRUE", "$RETURN==0");
    return writeFile(path, config->uiFileDocument());
}

bool writeProgram(const QString& path, bool executable = true)
{
    // A two-line shell script stands in for a program; only its presence and its permissions
    // matter to the view.
    if (!writeFile(path, "#!/bin/sh\nexit 0\n"))
        return false;
    // The owner can always read and write the file; execute is added only when asked. That is how
    // findsProgram makes a file that exists but cannot be run.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    return QFile::setPermissions(path, permissions);
}

QStringList itemTexts(const UIToolView& view)
{
    QStringList texts;
    // QTreeWidgetItemIterator walks the tree depth-first, each parent before its children. The
    // texts therefore come out in display order, for example "A", "A->B", "A->B->C". The
    // const_cast exists only because the iterator takes a non-const tree; nothing is changed.
    for (QTreeWidgetItemIterator it(const_cast<UIToolView*>(&view)); *it; ++it)
        texts << view.searchText(*it);
    return texts;
}

// The plugin registered for each form file of the view: a form read again
// gives a new one (the handles keep the old ones from being reused).
std::map<QString, XPtr<KPlugin>> registeredPlugins(const UIToolView& view)
{
    // Only Plugin items are kept, keyed by their form file. Groups share the same formFile
    // accessor but hold a folder path, so they must be skipped.
    std::map<QString, XPtr<KPlugin>> plugins;
    for (QTreeWidgetItemIterator it(const_cast<UIToolView*>(&view)); *it; ++it) {
        auto* item = static_cast<UIToolViewItem*>(*it);
        if (item->kind() == UIToolViewItem::Plugin)
            plugins[item->formFile()] = PluginManager::instance()->getPluginByFile(item->formFile().toStdString());
    }
    return plugins;
}

int formsReadAgain(const std::map<QString, XPtr<KPlugin>>& before, const std::map<QString, XPtr<KPlugin>>& after)
{
    // A file counts when it is new or its plugin handle differs. For example, with before {one,
    // two} and after {one, two', added}, the count is 2. A file that exists only in before is
    // never counted.
    int count = 0;
    for (const auto& [file, plugin] : after) {
        const auto earlier = before.find(file);
        if (earlier == before.end() || earlier->second != plugin)
            ++count;
    }
    return count;
}

UIToolViewItem* itemByText(const UIToolView& view, const QString& text)
{
    // The match is on column 0 only and returns the first hit in tree order. It gives nullptr when
    // no item has the text, so callers that dereference the result rely on the name being present.
    for (QTreeWidgetItemIterator it(const_cast<UIToolView*>(&view)); *it; ++it) {
        if ((*it)->text(0) == text)
            return static_cast<UIToolViewItem*>(*it);
    }
    return nullptr;
}

// Keeps the environment's PATH of the test and puts it back.
class PathVariable
{
public:
    // The old PATH is read before the new one is set, and the destructor writes it back. The
    // change therefore lasts exactly as long as the object's scope, even when a QVERIFY returns
    // early.
    explicit PathVariable(const QByteArray& value) : m_saved(qgetenv("PATH")) { qputenv("PATH", value); }
    ~PathVariable() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

// A view whose drags are recorded instead of run.
class RecordingToolView : public UIToolView
{
public:
    // The count of drags started, plus what the most recent one carried. Tests compare the count
    // to see whether a gesture became a drag at all.
    int drags = 0;
    QString text;
    QSize pictureSize;
    QPoint hotSpot;

protected:
    // The override returns CopyAction at once instead of running a drag loop. A test can then go
    // on sending mouse events without blocking in a platform drag.
    Qt::DropAction execDrag(QDrag* drag) override
    {
        ++drags;
        text = drag->mimeData()->text();
        pictureSize = drag->pixmap().size();
        hotSpot = drag->hotSpot();
        // The text, pixmap size and hot spot are copied out above, before the drag is scheduled
        // for deletion.
        drag->deleteLater();
        return Qt::CopyAction;
    }
};

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name without the suffix.
class ToolViewTest : public QObject
{
    Q_OBJECT

private slots:
    void walksFolderTree();
    void secondInitIsRefused();
    void splashShowsFormsWhileItExists();
    void refreshReadsOnlyWhatChanged_data();
    void refreshReadsOnlyWhatChanged();
    void linkBackIsNotEntered_data();
    void linkBackIsNotEntered();
    void findsProgram_data();
    void findsProgram();
    void storedPathWins();
    void namesShowAsTyped();
    void setPathForSelectedNode_data();
    void setPathForSelectedNode();
    void drag_data();
    void drag();
    void doubleClick_data();
    void doubleClick();
    void pressAfterADragChoosesThePlugin_data();
    void pressAfterADragChoosesThePlugin();
    void findAndSearch();
    void contextMenuEntries();
    void walkAsksNothing();
};

// A/B/C/x.xml gives nested groups with the plugin under C; an empty folder an
// empty group; ".XML" counts, ".xml.bak" and hidden files do not.
void ToolViewTest::walksFolderTree()
{
    // The tree holds one nested form, one empty folder, an upper-case extension, a backup, a
    // hidden file and a text file. The expected list covers only what should load.
    const QString root = scratchFolder();
    const QString x = uniqueName(QStringLiteral("x"));
    const QString upper = uniqueName(QStringLiteral("upper"));
    QVERIFY(writeForm(root + QStringLiteral("/A/B/C/x.xml"), x));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Empty")));
    QVERIFY(writeForm(root + QStringLiteral("/Upper.XML"), upper));
    QVERIFY(writeForm(root + QStringLiteral("/old.xml.bak"), uniqueName(QStringLiteral("bak"))));
    QVERIFY(writeForm(root + QStringLiteral("/.hidden.xml"), uniqueName(QStringLiteral("hidden"))));
    QVERIFY(writeFile(root + QStringLiteral("/notes.txt"), "no form"));

    UIToolView view;
    QVERIFY(view.init(root));
    QCOMPARE(itemTexts(view), (QStringList{QStringLiteral("A"), QStringLiteral("A->B"), QStringLiteral("A->B->C"),
                                           QStringLiteral("A->B->C->") + x, QStringLiteral("Empty"), upper}));

    // Init leaves C and both of its ancestors expanded. A group's formFile is its folder path, and
    // its flags are exactly ItemIsEnabled, so it can be neither selected nor dragged.
    UIToolViewItem* c = itemByText(view, QStringLiteral("C"));
    QVERIFY(c && c->isExpanded() && c->parent()->isExpanded() && c->parent()->parent()->isExpanded());
    QCOMPARE(c->kind(), int(UIToolViewItem::Group));
    QCOMPARE(c->formFile(), root + QStringLiteral("/A/B/C"));
    QCOMPARE(c->flags(), Qt::ItemIsEnabled);

    UIToolViewItem* plugin = itemByText(view, x);
    QCOMPARE(plugin->kind(), int(UIToolViewItem::Plugin));
    // The plugin index reported by the item is the form's name. Drags and addNode carry this same
    // string.
    QCOMPARE(plugin->pluginIndex(), x);
    QCOMPARE(plugin->formFile(), root + QStringLiteral("/A/B/C/x.xml"));
    QVERIFY(plugin->flags() & Qt::ItemIsDragEnabled);
    QVERIFY(plugin->flags() & Qt::ItemIsSelectable);
    // Needs no program: available, and says so.
    QVERIFY(plugin->isAvailable());
    QCOMPARE(plugin->toolTip(0), QStringLiteral("Tool Path:"));
    QVERIFY(!plugin->font(0).italic());
    // The help file is looked up beside the form, with the same base name and ".htm" in place of
    // ".xml".
    QCOMPARE(UIHelp::instance()->help(x), root + QStringLiteral("/A/B/C/x.htm"));
    QVERIFY(!plugin->icon(0).isNull()); // the default plugin picture
    // The delegate gives every row the same fixed size, whatever style option it is handed.
    QCOMPARE(view.itemDelegate()->sizeHint(QStyleOptionViewItem(), view.indexFromItem(plugin)), QSize(100, 22));
}

void ToolViewTest::secondInitIsRefused()
{
    const QString root = scratchFolder();
    QVERIFY(writeForm(root + QStringLiteral("/one.xml"), uniqueName(QStringLiteral("one"))));
    UIToolView view;
    QVERIFY(view.init(root));
    // The first top-level item is kept so the refused second init can be shown to leave it in
    // place rather than rebuild.
    QTreeWidgetItem* first = view.topLevelItem(0);
    QVERIFY(!view.init(root));
    QCOMPARE(view.topLevelItemCount(), 1);
    QCOMPARE(view.topLevelItem(0), first);

    UIToolView emptyFolder;
    // An existing but empty folder is a success with no items. A folder that does not exist is a
    // failure.
    QVERIFY(emptyFolder.init(scratchFolder()));
    QCOMPARE(emptyFolder.topLevelItemCount(), 0);
    UIToolView missing;
    QVERIFY(!missing.init(root + QStringLiteral("/none")));
}

void ToolViewTest::splashShowsFormsWhileItExists()
{
    const QString root = scratchFolder();
    QVERIFY(writeForm(root + QStringLiteral("/first.xml"), uniqueName(QStringLiteral("first"))));
    QVERIFY(writeForm(root + QStringLiteral("/second.xml"), uniqueName(QStringLiteral("second"))));
    {
        UISplashScreen splash;
        splash.show();
        UIToolView view;
        QVERIFY(view.init(root));
        // The splash keeps only the latest message, so it names the last form read, "second.xml".
        QCOMPARE(splash.message(), QStringLiteral("Loading Tool Description File:second.xml......"));
    }
    // The splash is gone by now; loading must not depend on it, and both forms still appear.
    UIToolView afterwards;
    QVERIFY(afterwards.init(root));
    QCOMPARE(afterwards.topLevelItemCount(), 2);
}

// What a refresh reads again: nothing while the folder's time stands; after
// clearModifiedTime the folder is walked whole, and only forms whose time
// changed go through the form loader.
void ToolViewTest::refreshReadsOnlyWhatChanged_data()
{
    // changeForm moves one form's time forward, and addForm writes a new form. clearTime forgets
    // the view's stored folder time. walked says whether itemsAboutToBeRebuilt is emitted, and
    // readAgain counts forms whose plugin handle changed.
    QTest::addColumn<bool>("changeForm");
    QTest::addColumn<bool>("addForm");
    QTest::addColumn<bool>("clearTime");
    QTest::addColumn<bool>("walked");
    QTest::addColumn<int>("readAgain");
    QTest::newRow("nothing changed") << false << false << false << false << 0;
    // Moving a file's time does not change its folder's time. The refresh therefore sees no change
    // and reads nothing.
    QTest::newRow("a form changed, folder time stands") << true << false << false << false << 0;
    QTest::newRow("nothing changed, time cleared") << false << false << true << true << 0;
    QTest::newRow("a form changed, time cleared") << true << false << true << true << 1;
    // Writing a new file changes the folder's time, so the walk happens without clearModifiedTime.
    // Only the added form is new, so the count is 1.
    QTest::newRow("a form added") << false << true << false << true << 1;
}

void ToolViewTest::refreshReadsOnlyWhatChanged()
{
    QFETCH(bool, changeForm);
    QFETCH(bool, addForm);
    QFETCH(bool, clearTime);
    QFETCH(bool, walked);
    QFETCH(int, readAgain);

    const QString root = scratchFolder();
    QVERIFY(writeForm(root + QStringLiteral("/one.xml"), uniqueName(QStringLiteral("one"))));
    QVERIFY(writeForm(root + QStringLiteral("/Group/two.xml"), uniqueName(QStringLiteral("two"))));
    QVERIFY(writeForm(root + QStringLiteral("/Group/three.xml"), uniqueName(QStringLiteral("three"))));
    // The folder's time is a second in the past, so that an added form
    // changes it whatever the clock's grain.
    QVERIFY(Tolvane::Testing::shiftModificationTime(root, -2));

    UIToolView view;
    QVERIFY(view.init(root));
    // Plugin handles are taken before any change, so formsReadAgain can tell a form read again
    // from one left as it was.
    const auto before = registeredPlugins(view);
    QTreeWidgetItem* firstItem = view.topLevelItem(0);
    // The spy is attached after init, so the rebuild that init itself may signal is not counted.
    QSignalSpy rebuilt(&view, &UIToolView::itemsAboutToBeRebuilt);

    if (changeForm)
        QVERIFY(Tolvane::Testing::shiftModificationTime(root + QStringLiteral("/Group/two.xml"), 10));
    if (addForm)
        QVERIFY(writeForm(root + QStringLiteral("/added.xml"), uniqueName(QStringLiteral("added"))));
    if (clearTime)
        view.clearModifiedTime();
    view.refresh();

    QCOMPARE(rebuilt.count(), walked ? 1 : 0);
    // Without a walk, the very same item object stays at the top, not an equal copy.
    if (!walked)
        QCOMPARE(view.topLevelItem(0), firstItem);
    // There are two top-level entries, one.xml and Group, and a third when added.xml was written.
    QCOMPARE(view.topLevelItemCount(), addForm ? 3 : 2);
    QCOMPARE(formsReadAgain(before, registeredPlugins(view)), readAgain);
}

// A link back to a folder on the walk is not entered; the rest loads.
void ToolViewTest::linkBackIsNotEntered_data()
{
    // The link is a path below the page folder. The target is written into the link relative to
    // the link's own folder.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    // Rows one and three both use "..": from Group, ".." is the page folder; from Group/Inner,
    // ".." is Group. Row two's "." from Group is Group itself.
    QTest::newRow("to the page folder") << "Group/up" << "..";
    QTest::newRow("to its own folder") << "Group/self" << ".";
    QTest::newRow("two levels down, to the group") << "Group/Inner/back" << "..";
}

void ToolViewTest::linkBackIsNotEntered()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    const QString root = scratchFolder();
    const QString one = uniqueName(QStringLiteral("one"));
    const QString two = uniqueName(QStringLiteral("two"));
    QVERIFY(writeForm(root + QStringLiteral("/one.xml"), one));
    QVERIFY(writeForm(root + QStringLiteral("/Group/Inner/two.xml"), two));
    QVERIFY(QFile::link(target, root + QLatin1Char('/') + link));

    UIToolView view;
    QVERIFY(view.init(root));
    // The link's name shows up nowhere in the list, neither as a group nor as anything under it.
    QCOMPARE(itemTexts(view), (QStringList{QStringLiteral("Group"), QStringLiteral("Group->Inner"),
                                           QStringLiteral("Group->Inner->") + two, one}));

    // A group walked on its own knows the folders above it too.
    UIToolViewItem* group = itemByText(view, QStringLiteral("Group"));
    // A fresh group under Group is asked to walk the page folder. Group's folder lies inside that
    // folder, so the walk is refused.
    auto* again = new UIToolViewItem(UIToolViewItem::Group, QStringLiteral("again"), group);
    QVERIFY(!again->initGroup(root));
    // Deleting the item takes it out of Group again, so the tree stays as init built it.
    delete again;
}

// Where a command plugin's program is found, and what the table learns.
void ToolViewTest::findsProgram_data()
{
    QTest::addColumn<QStringList>("path");        // the PATH, "%1" the scratch folder
    QTest::addColumn<QStringList>("programs");    // files to write, "!" before a non-executable one
    QTest::addColumn<QString>("executor");
    QTest::addColumn<QString>("expected");        // "" when not found

    // p1 and p2 exist but are empty, so the search must go on to the third folder.
    QTest::newRow("third folder") << QStringList{"%1/p1", "%1/p2", "%1/p3"} << QStringList{"%1/p3/tv-third"}
                                  << "tv-third" << "%1/p3/tv-third";
    QTest::newRow("trailing slash") << QStringList{"%1/p1/", "%1/p2/"} << QStringList{"%1/p2/tv-slash"}
                                    << "tv-slash" << "%1/p2/tv-slash";
    QTest::newRow("non-executable file first")
        << QStringList{"%1/p1", "%1/p2"} << QStringList{"!%1/p1/tv-exec", "%1/p2/tv-exec"} << "tv-exec"
        << "%1/p2/tv-exec";
    QTest::newRow("only a non-executable file")
        << QStringList{"%1/p1"} << QStringList{"!%1/p1/tv-plain"} << "tv-plain" << "";
    // The empty first PATH entry would mean the current folder to a shell. The program is placed
    // in the current folder, and must not be found.
    QTest::newRow("empty part is not the current folder")
        << QStringList{"", "%1/p1"} << QStringList{"%1/cwd/tv-here"} << "tv-here" << "";
    // The form names "tv-win.exe" while only "tv-win" exists; the expected path has no ".exe".
    QTest::newRow("windows name") << QStringList{"%1/p1"} << QStringList{"%1/p1/tv-win"} << "tv-win.exe"
                                  << "%1/p1/tv-win";
    // "@" stands for the application directory, which is not on PATH, yet the program there is
    // found.
    QTest::newRow("application directory")
        << QStringList{"%1/p1"} << QStringList{"@/tv-appdir"} << "tv-appdir" << "@/tv-appdir";
}

void ToolViewTest::findsProgram()
{
    QFETCH(QStringList, path);
    QFETCH(QStringList, programs);
    QFETCH(QString, executor);
    QFETCH(QString, expected);

    const QString scratch = scratchFolder();
    const QString appDir = TestEnvironment::current()->applicationDirectory();
    // The lambda takes its text by value, so replace works on a copy and the caller's string keeps
    // "%1" and "@".
    const auto resolve = [&](QString text) {
        return text.replace(QStringLiteral("%1"), scratch).replace(QLatin1Char('@'), appDir);
    };
    // Empty entries are not made as folders, but they still go into PATH. For example, {"",
    // "%1/p1"} gives a PATH that starts with the separator.
    for (const QString& folder : std::as_const(path))
        if (!folder.isEmpty())
            QVERIFY(QDir().mkpath(resolve(folder)));
    QStringList written;
    for (QString program : std::as_const(programs)) {
        // A leading "!" marks a non-executable file and is stripped before the path is resolved.
        const bool executable = !program.startsWith(QLatin1Char('!'));
        if (!executable)
            program.remove(0, 1);
        QVERIFY(writeProgram(resolve(program), executable));
        written << resolve(program);
    }
    QVERIFY(QDir().mkpath(scratch + QStringLiteral("/cwd")));
    const QString savedCurrent = QDir::currentPath();
    // The current folder becomes scratch/cwd, where the empty-PATH-entry row put its program.
    QDir::setCurrent(scratch + QStringLiteral("/cwd"));

    QStringList parts;
    for (const QString& folder : std::as_const(path))
        parts << resolve(folder);
    const QString form = scratch + QStringLiteral("/forms/tool.xml");
    QVERIFY(writeForm(form, uniqueName(QStringLiteral("tool")), executor));
    const QString table = QString::fromStdString(KCommandPath::instance()->fileName());
    // The table file is removed before init, so the check below shows that a search alone never
    // writes it.
    QFile::remove(table);

    UIToolView view;
    {
        // PATH holds only the row's folders during init; the old PATH is back before any check.
        PathVariable variable(parts.join(QDir::listSeparator()).toLocal8Bit());
        QVERIFY(view.init(scratch + QStringLiteral("/forms")));
    }
    QDir::setCurrent(savedCurrent);
    // The programs are removed before the checks, so what the item reports was settled during
    // init.
    for (const QString& file : std::as_const(written))
        QFile::remove(file);

    auto* item = static_cast<UIToolViewItem*>(view.topLevelItem(0));
    QVERIFY(item);
    QCOMPARE(item->toolPath(), resolve(expected));
    QCOMPARE(item->isAvailable(), !expected.isEmpty());
    QCOMPARE(item->font(0).italic(), expected.isEmpty());
    // Not found: italic, dark gray, and the install hint as tool tip. Found: upright, black, and
    // "Tool Path:" followed by the path.
    QCOMPARE(item->foreground(0).color(), expected.isEmpty() ? QColor(Qt::darkGray) : QColor(Qt::black));
    QCOMPARE(item->toolTip(0),
             expected.isEmpty() ? QStringLiteral("Software not installed or configured. Install this software and "
                                                 "click \"Setup Application Paths\" button ")
                                : QStringLiteral("Tool Path:") + resolve(expected));
    // The table in memory holds the found path under the item's key, or an empty value when
    // nothing was found.
    QCOMPARE(QString::fromStdString(KCommandPath::instance()->getValue(item->commandPathKey().toStdString())),
             resolve(expected));
    QVERIFY(!QFileInfo::exists(table));
    // The table is a single instance for the whole process, so the key is removed and later rows
    // do not start from this row's result.
    KCommandPath::instance()->removeValue(item->commandPathKey().toStdString());
}

// A path in the table is taken without looking on the PATH; a stored path
// whose file has gone makes the plugin unavailable.
void ToolViewTest::storedPathWins()
{
    const QString scratch = scratchFolder();
    // Both copies share one name; only the onpath folder is on PATH, and the stored one must still
    // win.
    QVERIFY(writeProgram(scratch + QStringLiteral("/stored/tv-stored")));
    QVERIFY(writeProgram(scratch + QStringLiteral("/onpath/tv-stored")));
    QVERIFY(writeForm(scratch + QStringLiteral("/forms/a.xml"), uniqueName(QStringLiteral("stored")),
                      QStringLiteral("tv-stored")));
    KCommandPath* table = KCommandPath::instance();
    const std::string key = KCommandPath::makeKey("tv-stored", "ToolViewTest");
    // The stored path is put into the table under the same key the item will use, made from the
    // executor and "ToolViewTest".
    table->setValue(key, std::string(), std::string(), (scratch + QStringLiteral("/stored/tv-stored")).toStdString(),
                    true);
    PathVariable variable((scratch + QStringLiteral("/onpath")).toLocal8Bit());

    UIToolView found;
    QVERIFY(found.init(scratch + QStringLiteral("/forms")));
    auto* item = static_cast<UIToolViewItem*>(found.topLevelItem(0));
    QCOMPARE(item->toolPath(), scratch + QStringLiteral("/stored/tv-stored"));
    QVERIFY(item->isAvailable());

    // With the stored file gone, a new view reports no path at all. It does not fall back to the
    // copy that is still on PATH.
    QVERIFY(QFile::remove(scratch + QStringLiteral("/stored/tv-stored")));
    UIToolView gone;
    QVERIFY(gone.init(scratch + QStringLiteral("/forms")));
    item = static_cast<UIToolViewItem*>(gone.topLevelItem(0));
    QVERIFY(!item->isAvailable());
    QVERIFY(item->toolPath().isEmpty());
    // The key is removed so later tests do not meet this stored path.
    table->removeValue(key);
}

// A program path and a form file name that look like markup: the tool tip
// and the splash screen show them as they are.
void ToolViewTest::namesShowAsTyped()
{
    const QString scratch = scratchFolder();
    // The program's folder name holds "<i>" and the form's file name holds "<b>". Both would
    // vanish if shown as rich text.
    const QString program = scratch + QStringLiteral("/<i>stored/tv-markup");
    QVERIFY(writeProgram(program));
    QVERIFY(writeForm(scratch + QStringLiteral("/forms/<b>form.xml"), uniqueName(QStringLiteral("markup")),
                      QStringLiteral("tv-markup")));
    KCommandPath* table = KCommandPath::instance();
    const std::string key = KCommandPath::makeKey("tv-markup", "ToolViewTest");
    table->setValue(key, std::string(), std::string(), program.toStdString(), true);
    // What Qt shows of a text that may be taken for markup.
    const auto shown = [](const QString& text) {
        // Text Qt would not take for markup is shown unchanged. Otherwise it is rendered as HTML
        // and read back as plain text, which drops any tags.
        if (!Qt::mightBeRichText(text))
            return text;
        QTextDocument document;
        document.setHtml(text);
        return document.toPlainText();
    };

    UISplashScreen splash;
    splash.show();
    UIToolView view;
    QVERIFY(view.init(scratch + QStringLiteral("/forms")));
    // The comparison holds only if the message still shows the literal "<b>form.xml" after any
    // rendering.
    QCOMPARE(shown(splash.message()), QStringLiteral("Loading Tool Description File:<b>form.xml......"));
    auto* item = static_cast<UIToolViewItem*>(view.topLevelItem(0));
    QVERIFY(item->isAvailable());
    QCOMPARE(shown(item->toolTip(0)), QStringLiteral("Tool Path:") + program);
    table->removeValue(key);
}

// The user's own path for a program: stored in the table and its file; a
// table that cannot be written is said so, naming the file and the reason,
// and the path still holds for this run.
void ToolViewTest::setPathForSelectedNode_data()
{
    QTest::addColumn<QString>("outcome"); // "saved", "cancelled", "folder in the way", "full disk"
    QTest::newRow("saved") << "saved";
    QTest::newRow("cancelled") << "cancelled";
    QTest::newRow("a folder in the table's place") << "folder in the way";
    QTest::newRow("a full disk") << "full disk";
}

void ToolViewTest::setPathForSelectedNode()
{
    QFETCH(QString, outcome);
    // Only the cancelled row leaves no path chosen. The two failure rows choose a path but cannot
    // write the table.
    const bool chosen = outcome != QLatin1String("cancelled");
    const bool fails = outcome == QLatin1String("folder in the way") || outcome == QLatin1String("full disk");
    // A 16 KiB file system is needed only by the full-disk row, which is skipped when it cannot be
    // mounted.
    Tolvane::Testing::SmallFileSystem disk(16 * 1024);
    if (outcome == QLatin1String("full disk") && !disk.isMounted())
        QSKIP(qPrintable(disk.errorString()));

    const QString scratch = scratchFolder();
    // Each row gets its own executor name, with spaces turned into hyphens. Its table key
    // therefore never meets an earlier row's.
    const QString executor = uniqueName(QStringLiteral("tv-setpath")).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString program = scratch + QStringLiteral("/bin/chosen");
    QVERIFY(writeProgram(program));
    QVERIFY(writeForm(scratch + QStringLiteral("/forms/tool.xml"), uniqueName(QStringLiteral("setpath")), executor));
    // An empty PATH means the program is not found, so the item starts unavailable.
    PathVariable variable{QByteArray()};
    UIToolView view;
    QVERIFY(view.init(scratch + QStringLiteral("/forms")));
    auto* item = static_cast<UIToolViewItem*>(view.topLevelItem(0));
    QVERIFY(!item->isAvailable());
    view.setCurrentItem(item);

    KCommandPath* table = KCommandPath::instance();
    const QByteArray appDir = qgetenv("TOLVANE_APP_DIR");
    const QString tableFile = QString::fromStdString(table->fileName());
    // The guard runs on every exit, early QVERIFY returns included. It restores TOLVANE_APP_DIR
    // and removes the table whether it ended up a folder or a file. It also drops the item's key.
    const auto restore = qScopeGuard([&] {
        qputenv("TOLVANE_APP_DIR", appDir);
        QDir(tableFile).removeRecursively();
        QFile::remove(tableFile);
        table->removeValue(item->commandPathKey().toStdString());
    });
    if (outcome == QLatin1String("folder in the way")) {
        // A folder standing at the table's own path makes writing the table fail.
        QVERIFY(QDir().mkpath(tableFile + QStringLiteral("/inside")));
    } else if (outcome == QLatin1String("full disk")) {
        // The application directory moves onto the small disk. The table is saved there first,
        // then grown with filler lines, and the disk's remaining space is used up.
        qputenv("TOLVANE_APP_DIR", QFile::encodeName(disk.path()));
        QVERIFY(table->save());
        // Enough lines that the table no longer fits.
        for (int i = 0; i < 60; ++i)
            table->setValue("tv-filler" + std::to_string(i), "", "", "/opt/tools/" + std::string(100, 'x'), true);
        QVERIFY(disk.leaveFree(0));
    }

    ModalDialogDriver driver;
    QString caption;
    QString startFolder;
    QStringList filters;
    // The handler serves the next modal dialog. Anything that is not a file dialog is closed. A
    // file dialog has its caption, filters and start folder recorded, then is cancelled or given
    // the program path and accepted.
    driver.onNextModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (!dialog) {
            widget->close();
            return;
        }
        caption = dialog->windowTitle();
        filters = dialog->nameFilters();
        startFolder = dialog->directory().absolutePath();
        if (!chosen) {
            dialog->reject();
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(program);
        static_cast<QDialog*>(dialog)->accept();
    });
    if (fails)
        driver.clickButton(QStringLiteral("OK"));
    view.setPathForSelectedNode();
    // The filler keys are removed at once, so no other test sees them in the shared table.
    for (int i = 0; i < 60 && outcome == QLatin1String("full disk"); ++i)
        table->removeValue("tv-filler" + std::to_string(i));

    // There are two spaces between "For" and the executor name. The only name filter is the
    // executor name itself.
    QCOMPARE(caption, QStringLiteral("Set Path For  ") + executor);
    QCOMPARE(filters, QStringList{executor});
    QCOMPARE(driver.pendingHandlers(), 0);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    // Availability follows the choice even when saving failed, since the path still holds for this
    // run.
    QCOMPARE(item->isAvailable(), chosen);
    QCOMPARE(QString::fromStdString(table->getValue(item->commandPathKey().toStdString())),
             chosen ? program : QString());
    if (chosen)
        QCOMPARE(item->toolTip(0), QStringLiteral("Tool Path:") + program);
    // The first dialog seen is the file dialog; any after it are warnings.
    const QStringList warnings = driver.seenDialogs().mid(1);
    if (!fails) {
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        // Without a failure, a table file exists only when a path was chosen. It then holds the
        // program path as UTF-8.
        QCOMPARE(QFileInfo(tableFile).isFile(), chosen);
        if (chosen) {
            QFile file(tableFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains(program.toUtf8()));
        }
        return;
    }
    // Exactly one warning. It is titled "Setup Application Path", names the table file, and
    // carries more than three characters of reason after the file name.
    QCOMPARE(warnings.size(), 1);
    const QString warning = warnings.first();
    QVERIFY2(warning.startsWith(QLatin1String("Setup Application Path / ")), qPrintable(warning));
    QVERIFY2(warning.contains(QString::fromStdString(table->fileName())), qPrintable(warning));
    // The reason follows the file's name.
    QVERIFY2(warning.section(QStringLiteral("CommandPath.xml: "), 1).size() > 3, qPrintable(warning));
}

// A drag starts on a sideways move of more than 5 pixels with a plugin
// selected; it carries the plugin index and a picture of at most 300 pixels.
void ToolViewTest::drag_data()
{
    QTest::addColumn<QString>("press");   // "plugin", "group" or "nothing"
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<bool>("dragged");
    // Six pixels either way starts a drag, five does not, so the limit is strictly more than five.
    // Forty pixels straight down is no drag, because only the sideways distance counts.
    QTest::newRow("6 pixels sideways") << "plugin" << QPoint(6, 0) << true;
    QTest::newRow("6 pixels to the left") << "plugin" << QPoint(-6, 0) << true;
    QTest::newRow("5 pixels sideways") << "plugin" << QPoint(5, 0) << false;
    QTest::newRow("straight down") << "plugin" << QPoint(0, 40) << false;
    QTest::newRow("a group") << "group" << QPoint(20, 0) << false;
    QTest::newRow("nothing selected") << "nothing" << QPoint(20, 0) << false;
}

void ToolViewTest::drag()
{
    QFETCH(QString, press);
    QFETCH(QPoint, move);
    QFETCH(bool, dragged);

    const QString root = scratchFolder();
    const QString name = uniqueName(QStringLiteral("big"));
    // At 400 by 360 the form's picture is larger than a drag may show, so the view must shrink it.
    QImage big(400, 360, QImage::Format_ARGB32);
    big.fill(Qt::red);
    QVERIFY(big.save(root + QStringLiteral("/big.png")));
    QVERIFY(writeForm(root + QStringLiteral("/big.xml"), name, QString(), QStringLiteral("big.png")));
    QVERIFY(writeForm(root + QStringLiteral("/Group/small.xml"), uniqueName(QStringLiteral("small"))));

    RecordingToolView view;
    QVERIFY(view.init(root));
    view.resize(300, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // The three rows end well above y 380 in a 400-pixel-high view, so a press there hits no item.
    QPoint at(150, 380); // below every item
    if (press != QLatin1String("nothing"))
        at = view.visualItemRect(itemByText(view, press == QLatin1String("plugin") ? name : QStringLiteral("Group")))
                 .center();
    // One press, one move and one release on the viewport, the same sequence for every row.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseMove(view.viewport(), at + move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at + move);

    QCOMPARE(view.drags, dragged ? 1 : 0);
    if (!dragged)
        return;
    // The drag's text is the plugin index, which here is the form's name.
    QCOMPARE(view.text, name);
    QVERIFY(view.pictureSize.width() <= 300 && view.pictureSize.height() <= 300);
    QVERIFY(!view.pictureSize.isEmpty());
    // The hot spot is the picture's centre. For example, a 300 by 270 picture would put it at
    // (150, 135).
    QCOMPARE(view.hotSpot, QPoint(view.pictureSize.width() / 2, view.pictureSize.height() / 2));
}

// A double click adds the plugin under the pointer; a group adds nothing;
// with nothing selected the user is told to select a node.
void ToolViewTest::doubleClick_data()
{
    QTest::addColumn<QString>("target"); // "plugin", "group" or "nothing"
    QTest::addColumn<bool>("added");
    QTest::newRow("plugin") << "plugin" << true;
    // A group cannot be selected: nothing is.
    QTest::newRow("group") << "group" << false;
    QTest::newRow("nothing selected") << "nothing" << false;
}

void ToolViewTest::doubleClick()
{
    QFETCH(QString, target);
    QFETCH(bool, added);
    const QString root = scratchFolder();
    const QString name = uniqueName(QStringLiteral("double"));
    // The form sits inside Group, which init leaves expanded, so the plugin row is visible to
    // click.
    QVERIFY(writeForm(root + QStringLiteral("/Group/double.xml"), name));

    UIToolView view;
    QVERIFY(view.init(root));
    view.resize(300, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QStringList indexes;
    // addNode passes its index by non-const reference, so the lambda must take QString& to
    // connect.
    connect(&view, &UIToolView::addNode, this, [&indexes](QString& index) { indexes << index; });
    ModalDialogDriver driver;
    if (!added)
        driver.clickButton(QStringLiteral("OK"));

    QPoint at(150, 380);
    if (target != QLatin1String("nothing"))
        at = view.visualItemRect(itemByText(view, target == QLatin1String("plugin") ? name : QStringLiteral("Group")))
                 .center();
    // As a window system reports it: a click, then the second press as a double click.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);

    QCOMPARE(indexes, added ? QStringList{name} : QStringList());
    // A double click never folds a group.
    QVERIFY(itemByText(view, QStringLiteral("Group"))->isExpanded());
    QCOMPARE(driver.pendingHandlers(), 0);
    // A dialog is recorded as its title, " / ", then its text.
    QCOMPARE(driver.seenDialogs(), added ? QStringList()
                                         : QStringList{QStringLiteral("Please select a node in Toolbox first / "
                                                                      "Please select a node in Toolbox")});
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

// A drag's loop takes the button's release, which goes where the drop is:
// the page never sees it. The next press still chooses the plugin under it,
// for a drag (whose first move may leave the page at once) and for a double
// click, and the selection follows.
void ToolViewTest::pressAfterADragChoosesThePlugin_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("a quick drag") << false;
    QTest::newRow("a double click") << true;
}

void ToolViewTest::pressAfterADragChoosesThePlugin()
{
    QFETCH(bool, doubleClick);
    const QString root = scratchFolder();
    const QString first = uniqueName(QStringLiteral("first"));
    const QString second = uniqueName(QStringLiteral("second"));
    QVERIFY(writeForm(root + QStringLiteral("/a.xml"), first));
    QVERIFY(writeForm(root + QStringLiteral("/b.xml"), second));

    RecordingToolView view;
    QVERIFY(view.init(root));
    view.resize(300, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // A separate widget receives the release, as the place of a drop would. The view's viewport
    // never sees the button go up.
    QWidget dropTarget;
    dropTarget.show();
    QStringList added;
    connect(&view, &UIToolView::addNode, this, [&added](QString& index) { added << index; });

    // A steady hand: a short move sideways first, then the drag.
    const QPoint firstAt = view.visualItemRect(itemByText(view, first)).center();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, firstAt);
    // A three-pixel move stays under the drag limit; the twenty-pixel move then starts the one
    // drag.
    QTest::mouseMove(view.viewport(), firstAt + QPoint(3, 0));
    QTest::mouseMove(view.viewport(), firstAt + QPoint(20, 0));
    QCOMPARE(view.drags, 1);
    QCOMPARE(view.text, first);
    // The release goes to the other widget, so the view is left without the release that would end
    // its press.
    QTest::mouseRelease(&dropTarget, Qt::LeftButton, {}, QPoint(5, 5));

    const QPoint secondAt = view.visualItemRect(itemByText(view, second)).center();
    if (doubleClick) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, secondAt);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, secondAt);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, secondAt);
        // The double click adds the second plugin and starts no further drag.
        QCOMPARE(added, QStringList{second});
        QCOMPARE(view.drags, 1);
    } else {
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, secondAt);
        // A 400-pixel move leaves the 300-pixel-wide view in one step, yet it still drags the
        // plugin pressed on.
        QTest::mouseMove(view.viewport(), secondAt + QPoint(400, 0));
        QCOMPARE(view.drags, 2);
        QCOMPARE(view.text, second);
        QVERIFY(added.isEmpty());
    }
    QCOMPARE(view.currentItem(), itemByText(view, second));
    // After either gesture the second plugin is both current and the only selected item.
    QCOMPARE(view.selectedItems(), QList<QTreeWidgetItem*>{itemByText(view, second)});
}

void ToolViewTest::findAndSearch()
{
    const QString root = scratchFolder();
    const QString compile = uniqueName(QStringLiteral("Compile"));
    QVERIFY(writeForm(root + QStringLiteral("/Tools/compile.xml"), compile));
    QVERIFY(writeForm(root + QStringLiteral("/link.xml"), uniqueName(QStringLiteral("Link"))));

    UIToolView view;
    QVERIFY(view.init(root));
    UIToolViewItem* item = view.findItemByFile(root + QStringLiteral("/Tools/compile.xml"));
    QVERIFY(item);
    QCOMPARE(item->text(0), compile);
    // Lookup compares the path string as given. A doubled slash names the same file but finds
    // nothing.
    QVERIFY(!view.findItemByFile(root + QStringLiteral("//Tools/compile.xml")));
    QCOMPARE(view.searchText(item), QStringLiteral("Tools->") + compile);

    // The list starts with a null entry, so the checks show searchItems replaces the list rather
    // than appending to it.
    QList<UIToolViewItem*> found{nullptr};
    // Matching ignores case: "COMPILE" finds "Compile N" and nothing else.
    view.searchItems(QStringLiteral("COMPILE"), found);
    QCOMPARE(found, QList<UIToolViewItem*>{item});
    // Empty text matches all three items: the Tools group, the compile plugin and the link plugin.
    view.searchItems(QString(), found);
    QCOMPARE(found.size(), 3);
    view.searchItems(QStringLiteral("no such"), found);
    QVERIFY(found.isEmpty());
}

// The menu offers its three commands whatever is selected.
void ToolViewTest::contextMenuEntries()
{
    const QString root = scratchFolder();
    QVERIFY(writeForm(root + QStringLiteral("/one.xml"), uniqueName(QStringLiteral("menu"))));
    UIToolView view;
    QVERIFY(view.init(root));
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QStringList entries;
    // The context menu blocks inside sendEvent. The timer fires within the menu's own loop,
    // records its entries and closes it so sendEvent can return. If no popup is open, the list
    // stays empty and the comparison fails.
    QTimer::singleShot(100, this, [&entries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions)
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        menu->close();
    });
    // The click lands at (150, 150), below the only item, so nothing is under the pointer or
    // selected.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(150, 150), view.viewport()->mapToGlobal(QPoint(150, 150)));
    QApplication::sendEvent(view.viewport(), &event);
    // Separators are recorded as "-" so their positions are checked along with the commands.
    QCOMPARE(entries, (QStringList{"Add to current build flowgraph", "Setup Application Path..", "-",
                                   "Modify Parameter Dialog User Interface...", "-"}));
}

// Loading runs at start-up and in batch builds: what goes wrong is left out
// or marked, never asked about.
void ToolViewTest::walkAsksNothing()
{
    const QString root = scratchFolder();
    const QString good = uniqueName(QStringLiteral("good"));
    QVERIFY(writeForm(root + QStringLiteral("/good.xml"), good));
    // A cut-off file that is not even well-formed XML, and a well-formed file that is not a form,
    // both end in ".xml". Neither may appear or raise a dialog.
    QVERIFY(writeFile(root + QStringLiteral("/garbage.xml"), "<ui><widget class=\"Nothing"));
    QVERIFY(writeFile(root + QStringLiteral("/notaform.xml"), "<?xml version=\"1.0\"?><list><item/></list>"));
    const QString missing = uniqueName(QStringLiteral("missing"));
    // A form whose program is nowhere on PATH must still be listed, marked unavailable.
    QVERIFY(writeForm(root + QStringLiteral("/missing.xml"), missing, QStringLiteral("tv-no-such-program")));
    QVERIFY(QFile::link(QStringLiteral("."), root + QStringLiteral("/self")));

    // No handler is queued, so any dialog the loading raises is recorded in seenDialogs.
    ModalDialogDriver driver;
    PathVariable variable("/nonexistent");
    UIToolView view;
    QVERIFY(view.init(root));
    // Clearing the folder time forces a second full walk, so the refresh must also pass quietly.
    view.clearModifiedTime();
    view.refresh();
    // Only the good form and the one with the missing program remain, in that order. The self link
    // adds nothing.
    QCOMPARE(itemTexts(view), (QStringList{good, missing}));
    QVERIFY(!itemByText(view, missing)->isAvailable());
    QVERIFY(driver.seenDialogs().isEmpty());
}

TOLVANE_TEST_MAIN(ToolViewTest)
#include "tst_toolview.moc"

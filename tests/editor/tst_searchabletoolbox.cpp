// The plugin toolbox: its pages from the shipped and from changed plugin
// folders, the search over them, the designer started to create or change a
// node type, and the online update.
#include "FileTimes.h"
#include "UISearchableToolBox.h"

#include "EditorMessages.h"
#include "FancyLineEdit.h"
#include "ModalDialogDriver.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "UILoader.h"
#include "UIMainWindow.h"
#include "UIToolView.h"

#include "PluginConfig.h"
#include "PluginManager.h"
#include "ProcessProbe.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QSettings>
#include <QToolBar>
#include <QToolBox>
#include <QTreeWidget>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::processGone;
using Tolvane::Testing::TestEnvironment;

namespace {

QString applicationDirectory()
{
    return TestEnvironment::current()->applicationDirectory();
}

// The counter is static and shared by every test in the process, so each call gives a new name,
// for example "loose 1" and then "a 2". Rows that must not reuse a form name depend on this.
QString uniqueName(const QString& stem)
{
    static int count = 0;
    return QStringLiteral("%1 %2").arg(stem).arg(++count);
}

// The parent folders are made first, so a nested path such as "Build/Tools/compile.xml" works in
// an empty plugins folder. The result is true only if the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Builds the smallest form the tests need: a plugin config with the given name, version "1", type
// "plugin" and one condition, returned as its form document.
QByteArray formDocument(const QString& name)
{
    XPtr<PluginConfig> config(new PluginConfig);
    config->setName(name.toStdString());
    config->setVersion("1");
    config->setType("plugin");
    config->addCondition("TRUE", "$RETURN==0");
    return config->uiFileDocument();
}

bool writeForm(const QString& path, const QString& name)
{
    return writeFile(path, formDocument(name));
}

// Puts the shipped plugins folder aside for a folder of the test's own.
class PluginsFixture
{
public:
    // The rename has to come first. It moves the shipped folder aside under its new name, and only
    // then is an empty folder of the old name made for the test to fill. In the other order, the
    // new empty folder would be the one renamed.
    PluginsFixture()
        : m_plugins(applicationDirectory() + QStringLiteral("/plugins"))
        , m_shipped(applicationDirectory() + QStringLiteral("/plugins.shipped"))
    {
        QDir().rename(m_plugins, m_shipped);
        QDir().mkpath(m_plugins);
    }
    // The test's folder is removed before the rename, so the shipped folder can take back its
    // name. This undoes the constructor in reverse order.
    ~PluginsFixture()
    {
        QDir(m_plugins).removeRecursively();
        QDir().rename(m_shipped, m_plugins);
    }

    // An empty argument gives the folder itself. Otherwise the relative path is joined with '/',
    // so path("alpha/a.xml") gives ".../plugins/alpha/a.xml".
    QString path(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? m_plugins : m_plugins + QLatin1Char('/') + relative;
    }

private:
    QString m_plugins;
    QString m_shipped;
};

// Every stand-in designer a test started, checked in the test's cleanup.
QList<qint64>& startedDesigners()
{
    // Filled by each designer object's destructor with the pids its script recorded, and checked
    // and emptied by cleanup() after every test function.
    static QList<qint64> pids;
    return pids;
}

// A stand-in for the form designer: records its arguments, waits until the
// test lets it go (when a gate file is named), then copies a form where the
// test wants a saved node. Its wait is bounded, and it gives up as soon as
// its folder is gone, so a test that dies leaves no loop behind; the fixture
// ends whatever is still running when it goes.
class StandInDesigner
{
public:
    // Used twice per pid in the destructor: once before the kill and once after it. One process
    // can therefore hold the destructor for up to ten seconds.
    static constexpr int EndWaitMs = 5000;

    // The scratch folder takes its name from uniqueName with spaces turned into underscores, for
    // example "designer 3" becomes "designer_3". Each designer object therefore gets its own log,
    // gate and form.
    StandInDesigner()
        : m_folder(TestEnvironment::current()->makeScratchDirectory(uniqueName(QStringLiteral("designer"))
                                                                         .replace(QLatin1Char(' '), QLatin1Char('_'))))
    {
        // The program is written next to the application under the name the toolbox is to start.
        // Any earlier copy is removed first, so the script is a fresh file before its permissions
        // are set.
        const QString program = applicationDirectory() + QStringLiteral("/Wendle");
        QFile::remove(program);
        // The script appends its shell pid to the ".pids" log and writes each argument on its own
        // line. With no arguments, printf still writes one empty line. It then waits while a gate
        // is named, the gate file is missing and the gate's folder still exists, for at most 600
        // sleeps of 0.05 s. Last, it copies the form when a save path is set.
        writeFile(program, "#!/bin/sh\n"
                           "echo $$ >> \"$TV_DESIGNER_LOG.pids\"\n"
                           "printf '%s\\n' \"$@\" >> \"$TV_DESIGNER_LOG\"\n"
                           "tries=0\n"
                           "while [ -n \"$TV_DESIGNER_GATE\" ] && [ ! -e \"$TV_DESIGNER_GATE\" ] "
                           "&& [ -d \"${TV_DESIGNER_GATE%/*}\" ] && [ $tries -lt 600 ]; do\n"
                           "    sleep 0.05; tries=$((tries + 1))\n"
                           "done\n"
                           "if [ -n \"$TV_DESIGNER_SAVES\" ]; then cp \"$TV_DESIGNER_FORM\" \"$TV_DESIGNER_SAVES\"; fi\n");
        // Owner-only read, write and execute, so the script can be run directly.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // These are set in this process's environment. A designer started after this point reads
        // its log, gate and form paths from them.
        qputenv("TV_DESIGNER_LOG", log().toLocal8Bit());
        qputenv("TV_DESIGNER_GATE", gate().toLocal8Bit());
        qputenv("TV_DESIGNER_FORM", (m_folder + QStringLiteral("/form.xml")).toLocal8Bit());
        // Cleared so that a designer copies nothing unless saves() is called. This stops a save
        // path left over from an earlier object from carrying over.
        qunsetenv("TV_DESIGNER_SAVES");
    }
    ~StandInDesigner()
    {
        // Releasing first lets any script still in its wait loop finish. Otherwise each wait below
        // would run out and end in a kill.
        release();
        qunsetenv("TV_DESIGNER_GATE");
        qunsetenv("TV_DESIGNER_SAVES");
        const QList<qint64> running = pids();
        for (qint64 pid : running) {
            // Each recorded process gets EndWaitMs to end by itself. Only one still running after
            // that is killed, and it is then waited for again.
            if (!QTest::qWaitFor([pid] { return processGone(pid_t(pid)); }, EndWaitMs)) {
                ::kill(pid_t(pid), SIGKILL);
                // The test's cleanup reports one that still would not go.
                (void)QTest::qWaitFor([pid] { return processGone(pid_t(pid)); }, EndWaitMs);
            }
        }
        // Every pid is handed on, including those already gone. cleanup() sorts out which ones
        // still run.
        startedDesigners() << running;
    }

    // The designer saves a form of that name at path when it ends.
    bool saves(const QString& path, const QString& name)
    {
        // The save path has to be in the environment before the designer starts, because the
        // script reads it only once it has been released. The form is written into the scratch
        // folder, and the script copies it from there to the given path.
        qputenv("TV_DESIGNER_SAVES", path.toLocal8Bit());
        return writeForm(m_folder + QStringLiteral("/form.xml"), name);
    }
    // The script only tests whether the gate file exists, so what the file contains does not
    // matter.
    void release() { writeFile(gate(), "go"); }
    QString gate() const { return m_folder + QStringLiteral("/gate"); }
    QString log() const { return m_folder + QStringLiteral("/arguments"); }
    QStringList runs() const
    {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Empty lines are skipped, so a run without arguments adds nothing here. The created-node
        // test therefore expects an empty list while started() still counts that run.
        return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QList<qint64> pids() const
    {
        // One pid per line, as the script's "echo $$" appends them. Empty lines, such as the one
        // after the last newline, are skipped.
        QFile file(log() + QStringLiteral(".pids"));
        QList<qint64> numbers;
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            for (const QByteArray& line : lines)
                if (!line.isEmpty())
                    numbers << line.toLongLong();
        }
        return numbers;
    }
    // Lines written so far, an empty line for a run without arguments.
    int started() const
    {
        QFile file(log());
        // Counts newlines, so a run with two arguments counts twice. The tests use it only for
        // runs that pass no argument.
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

private:
    QString m_folder;
};

// A process that runs and has not ended (a zombie has).
bool isAlive(qint64 pid)
{
    // No stat file means the process is gone and reaped, which counts as not alive.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may itself hold ')', so the last one is searched for. The
    // state letter sits two characters after it: in "123 (sh) S …" the ')' is at index 7 and the
    // state 'S' at index 9.
    const int end = text.lastIndexOf(')');
    return end > 0 && text.size() > end + 2 && text.at(end + 2) != 'Z';
}

QToolBox* pagesOf(UISearchableToolBox& toolBox)
{
    // The pages are the items of the first QToolBox found among the toolbox's children.
    return toolBox.findChild<QToolBox*>();
}

QStringList pageTitles(UISearchableToolBox& toolBox)
{
    QStringList titles;
    QToolBox* pages = pagesOf(toolBox);
    for (int i = 0; i < pages->count(); ++i)
        titles << pages->itemText(i);
    return titles;
}

// Returns null when no title matches, or when the page's widget is not a UIToolView.
UIToolView* pageNamed(UISearchableToolBox& toolBox, const QString& title)
{
    QToolBox* pages = pagesOf(toolBox);
    for (int i = 0; i < pages->count(); ++i)
        if (pages->itemText(i) == title)
            return qobject_cast<UIToolView*>(pages->widget(i));
    return nullptr;
}

QStringList pageItems(const UIToolView* page)
{
    QStringList texts;
    // The iterator needs a non-const tree, and it visits every item depth first, groups included.
    // Nested entries read as joined with "->", as in "Strings->Trim".
    for (QTreeWidgetItemIterator it(const_cast<UIToolView*>(page)); *it; ++it)
        texts << page->searchText(*it);
    return texts;
}

QAction* actionNamed(UISearchableToolBox& toolBox, const QString& text)
{
    // Returns the first action whose text matches exactly. Callers use the result without a null
    // check, so the texts here must match the toolbox's actions word for word.
    const QList<QAction*> actions = toolBox.findChildren<QAction*>();
    for (QAction* action : actions)
        if (action->text() == text)
            return action;
    return nullptr;
}

QTreeWidget* resultTree(UISearchableToolBox& toolBox)
{
    // The pages are tree widgets too. The result list is the only QTreeWidget child that is not a
    // UIToolView.
    const QList<QTreeWidget*> trees = toolBox.findChildren<QTreeWidget*>();
    for (QTreeWidget* tree : trees)
        if (!qobject_cast<UIToolView*>(tree))
            return tree;
    return nullptr;
}

QStringList resultTexts(UISearchableToolBox& toolBox)
{
    QStringList texts;
    QTreeWidget* tree = resultTree(toolBox);
    // Only top-level rows, column 0, are read, since results form a flat list.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

void searchFor(UISearchableToolBox& toolBox, const QString& text)
{
    QAction* searchAction = actionNamed(toolBox, QStringLiteral("Search Nodes Locally..."));
    // The search action is checkable, and triggering a checked action would hide the field again.
    // It is triggered only when it is not yet checked.
    if (!searchAction->isChecked())
        searchAction->trigger();
    auto* field = toolBox.findChild<FancyLineEdit*>();
    field->setFocus();
    field->setText(text);
    // Emitting returnPressed runs the search as pressing Enter would. Setting the text alone is
    // not relied on to start it.
    emit field->returnPressed();
}

QSettings userSettings()
{
    // The user settings the toolbox keeps; the tests read and set "LastSavedNodeFile" through
    // these.
    return QSettings(QStringLiteral("Varnholt"), QStringLiteral("Tolvane"));
}

} // namespace

class SearchableToolBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void shippedPages();
    void foldersMakePages();
    void refreshAddsAndRemovesPages();
    void pageIconBesideFolder();
    void search_data();
    void search();
    void resultShowsItsItem();
    void rebuiltPageClearsResults_data();
    void rebuiltPageClearsResults();
    void createdNodeIsSelected_data();
    void createdNodeIsSelected();
    void oneDesignerAtATime();
    void modifyOpensTheForm();
    void designerOutlivesTheEditor();
    void autoCreatedFormOnItsPage();
    void onlineUpdateMissing();
    void toolsReachTheCurrentPage();
    void searchFieldShownAndHidden();
};

// No designer a test started may outlive it.
void SearchableToolBoxTest::cleanup()
{
    // QtTest runs this after every test function. Designers still running are killed first, so
    // they cannot affect later tests, and only then is the test failed with their count.
    QList<qint64> running;
    for (qint64 pid : std::as_const(startedDesigners()))
        if (!processGone(pid_t(pid)))
            running << pid;
    startedDesigners().clear();
    for (qint64 pid : std::as_const(running))
        ::kill(pid_t(pid), SIGKILL);
    QVERIFY2(running.isEmpty(), qPrintable(QStringLiteral("designers left running: %1").arg(running.size())));
}

// A fresh installation: two pages of the shipped forms, in folder order.
void SearchableToolBoxTest::shippedPages()
{
    // No fixture here: the real shipped plugins folder is read.
    UISearchableToolBox toolBox;
    QCOMPARE(toolBox.objectName(), QStringLiteral("searchtoobox"));
    QFile sheet(applicationDirectory() + QStringLiteral("/styles/toolbox.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    QCOMPARE(toolBox.styleSheet(), QString::fromLatin1(sheet.readAll()));

    QStringList tools;
    const QList<QAction*> actions = toolBox.findChild<QToolBar*>()->findChildren<QAction*>();
    // Only actions with both an icon and a text count as tools. Other actions among the toolbar's
    // children, such as separators, are left out.
    for (QAction* action : actions) {
        if (!action->icon().isNull() && !action->text().isEmpty())
            tools << action->text();
    }
    QCOMPARE(tools, (QStringList{"Refresh/Reload toolbox", "Setup Selected Node Application Path..",
                                 "Create a New Node...", "Modify Selected Node Parameter Dialog User Interface...",
                                 "Add Selected Node to current build flowgraph", "Search Nodes Locally...",
                                 "Tolvane Online update..."}));

    QVERIFY(toolBox.loadToolBox());
    QCOMPARE(pageTitles(toolBox), (QStringList{"Built-in Functions", "General"}));
    const QStringList builtins = pageItems(pageNamed(toolBox, QStringLiteral("Built-in Functions")));
    // 18 of the 22 entries are nested under a group. The 4 without "->" are the groups checked in
    // the loop below.
    QCOMPARE(builtins.filter(QStringLiteral("->")).size(), 18);
    QCOMPARE(builtins.size(), 22);
    for (const char* group : {"Control and Variables", "Files", "Interactive", "Strings"})
        QVERIFY2(builtins.contains(QLatin1String(group)), group);
    QVERIFY(builtins.contains(QStringLiteral("Strings->Trim")));
    QCOMPARE(pageItems(pageNamed(toolBox, QStringLiteral("General"))),
             (QStringList{"File Editor", "Run Command"}));

    // A second load keeps the pages.
    QPointer<UIToolView> general = pageNamed(toolBox, QStringLiteral("General"));
    QVERIFY(toolBox.loadToolBox());
    QCOMPARE(pageNamed(toolBox, QStringLiteral("General")), general.data());
    QCOMPARE(pageTitles(toolBox).size(), 2);
}

void SearchableToolBoxTest::foldersMakePages()
{
    PluginsFixture plugins;
    // A form lying directly in the plugins folder makes no page. Only subfolders become pages, and
    // the load still succeeds.
    QVERIFY(writeForm(plugins.path(QStringLiteral("loose.xml")), uniqueName(QStringLiteral("loose"))));
    UISearchableToolBox filesOnly;
    QVERIFY(filesOnly.loadToolBox());
    QVERIFY(pageTitles(filesOnly).isEmpty());

    // Without any plugins folder, loadToolBox reports failure and shows no pages.
    QVERIFY(QDir(plugins.path()).removeRecursively());
    UISearchableToolBox noFolder;
    QVERIFY(!noFolder.loadToolBox());
    QVERIFY(pageTitles(noFolder).isEmpty());
}

void SearchableToolBoxTest::refreshAddsAndRemovesPages()
{
    PluginsFixture plugins;
    QVERIFY(writeForm(plugins.path(QStringLiteral("alpha/a.xml")), uniqueName(QStringLiteral("a"))));
    QVERIFY(writeForm(plugins.path(QStringLiteral("Gamma/g.xml")), uniqueName(QStringLiteral("g"))));
    UISearchableToolBox toolBox;
    QVERIFY(toolBox.loadToolBox());
    // The order is not by raw character codes: "Beta" would then come before "alpha". After the
    // refresh, "Beta" falls between "alpha" and "Gamma", so the titles are ordered regardless of
    // case.
    QCOMPARE(pageTitles(toolBox), (QStringList{"alpha", "Gamma"}));
    QPointer<UIToolView> gamma = pageNamed(toolBox, QStringLiteral("Gamma"));

    QVERIFY(writeForm(plugins.path(QStringLiteral("Beta/b.xml")), uniqueName(QStringLiteral("b"))));
    actionNamed(toolBox, QStringLiteral("Refresh/Reload toolbox"))->trigger();
    QCOMPARE(pageTitles(toolBox), (QStringList{"alpha", "Beta", "Gamma"}));
    // A page whose folder did not change is kept as the same widget across a refresh.
    QCOMPARE(pageNamed(toolBox, QStringLiteral("Gamma")), gamma.data());

    QVERIFY(QDir(plugins.path(QStringLiteral("Gamma"))).removeRecursively());
    actionNamed(toolBox, QStringLiteral("Refresh/Reload toolbox"))->trigger();
    QCOMPARE(pageTitles(toolBox), (QStringList{"alpha", "Beta"}));
    QVERIFY(gamma.isNull()); // a removed page is gone, not hidden
}

void SearchableToolBoxTest::pageIconBesideFolder()
{
    PluginsFixture plugins;
    QVERIFY(QDir().mkpath(plugins.path(QStringLiteral("Plain"))));
    QVERIFY(QDir().mkpath(plugins.path(QStringLiteral("Pictured"))));
    // An image named after a folder, lying beside it, becomes that page's icon. The centre pixel
    // shows whether it was used.
    QImage picture(20, 20, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(plugins.path(QStringLiteral("Pictured.png"))));

    UISearchableToolBox toolBox;
    QVERIFY(toolBox.loadToolBox());
    QToolBox* pages = pagesOf(toolBox);
    QCOMPARE(pageTitles(toolBox), (QStringList{"Pictured", "Plain"}));
    QCOMPARE(pages->itemIcon(0).pixmap(20).toImage().pixelColor(10, 10), QColor(Qt::blue));
    // The default icon comes from the resources. The page's icon is converted to the same format
    // before comparing, so a different pixel format alone cannot fail the test.
    const QImage defaultIcon = QPixmap(QStringLiteral(":/Tolvane/pixmaps/ToolBox.png")).toImage();
    QCOMPARE(pages->itemIcon(1).pixmap(defaultIcon.size()).toImage().convertToFormat(defaultIcon.format()),
             defaultIcon);
}

void SearchableToolBoxTest::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("results");
    // Matching ignores case: "compile" finds "Compile" and "TOOLS" finds the group "Tools". Each
    // result is the whole "->" path, page title first.
    QTest::newRow("an item in a group") << "compile" << QStringList{"Build->Tools->Compile"};
    // Empty text matches every item, groups too, such as "Build->Tools". The pages themselves are
    // not results.
    QTest::newRow("empty text: every item, groups too")
        << "" << QStringList{"Build->Link", "Build->Tools", "Build->Tools->Compile", "Test->Run Tests"};
    QTest::newRow("a group") << "TOOLS" << QStringList{"Build->Tools"};
    QTest::newRow("no hit") << "nothing like it" << QStringList();
}

void SearchableToolBoxTest::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, results);
    PluginsFixture plugins;
    // These rows use fixed names rather than uniqueName. The plugin manager is emptied first, so
    // each row starts with no plugins loaded before it.
    PluginManager::instance()->clear();
    QVERIFY(writeForm(plugins.path(QStringLiteral("Build/Tools/compile.xml")), QStringLiteral("Compile")));
    QVERIFY(writeForm(plugins.path(QStringLiteral("Build/link.xml")), QStringLiteral("Link")));
    QVERIFY(writeForm(plugins.path(QStringLiteral("Test/run.xml")), QStringLiteral("Run Tests")));
    UISearchableToolBox toolBox;
    QVERIFY(toolBox.loadToolBox());

    searchFor(toolBox, text);
    QCOMPARE(resultTexts(toolBox), results);
    // The result tree is shown exactly when there are results.
    QCOMPARE(resultTree(toolBox)->isHidden(), results.isEmpty());
}

void SearchableToolBoxTest::resultShowsItsItem()
{
    PluginsFixture plugins;
    const QString deep = uniqueName(QStringLiteral("Deep"));
    QVERIFY(writeForm(plugins.path(QStringLiteral("First/first.xml")), uniqueName(QStringLiteral("first"))));
    QVERIFY(writeForm(plugins.path(QStringLiteral("Second/Group/deep.xml")), deep));
    UISearchableToolBox toolBox;
    QVERIFY(toolBox.loadToolBox());
    // Before any search, the first page is current. The hit found below lies on the second page,
    // so switching pages can be checked.
    QCOMPARE(pagesOf(toolBox)->currentIndex(), 0);

    searchFor(toolBox, deep);
    QTreeWidget* tree = resultTree(toolBox);
    QCOMPARE(tree->topLevelItemCount(), 1);
    // A double-click on a result switches to the page that holds the item and selects the item
    // there. The result tree is then hidden and its height collapsed to 0.
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);

    UIToolView* second = pageNamed(toolBox, QStringLiteral("Second"));
    QCOMPARE(pagesOf(toolBox)->currentWidget(), second);
    QCOMPARE(second->currentItem()->text(0), deep);
    QVERIFY(tree->isHidden());
    QCOMPARE(tree->maximumHeight(), 0);
}

// Results point into the pages: a page walked again or taken away clears
// them and hides the tree, so none can lead to a deleted item.
void SearchableToolBoxTest::rebuiltPageClearsResults_data()
{
    QTest::addColumn<QString>("change"); // "rebuild", "remove", "unchanged"
    QTest::newRow("page walked again") << "rebuild";
    QTest::newRow("page removed") << "remove";
    QTest::newRow("nothing changed") << "unchanged";
}

void SearchableToolBoxTest::rebuiltPageClearsResults()
{
    QFETCH(QString, change);
    PluginsFixture plugins;
    QVERIFY(writeForm(plugins.path(QStringLiteral("Kept/kept.xml")), uniqueName(QStringLiteral("item"))));
    QVERIFY(writeForm(plugins.path(QStringLiteral("Changed/changed.xml")), uniqueName(QStringLiteral("item"))));
    // File times advance in clock ticks of a few milliseconds: a form added
    // in the tick of the walk would leave the folder's time as it was.
    QVERIFY(Tolvane::Testing::shiftModificationTime(plugins.path(QStringLiteral("Changed")), -2));
    UISearchableToolBox toolBox;
    QVERIFY(toolBox.loadToolBox());
    searchFor(toolBox, QStringLiteral("item"));
    // One hit from each page, since both forms' names begin with "item".
    QCOMPARE(resultTexts(toolBox).size(), 2);

    // "rebuild" adds a form, which changes the folder's time. "remove" deletes the page's folder.
    // "unchanged" touches nothing before the refresh.
    if (change == QLatin1String("rebuild"))
        QVERIFY(writeForm(plugins.path(QStringLiteral("Changed/added.xml")), uniqueName(QStringLiteral("item"))));
    else if (change == QLatin1String("remove"))
        QVERIFY(QDir(plugins.path(QStringLiteral("Changed"))).removeRecursively());
    actionNamed(toolBox, QStringLiteral("Refresh/Reload toolbox"))->trigger();

    // A refresh that changes no page keeps the earlier results and their tree.
    if (change == QLatin1String("unchanged")) {
        QCOMPARE(resultTexts(toolBox).size(), 2);
        QVERIFY(!resultTree(toolBox)->isHidden());
        return;
    }
    QVERIFY(resultTexts(toolBox).isEmpty());
    QVERIFY(resultTree(toolBox)->isHidden());
    QCOMPARE(resultTree(toolBox)->maximumHeight(), 0);
}

// The node type saved by the designer is shown and selected on its page;
// the page is the folder that holds the form, not one whose name begins it.
void SearchableToolBoxTest::createdNodeIsSelected_data()
{
    QTest::addColumn<QString>("savedUnder");
    QTest::addColumn<QString>("setting"); // "names it", "stale" or "none"
    // "BuildTools" begins with "Build". These rows check that the new form lands on the page named
    // exactly after its folder.
    QTest::newRow("BuildTools, the setting names the form") << "BuildTools" << "names it";
    QTest::newRow("BuildTools, the setting is stale") << "BuildTools" << "stale";
    QTest::newRow("BuildTools, no setting") << "BuildTools" << "none";
    // A form saved in a group belongs to the top folder's page, here "Build".
    QTest::newRow("Build, inside a group") << "Build/Group" << "names it";
    // The designer saves nothing, and the setting still names an older form. No item may be
    // selected, and the setting must stay as it was.
    QTest::newRow("nothing saved, the setting is stale") << "" << "stale";
}

void SearchableToolBoxTest::createdNodeIsSelected()
{
    QFETCH(QString, savedUnder);
    QFETCH(QString, setting);
    PluginsFixture plugins;
    QVERIFY(writeForm(plugins.path(QStringLiteral("Build/build.xml")), uniqueName(QStringLiteral("build"))));
    QVERIFY(writeForm(plugins.path(QStringLiteral("Build/Group/other.xml")), uniqueName(QStringLiteral("other"))));
    QVERIFY(writeForm(plugins.path(QStringLiteral("BuildTools/tool.xml")), uniqueName(QStringLiteral("tool"))));
    // An existing, older form, used as the setting's value when it is stale.
    const QString old = plugins.path(QStringLiteral("Build/build.xml"));
    // The forms there are older than the designer; the folders' times lie in
    // the past too, so that the new form changes them.
    for (const char* entry : {"Build/build.xml", "Build/Group/other.xml", "BuildTools/tool.xml", "Build",
                              "Build/Group", "BuildTools"})
        QVERIFY(Tolvane::Testing::shiftModificationTime(plugins.path(QLatin1String(entry)), -60));

    UISearchableToolBox toolBox;
    QVERIFY(toolBox.loadToolBox());
    // A form of its own per row: one rewritten within the same second is not read again.
    const QString name = uniqueName(QStringLiteral("new"));
    // For savedUnder "Build/Group" and name "new 7", this gives ".../plugins/Build/Group/new
    // 7.xml".
    const QString target = plugins.path(savedUnder + QLatin1Char('/') + name + QStringLiteral(".xml"));
    if (setting == QLatin1String("none"))
        userSettings().remove(QStringLiteral("LastSavedNodeFile"));
    else
        userSettings().setValue(QStringLiteral("LastSavedNodeFile"), setting == QLatin1String("names it") ? target : old);

    StandInDesigner designer;
    if (!savedUnder.isEmpty())
        QVERIFY(designer.saves(target, name));
    // Releasing before the trigger lets the script copy the form and end at once, without waiting
    // on the gate.
    designer.release();
    actionNamed(toolBox, QStringLiteral("Create a New Node..."))->trigger();
    if (savedUnder.isEmpty()) {
        // An older form is not taken for the new one.
        QTRY_COMPARE(designer.started(), 1);
        QTest::qWait(500);
        const QList<UIToolView*> pages = toolBox.findChildren<UIToolView*>();
        for (UIToolView* page : pages)
            QVERIFY(!page->currentItem());
        QCOMPARE(userSettings().value(QStringLiteral("LastSavedNodeFile")).toString(), old);
        return;
    }

    // The page is the first path section, so "Build/Group" gives "Build".
    const QString pageTitle = savedUnder.section(QLatin1Char('/'), 0, 0);
    UIToolView* page = pageNamed(toolBox, pageTitle);
    QTRY_VERIFY_WITH_TIMEOUT(page->currentItem() && page->currentItem()->text(0) == name, 10000);
    QCOMPARE(pagesOf(toolBox)->currentWidget(), page);
    // Creating a node starts the designer without arguments. runs() is empty while started()
    // counts the run.
    QCOMPARE(designer.runs(), QStringList());
    QCOMPARE(designer.started(), 1);
    // After the new form is picked up, the setting names that form.
    QCOMPARE(userSettings().value(QStringLiteral("LastSavedNodeFile")).toString(), target);
}

void SearchableToolBoxTest::oneDesignerAtATime()
{
    UISearchableToolBox toolBox;
    QVERIFY(toolBox.loadToolBox());
    StandInDesigner designer;
    ModalDialogDriver driver;
    // Any message box that opens is answered with OK, so the second trigger's dialog cannot block
    // the test.
    driver.clickButton(QStringLiteral("OK"));

    QAction* create = actionNamed(toolBox, QStringLiteral("Create a New Node..."));
    create->trigger();
    QTRY_COMPARE(designer.started(), 1);
    create->trigger();
    // Each entry reads as the dialog's title, " / ", then its text.
    QCOMPARE(driver.seenDialogs(),
             QStringList{"Already creating new node / You are still creating a new node, please finish that one "
                         "before continuing"});
    // A short wait shows that the refused trigger did not start a second designer late.
    QTest::qWait(200);
    QCOMPARE(designer.started(), 1); // the first one kept, no second
    designer.release();
    // Time for the released script to end and for the toolbox to notice, before the next trigger
    // may start a new one.
    QTest::qWait(300);
    create->trigger(); // the first has ended: a new one starts
    QTRY_COMPARE(designer.started(), 2);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

void SearchableToolBoxTest::modifyOpensTheForm()
{
    UISearchableToolBox toolBox;
    QVERIFY(toolBox.loadToolBox());
    UIToolView* general = pageNamed(toolBox, QStringLiteral("General"));
    pagesOf(toolBox)->setCurrentWidget(general);
    StandInDesigner designer;
    ModalDialogDriver driver;
    driver.clickButton(QStringLiteral("OK"));

    QAction* modify = actionNamed(toolBox, QStringLiteral("Modify Selected Node Parameter Dialog User Interface..."));
    // With nothing selected, this only shows the "select a node" dialog and starts no designer.
    modify->trigger(); // nothing selected
    QTreeWidgetItem* runCommand = general->findItems(QStringLiteral("Run Command"), Qt::MatchExactly).value(0);
    QVERIFY(runCommand);
    general->setCurrentItem(runCommand);
    driver.clickButton(QStringLiteral("OK"));
    modify->trigger();
    // Modifying passes the selected node's form path as the single argument. The space in "Run
    // Command" stays within one line, because printf writes each argument separately.
    QTRY_COMPARE(designer.runs(), QStringList{applicationDirectory() + QStringLiteral("/plugins/General/Run Command.xml")});
    // The first designer still waits on its gate, so this trigger only shows the "already editing"
    // dialog.
    modify->trigger(); // still open
    QCOMPARE(driver.seenDialogs(),
             (QStringList{"Please select a node in Toolbox first / Please select a node in Toolbox",
                          "Already Editing Node / You are already editing a node parameter dialog, please finish "
                          "that one before continuing"}));
    designer.release();
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

// The designer holds the user's unsaved form: closing the editor leaves it open.
void SearchableToolBoxTest::designerOutlivesTheEditor()
{
    // Created before the main window, so the environment is set before any designer can start.
    StandInDesigner designer;
    auto window = std::make_unique<UIMainWindow>();
    auto* toolBox = window->findChild<UISearchableToolBox*>();
    QVERIFY(toolBox);
    // Two designers start: one from creating a node, with nothing selected needed, and one from
    // modifying "Run Command". Both pids are awaited.
    actionNamed(*toolBox, QStringLiteral("Create a New Node..."))->trigger();
    UIToolView* general = pageNamed(*toolBox, QStringLiteral("General"));
    general->setCurrentItem(general->findItems(QStringLiteral("Run Command"), Qt::MatchExactly).value(0));
    general->modifyUI();
    QTRY_COMPARE(designer.pids().size(), 2);

    // Destroying the window must not end the designers. Each is checked as running and not a
    // zombie.
    window.reset();
    QTest::qWait(200);
    const QList<qint64> pids = designer.pids();
    for (qint64 pid : pids)
        QVERIFY2(isAlive(pid), qPrintable(QString::number(pid)));
    designer.release();
    for (qint64 pid : pids)
        QTRY_VERIFY(!isAlive(pid));
}

// A node whose plugin has no form gets one in "Automatic Created From Job";
// that page then shows it.
void SearchableToolBoxTest::autoCreatedFormOnItsPage()
{
    UISearchableToolBox toolBox;
    QVERIFY(toolBox.loadToolBox());
    const QString name = uniqueName(QStringLiteral("Lost"));
    XPtr<PluginConfig> node(new PluginConfig);
    node->setName(name.toStdString());
    node->setAppName("LostApp");
    node->setType("plugin");
    ModalDialogDriver driver;
    driver.clickButton(QStringLiteral("OK"));

    QList<QObject*> widgets;
    // Loading the form of a node that has none makes a form for it, and the page "Automatic
    // Created From Job" is then expected to list the node.
    std::unique_ptr<QWidget> form(UILoader::getInstance()->loadUI(nullptr, node, nullptr, widgets));
    QVERIFY(form);
    UIToolView* page = pageNamed(toolBox, QStringLiteral("Automatic Created From Job"));
    QVERIFY(page);
    QVERIFY(pageItems(page).contains(name));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    // This test writes into the real plugins folder, with no fixture. The made folder is removed
    // so that later tests see only the shipped pages.
    QDir(applicationDirectory() + QStringLiteral("/plugins/Automatic Created From Job")).removeRecursively();
}

void SearchableToolBoxTest::onlineUpdateMissing()
{
    // No load is needed: the update action is triggered on a toolbox without pages.
    UISearchableToolBox toolBox;
    ModalDialogDriver driver;
    driver.clickButton(QStringLiteral("OK"));
    actionNamed(toolBox, QStringLiteral("Tolvane Online update..."))->trigger();
    QCOMPARE(driver.seenDialogs(), QStringList{"Onile Update / Can't start online update application"});
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

// The tools work on the current page's selection; without a page they do nothing.
void SearchableToolBoxTest::toolsReachTheCurrentPage()
{
    const QStringList tools{"Setup Selected Node Application Path..",
                            "Modify Selected Node Parameter Dialog User Interface...",
                            "Add Selected Node to current build flowgraph"};
    {
        // The fixture leaves an empty plugins folder. The toolbox loads with no page, so none is
        // current.
        PluginsFixture plugins;
        UISearchableToolBox empty;
        QVERIFY(empty.loadToolBox());
        // This driver answers nothing. An empty list of seen dialogs shows that none of the three
        // tools opened one.
        ModalDialogDriver driver;
        for (const QString& tool : tools)
            actionNamed(empty, tool)->trigger();
        QVERIFY(driver.seenDialogs().isEmpty());
    }

    // The fixture's block has ended, so the shipped folder is back and "General" can be found.
    UISearchableToolBox toolBox;
    QVERIFY(toolBox.loadToolBox());
    QStringList added;
    // The lambda records every index sent through addNode, so both the number of emissions and the
    // value are checked.
    connect(&toolBox, &UISearchableToolBox::addNode, this, [&added](QString& index) { added << index; });
    UIToolView* general = pageNamed(toolBox, QStringLiteral("General"));
    pagesOf(toolBox)->setCurrentWidget(general);
    auto* fileEditor = static_cast<UIToolViewItem*>(
        general->findItems(QStringLiteral("File Editor"), Qt::MatchExactly).value(0));
    QVERIFY(fileEditor);
    general->setCurrentItem(fileEditor);
    actionNamed(toolBox, QStringLiteral("Add Selected Node to current build flowgraph"))->trigger();
    // Exactly one emission, carrying the selected item's plugin index, which must not be empty.
    QCOMPARE(added, QStringList{fileEditor->pluginIndex()});
    QVERIFY(!added.first().isEmpty());
}

void SearchableToolBoxTest::searchFieldShownAndHidden()
{
    UISearchableToolBox toolBox;
    auto* field = toolBox.findChild<FancyLineEdit*>();
    QWidget* topPanel = field->parentWidget();
    QAction* searchAction = actionNamed(toolBox, QStringLiteral("Search Nodes Locally..."));
    QVERIFY(searchAction->isCheckable() && !searchAction->isChecked());
    QVERIFY(field->isHidden());
    QCOMPARE(field->hintText(), QStringLiteral("input here to search"));
    // While hidden, the field leaves the top panel at most 24 high. Showing it lets the panel grow
    // to 48, and the field itself gets 24.
    QCOMPARE(topPanel->maximumHeight(), 24);

    searchAction->trigger();
    QVERIFY(!field->isHidden());
    QCOMPARE(field->maximumHeight(), 24);
    QCOMPARE(topPanel->minimumHeight(), 24);
    QCOMPARE(topPanel->maximumHeight(), 48);

    searchAction->trigger();
    QVERIFY(field->isHidden());
    // Hiding collapses the field to height 0, and the panel goes back to 24.
    QCOMPARE(field->maximumHeight(), 0);
    QCOMPARE(topPanel->maximumHeight(), 24);
    // Hiding the search field also hides the result tree.
    QVERIFY(resultTree(toolBox)->isHidden());
}

TOLVANE_TEST_MAIN(SearchableToolBoxTest)
#include "tst_searchabletoolbox.moc"

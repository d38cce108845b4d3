// The plugin toolbox, printed as figures: 200 generated forms of 20 fields in
// 10 groups of one page. The anchor is a bare QXmlStreamReader pass over the
// same files.
// - First loadToolBox: at most 1.5x the form loader's registering load of the
//   same files alone, and under 1 s.
// - The page walked again after clearModifiedTime, nothing changed (no form
//   read): at most 1x the anchor.
// - Search over a page of 2,000 items: under 20 ms for a text that hits 10%,
//   under 100 ms for the empty text.
// Medians of several rounds; the first round of each fills caches.

#include "FancyLineEdit.h"
#include "UILoader.h"
#include "UISearchableToolBox.h"
#include "UIToolView.h"

#include "IConfigItem.h"
#include "PluginConfig.h"
#include "PluginManager.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QToolBox>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Forms = 200;
constexpr int FieldsPerForm = 20;
constexpr int Groups = 10;
constexpr int SearchItems = 2000;
// Rounds counts only the kept rounds; each loop runs one more round first to fill caches.
constexpr int Rounds = 5;

const char* verdict(bool met)
{
    return met ? "met" : "NOT met";
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

XPtr<PluginConfig> generatedPlugin(const QString& name, int fields)
{
    // Field types cycle by field index, with LineEdit in two of the ten slots; field 13, for
    // example, gets kinds[3], FileBrowser.
    static const char* const kinds[] = {"LineEdit", "ComboBox", "CheckBox", "FileBrowser", "InputBox",
                                        "ListBox",  "RadioBox", "VarViewBox", "VarListView", "LineEdit"};
    XPtr<PluginConfig> config(new PluginConfig);
    config->setName(name.toStdString());
    config->setVersion("1");
    config->setAppName("BenchTool");
    config->setType("command");
    config->setExecutor("sh");
    config->addCondition("TRUE", "$RETURN==0");
    config->addCondition("FALSE", "$RETURN!=0");
    for (int i = 0; i < fields; ++i) {
        XPtr<IConfigItem> item = IConfigItem::create(kinds[i % std::size(kinds)]);
        const std::string option = "option" + std::to_string(i);
        item->setAttribute("name", option);
        item->setAttribute("display", "Option " + std::to_string(i) + " of the tool");
        item->setAttribute("relatedParameter", "--" + option);
        item->setAttribute("ParameterOrder", std::to_string(i));
        item->setAttribute("availableValue", "first;second;third");
        item->setAttribute("InternalValue", "1;2;3");
        config->addParaConfigItem(item);
    }
    return config;
}

// Creates the parent folders first. Returns true only when the file opens and every byte is
// written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Reads each file token by token with no other work. tokens is reset on each call, so it holds the
// count of the last pass.
double anchorPass(const QStringList& files, qint64& tokens)
{
    tokens = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : files) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QXmlStreamReader reader(&file);
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
    }
    return timer.nsecsElapsed() / 1e6;
}

// loaded counts the files that loadUI accepted, and main checks it against Forms.
double loaderAlone(const QStringList& files, int& loaded)
{
    loaded = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files)
        loaded += UILoader::getInstance()->loadUI(file) ? 1 : 0;
    return timer.nsecsElapsed() / 1e6;
}

// Walks every item of the tree and counts only items of Plugin kind, so group items are left out.
// The const_cast is needed because the iterator takes a non-const tree.
int pluginItems(const UIToolView* page)
{
    int count = 0;
    for (QTreeWidgetItemIterator it(const_cast<UIToolView*>(page)); *it; ++it)
        count += static_cast<UIToolViewItem*>(*it)->kind() == UIToolViewItem::Plugin ? 1 : 0;
    return count;
}

// The text is set before the timer starts, so only the handling of the emitted returnPressed is
// timed.
double timedSearch(UISearchableToolBox& toolBox, const QString& text, int& results)
{
    auto* field = toolBox.findChild<FancyLineEdit*>();
    field->setText(text);
    QElapsedTimer timer;
    timer.start();
    emit field->returnPressed();
    const double elapsed = timer.nsecsElapsed() / 1e6;
    // The result tree is the last QTreeWidget child that is not a UIToolView; if there is none,
    // results is -1, which fails the check in main.
    QTreeWidget* resultTree = nullptr;
    const QList<QTreeWidget*> trees = toolBox.findChildren<QTreeWidget*>();
    for (QTreeWidget* tree : trees)
        if (!qobject_cast<UIToolView*>(tree))
            resultTree = tree;
    results = resultTree ? resultTree->topLevelItemCount() : -1;
    return elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform must be set before QApplication is built, unless the caller chose
    // one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir appDir;
    // A private application folder links the built WendlePlugins. TOLVANE_APP_DIR points at it
    // before QApplication starts, so generated forms go into a folder of their own.
    if (!appDir.isValid()
        || !QFile::link(QStringLiteral(TOLVANE_BUILT_APP_DIR "/WendlePlugins"), appDir.filePath(QStringLiteral("WendlePlugins")))) {
        std::fprintf(stderr, "bench_toolbox: can not make an application directory\n");
        return EXIT_FAILURE;
    }
    qputenv("TOLVANE_APP_DIR", appDir.path().toLocal8Bit());
    QApplication app(argc, argv);

    QStringList forms;
    for (int i = 0; i < Forms; ++i) {
        // Forms are spread over ten group folders by i % 10; tool37, for example, goes to
        // group7/tool37.xml.
        forms << appDir.filePath(QStringLiteral("plugins/Bench/group%1/tool%2.xml").arg(i % Groups).arg(i));
        if (!writeFile(forms.last(), generatedPlugin(QStringLiteral("tool%1").arg(i), FieldsPerForm)->uiFileDocument())) {
            std::fprintf(stderr, "bench_toolbox: can not write the forms\n");
            return EXIT_FAILURE;
        }
    }

    std::vector<double> anchors, loads, alone, walks;
    qint64 tokens = 0;
    int loaded = 0;
    int shown = 0;
    int walked = 0;
    for (int round = 0; round < Rounds + 1; ++round) {
        const double anchorTime = anchorPass(forms, tokens);
        const double aloneTime = loaderAlone(forms, loaded);

        // Cleared each round, so loadToolBox always registers every form from scratch.
        PluginManager::instance()->clear();
        UISearchableToolBox toolBox;
        QElapsedTimer timer;
        timer.start();
        toolBox.loadToolBox();
        const double loadTime = timer.nsecsElapsed() / 1e6;
        // Page 0 of the toolbox is the page counted and walked.
        auto* page = qobject_cast<UIToolView*>(toolBox.findChild<QToolBox*>()->widget(0));
        shown = page ? pluginItems(page) : 0;

        timer.restart();
        // The walk is timed as clearModifiedTime followed by refresh.
        if (page) {
            page->clearModifiedTime();
            page->refresh();
        }
        const double walkTime = timer.nsecsElapsed() / 1e6;
        walked = page ? pluginItems(page) : 0;
        if (round == 0)
            continue;
        anchors.push_back(anchorTime);
        alone.push_back(aloneTime);
        loads.push_back(loadTime);
        walks.push_back(walkTime);
    }
    // The counts come from the last round; every form must be loaded alone, shown and still
    // present after the walk.
    if (loaded != Forms || shown != Forms || walked != Forms) {
        std::fprintf(stderr, "bench_toolbox: %d of %d forms loaded alone, %d shown, %d after the walk\n", loaded,
                     Forms, shown, walked);
        return EXIT_FAILURE;
    }

    // A page of 2,000 small forms; one name in ten holds "hit".
    QDir(appDir.filePath(QStringLiteral("plugins"))).removeRecursively();
    for (int i = 0; i < SearchItems; ++i) {
        // Every tenth name ends in " hit", giving 200. The check below expects exactly 200 results
        // for the upper-case text "HIT".
        const QString name = QStringLiteral("node%1%2").arg(i).arg(i % 10 == 0 ? QStringLiteral(" hit") : QString());
        if (!writeFile(appDir.filePath(QStringLiteral("plugins/Many/node%1.xml").arg(i)),
                       generatedPlugin(name, 0)->uiFileDocument())) {
            std::fprintf(stderr, "bench_toolbox: can not write the search forms\n");
            return EXIT_FAILURE;
        }
    }
    PluginManager::instance()->clear();
    UISearchableToolBox toolBox;
    toolBox.loadToolBox();
    std::vector<double> hits, everything;
    int hitResults = 0;
    int allResults = 0;
    // Six rounds over the same toolbox; the first is dropped.
    for (int round = 0; round < Rounds + 1; ++round) {
        const double hitTime = timedSearch(toolBox, QStringLiteral("HIT"), hitResults);
        const double allTime = timedSearch(toolBox, QString(), allResults);
        if (round == 0)
            continue;
        hits.push_back(hitTime);
        everything.push_back(allTime);
    }
    if (hitResults != SearchItems / 10 || allResults != SearchItems) {
        std::fprintf(stderr, "bench_toolbox: search gave %d and %d results\n", hitResults, allResults);
        return EXIT_FAILURE;
    }

    const double anchor = median(anchors);
    const double load = median(loads);
    const double loaderOnly = median(alone);
    const double walk = median(walks);
    const double hit = median(hits);
    const double all = median(everything);
    std::printf("bench_toolbox: %d forms of %d fields in %d groups (%lld XML tokens)\n", Forms, FieldsPerForm, Groups,
                static_cast<long long>(tokens));
    std::printf("  bare QXmlStreamReader pass (anchor)  %8.1f ms\n", anchor);
    std::printf("  form loader alone                    %8.1f ms\n", loaderOnly);
    std::printf("  first loadToolBox                    %8.1f ms  %.2fx the loader alone (target 1.5x: %s), "
                "under 1 s: %s, %.2fx the anchor\n",
                load, load / loaderOnly, verdict(load <= 1.5 * loaderOnly), verdict(load < 1000), load / anchor);
    std::printf("  walk again, nothing changed          %8.1f ms  %.2fx the anchor (target 1x: %s)\n", walk,
                walk / anchor, verdict(walk <= anchor));
    std::printf("  search over %d items, 10%% hit     %8.2f ms  (target 20 ms: %s)\n", SearchItems, hit,
                verdict(hit < 20));
    std::printf("  search over %d items, empty text  %8.2f ms  (target 100 ms: %s)\n", SearchItems, all,
                verdict(all < 100));
    return EXIT_SUCCESS;
}

// Registering plugins, printed as a figure: 200 generated forms of 20 fields
// each go through the form loader's registering load, against plain
// QUiLoader building the same files with every Wendle class replaced by the
// Qt class it is built on (target: at most 3x). A new loader per form in
// both, as the toolbox does; medians of several rounds taken in turns.
// Then the time to open a node's configuration dialog on a form of 100
// fields: made, shown and its events processed.

#include "UICommon.h"
#include "UILoader.h"
#include "UIPluginConfig.h"

#include "IConfigItem.h"
#include "KVariableManager.h"
#include "PluginConfig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUiLoader>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Also the number given to the dialog's generated plugin, so its UUID and names differ from those
// of the timed forms, numbered 0 to 199.
constexpr int Forms = 200;
constexpr int FieldsPerForm = 20;
constexpr int DialogFields = 100;
// Rounds that count: each timing loop in main runs one more and drops its first.
constexpr int Rounds = 5;
// Compared with the median registering time divided by the median plain time, and met when that
// ratio is at most this.
constexpr double RatioTarget = 3.0;

const char* verdict(bool met)
{
    return met ? "met" : "NOT met";
}

// Takes its own copy, so sorting leaves the caller's samples in their order; the vector must not
// be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // The element at index size/2: with Rounds = 5 that is index 2, the true middle; with an even
    // count it would be the upper of the two middle values.
    return values[values.size() / 2];
}

// Every field kind in turn, with the settings a real form carries.
XPtr<PluginConfig> generatedPlugin(int number, int fields = FieldsPerForm)
{
    // Ten kinds, taken as kinds[i % 10]: a form of 20 fields goes through the list twice, and one
    // of 100 fields ten times.
    static const char* const kinds[] = {"LineEdit", "ComboBox", "CheckBox", "FileBrowser", "InputBox",
                                        "ListBox",  "RadioBox", "VarViewBox", "VarListView", "LineEdit"};
    XPtr<PluginConfig> config(new PluginConfig);
    // The number is padded to 12 decimal digits, so form 7 gets
    // {00000000-0000-4000-8000-000000000007}, and each form number gives a distinct UUID.
    config->setUUID(QStringLiteral("{00000000-0000-4000-8000-%1}").arg(number, 12, 10, QLatin1Char('0')).toStdString());
    config->setName("tool" + std::to_string(number) + "_run");
    config->setVersion("1");
    config->setAppName("tool" + std::to_string(number));
    config->setType("command");
    config->setExecutor("tool");
    config->addCondition("TRUE", "$RETURN==0");
    config->addCondition("FALSE", "$RETURN!=0");
    for (int i = 0; i < fields; ++i) {
        XPtr<IConfigItem> item = IConfigItem::create(kinds[i % std::size(kinds)]);
        const std::string name = "option" + std::to_string(i);
        item->setAttribute("name", name);
        item->setAttribute("display", "Option " + std::to_string(i) + " of the tool");
        item->setAttribute("relatedParameter", "--" + name);
        item->setAttribute("ParameterOrder", std::to_string(i));
        item->setAttribute("ParaSeperator", PluginConfig::SeparatorSpace);
        // Fields 0, 4, 8 and so on are required: 5 of a 20-field form.
        item->setAttribute("required", i % 4 == 0 ? "TRUE" : "FALSE");
        item->setAttribute("availableValue", "first;second;third");
        item->setAttribute("InternalValue", "1;2;3");
        item->setAttribute("filter", "*.cpp;;*.h");
        config->addParaConfigItem(item);
    }
    return config;
}

// The same document built from Qt's classes alone.
QByteArray withQtClasses(QByteArray document)
{
    // Each name is matched together with its quotes, so it only changes where it stands whole
    // between quotes; several Wendle classes share one Qt class, as WendleCombobox and
    // WendleVarViewBox both become QComboBox.
    static const std::pair<const char*, const char*> bases[] = {
        {"\"WendleMainWindow\"", "\"QWidget\""},     {"\"WendleLineEdit\"", "\"QLineEdit\""},
        {"\"WendleCombobox\"", "\"QComboBox\""},     {"\"WendleVarViewBox\"", "\"QComboBox\""},
        {"\"WendleListbox\"", "\"QListWidget\""},    {"\"WendleVarListView\"", "\"QTreeWidget\""},
        {"\"WendleInputbox\"", "\"QTextEdit\""},     {"\"WendleCheckbox\"", "\"QCheckBox\""},
        {"\"WendleRadiobox\"", "\"QRadioButton\""},  {"\"WendleRadioGroupBox\"", "\"QGroupBox\""},
        {"\"WendleFileBrowser\"", "\"QWidget\""}};
    // replace changes every occurrence, on the copy taken by value, so the caller's document is
    // left as it was.
    for (const auto& [wendle, qt] : bases)
        document.replace(wendle, qt);
    return document;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The Qt classes know none of the Wendle properties: the builder's notes on
// them are no part of the figure.
void dropBuilderNotes(QtMsgType, const QMessageLogContext&, const QString&)
{
}

// Counts the loadUI calls that return true and returns the elapsed milliseconds; the count is
// reset first, so after a round it holds only that round's result, which main checks after the
// last round.
double registerAll(const QStringList& files, int& registered)
{
    registered = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files)
        registered += UILoader::getInstance()->loadUI(file) ? 1 : 0;
    return timer.nsecsElapsed() / 1e6;
}

double buildAllPlain(const QStringList& files, int& built)
{
    built = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : files) {
        // Made inside the loop, so building the loader is part of the timed work for each file.
        QUiLoader builder;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // The built form is deleted at the end of each iteration, inside the timed loop, so
        // destroying the widgets is timed too and the forms do not pile up; a form that is not
        // built is not counted.
        const std::unique_ptr<QWidget> form(builder.load(&file));
        built += form ? 1 : 0;
    }
    return timer.nsecsElapsed() / 1e6;
}

// The time to open the dialog; negative when it does not show every field.
double openDialog(const QString& form, KVariableManager& variables)
{
    // Same number and field count as the dialog.xml form that main writes, so the node and its
    // form describe the same 100 fields; made before the timer starts, so only the dialog is
    // timed.
    XPtr<PluginConfig> node = generatedPlugin(Forms, DialogFields);
    node->setPluginConfigFile(form.toStdString());
    QElapsedTimer timer;
    timer.start();
    // The timer already runs, so constructing the dialog is part of the figure.
    UIPluginConfig dialog(XPtr<KMultiFlowDoc>(), nullptr, &variables, XPtr<KPlugin>(), node, QPixmap(), QString(),
                          false);
    dialog.show();
    // Handles the events queued by show before the clock is read, so the figure covers the work
    // those events cause.
    QCoreApplication::processEvents();
    const double opened = timer.nsecsElapsed() / 1e6;
    // Counts the children that are UICommon; the time only counts when exactly DialogFields of
    // them exist.
    const QList<QWidget*> widgets = dialog.findChildren<QWidget*>();
    const auto fields = std::count_if(widgets.begin(), widgets.end(),
                                      [](QWidget* widget) { return dynamic_cast<UICommon*>(widget) != nullptr; });
    return fields == DialogFields ? opened : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, since the platform is chosen then; offscreen lets the run
    // work without a display, and a value already given is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Filled in only when empty, so a value from the caller's environment wins over the built-in
    // default.
    if (qEnvironmentVariableIsEmpty("TOLVANE_APP_DIR"))
        qputenv("TOLVANE_APP_DIR", TOLVANE_BUILT_APP_DIR);
    QApplication app(argc, argv);

    // The forms live in this directory and are removed with it when main returns; if it is not
    // valid, no forms are written and the count check below fails with 0 forms built.
    QTemporaryDir root;
    QStringList wendleForms;
    QStringList plainForms;
    for (int i = 0; i < Forms && root.isValid(); ++i) {
        // Both copies come from one document, so the plain form differs only in its class names.
        const QByteArray document = generatedPlugin(i)->uiFileDocument();
        wendleForms << root.filePath(QStringLiteral("tool%1.xml").arg(i));
        plainForms << root.filePath(QStringLiteral("plain%1.xml").arg(i));
        if (!writeFile(wendleForms.last(), document) || !writeFile(plainForms.last(), withQtClasses(document))) {
            std::fprintf(stderr, "bench_forms: can not write the forms\n");
            return EXIT_FAILURE;
        }
    }

    // Active only around the build rounds; installing nullptr afterwards puts Qt's default handler
    // back for the dialog part.
    qInstallMessageHandler(dropBuilderNotes);
    std::vector<double> plain;
    std::vector<double> registering;
    int built = 0;
    int registered = 0;
    // Within a round the plain build runs before the registering load, so the two take turns and
    // changes in the machine's load fall on both.
    for (int round = 0; round < Rounds + 1; ++round) {
        const double plainTime = buildAllPlain(plainForms, built);
        const double registerTime = registerAll(wendleForms, registered);
        if (round == 0)
            continue; // the first round loads the plug-ins and fills caches
        plain.push_back(plainTime);
        registering.push_back(registerTime);
    }
    qInstallMessageHandler(nullptr);
    if (built != Forms || registered != Forms) {
        std::fprintf(stderr, "bench_forms: %d of %d forms built, %d registered\n", built, Forms, registered);
        return EXIT_FAILURE;
    }

    const QString dialogForm = root.filePath(QStringLiteral("dialog.xml"));
    if (!writeFile(dialogForm, generatedPlugin(Forms, DialogFields)->uiFileDocument())) {
        std::fprintf(stderr, "bench_forms: can not write the dialog's form\n");
        return EXIT_FAILURE;
    }
    KVariableManager variables;
    std::vector<double> dialogs;
    // Same scheme as the build rounds: Rounds + 1 openings with the first dropped, and one
    // variable manager serving every opening.
    for (int round = 0; round < Rounds + 1; ++round) {
        const double dialogTime = openDialog(dialogForm, variables);
        if (dialogTime < 0) {
            std::fprintf(stderr, "bench_forms: the dialog does not show the form's %d fields\n", DialogFields);
            return EXIT_FAILURE;
        }
        if (round > 0)
            dialogs.push_back(dialogTime);
    }

    const double plainTime = median(plain);
    const double registerTime = median(registering);
    // For example, 400 ms plain and 1,000 ms registering give 2.50x, within the 3.0 target.
    const double ratio = registerTime / plainTime;
    std::printf("plugin forms: %d forms of %d fields (medians of %d)\n", Forms, FieldsPerForm, Rounds);
    std::printf("  plain QUiLoader, Qt classes %8.1f ms (%.2f ms per form)\n", plainTime, plainTime / Forms);
    std::printf("  UILoader::loadUI(file)      %8.1f ms (%.2f ms per form) = %.2fx plain (target %.1fx: %s)\n",
                registerTime, registerTime / Forms, ratio, RatioTarget, verdict(ratio <= RatioTarget));
    std::printf("node configuration dialog on a form of %d fields: opened in %.1f ms (median of %d)\n", DialogFields,
                median(dialogs), Rounds);
    return EXIT_SUCCESS;
}

/*
 * Checks how UIInputBox moves a parameter between an IConfigItem, a QTextEdit and a PluginConfig.
 * load fills the widget from the item's stored value, from a variable found through a
 * KVariableManager, or from the value UIParaAutoFiller remembers under the item's display text.
 * save writes the text, the widget's name and its enabled state back to the item, may write a
 * plugin variable into the configuration, and returns 1 for some required fields left empty. The
 * remembered values and the auto-fill setting live in process-wide singletons, so init resets the
 * setting and every data row keys its memory by a display text of its own. The mapping between
 * designer and item types and the required marking are tested on their own.
 */
#include "UIFieldKinds.h"
#include "UIParaAutoFiller.h"

#include "KVariableManager.h"
#include "PluginConfig.h"
#include "UIGlobalSetting.h"

#include "TestMain.h"

#include <QTextEdit>
#include <QtTest>

namespace {

// Key of the UIGlobalSetting entry that lets load use remembered values; the load flag alone is
// not enough, as the "empty, setting off" row shows.
const QString AutoFillKey = QStringLiteral("AutoFillParameter");
// Style sheet the field puts on its widget for a required item with an empty value; White is what
// every other case in marking_data gets.
const char* const Yellow = "background-color: rgb(255, 255, 127);";
const char* const White = "background-color: rgb(255, 255, 255);";

// The document's variables and a node's, over the system environment.
struct ThreeLevels
{
    // SRC is stored as a reference to ROOT, so a field related to SRC loads "/r/src". NODEONLY
    // exists only in the pushed node set, so the "variable, node level" row needs the manager to
    // search that level too.
    ThreeLevels()
    {
        manager.setGlobalVariable("ROOT", "/r");
        manager.setGlobalVariable("SRC", "$ROOT/src");
        XPtr<KVariable> node(new KVariable);
        node->setValue("NODEONLY", "node");
        manager.pushVariables(KVariableManager::NodeLevel, "Node", node);
    }
    KVariableManager manager;
};

// "NAME=value (Environment)" for every variable of the set, by name.
QString describe(const XPtr<KVariable>& variables)
{
    // Builds one "NAME=value (Type)" entry per variable in the order snapshot() gives them, joined
    // with '|'. An empty set gives an empty string, which is what the rows that expect nothing
    // written compare against.
    QStringList lines;
    for (const auto& [name, item] : variables->snapshot()) {
        lines << QStringLiteral("%1=%2 (%3)")
                     .arg(QString::fromStdString(name), QString::fromStdString(item.value),
                          QLatin1String(VARTypeHelper::getName(item.type)));
        // No row expects this suffix, so every row checks that save writes its variable as neither
        // required nor described.
        if (item.required || !item.description.empty())
            lines.last() += QStringLiteral(" required or described");
    }
    return lines.join(QLatin1Char('|'));
}

} // namespace

class UICommonTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt runs init before each test function and each data row, so a row or test that turns
    // auto-fill on never leaks it into the next.
    void init() { UIGlobalSetting::instance().set(AutoFillKey, false); }

    // Columns: the item's type (0 container, 1 prefix, 2 normal, 3 from a variable, 4 environment,
    // 5 property, as getType_data names them), its stored value, the load flag, the global
    // setting, the value remembered beforehand, whether load gets a manager and save a
    // configuration, the relatedParameter and required attributes and the widget's enabled state.
    // Then come the expected widget text, the plugin variables written, save's result and the
    // value remembered afterwards.
    void loadAndSave_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("autoFill");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<bool>("withManager");
        QTest::addColumn<bool>("withConfig");
        QTest::addColumn<QString>("related");
        QTest::addColumn<QString>("required");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("rememberedAfter");

        //                                type stored    fill   set    remembered mgr   cfg    related   required enabled shown          written                      result remembered after
        QTest::newRow("container value")  << 0 << "c"    << true << true << "old" << true << true << ""       << ""     << true << "c"          << ""                        << 0 << "c";
        QTest::newRow("prefix value")     << 1 << "-p"   << true << true << "old" << true << true << ""       << ""     << true << "-p"         << ""                        << 0 << "-p";
        // A stored value is shown as it is, even with remembered text and a related variable
        // available.
        QTest::newRow("stored value wins") << 2 << "a.txt" << true << true << "old" << true << true << "SRC"  << "TRUE" << true << "a.txt"      << ""                        << 0 << "a.txt";
        // An empty value with both flags on takes the remembered "old", and save then keeps
        // remembering it.
        QTest::newRow("empty, remembered") << 2 << ""    << true << true << "old" << true << true << ""       << ""     << true << "old"        << ""                        << 0 << "old";
        // Either flag off leaves the field empty, and the empty required value makes save return 1
        // without touching the remembered text.
        QTest::newRow("empty, no auto-fill") << 2 << ""  << false << true << "old" << true << true << ""      << "TRUE" << true << ""           << ""                        << 1 << "old";
        QTest::newRow("empty, setting off") << 2 << ""   << true << false << "old" << true << true << ""      << "TRUE" << true << ""           << ""                        << 1 << "old";
        QTest::newRow("empty, nothing remembered") << 2 << "" << true << true << "" << true << true << ""     << ""     << true << ""           << ""                        << 0 << "";
        // Save returns 1 in these rows only for required "TRUE"; the lower-case "true" with an
        // empty value still returns 0, though marking paints it as required.
        QTest::newRow("required in lower case") << 2 << "" << false << false << "" << true << true << ""      << "true" << true << ""           << ""                        << 0 << "";
        // With the setting off, save leaves the remembered value empty.
        QTest::newRow("required, filled") << 2 << "x"    << false << false << "" << true << true << ""        << "TRUE" << true << "x"          << ""                        << 0 << "";
        // A disabled widget is still saved and its value still remembered; only ParameterEnabled
        // changes.
        QTest::newRow("disabled widget")  << 2 << "x"    << false << true << ""  << true << true << ""        << ""     << false << "x"         << ""                        << 0 << "x";
        // For type 3 the related variable is resolved through the manager, $ROOT included, and
        // wins over the remembered value.
        QTest::newRow("variable over remembered") << 3 << "" << true << true << "old" << true << true << "SRC" << "" << true << "/r/src"     << ""                        << 0 << "/r/src";
        QTest::newRow("variable, node level") << 3 << "" << false << false << "" << true << true << "NODEONLY" << "" << true << "node"       << ""                        << 0 << "";
        // An unknown variable leaves the field empty even with a remembered value, so the required
        // check fails.
        QTest::newRow("variable unknown") << 3 << ""     << true << true << "old" << true << true << "NONE"   << "TRUE" << true << ""           << ""                        << 1 << "old";
        // A stored value wins over the related variable.
        QTest::newRow("variable item with a value") << 3 << "mine" << true << true << "old" << true << true << "SRC" << "" << true << "mine" << ""                        << 0 << "mine";
        // Without a manager the variable type shows nothing and does not fall back to the
        // remembered value; saving the empty text keeps "old" remembered.
        QTest::newRow("variable, no manager") << 3 << ""  << true << true << "old" << false << true << "SRC"  << ""     << true << ""           << ""                        << 0 << "old";
        // An environment item writes its value under the related name into the configuration's
        // plugin variables, typed Environment.
        QTest::newRow("environment")      << 4 << "v1"   << false << false << "" << true << true << "MYENV"   << ""     << true << "v1"         << "MYENV=v1 (Environment)"  << 0 << "";
        // The variable is written even though save returns 1 for the empty required value.
        QTest::newRow("environment, empty required") << 4 << "" << false << false << "" << true << true << "MYENV" << "TRUE" << true << "" << "MYENV= (Environment)"     << 1 << "";
        // Without a configuration nothing is written, and the empty required value still gives 1.
        QTest::newRow("environment, no configuration") << 4 << "" << false << false << "" << true << false << "MYENV" << "TRUE" << true << "" << ""                    << 1 << "";
        // With no related name nothing is written.
        QTest::newRow("environment, no name") << 4 << "v1" << false << false << "" << true << true << ""      << ""     << true << "v1"         << ""                        << 0 << "";
        // A property item writes a User variable; the non-ASCII text must survive the round trips
        // through std::string.
        QTest::newRow("property")         << 5 << "Grüße" << true << true << "old" << true << true << "MYPROP" << ""    << true << "Grüße"      << "MYPROP=Grüße (User)"     << 0 << "Grüße";
        QTest::newRow("property, no configuration") << 5 << "v2" << false << false << "" << true << false << "MYPROP" << "" << true << "v2"    << ""                        << 0 << "";
        QTest::newRow("property, no name") << 5 << "v2"  << false << false << "" << true << true << ""        << ""     << true << "v2"         << ""                        << 0 << "";
    }

    void loadAndSave()
    {
        QFETCH(int, type);
        QFETCH(QString, stored);
        QFETCH(bool, autoFill);
        QFETCH(bool, setting);
        QFETCH(QString, remembered);
        QFETCH(bool, withManager);
        QFETCH(bool, withConfig);
        QFETCH(QString, related);
        QFETCH(QString, required);
        QFETCH(bool, enabled);

        // A display text of its own per row: the remembered values are the process's.
        const std::string display = std::string("Parameter ") + QTest::currentDataTag();
        // Seeds the memory for this row's display text before load reads it.
        UIParaAutoFiller::instance()->setValue(display, remembered.toStdString());
        UIGlobalSetting::instance().set(AutoFillKey, setting);

        XPtr<IConfigItem> item(new ItemInputBox);
        item->setType(type);
        item->setValue(stored.toStdString());
        item->setAttribute("display", display);
        item->setAttribute("relatedParameter", related.toStdString());
        // The attribute is set even when the row leaves it empty.
        item->setAttribute("required", required.toStdString());
        XPtr<PluginConfig> config(new PluginConfig);
        // The item belongs to the configuration, so getPluginVar and getAllDefault can be checked
        // after save.
        config->addParaConfigItem(item);
        ThreeLevels variables;

        QTextEdit edit;
        // save copies this object name into the item's "name" attribute, which is checked below.
        edit.setObjectName(QStringLiteral("sourceField"));
        edit.setEnabled(enabled);
        UIInputBox field("InputBox", item, &edit, nullptr);
        // A null manager is the "variable, no manager" case.
        field.load(withManager ? &variables.manager : nullptr, autoFill);
        QTEST(edit.toPlainText(), "shown");

        // A null configuration is what the "no configuration" rows pass.
        const int result = field.save(withConfig ? config.ptr() : nullptr);
        QTEST(result, "result");
        // save puts the widget's text into the item, so the item ends up holding what was shown.
        QTEST(QString::fromStdString(item->getValue()), "shown");
        QCOMPARE(item->getAttribute("name"), std::string("sourceField"));
        QCOMPARE(item->getAttribute("ParameterEnabled"), std::string(enabled ? "TRUE" : "FALSE"));
        QTEST(describe(config->getPluginVar()), "written");
        // Passing a configuration to save marks it as no longer all-default; one that is not
        // passed stays default.
        QCOMPARE(config->getAllDefault(), !withConfig);
        // Across these rows, save stores the value under the display text only when the global
        // setting is on and the value is not empty.
        QTEST(QString::fromStdString(UIParaAutoFiller::instance()->getValue(display)), "rememberedAfter");
    }

    // Without an item, load leaves the widget's own text and save returns 0 yet still marks the
    // configuration changed. The queries then fall back to empty strings and NormalParameter.
    void withoutItem()
    {
        XPtr<PluginConfig> config(new PluginConfig);
        KVariableManager manager;
        QTextEdit edit(QStringLiteral("kept"));
        UIInputBox field("InputBox", XPtr<IConfigItem>(), &edit, nullptr);
        field.load(&manager, true);
        QCOMPARE(edit.toPlainText(), QStringLiteral("kept"));
        QCOMPARE(field.save(config.ptr()), 0);
        QVERIFY(!config->getAllDefault());
        QCOMPARE(field.className(), std::string());
        QCOMPARE(field.getAttribute(QStringLiteral("display")), QString());
        QCOMPARE(field.getType(), int(UICommon::NormalParameter));
    }

    // With no widget, save records the item as disabled and its value as empty, overwriting the
    // "TRUE" set beforehand.
    void withoutWidget()
    {
        XPtr<IConfigItem> item(new ItemInputBox);
        item->setAttribute("ParameterEnabled", "TRUE");
        UIInputBox field("InputBox", item, nullptr, nullptr);
        field.load(nullptr, false);
        QCOMPARE(field.save(nullptr), 0);
        QCOMPARE(item->getAttribute("ParameterEnabled"), std::string("FALSE"));
        QCOMPARE(item->getValue(), std::string());
    }

    // Maps the designer's type numbers to the item's; numbers outside 0..4 leave the item's type
    // alone.
    void setType_data()
    {
        QTest::addColumn<int>("designerType");
        QTest::addColumn<int>("itemType");
        QTest::newRow("normal") << 0 << 2;
        QTest::newRow("prefix") << 1 << 1;
        QTest::newRow("environment") << 2 << 4;
        QTest::newRow("property") << 3 << 5;
        QTest::newRow("container") << 4 << 0;
        QTest::newRow("unknown sets nothing") << 7 << 3;
        QTest::newRow("negative sets nothing") << -1 << 3;
    }

    void setType()
    {
        QFETCH(int, designerType);
        XPtr<IConfigItem> item(new ItemInputBox);
        // The starting type is VariableValueItem, which is 3 in the expected column, so a row
        // expecting 3 shows that nothing was set.
        item->setType(IConfigItem::VariableValueItem);
        UIInputBox field("InputBox", item, nullptr, nullptr);
        field.setType(designerType);
        QTEST(item->getType(), "itemType");
    }

    // The reverse mapping: the variable type 3 and an unknown 9 both read as the designer's normal
    // type 0, so a variable item sent back through setType becomes type 2.
    void getType_data()
    {
        QTest::addColumn<int>("itemType");
        QTest::addColumn<int>("designerType");
        QTest::newRow("container") << 0 << 4;
        QTest::newRow("prefix") << 1 << 1;
        QTest::newRow("normal") << 2 << 0;
        QTest::newRow("from a variable") << 3 << 0;
        QTest::newRow("environment") << 4 << 2;
        QTest::newRow("property") << 5 << 3;
        QTest::newRow("unknown") << 9 << 0;
    }

    void getType()
    {
        QFETCH(int, itemType);
        XPtr<IConfigItem> item(new ItemInputBox);
        item->setType(itemType);
        UIInputBox field("InputBox", item, nullptr, nullptr);
        QTEST(field.getType(), "designerType");
    }

    // The required attribute is compared without regard to case; "FALSE" or no attribute leaves
    // the widget White even when empty.
    void marking_data()
    {
        QTest::addColumn<QString>("required");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("styleSheet");
        QTest::newRow("required, empty") << "TRUE" << "" << Yellow;
        QTest::newRow("required in lower case, empty") << "true" << "" << Yellow;
        QTest::newRow("required, filled") << "TRUE" << "x" << White;
        QTest::newRow("optional, empty") << "FALSE" << "" << White;
        QTest::newRow("no attribute, empty") << "" << "" << White;
    }

    void marking()
    {
        QFETCH(QString, required);
        QFETCH(QString, value);
        XPtr<IConfigItem> item(new ItemInputBox);
        item->setAttribute("required", required.toStdString());
        QTextEdit edit;
        UIInputBox field("InputBox", item, &edit, nullptr);
        // setValue restyles the widget as well as storing the value.
        field.setValue(value.toStdString());
        QTEST(edit.styleSheet(), "styleSheet");
    }

    // Remembered values fill only a configuration never saved: the caller
    // passes its getAllDefault() as autoFill.
    void autoFillAcrossConfigurations()
    {
        // Turned on for this test only; init turns it off again for the next.
        UIGlobalSetting::instance().set(AutoFillKey, true);
        // Both configurations share this display text, which is the key the remembered value is
        // stored under.
        const std::string display = "Output folder of two nodes";
        auto makeConfig = [&display] {
            XPtr<PluginConfig> config(new PluginConfig);
            XPtr<IConfigItem> item(new ItemInputBox);
            item->setAttribute("display", display);
            config->addParaConfigItem(item);
            return config;
        };
        XPtr<PluginConfig> saved = makeConfig();
        XPtr<PluginConfig> fresh = makeConfig();
        KVariableManager manager;

        QTextEdit first;
        UIInputBox firstField("InputBox", saved->getParaConfigItems().front(), &first, nullptr);
        // saved has never been saved, so getAllDefault is true and auto-fill is allowed.
        firstField.load(&manager, saved->getAllDefault());
        first.setPlainText(QStringLiteral("/out/ä"));
        // Saving both remembers the typed text and marks saved as no longer all-default.
        QCOMPARE(firstField.save(saved.ptr()), 0);
        QVERIFY(!saved->getAllDefault());

        QTextEdit second;
        UIInputBox secondField("InputBox", fresh->getParaConfigItems().front(), &second, nullptr);
        // fresh was never saved, so its load may fill in the text the first field saved.
        secondField.load(&manager, fresh->getAllDefault());
        QCOMPARE(second.toPlainText(), QStringLiteral("/out/ä"));

        // The saved one, emptied, is not filled again.
        saved->getParaConfigItems().front()->setValue(std::string());
        // getAllDefault is now false, so the remembered text is not used.
        firstField.load(&manager, saved->getAllDefault());
        QCOMPARE(first.toPlainText(), QString());
    }

    // The constructor copies the widget's object name into the item at once; later renames and
    // changes to the enabled state reach the item only through updateObjectName.
    void nameFromWidget()
    {
        XPtr<IConfigItem> item(new ItemInputBox);
        QTextEdit edit;
        edit.setObjectName(QStringLiteral("first"));
        UIInputBox field("InputBox", item, &edit, nullptr);
        QCOMPARE(item->getAttribute("name"), std::string("first"));
        edit.setObjectName(QStringLiteral("second"));
        edit.setEnabled(false);
        field.updateObjectName();
        QCOMPARE(item->getAttribute("name"), std::string("second"));
        QCOMPARE(item->getAttribute("ParameterEnabled"), std::string("FALSE"));
    }
};

TOLVANE_TEST_MAIN(UICommonTest)
#include "tst_uicommon.moc"

// The plugin-setting conflict dialog against a plugin form changed on disk:
// merging, taking the toolbox's settings, cancelling, a node whose plugin is
// gone, the default button and the dialog's shape.
#include "UIPluginConfigDiff.h"

#include "UIFlowchartCanvas.h"
#include "UIFlowchartView.h"
#include "UINodeWidget.h"

#include "AppPaths.h"
#include "IConfigItem.h"
#include "KCounter.h"
#include "KMultiFlowDoc.h"
#include "PluginManager.h"
#include "UILoader.h"

#include "ModalDialogDriver.h"
#include "TestMain.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// Reads the whole file, or gives an empty array when it cannot be opened. A missing shipped form
// then fails the version-1 check in ChangedForm rather than going on with no text.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates before writing, so the newer form overwrites the older one without leaving a tail of
// it. True only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The field that the newer form adds.
const QByteArray WorkingFolderField = R"(  <widget class="WendleLineEdit" name="WorkingFolder">
   <property name="parameterComment" stdset="0">
    <string>Working folder</string>
   </property>
   <property name="relatedCommandSwitch" stdset="0">
    <string>-C</string>
   </property>
  </widget>
)";

// A node made from the shipped "Run Command" form, given a command line and
// stored in a build file; then the form changes on disk (version 2 and one
// more field), the toolbox registers it again and the build file is loaded
// anew, so that the node keeps its older settings under the newer plugin.
struct ChangedForm
{
    // The order matters: the build file must be saved while the version-1 plugin is loaded, so the
    // node's stored settings are version 1. It must be loaded again only after the version-2 form
    // is registered, so the node resolves to the newer plugin (checked below) and keeps the older
    // settings.
    ChangedForm()
    {
        // Each fixture gets a folder name of its own, diff1, diff2 and so on. This keeps the forms
        // and build files of one test or row apart from those of the next.
        static int count = 0;
        const QString folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("diff%1").arg(++count));
        const QString form = folder + QStringLiteral("/Run Command.xml");
        const QByteArray older = contents(QString::fromStdString(GetApplicationDirectory())
                                          + QStringLiteral("/plugins/General/Run Command.xml"));
        // The replace of the version marker further down relies on this exact text being in the
        // shipped form.
        QVERIFY(older.contains("<uInt>1</uInt>"));
        QVERIFY(writeFile(form, older));
        // The older plugin is loaded from the scratch copy, not the shipped path, so the same path
        // can later be rewritten with the newer form.
        const XPtr<KPlugin> olderPlugin = PluginManager::instance()->loadPlugin(UILoader::getInstance()->loadUI(form));
        QVERIFY(olderPlugin);

        XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
        // The node is built from the older plugin with a fresh ID. Its CommandLine is set to "make
        // all", the value the tests expect a merge or a cancel to keep.
        XPtr<KBaseNode> made(new KBaseNode(olderPlugin, KCounter::generateID()));
        made->getExecutorConfig()->findParaConfigItem("CommandLine")->setValue("make all");
        QVERIFY(doc->getDoc(KMultiFlowDoc::MainFlow)->addNode(made));
        const QString buildFile = folder + QStringLiteral("/project.tvp");
        QVERIFY(doc->saveXML(buildFile.toStdString()));

        // Starts from the older bytes, then bumps the version marker and inserts
        // WorkingFolderField just before the form's closing widget and resources lines.
        QByteArray newer = older;
        newer.replace("<uInt>1</uInt>", "<uInt>2</uInt>");
        newer.replace(" </widget>\n <resources/>", WorkingFolderField + " </widget>\n <resources/>");
        // QByteArray::replace leaves the bytes unchanged when the text is not found, so this
        // catches a shipped form laid out differently.
        QVERIFY(newer.contains("WorkingFolder"));
        QVERIFY(writeFile(form, newer));
        plugin = PluginManager::instance()->loadPlugin(UILoader::getInstance()->loadUI(form));
        QVERIFY(plugin);
        QCOMPARE(plugin->getPluginConfig()->getVersion(), std::string("2"));

        document = XPtr<KMultiFlowDoc>(new KMultiFlowDoc);
        // An empty returned string means the load succeeded.
        QCOMPARE(document->loadXML(buildFile.toStdString()), std::string());
        // Looked up by the ID of the node saved earlier, so this is the reloaded copy bound to the
        // newer plugin.
        node = document->getNode(made->getID());
        QVERIFY(node);
        QVERIFY(node->getExecutor() == plugin);
        // The node's settings say version 1 while the plugin says 2: the mismatch the dialog under
        // test resolves.
        QVERIFY(!node->checkMatchedVersion());
    }

    QString commandLine() const { return itemValue("CommandLine"); }
    // True when the node's own settings hold the field the version-2 form added.
    bool hasWorkingFolder() const { return bool(node->getExecutorConfig()->findParaConfigItem("WorkingFolder")); }
    QString itemValue(const std::string& name) const
    {
        const XPtr<IConfigItem> item = node->getExecutorConfig()->findParaConfigItem(name);
        // "<missing>" rather than an empty string, so a failed comparison tells an absent item
        // from an empty value.
        return item ? QString::fromStdString(item->getValue()) : QStringLiteral("<missing>");
    }

    XPtr<KPlugin> plugin;
    XPtr<KMultiFlowDoc> document;
    XPtr<KBaseNode> node;
};

// Matches the visible text exactly, mnemonic ampersand included, so callers pass texts such as
// "M&erge Parameter". Null when no button has that text.
QPushButton* button(QWidget& dialog, const QString& text)
{
    for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// A plugin whose form has `fields` line edits, and a node without any.
XPtr<KBaseNode> nodeMissing(int fields)
{
    // The toolbox's settings are version 2 with field0, field1 and so on. The node's own settings
    // are version 1 and empty. Every field therefore counts as a difference, and the field count
    // sets how long the dialog's message is.
    XPtr<PluginConfig> config(new PluginConfig);
    config->setName("Fields");
    config->setVersion("2");
    for (int i = 0; i < fields; ++i) {
        XPtr<IConfigItem> item = IConfigItem::create("LineEdit");
        item->setAttribute("name", "field" + std::to_string(i));
        item->setAttribute("display", "Field number " + std::to_string(i));
        config->addParaConfigItem(item);
    }
    XPtr<PluginConfig> own(new PluginConfig);
    own->setName("Fields");
    own->setVersion("1");
    return XPtr<KBaseNode>(new KBaseNode(XPtr<KPlugin>(new KPlugin(config)), own, KCounter::generateID()));
}

} // namespace

// Each test builds its own ChangedForm or node, so no state carries from one test to the next.
class PluginConfigDiffTest : public QObject
{
    Q_OBJECT
private slots:
    void showsTheDifferences();
    void resolving_data();
    void resolving();
    void enterMergesAndStays();
    void saveShowsTheToolboxParametersOnNextPaint();
    void resolvingFromTheChart_data();
    void resolvingFromTheChart();
    void pluginGone_data();
    void pluginGone();
    void shape_data();
    void shape();
    void differencesShowAsTyped();
};

// Built with a null parent view and no icon content. The message must state the versions as "1" vs
// "2" and name the added WorkingFolder field.
void PluginConfigDiffTest::showsTheDifferences()
{
    ChangedForm fixture;
    const QPixmap icon(QSize(32, 32));
    UIPluginConfigDiff dialog(fixture.document->getVariableManager(), fixture.node, icon, nullptr, 0, 0);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Node setting mismatch"));
    QVERIFY(dialog.hasToolboxConfig());
    QVERIFY2(dialog.message().contains(QStringLiteral("Version: \"1\" vs \"2\"")), qPrintable(dialog.message()));
    QVERIFY2(dialog.message().contains(QStringLiteral("WorkingFolder")), qPrintable(dialog.message()));
    // The dialog works on a copy: the plugin's own settings stay untouched.
    QSignalSpy modified(&dialog, &UIPluginConfigDiff::nodeModified);
    button(dialog, QStringLiteral("M&erge Parameter"))->click();
    button(dialog, QStringLiteral("S&ave and Close"))->click();
    // After merge and save, the node's settings object must not be the plugin's, and the plugin's
    // own settings must still be all defaults.
    QVERIFY(fixture.node->getExecutorConfig() != fixture.plugin->getPluginConfig());
    QVERIFY(fixture.plugin->getPluginConfig()->getAllDefault());
    // One nodeModified for the merge click and one for the save click.
    QCOMPARE(modified.size(), 2);
}

// Worked rows: save alone takes the toolbox's settings, so the command line becomes empty,
// WorkingFolder appears and the version matches. Merge then cancel keeps the merged settings and
// reports a change, but the version stays unmatched. Cancel alone changes nothing.
void PluginConfigDiffTest::resolving_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<bool>("workingFolder");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<bool>("modified");

    const QString merge = QStringLiteral("M&erge Parameter");
    const QString save = QStringLiteral("S&ave and Close");
    const QString cancel = QStringLiteral("C&ancel");
    QTest::newRow("merge, then save") << QStringList{merge, save} << int(QDialog::Accepted) << "make all" << true
                                      << true << true;
    QTest::newRow("save") << QStringList{save} << int(QDialog::Accepted) << "" << true << true << true;
    QTest::newRow("merge, then cancel") << QStringList{merge, cancel} << int(QDialog::Rejected) << "make all" << true
                                        << false << true;
    QTest::newRow("cancel") << QStringList{cancel} << int(QDialog::Rejected) << "make all" << false << false
                            << false;
}

void PluginConfigDiffTest::resolving()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, result);
    QFETCH(QString, commandLine);
    QFETCH(bool, workingFolder);
    QFETCH(bool, matched);
    QFETCH(bool, modified);
    ChangedForm fixture;
    QCOMPARE(fixture.commandLine(), QStringLiteral("make all"));

    UIPluginConfigDiff dialog(fixture.document->getVariableManager(), fixture.node, QPixmap(), nullptr, 0, 0);
    QSignalSpy changes(&dialog, &UIPluginConfigDiff::nodeModified);
    // Shown without exec, so each click returns at once and the next button can be clicked in the
    // same loop.
    dialog.show();
    for (const QString& text : buttons)
        button(dialog, text)->click();

    // Accepted after a save, Rejected after a cancel, whether or not a merge came first.
    QCOMPARE(dialog.result(), result);
    QVERIFY(dialog.isHidden());
    QVERIFY(fixture.node->getExecutorConfig());
    QVERIFY(fixture.node->getExecutor() == fixture.plugin);
    QCOMPARE(fixture.commandLine(), commandLine);
    QCOMPARE(fixture.hasWorkingFolder(), workingFolder);
    QCOMPARE(fixture.node->isVersionMatched(), matched);
    QCOMPARE(!changes.isEmpty(), modified);
    // Whenever the new field is present, the node's settings carry the toolbox's version too.
    if (workingFolder)
        QCOMPARE(fixture.node->getExecutorConfig()->getVersion(), std::string("2"));
    // The toolbox's settings taken over count as the user's own.
    if (buttons == QStringList{QStringLiteral("S&ave and Close")})
        QVERIFY(!fixture.node->getExecutorConfig()->getAllDefault());
}

// Return triggers the default button, the merge. The merge alone must leave the dialog open while
// the node gains WorkingFolder and keeps "make all".
void PluginConfigDiffTest::enterMergesAndStays()
{
    ChangedForm fixture;
    UIPluginConfigDiff dialog(fixture.document->getVariableManager(), fixture.node, QPixmap(), nullptr, 0, 0);
    QVERIFY(button(dialog, QStringLiteral("M&erge Parameter"))->isDefault());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QVERIFY(fixture.hasWorkingFolder());
    QCOMPARE(fixture.commandLine(), QStringLiteral("make all"));
}

void PluginConfigDiffTest::saveShowsTheToolboxParametersOnNextPaint()
{
    ChangedForm fixture;
    // A real view and node item, so refresh shows which parameters the item lists before and after
    // the save.
    UIFlowchartView view(fixture.document->getDoc(KMultiFlowDoc::MainFlow), fixture.document, nullptr);
    view.setCanvas(new UIFlowchartCanvas(0, 0, 1000, 2000));
    auto* item = new UINodeWidget(view.scene(), &view);
    view.scene()->addItem(item);
    item->setNode(fixture.node);
    item->refresh();
    // Before the save only the command line has a value, so it is the only parameter listed.
    QCOMPARE(item->parameterNames(), QStringList{QStringLiteral("Command line")});
    QCOMPARE(item->parameterValues(), QStringList{QStringLiteral("make all")});
    // The item shows parameters that have a value: give the toolbox's one.
    fixture.plugin->getPluginConfig()->findParaConfigItem("WorkingFolder")->setValue("/src");

    // The view is passed in; after the save, the refreshed item lists only the toolbox's
    // WorkingFolder value "/src", since the command line came back empty.
    UIPluginConfigDiff dialog(fixture.document->getVariableManager(), fixture.node, QPixmap(), &view, 0, 0);
    dialog.show();
    button(dialog, QStringLiteral("S&ave and Close"))->click();
    item->refresh();
    QCOMPARE(item->parameterNames(), QStringList{QStringLiteral("Working folder")});
    QCOMPARE(item->parameterValues(), QStringList{QStringLiteral("/src")});
}

// Expected results per row: whether the view ends up modified, and the parameter names the item
// lists afterwards.
void PluginConfigDiffTest::resolvingFromTheChart_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QStringList>("shown");

    const QString merge = QStringLiteral("M&erge Parameter");
    const QString save = QStringLiteral("S&ave and Close");
    const QString cancel = QStringLiteral("C&ancel");
    const QStringList both{QStringLiteral("Command line"), QStringLiteral("Working folder")};
    QTest::newRow("merge, then save") << QStringList{merge, save} << true << both;
    QTest::newRow("save") << QStringList{save} << true << QStringList{QStringLiteral("Working folder")};
    QTest::newRow("merge, then cancel") << QStringList{merge, cancel} << true << both;
    QTest::newRow("cancel") << QStringList{cancel} << false << QStringList{QStringLiteral("Command line")};
}

// The node item's version check runs the dialog modally; whatever changed the
// node's configuration marks the flow modified and shows on the item at once.
void PluginConfigDiffTest::resolvingFromTheChart()
{
    QFETCH(QStringList, buttons);
    QFETCH(bool, modified);
    QFETCH(QStringList, shown);
    ChangedForm fixture;
    fixture.plugin->getPluginConfig()->findParaConfigItem("WorkingFolder")->setValue("/src");
    UIFlowchartView view(fixture.document->getDoc(KMultiFlowDoc::MainFlow), fixture.document, nullptr);
    view.setCanvas(new UIFlowchartCanvas(0, 0, 1000, 2000));
    view.buildScene(false);
    UINodeWidget* item = view.nodeItem(fixture.node->getID());
    QVERIFY(item);
    QVERIFY(!view.isModified());
    QSignalSpy changes(&view, &UIFlowchartView::flowViewModified);

    ModalDialogDriver driver;
    bool resolving = false;
    // The handler runs once the modal dialog opens, inside its event loop. It records that the
    // dialog is this kind and modal, then clicks the row's buttons, which close the dialog.
    driver.onNextModal([&](QWidget* dialog) {
        resolving = qobject_cast<UIPluginConfigDiff*>(dialog) && dialog->isModal();
        for (const QString& text : buttons)
            button(*dialog, text)->click();
    });
    // Blocks until the handler's clicks close the modal dialog.
    item->resolveVersion();
    QVERIFY(resolving);
    // The handler was used, and no other dialog appeared during the resolve.
    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
    QCOMPARE(view.isModified(), modified);
    // With a change, the last flowViewModified carries true; with a plain cancel there is no
    // signal or a false one.
    QCOMPARE(!changes.isEmpty() && changes.last().at(0).toBool(), modified);
    QCOMPARE(item->parameterNames(), shown);
}

// Two ways the plugin can be gone: no executor at all, or a plugin whose settings are null.
void PluginConfigDiffTest::pluginGone_data()
{
    QTest::addColumn<bool>("withPlugin");
    QTest::newRow("no plugin") << false;
    QTest::newRow("plugin without settings") << true;
}

void PluginConfigDiffTest::pluginGone()
{
    QFETCH(bool, withPlugin);
    ChangedForm fixture;
    const XPtr<PluginConfig> own = fixture.node->getExecutorConfig();
    // The node keeps its own version-1 settings object while its executor is replaced.
    fixture.node->setExecutor(withPlugin ? XPtr<KPlugin>(new KPlugin(XPtr<PluginConfig>())) : XPtr<KPlugin>(), own);

    UIPluginConfigDiff dialog(fixture.document->getVariableManager(), fixture.node, QPixmap(), nullptr, 0, 0);
    QSignalSpy changes(&dialog, &UIPluginConfigDiff::nodeModified);
    // With no toolbox settings, the message is the fixed missing-plugin text instead of a list of
    // differences.
    QVERIFY(!dialog.hasToolboxConfig());
    QCOMPARE(dialog.message(), UIPluginConfigDiff::missingPluginText());
    dialog.show();
    // Merge has nothing to merge from: the dialog stays open and the node is untouched.
    button(dialog, QStringLiteral("M&erge Parameter"))->click();
    QVERIFY(dialog.isVisible());
    button(dialog, QStringLiteral("S&ave and Close"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Save still accepts, but the node keeps the very same settings object, with no new field and
    // no nodeModified.
    QVERIFY(fixture.node->getExecutorConfig() == own);
    QCOMPARE(fixture.commandLine(), QStringLiteral("make all"));
    QVERIFY(!fixture.hasWorkingFolder());
    QVERIFY(changes.isEmpty());
}

// No fields gives a short message and a wide dialog under 300 pixels high. 40 fields gives a long
// message, at least 300 high and narrower than 16:9.
void PluginConfigDiffTest::shape_data()
{
    QTest::addColumn<int>("fields");
    QTest::addColumn<bool>("wide");
    QTest::newRow("short difference") << 0 << true;
    QTest::newRow("long difference") << 40 << false;
}

void PluginConfigDiffTest::shape()
{
    QFETCH(int, fields);
    QFETCH(bool, wide);
    // A null variable manager and a node from nodeMissing, so the size depends only on the message
    // length.
    UIPluginConfigDiff dialog(nullptr, nodeMissing(fields), QPixmap(), nullptr, 0, 0);
    if (wide) {
        QVERIFY(dialog.height() < 300);
        // 16:9, unless its contents need more width with this machine's fonts.
        QCOMPARE(dialog.width(), qMax(dialog.height() * 16 / 9, dialog.minimumSizeHint().width()));
    } else {
        QVERIFY2(dialog.height() >= 300, qPrintable(QString::number(dialog.height())));
        // For example, at a height of 600 the width must stay below 600 * 16 / 9 = 1066.
        QVERIFY(dialog.width() < dialog.height() * 16 / 9);
        // Its natural size: laid out again, it stays as it is.
        const QSize natural = dialog.size();
        // adjustSize lays the dialog out again at its size hint. An unchanged size shows the
        // dialog was already at its natural size.
        dialog.adjustSize();
        QCOMPARE(dialog.size(), natural);
    }
}

// The differences name the node's settings as they are, markup or not.
void PluginConfigDiffTest::differencesShowAsTyped()
{
    // The node's own name holds markup while the toolbox's does not, so the names differ and the
    // markup lands in the message.
    XPtr<PluginConfig> toolbox(new PluginConfig);
    toolbox->setName("Fields");
    toolbox->setVersion("2");
    XPtr<PluginConfig> own(new PluginConfig);
    own->setName("<b>Fields</b>");
    own->setVersion("1");
    const XPtr<KBaseNode> node(new KBaseNode(XPtr<KPlugin>(new KPlugin(toolbox)), own, KCounter::generateID()));
    UIPluginConfigDiff dialog(nullptr, node, QPixmap(), nullptr, 0, 0);
    QVERIFY2(dialog.message().contains(QStringLiteral("<b>Fields</b>")), qPrintable(dialog.message()));
    // Finds the label that shows the message text; the last match is kept.
    const QLabel* message = nullptr;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == dialog.message())
            message = label;
    }
    QVERIFY(message);
    // Plain text format, so the tags show as typed instead of turning the name bold.
    QCOMPARE(message->textFormat(), Qt::PlainText);
}

TOLVANE_TEST_MAIN(PluginConfigDiffTest)
#include "tst_pluginconfigdiff.moc"

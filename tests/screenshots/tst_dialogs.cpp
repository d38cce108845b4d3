/*
 * Shows each of several configuration dialogs and the main window on the xcb platform, grabs what
 * the X server holds for the window and saves it as a PNG for a person to look at. Every shot goes
 * through shoot, which checks that the grab has the window's size and more than eight colours. The
 * node dialogs are built from plugin forms under the application directory, one per data row, each
 * with a chosen tab in front. initTestCase has to load the built-in library before any dialog is
 * made, and fails with its error text otherwise.
 */
#include "Screenshots.h"
#include "TestMain.h"

#include "KVariableManager.h"
#include "PluginConfig.h"
#include "ReturnValue.h"
#include "UIConditionEditDlg.h"
#include "UILoader.h"
#include "UIMigrationWizard.h"
#include "UIPluginConfig.h"
#include "UIMainWindow.h"

#include "AppPaths.h"
#include "BuiltinLibrary.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTabWidget>
#include <QTest>

// Shows the configuration dialogs on a real X server and saves what the
// screen holds, so that a person can look at them.
class TestDialogScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nodeDialog_data();
    void nodeDialog();
    void conditionDialog();
    void migrationWizard();
    void mainWindow();

private:
    void shoot(QWidget* window, const QString& name);
    static QString shippedForm(const QString& relative);
};

void TestDialogScreenshots::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(!Screenshots::folder().isEmpty());
    std::string error;
    QVERIFY2(loadBuiltinLibrary(&error), error.c_str());
}

QString TestDialogScreenshots::shippedForm(const QString& relative)
{
    // Forms lie under "plugins" in the application directory.
    return QString::fromStdString(GetApplicationDirectory()) + QStringLiteral("/plugins/") + relative;
}

void TestDialogScreenshots::shoot(QWidget* window, const QString& name)
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(200);
    // Grabs the window from the screen by its id, as the X server shows it, rather than having the
    // widget paint itself.
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    QVERIFY(!shot.isNull());
    // A grab of another size would not be this window alone.
    QCOMPARE(shot.size(), window->size());
    QVERIFY2(Screenshots::hasDrawing(shot.toImage()), qPrintable(name));
    QVERIFY(Screenshots::save(shot, name));
}

void TestDialogScreenshots::nodeDialog_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("tab");
    // Each row gives a form and the index of the tab to bring to the front.
    QTest::newRow("run-command") << QStringLiteral("General/Run Command.xml") << 1;
    QTest::newRow("stringreplace") << QStringLiteral("Built-in Functions/Strings/stringreplace.xml") << 1;
    QTest::newRow("file-editor") << QStringLiteral("General/File Editor.xml") << 1;
    QTest::newRow("general-tab") << QStringLiteral("General/Run Command.xml") << 0;
    QTest::newRow("help-tab") << QStringLiteral("General/Run Command.xml") << 2;
}

void TestDialogScreenshots::nodeDialog()
{
    QFETCH(QString, form);
    QFETCH(int, tab);
    const QString file = shippedForm(form);
    XPtr<PluginConfig> config = UILoader::getInstance()->loadUI(file);
    QVERIFY2(config, qPrintable(file));
    config->setDisplayName("Step 1");
    KVariableManager variables;
    variables.setGlobalVariable("OUTPUT", "build/out");
    variables.setGlobalVariable("SOURCE", "src");

    QString help = file;
    // replace changes every ".xml" in the path, so a folder holding ".xml" in its name would
    // change too.
    help.replace(QStringLiteral(".xml"), QStringLiteral(".htm"));
    // The icon named by the form is looked for beside the form file.
    const QPixmap icon(QFileInfo(file).absolutePath() + QLatin1Char('/') + QString::fromStdString(config->getPluginIcon()));
    UIPluginConfig dialog(XPtr<KMultiFlowDoc>(), nullptr, &variables, XPtr<KPlugin>(), config, icon, help, true,
                          nullptr, Qt::WindowFlags());
    auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("_mainTab"));
    QVERIFY(tabs);
    tabs->setCurrentIndex(tab);
    shoot(&dialog, QStringLiteral("node-dialog-") + QString::fromLatin1(QTest::currentDataTag()));
}

void TestDialogScreenshots::conditionDialog()
{
    XPtr<ReturnValue> values(new ReturnValue);
    values->addEntry("TRUE:$RETURN==0");
    values->addEntry("FALSE:$RETURN!=0");
    UIConditionEditDlg dialog(values, QStringLiteral("$RETURN!=0"), QStringLiteral("Ignore failure for current node"),
                              QStringLiteral("Setup Fail Condition for Current Node"));
    shoot(&dialog, QStringLiteral("condition-dialog"));
}

void TestDialogScreenshots::migrationWizard()
{
    UIMigrationWizard wizard(nullptr);
    shoot(&wizard, QStringLiteral("migration-wizard-intro"));
    // The second picture shows the page after next().
    wizard.next();
    shoot(&wizard, QStringLiteral("migration-wizard-files"));
}

void TestDialogScreenshots::mainWindow()
{
    UIMainWindow window;
    window.resize(1000, 700);
    shoot(&window, QStringLiteral("main-window"));
}

TOLVANE_TEST_MAIN(TestDialogScreenshots)
#include "tst_dialogs.moc"

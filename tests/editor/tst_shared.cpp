// The pieces the editor shares with the dashboard: icon map, help pages,
// splash screen and mini splitter.
#include "MiniSplitter.h"
#include "TestEnvironment.h"
#include "UIHelp.h"
#include "UIIconMap.h"
#include "UISplashScreen.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <cstdio>

using Tolvane::Testing::TestEnvironment;

namespace {

// Qt Test suite for the helpers the editor shares with the dashboard: the icon map (UIIconMap),
// the help registry (UIHelp), the splash screen, MiniSplitter and the shipped style sheet.
// UIIconMap and UIHelp are each one object per process, so their state carries from row to row,
// and rows use names of their own to stay independent. main runs the TestShared object unless the
// environment variable named here is set. In that case the same executable acts as a child for
// cacheReleasedBeforeApplicationGoes, which needs QApplication objects of its own. The helpers
// make solid-colour pixmaps and count dark pixels to check painting without reference images.
const char releaseChildVariable[] = "TOLVANE_TEST_ICON_RELEASE_CHILD";

// Solid single-colour pixmap, used as a test icon and as a plain white splash background on which
// any dark pixel must be drawn text.
QPixmap filled(const QSize& size, const QColor& colour)
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

// qGray weights red, green and blue into a 0–255 grey, so black (0) counts as dark and white (255)
// does not.
bool isDark(QRgb pixel)
{
    return qGray(pixel) < 128;
}

// Dark pixels within the rectangle of the image.
int darkPixels(const QImage& image, const QRect& rect)
{
    int count = 0;
    // Clipping to the image keeps pixel() inside bounds; when the rectangle misses the image, the
    // loops never run and the count is 0. QRect's right() and bottom() are inclusive, hence <=.
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += isDark(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// Child process: twice, fills the icon cache, lets the application object go
// and prints how many icons the cache still holds.
int iconReleaseChild(int argc, char** argv)
{
    // A second round builds a new QApplication after the first is destroyed, so the check covers a
    // repeated lifetime and not only the first one.
    for (int round = 0; round < 2; ++round) {
        {
            // The application lives only inside this inner block, so it is already destroyed when
            // the count is printed.
            QApplication app(argc, argv);
            UIIconMap::instance()->addIcon(QStringLiteral("released"), filled(QSize(8, 8), Qt::red));
        }
        // The parent compares this exact text; it expects 0 after each round.
        std::printf("cached after the application: %d\n", int(UIIconMap::instance()->cachedNames().size()));
    }
    return 0;
}

} // namespace

// Test object run by QTest::qExec; each private slot is a test, and a slot ending in _data
// supplies its rows.
class TestShared : public QObject
{
    Q_OBJECT

public slots:
    // Installed as the handler for file URLs during showHelp, so a page that would be opened is
    // recorded here instead of reaching the desktop.
    void recordOpenedUrl(const QUrl& url) { m_openedUrls.append(url); }

private slots:
    void compiledInIcons_data();
    void compiledInIcons();
    void pixmapSizes_data();
    void pixmapSizes();
    void uncachedIconIsNotCached();
    void addIconRefusesNullPixmap();
    void addIconReplacesEarlierIcon();
    void loadFile_data();
    void loadFile();
    void addToolButton();
    void cacheReleasedBeforeApplicationGoes();

    void helpPages();
    void showHelp_data();
    void showHelp();

    void splashMessage_data();
    void splashMessage();
    void splashKeepsBaseMessage();

    void miniSplitter_data();
    void miniSplitter();

    void styleSheetParses();

private:
    // URLs recorded by recordOpenedUrl; showHelp clears it before each row.
    QList<QUrl> m_openedUrls;
};

void TestShared::compiledInIcons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    // Toolbar icons built into resources are expected at 16×16; the splash image is expected at
    // its own 400×240.
    const QStringList toolIcons = {
        "FileNew", "FileOpen", "FileSave", "FileSaveAll", "FilePrint", "SetupPath", "SetStartNode",
        "snap", "movetogether", "PointerTool", "Connector", "TextTool", "AddBreakpoint", "RMBreakpoint",
        "RMAllBreakpoint", "run", "runDebug", "pause", "step", "continue", "stop", "ZoomOut", "ZoomIn",
        "searchmorenodes", "FlowView", "EnvVar", "EnvVarEdit", "EnvVarAdd", "EnvVarDelete",
        "EnvVarRefresh", "ToolBox", "DefaultPlugin"
    };
    for (const QString& name : toolIcons)
        QTest::newRow(qPrintable(name)) << name << QSize(16, 16);
    QTest::newRow("splash") << QStringLiteral("splash") << QSize(400, 240);
}

void TestShared::compiledInIcons()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    // pixmap with only a name returns the image at its own size, as the splash row's 400×240
    // shows.
    const QPixmap pixmap = UIIconMap::instance()->pixmap(name);
    QVERIFY2(!pixmap.isNull(), qPrintable(name));
    QCOMPARE(pixmap.size(), size);
    QVERIFY(!UIIconMap::instance()->icon(name).isNull());
}

void TestShared::pixmapSizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("small");
    QTest::addColumn<QSize>("size");
    // A 48×48 icon added under a name comes back scaled to 16×16 when small is true. The second
    // row adds the same name again, replacing the first.
    QTest::newRow("added, small") << "added48" << true << true << QSize(16, 16);
    QTest::newRow("added, own size") << "added48" << true << false << QSize(48, 48);
    // A name never added is the resource image, whatever "small" says.
    QTest::newRow("resource, small") << "splash" << false << true << QSize(400, 240);
    QTest::newRow("resource, own size") << "splash" << false << false << QSize(400, 240);
    // An invalid QSize marks a row whose pixmap must be null.
    QTest::newRow("missing, small") << "NoSuchIcon" << false << true << QSize();
}

void TestShared::pixmapSizes()
{
    QFETCH(QString, name);
    QFETCH(bool, add);
    QFETCH(bool, small);
    QFETCH(QSize, size);
    if (add)
        QVERIFY(UIIconMap::instance()->addIcon(name, filled(QSize(48, 48), Qt::green)));
    const QPixmap pixmap = UIIconMap::instance()->pixmap(name, small);
    // A missing name must yield a null pixmap, and the size check is skipped because QSize() is
    // invalid.
    QCOMPARE(pixmap.isNull(), !size.isValid());
    if (size.isValid())
        QCOMPARE(pixmap.size(), size);
}

void TestShared::uncachedIconIsNotCached()
{
    UIIconMap* map = UIIconMap::instance();
    const QIcon first = map->icon(QStringLiteral("run"));
    const QIcon second = map->icon(QStringLiteral("run"));
    QVERIFY(!first.isNull());
    // A resource icon is not stored: each call gives a new QIcon, and its name never appears among
    // cachedNames.
    QVERIFY(first.cacheKey() != second.cacheKey()); // built anew each time
    QVERIFY(!map->cachedNames().contains(QStringLiteral("run")));
    QVERIFY(map->icon(QStringLiteral("NoSuchIcon")).isNull());
}

void TestShared::addIconRefusesNullPixmap()
{
    UIIconMap* map = UIIconMap::instance();
    // addIcon reports a null pixmap with false and stores nothing.
    QVERIFY(!map->addIcon(QStringLiteral("nullIcon"), QPixmap()));
    QVERIFY(!map->cachedNames().contains(QStringLiteral("nullIcon")));
    QVERIFY(map->pixmap(QStringLiteral("nullIcon")).isNull());
    // A null pixmap does not drop what a name already holds either.
    QVERIFY(map->addIcon(QStringLiteral("keptIcon"), filled(QSize(20, 20), Qt::blue)));
    QVERIFY(!map->addIcon(QStringLiteral("keptIcon"), QPixmap()));
    QCOMPARE(map->pixmap(QStringLiteral("keptIcon")).size(), QSize(20, 20));
}

void TestShared::addIconReplacesEarlierIcon()
{
    UIIconMap* map = UIIconMap::instance();
    QVERIFY(map->addIcon(QStringLiteral("twice"), filled(QSize(10, 10), Qt::red)));
    QVERIFY(map->addIcon(QStringLiteral("twice"), filled(QSize(10, 10), Qt::blue)));
    // (5, 5) is the centre of the 10×10 pixmap. Both the pixmap and the icon must show the second,
    // blue add.
    QCOMPARE(map->pixmap(QStringLiteral("twice")).toImage().pixelColor(5, 5), QColor(Qt::blue));
    QCOMPARE(map->icon(QStringLiteral("twice")).pixmap(10, 10).toImage().pixelColor(5, 5), QColor(Qt::blue));
}

void TestShared::loadFile_data()
{
    // The map is one per process and its search folders only grow: each row
    // asks for a file name of its own.
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("searchFolder");
    QTest::addColumn<bool>("found");
    // existing: the path itself loads. missing: no file and no search folder. searched: only the
    // file name exists, under images/. absent: the search folder does not exist, so it is not
    // added.
    QTest::newRow("existing path") << "images/existing.png" << "" << true;
    QTest::newRow("missing path") << "nowhere/missing.png" << "" << false;
    QTest::newRow("missing path, name in a search folder") << "nowhere/searched.png" << "images" << true;
    QTest::newRow("search folder that does not exist") << "nowhere/unsearched.png" << "absent" << false;
}

void TestShared::loadFile()
{
    QFETCH(QString, requested);
    QFETCH(QString, searchFolder);
    QFETCH(bool, found);
    const QDir scratch(TestEnvironment::current()->makeScratchDirectory(
        QStringLiteral("loadfile-%1").arg(QTest::currentDataTag()).replace(' ', '_').remove(',')));
    QVERIFY(scratch.mkpath(QStringLiteral("images")));
    const QString fileName = QFileInfo(requested).fileName();
    // Every requested file name except missing.png is written as a 12×12 image directly under
    // images/. "nowhere/searched.png" therefore exists only as images/searched.png.
    if (fileName != QLatin1String("missing.png"))
        QVERIFY(filled(QSize(12, 12), Qt::red).save(scratch.filePath(QStringLiteral("images/") + fileName)));
    UIIconMap* map = UIIconMap::instance();
    const qsizetype pathsBefore = map->searchPaths().size();
    if (!searchFolder.isEmpty())
        map->addSearchPath(scratch.filePath(searchFolder));
    // The search path list grows by one only in the row whose folder exists; for "absent",
    // addSearchPath must leave the list unchanged.
    QCOMPARE(map->searchPaths().size(), pathsBefore + (found && !searchFolder.isEmpty() ? 1 : 0));
    // For the searched row, scratch/nowhere/searched.png does not exist, so the file can only be
    // found by its name in the added search folder.
    const QPixmap pixmap = map->loadFile(scratch.filePath(requested));
    QCOMPARE(!pixmap.isNull(), found);
    if (found)
        QCOMPARE(pixmap.size(), QSize(12, 12));
}

void TestShared::addToolButton()
{
    QToolBar toolBar;
    // The action must be parented to the toolbar and carry the text and icon, and the toolbar must
    // get a QToolButton that uses it as its default action.
    QAction* action = UIIconMap::instance()->addToolButton(
        QStringLiteral("Edit Variable"), QStringLiteral(":/Tolvane/pixmaps/EnvVarEdit.png"), &toolBar);
    QVERIFY(action);
    QCOMPARE(action->parent(), &toolBar);
    QCOMPARE(action->text(), QStringLiteral("Edit Variable"));
    QVERIFY(!action->icon().isNull());
    const QList<QToolButton*> buttons = toolBar.findChildren<QToolButton*>();
    const auto button = std::find_if(buttons.begin(), buttons.end(),
                                     [action](QToolButton* b) { return b->defaultAction() == action; });
    QVERIFY(button != buttons.end());
}

void TestShared::cacheReleasedBeforeApplicationGoes()
{
    // The same executable is started again with the variable set, so main runs iconReleaseChild in
    // a fresh process. That process can create and destroy its own QApplication objects.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(releaseChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    // Allows the child up to 60 seconds.
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    // On failure, the child's standard error becomes the message.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));
    // Two lines, one per round, each reporting an empty cache.
    QCOMPARE(output.trimmed(), QStringLiteral("cached after the application: 0\ncached after the application: 0"));
}

void TestShared::helpPages()
{
    UIHelp* help = UIHelp::instance();
    // A key that was never registered gives an empty string.
    QCOMPARE(help->help(QStringLiteral("never registered")), QString());
    QVERIFY(help->setHelp(QStringLiteral("General/Run Command"), QStringLiteral("/a/Run Command.htm")));
    // Registering a key again succeeds and replaces the earlier path.
    QVERIFY(help->setHelp(QStringLiteral("General/Run Command"), QStringLiteral("/b/Run Command.htm")));
    QCOMPARE(help->help(QStringLiteral("General/Run Command")), QStringLiteral("/b/Run Command.htm"));
    QVERIFY(UIHelp::instance() == help);
}

void TestShared::showHelp_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("page"); // relative to a scratch folder; empty: not registered
    QTest::addColumn<bool>("pageExists");
    QTest::addColumn<bool>("opened");
    // Rows cover a page whose path has spaces, one with non-ASCII characters that must round-trip
    // through a file URL, a registered page absent on disk, and an unregistered key (empty page,
    // so setHelp is skipped).
    QTest::newRow("registered page") << "File Editor" << "File Editor.htm" << true << true;
    QTest::newRow("page with non-ASCII name") << "Prüfung" << "hilfe/Prüfung ä.htm" << true << true;
    QTest::newRow("page missing on disk") << "Gone" << "Gone.htm" << false << false;
    QTest::newRow("key not registered") << "Unknown" << "" << false << false;
}

void TestShared::showHelp()
{
    QFETCH(QString, key);
    QFETCH(QString, page);
    QFETCH(bool, pageExists);
    QFETCH(bool, opened);
    const QDir scratch(TestEnvironment::current()->makeScratchDirectory(
        QStringLiteral("help-%1").arg(QTest::currentDataTag()).replace(' ', '_').remove(',')));
    // With an empty page this is the scratch folder itself, but that row never registers it.
    const QString pagePath = scratch.filePath(page);
    if (pageExists) {
        QVERIFY(scratch.mkpath(QFileInfo(pagePath).path()));
        QFile file(pagePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><body>help</body></html>");
    }
    if (!page.isEmpty())
        UIHelp::instance()->setHelp(key, pagePath);

    m_openedUrls.clear();
    // Redirects QDesktopServices file URLs to recordOpenedUrl only for the showHelp call.
    // Unsetting it right after keeps the handler from reaching later tests.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "recordOpenedUrl");
    const bool shown = UIHelp::instance()->showHelp(key);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    QCOMPARE(shown, opened);
    if (opened) {
        QCOMPARE(m_openedUrls.size(), 1);
        // Exactly one URL is opened, and it must point to the page's absolute path.
        QCOMPARE(m_openedUrls.first().toLocalFile(), QFileInfo(pagePath).absoluteFilePath());
    } else {
        QVERIFY(m_openedUrls.isEmpty());
    }
}

void TestShared::splashMessage_data()
{
    QTest::addColumn<bool>("setMessage");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("visible");
    // Neither leaving the message unset nor setting it to an empty string may change the image; a
    // version string must draw text.
    QTest::newRow("never set") << false << QString() << false;
    QTest::newRow("empty") << true << QStringLiteral("") << false;
    QTest::newRow("version") << true << QStringLiteral("Version 3.0.246") << true;
}

void TestShared::splashMessage()
{
    QFETCH(bool, setMessage);
    QFETCH(QString, message);
    QFETCH(bool, visible);
    const QPixmap background = UIIconMap::instance()->pixmap(QStringLiteral("splash"));
    QVERIFY(!background.isNull());
    UISplashScreen splash(background);
    // Both grabs are converted to one format so the QImage comparisons test pixels only.
    const QImage before = splash.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (setMessage)
        splash.setMessage(message);
    const QImage after = splash.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(after.size(), background.size());

    // The baseline starts at (36, 15): the text lies above it, right of x 36.
    const QRect messageArea(36, 0, 200, 19);
    QCOMPARE(darkPixels(before, messageArea), 0); // the drawn splash leaves the corner light
    if (visible)
        QVERIFY(darkPixels(after, messageArea) > 20);
    else
        QCOMPARE(after, before);
    // Nothing is drawn outside the message's line.
    QCOMPARE(after.copy(0, 20, after.width(), after.height() - 20),
             before.copy(0, 20, before.width(), before.height() - 20));
}

void TestShared::splashKeepsBaseMessage()
{
    // On a white background, any dark pixel is drawn text. The top strip holds the setMessage
    // text, and y 90–119 holds the bottom-centred showMessage text; both must appear.
    UISplashScreen splash(filled(QSize(300, 120), Qt::white));
    splash.setMessage(QStringLiteral("3.0.246"));
    splash.showMessage(QStringLiteral("initializing tool box......"), Qt::AlignBottom | Qt::AlignHCenter, Qt::black);
    const QImage image = splash.grab().toImage();
    QVERIFY(darkPixels(image, QRect(36, 0, 100, 19)) > 0);
    QVERIFY(darkPixels(image, QRect(0, 90, 300, 30)) > 0);
}

void TestShared::miniSplitter_data()
{
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::newRow("side by side") << Qt::Horizontal;
    QTest::newRow("one above the other") << Qt::Vertical;
}

void TestShared::miniSplitter()
{
    QFETCH(Qt::Orientation, orientation);
    // The splitter fills the 200×120 window.
    QWidget window;
    window.resize(200, 120);
    auto splitter = new MiniSplitter(&window);
    splitter->setOrientation(orientation);
    splitter->setGeometry(window.rect());
    // Red and blue children fill their backgrounds, so the pixels beside the handle tell which
    // child lies there.
    const QColor colours[] = { QColor(255, 0, 0), QColor(0, 0, 255) };
    for (const QColor& colour : colours) {
        auto child = new QWidget;
        child->setAutoFillBackground(true);
        QPalette palette = child->palette();
        palette.setColor(QPalette::Window, colour);
        child->setPalette(palette);
        splitter->addWidget(child);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(splitter->handleWidth(), 3);
    QVERIFY(splitter->childrenCollapsible());
    QCOMPARE(splitter->property("minisplitter"), QVariant(true));
    // Index 1 is the handle between the two children.
    auto handle = qobject_cast<MiniSplitterHandle*>(splitter->handle(1));
    QVERIFY(handle);
    QCOMPARE(handle->orientation(), orientation);

    const bool sideBySide = orientation == Qt::Horizontal;
    // The handle has 2-pixel margins on both sides along the split direction, and only its 3-pixel
    // contents rectangle is painted and in its mask.
    QCOMPARE(handle->contentsMargins(), sideBySide ? QMargins(2, 0, 2, 0) : QMargins(0, 2, 0, 2));
    const QRect painted = handle->contentsRect();
    QCOMPARE(sideBySide ? painted.width() : painted.height(), 3);
    QCOMPARE(handle->mask().boundingRect(), painted);

    // Across the handle: the first child, the 3 painted pixels, the second.
    const QImage image = splitter->grab().toImage();
    // The grab is of the splitter, so the painted rectangle is mapped from handle into splitter
    // coordinates.
    const QRect inSplitter(handle->mapTo(splitter, painted.topLeft()), painted.size());
    const QPoint middle = inSplitter.center();
    // Steps across the handle along the split direction through its middle. Offsets 0–2 are the
    // painted pixels, -1 the pixel before, and 3 the pixel after.
    auto pixelAt = [&](int offset) {
        return sideBySide ? image.pixelColor(inSplitter.left() + offset, middle.y())
                          : image.pixelColor(middle.x(), inSplitter.top() + offset);
    };
    for (int offset = 0; offset < 3; ++offset)
        QCOMPARE(pixelAt(offset), MiniSplitterHandle::colour());
    QCOMPARE(pixelAt(-1), colours[0]);
    QCOMPARE(pixelAt(3), colours[1]);

    // The unpainted margins still belong to the handle for the mouse.
    const QPoint margin = sideBySide ? QPoint(inSplitter.left() - 1, middle.y())
                                     : QPoint(middle.x(), inSplitter.top() - 1);
    // The pixel just before the painted area is a margin; childAt must still return the handle
    // there.
    QCOMPARE(splitter->childAt(margin), handle);
}

void TestShared::styleSheetParses()
{
    // Reads styles/tolvane.qss from the application directory.
    const QString path = TestEnvironment::current()->applicationDirectory() + QStringLiteral("/styles/tolvane.qss");
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QString styleSheet = QString::fromLatin1(file.readAll());
    QVERIFY(!styleSheet.trimmed().isEmpty());

    // Any warning matching "parse" fails this test, so a rule Qt cannot parse while applying the
    // sheet is caught.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("parse")));
    qApp->setStyleSheet(styleSheet);
    QWidget window;
    auto splitter = new MiniSplitter(&window);
    splitter->addWidget(new QWidget);
    splitter->addWidget(new QWidget);
    // A toolbar is shown with the splitter so the sheet's rules are applied to both kinds of
    // widget.
    QToolBar toolBar(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The style sheet keeps the thin handle.
    QCOMPARE(splitter->handleWidth(), 3);
    // Clears the application-wide sheet so it does not affect tests run after this one.
    qApp->setStyleSheet(QString());
}

int main(int argc, char** argv)
{
    // Created before the branch, so the child process and the test run both have it.
    TestEnvironment environment;
    // The child branch comes before this process creates its QApplication, because
    // iconReleaseChild builds its own.
    if (qEnvironmentVariableIsSet(releaseChildVariable))
        return iconReleaseChild(argc, argv);
    QApplication app(argc, argv);
    // Makes Qt assume 96 DPI whatever the display reports.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestShared test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shared.moc"

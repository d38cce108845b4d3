#include "UIPropertyPane.h"

#include "UIFlowchartView.h"
#include "UILinkWidget.h"
#include "UINodeWidget.h"

#include "ModalDialogDriver.h"
#include "TestMain.h"

#include "KMultiFlowDoc.h"
#include "PluginConfig.h"
#include "UIPluginConfig.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

class PropertyPaneTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void showsANodeWithItsDialog();
    void theShownNodeAgainKeepsItsEdits();
    void anotherItemAppliesTheShownDialogFirst_data();
    void anotherItemAppliesTheShownDialogFirst();
    void aNullLinkKeepsWhatThePaneShows();
    void clearAppliesAndKeepsTheKind();
    void forgetDropsWithoutApplying();
    void theDialogGoesWithThePane();

private:
    // A node dialog whose every save shows in `saved`.
    QPointer<UIPluginConfig> newDialog();
    int saves(UIPluginConfig* dialog) const { return m_saves.value(dialog); }

    std::unique_ptr<UIFlowchartView> m_view;
    std::unique_ptr<UINodeWidget> m_first;
    std::unique_ptr<UINodeWidget> m_second;
    std::unique_ptr<UILinkWidget> m_link;
    std::unique_ptr<UIPropertyPane> m_pane;
    std::unique_ptr<ModalDialogDriver> m_driver;
    QHash<const UIPluginConfig*, int> m_saves;
    int m_dialogs = 0;
};

void PropertyPaneTest::init()
{
    m_driver = std::make_unique<ModalDialogDriver>();
    m_view = std::make_unique<UIFlowchartView>(XPtr<KFlowDoc>(), XPtr<KMultiFlowDoc>(new KMultiFlowDoc), nullptr);
    m_first = std::make_unique<UINodeWidget>(m_view->scene(), m_view.get());
    m_second = std::make_unique<UINodeWidget>(m_view->scene(), m_view.get());
    m_link = std::make_unique<UILinkWidget>(m_first.get(), m_second.get(), m_view.get());
    m_pane = std::make_unique<UIPropertyPane>();
    m_saves.clear();
}

void PropertyPaneTest::cleanup()
{
    m_pane.reset();
    m_link.reset();
    m_second.reset();
    m_first.reset();
    m_view.reset();
    QCOMPARE(m_driver->unexpectedDialogs(), QStringList());
    m_driver.reset();
}

QPointer<UIPluginConfig> PropertyPaneTest::newDialog()
{
    const QString folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("form%1").arg(++m_dialogs));
    XPtr<PluginConfig> config(new PluginConfig);
    config->setGroup("Compilers");
    config->setName("compile");
    config->setType("command");
    config->setExecutor("sh");
    config->setPluginConfigFile((folder + "/no such form.xml").toStdString());
    auto* dialog = new UIPluginConfig(XPtr<KMultiFlowDoc>(), nullptr, nullptr, XPtr<KPlugin>(), config, QPixmap(),
                                      QString(), false, nullptr);
    connect(dialog, &UIPluginConfig::saved, this, [this, dialog] { ++m_saves[dialog]; });
    return dialog;
}

void PropertyPaneTest::showsANodeWithItsDialog()
{
    QCOMPARE(m_pane->kind(), UIPropertyPane::ShowsNothing);
    QPointer<UIPluginConfig> dialog = newDialog();
    QVERIFY(m_pane->showNode(m_first.get(), dialog));
    QCOMPARE(m_pane->kind(), UIPropertyPane::ShowsNode);
    QCOMPARE(m_pane->currentNode(), m_first.get());
    QCOMPARE(m_pane->currentLink(), nullptr);
    QCOMPARE(dialog->parent(), m_pane.get());
    QCOMPARE(saves(dialog), 0);
}

void PropertyPaneTest::theShownNodeAgainKeepsItsEdits()
{
    QPointer<UIPluginConfig> shown = newDialog();
    QVERIFY(m_pane->showNode(m_first.get(), shown));
    // The pane owns a dialog it is handed even when it does not show it.
    QPointer<UIPluginConfig> spare = newDialog();
    QVERIFY(!m_pane->showNode(m_first.get(), spare));
    QVERIFY(!spare);
    QVERIFY(shown);
    QCOMPARE(saves(shown), 0);
    QCOMPARE(m_pane->kind(), UIPropertyPane::ShowsNode);
    QCOMPARE(m_pane->currentNode(), m_first.get());
}

void PropertyPaneTest::anotherItemAppliesTheShownDialogFirst_data()
{
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("kind");
    QTest::newRow("another node with its dialog") << "node" << true << int(UIPropertyPane::ShowsNode);
    QTest::newRow("another node without a dialog") << "bare node" << false << int(UIPropertyPane::ShowsNothing);
    // A link whose start node offers no return values has no dialog.
    QTest::newRow("a link without a dialog") << "link" << false << int(UIPropertyPane::ShowsNothing);
}

void PropertyPaneTest::anotherItemAppliesTheShownDialogFirst()
{
    QFETCH(QString, next);
    QFETCH(bool, shown);
    QFETCH(int, kind);

    QPointer<UIPluginConfig> first = newDialog();
    QVERIFY(m_pane->showNode(m_first.get(), first));
    const UIPluginConfig* firstAddress = first.data();
    QPointer<UIPluginConfig> second;
    bool result = false;
    if (next == QLatin1String("link")) {
        result = m_pane->showLink(m_link.get());
    } else {
        if (next == QLatin1String("node"))
            second = newDialog();
        result = m_pane->showNode(m_second.get(), second);
    }
    QCOMPARE(result, shown);
    QCOMPARE(m_saves.value(firstAddress), 1);
    QVERIFY(!first);
    QCOMPARE(int(m_pane->kind()), kind);
    QCOMPARE(m_pane->currentNode(), next == QLatin1String("link") ? nullptr : m_second.get());
    QCOMPARE(m_pane->currentLink(), next == QLatin1String("link") ? m_link.get() : nullptr);
}

void PropertyPaneTest::aNullLinkKeepsWhatThePaneShows()
{
    QPointer<UIPluginConfig> dialog = newDialog();
    const UIPluginConfig* address = dialog.data();
    QVERIFY(m_pane->showNode(m_first.get(), dialog));
    QVERIFY(!m_pane->showLink(nullptr));
    QVERIFY(!dialog);
    QCOMPARE(m_saves.value(address), 1);
    QCOMPARE(m_pane->kind(), UIPropertyPane::ShowsNode);
    QCOMPARE(m_pane->currentNode(), nullptr);
    QCOMPARE(m_pane->currentLink(), nullptr);
}

void PropertyPaneTest::clearAppliesAndKeepsTheKind()
{
    QPointer<UIPluginConfig> dialog = newDialog();
    const UIPluginConfig* address = dialog.data();
    QVERIFY(m_pane->showNode(m_first.get(), dialog));
    m_pane->applyEdits();
    QCOMPARE(saves(dialog), 1);
    QVERIFY(dialog);
    m_pane->clear();
    QCOMPARE(m_saves.value(address), 2);
    QVERIFY(!dialog);
    QCOMPARE(m_pane->currentNode(), nullptr);
    QCOMPARE(m_pane->kind(), UIPropertyPane::ShowsNode);
    // Nothing embedded: applying and clearing again do nothing.
    m_pane->applyEdits();
    m_pane->clear();
    QCOMPARE(m_saves.value(address), 2);
}

void PropertyPaneTest::forgetDropsWithoutApplying()
{
    QPointer<UIPluginConfig> dialog = newDialog();
    QVERIFY(m_pane->showNode(m_first.get(), dialog));
    m_pane->forget(m_second.get());
    m_pane->forget(m_link.get());
    m_pane->forget(static_cast<UINodeWidget*>(nullptr));
    QVERIFY(dialog);
    QCOMPARE(m_pane->currentNode(), m_first.get());
    QCOMPARE(m_pane->kind(), UIPropertyPane::ShowsNode);

    const UIPluginConfig* address = dialog.data();
    m_pane->forget(m_first.get());
    QVERIFY(!dialog);
    QCOMPARE(m_saves.value(address), 0);
    QCOMPARE(m_pane->currentNode(), nullptr);
    QCOMPARE(m_pane->kind(), UIPropertyPane::ShowsNothing);

    QVERIFY(!m_pane->showLink(m_link.get()));
    QCOMPARE(m_pane->currentLink(), m_link.get());
    m_pane->forget(m_link.get());
    QCOMPARE(m_pane->currentLink(), nullptr);
    // A forgotten item shown again is shown anew.
    QPointer<UIPluginConfig> again = newDialog();
    QVERIFY(m_pane->showNode(m_first.get(), again));
}

void PropertyPaneTest::theDialogGoesWithThePane()
{
    QPointer<UIPluginConfig> dialog = newDialog();
    QVERIFY(m_pane->showNode(m_first.get(), dialog));
    m_pane.reset();
    QVERIFY(!dialog);
}

TOLVANE_TEST_MAIN(PropertyPaneTest)

#include "tst_propertypane.moc"

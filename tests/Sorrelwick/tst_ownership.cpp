#include "ConfigUIFactory.h"
#include "UIFieldKinds.h"

#include "AppPaths.h"
#include "TestMain.h"

#include <QCheckBox>
#include <QLibrary>
#include <QPointer>
#include <QtTest>

#include <memory>

namespace {

using CreateField = QObject* (*)(QWidget* parent);
using DestroyedFields = int (*)();

} // namespace

// Fields are widgets owned by their Qt parents, made by a library loaded at
// run time and found by a cast from QObject; handles never free them.
class OwnershipTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_library.setFileName(QString::fromStdString(GetApplicationDirectory()) + QStringLiteral("/SorrelwickTestFields"));
        QVERIFY2(m_library.load(), qPrintable(m_library.errorString()));
        m_create = reinterpret_cast<CreateField>(m_library.resolve("createLibraryField"));
        m_destroyed = reinterpret_cast<DestroyedFields>(m_library.resolve("destroyedLibraryFields"));
        QVERIFY(m_create && m_destroyed);
    }

    void libraryFieldIsFoundAndOwnedByItsParent()
    {
        auto parent = std::make_unique<QWidget>();
        QObject* object = m_create(parent.get());
        QPointer<QObject> alive(object);

        auto* field = dynamic_cast<UICommon*>(object);
        QVERIFY(field);
        QCOMPARE(field->getWidget(), object);
        QVERIFY(dynamic_cast<UICheckBox*>(object));
        // As the form loader finds them: every child, cast from QObject.
        QCOMPARE(parent->findChildren<QCheckBox*>().size(), 1);
        QVERIFY(dynamic_cast<UICommon*>(static_cast<QObject*>(parent->findChildren<QCheckBox*>().front())));

        // A temporary handle, as a caller passing the field on makes one.
        {
            XPtr<UICommon> handle(field);
            handle->setValue("TRUE");
        }
        QVERIFY(alive);
        QCOMPARE(field->getValue(), std::string("TRUE"));
        QCOMPARE(field->count(), 0);

        const int destroyedBefore = m_destroyed();
        parent.reset();
        QVERIFY(!alive);
        QCOMPARE(m_destroyed(), destroyedBefore + 1);
    }

    // The caller frees a kind it made: the kind's handle on its item goes.
    void factoryKindIsFreedByItsCaller()
    {
        XPtr<IConfigItem> item(new ItemCheckBox);
        QCheckBox box;
        std::unique_ptr<UICommon> kind(ConfigUIFactory::instance()->createObject("CheckBox", item, &box, nullptr));
        QVERIFY(kind);
        QCOMPARE(item->count(), 2);
        {
            XPtr<UICommon> handle(kind.get());
        }
        QCOMPARE(item->count(), 2);
        kind.reset();
        QCOMPARE(item->count(), 1);
    }

    // A widget deleted elsewhere reads as no widget.
    void boundWidgetDeletedFirst()
    {
        XPtr<IConfigItem> item(new ItemCheckBox);
        auto box = std::make_unique<QCheckBox>();
        UICheckBox kind("CheckBox", item, box.get(), nullptr);
        kind.setValue("TRUE");
        box.reset();
        QCOMPARE(kind.getWidget(), nullptr);
        QCOMPARE(kind.getValue(), std::string("FALSE"));
        kind.setValue("TRUE");
        QCOMPARE(kind.save(nullptr), 0);
        QCOMPARE(item->getAttribute("ParameterEnabled"), std::string("FALSE"));
    }

    void selfMadeWidgetWithoutParent_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("label") << "Label";
        QTest::newRow("main group") << "ParameterConfigUI";
        QTest::newRow("tab view") << "TabView";
        QTest::newRow("tab page") << "TabViewItem";
    }

    // Nobody else holds the widget: the kind deletes it.
    void selfMadeWidgetWithoutParent()
    {
        QFETCH(QString, key);
        std::unique_ptr<UICommon> kind(
            ConfigUIFactory::instance()->createObject(key.toStdString(), XPtr<IConfigItem>(new IConfigItem), nullptr, nullptr));
        QPointer<QWidget> widget = kind->getWidget();
        QVERIFY(widget);
        kind.reset();
        QVERIFY(!widget);
    }

    // The parent owns the widget; kind and widget may go in either order.
    void selfMadeWidgetWithParent()
    {
        QWidget parent;
        std::unique_ptr<UICommon> kind(
            ConfigUIFactory::instance()->createObject("TabView", XPtr<IConfigItem>(new IConfigItem), &parent, nullptr));
        QPointer<QWidget> widget = kind->getWidget();
        kind.reset();
        QVERIFY(widget);

        kind.reset(ConfigUIFactory::instance()->createObject("ParameterConfigUI", XPtr<IConfigItem>(), &parent, nullptr));
        delete kind->getWidget();
        QCOMPARE(kind->getWidget(), nullptr);
        kind.reset();
    }

private:
    QLibrary m_library;
    CreateField m_create = nullptr;
    DestroyedFields m_destroyed = nullptr;
};

TOLVANE_TEST_MAIN(OwnershipTest)
#include "tst_ownership.moc"

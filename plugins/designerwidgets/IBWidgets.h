#pragma once

#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>

#include <QList>
#include <QObject>

// The collection of the form widgets, as the form builder and the form
// designer load it.
class IBWidgets : public QObject, public QDesignerCustomWidgetCollectionInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QDesignerCustomWidgetCollectionInterface_iid)
    Q_INTERFACES(QDesignerCustomWidgetCollectionInterface)
public:
    explicit IBWidgets(QObject* parent = nullptr);
    ~IBWidgets() override;

    QList<QDesignerCustomWidgetInterface*> customWidgets() const override;

private:
    // Children of the collection.
    QList<QDesignerCustomWidgetInterface*> m_widgets;
};

/*
 * Funnels every value change in a dialog into one changed() signal. The constructor walks the
 * widget tree once, the top widget included, and watch() connects each widget's user-property
 * notify signal and, for item views, their model and selection signals. Widgets created after
 * construction are not watched.
 */
#include "EditWatcher.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QWidget>

EditWatcher::EditWatcher(QWidget* watched)
    : QObject(watched)
{
    watch(watched);
    const QList<QWidget*> widgets = watched->findChildren<QWidget*>();
    for (QWidget* widget : widgets)
        watch(widget);
}

void EditWatcher::watch(QWidget* widget)
{
    // The notify signal is only known at run time, so the connection goes by QMetaMethod; the
    // static looks changed() up once for all widgets.
    static const QMetaMethod changedSignal = QMetaMethod::fromSignal(&EditWatcher::changed);
    const QMetaProperty value = widget->metaObject()->userProperty();
    if (value.isValid() && value.hasNotifySignal())
        connect(widget, value.notifySignal(), this, changedSignal);

    // A list's value is what it holds and what is chosen in it.
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        // A view without a model or selection model at this point gets no connection for it.
        if (QAbstractItemModel* model = view->model()) {
            connect(model, &QAbstractItemModel::dataChanged, this, &EditWatcher::changed);
            connect(model, &QAbstractItemModel::rowsInserted, this, &EditWatcher::changed);
            connect(model, &QAbstractItemModel::rowsRemoved, this, &EditWatcher::changed);
            connect(model, &QAbstractItemModel::modelReset, this, &EditWatcher::changed);
        }
        if (QItemSelectionModel* selection = view->selectionModel())
            connect(selection, &QItemSelectionModel::selectionChanged, this, &EditWatcher::changed);
    }
}

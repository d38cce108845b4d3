#pragma once

#include "TolvaneEditorGlobal.h"

#include <QFrame>

// The toolbox of node types beside the main window's project windows.
class TOLVANE_EDITOR_EXPORT UISearchableToolBox : public QFrame
{
    Q_OBJECT
public:
    explicit UISearchableToolBox(QWidget* parent = nullptr);
    ~UISearchableToolBox() override;

    // Fills the pages from the plugins folder; false when it cannot be read.
    bool loadToolBox();

signals:
    // A node type chosen to be added to the current flow, by its plugin
    // index text.
    void addNode(QString& pluginIndex);

public slots:
    void onSkelder();
};

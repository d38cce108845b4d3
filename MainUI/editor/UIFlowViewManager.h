#pragma once

#include "TolvaneEditorGlobal.h"

#include <QList>
#include <QObject>

class UIFlowchartView;

// Made once by the main window to keep the flow views of every project
// window in one place; it keeps none yet and nothing connects its slots.
class TOLVANE_EDITOR_EXPORT UIFlowViewManager : public QObject
{
    Q_OBJECT
public:
    explicit UIFlowViewManager(QObject* parent = nullptr);
    ~UIFlowViewManager() override;

public slots:
    void onFLowViewDestory(QObject* view);
    void onNodeChange(bool bonNode);

private:
    QList<UIFlowchartView*> m_views;
};

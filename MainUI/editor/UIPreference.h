#pragma once

#include "TolvaneEditorGlobal.h"

#include "ui_UIPreference.h"

#include <QDialog>

// The five preferences of the global settings store: date and time formats,
// automatic filling of parameter forms, and the size of node items. OK
// checks the node size, stores the five keys and writes the settings file.
class TOLVANE_EDITOR_EXPORT UIPreference : public QDialog, public Ui::Preference
{
    Q_OBJECT
public:
    explicit UIPreference(QWidget* parent = nullptr);
    ~UIPreference() override;

public slots:
    void accept() override;

private:
    void load();
};

#pragma once

#include "SorrelwickGlobal.h"

#include <QWidget>

class QGridLayout;
class QToolButton;
class UIAutoCompleteLineEdit;

// A path field: a completing line edit and a "Browse.." button that picks a
// file, or a folder, through a file dialog.
class SORRELWICK_EXPORT UIFileBrowser : public QWidget
{
    Q_OBJECT
public:
    // `filter` holds the dialog's name filters separated by ";;"; `name` is
    // kept for the callers' sake and not used.
    UIFileBrowser(const QString& filter, bool dirBrowser, QWidget* parent, const char* name, Qt::WindowFlags f);
    ~UIFileBrowser() override;

    UIAutoCompleteLineEdit* getTextEditor();

    QString text() const;
    // Sets the text without emitting textChanged.
    void setText(const QString& text);

    void setDirBrowser(bool dirBrowser);
    bool isDirBrowser() const;
    void setFilter(const QString& filter);
    QString getFilter() const;
    // With multiple files on, a browsed path is appended to the text, after
    // the separator, instead of replacing it.
    void setMultipleFileSupport(bool multiple);
    bool getMultipleFileSupport() const;
    void setMultipleFileSeperator(const QString& separator);
    QString getMutipleFileSeperator() const;

    // The look of a required field: light yellow while empty.
    void setBrowserBackroundColor(bool required);

signals:
    // Relays the line edit's own signal; after a browse, emitted once with an
    // empty text (also when the dialog was cancelled): read text() then.
    void textChanged(const QString& text);

protected slots:
    virtual void onBrowse();

private:
    QString startPath() const;
    void setLineEditText(const QString& path);

    QGridLayout* m_layout = nullptr;
    UIAutoCompleteLineEdit* m_textEditor = nullptr;
    QToolButton* m_browseButton = nullptr;
    bool m_dirBrowser = false;
    QString m_filter;
    bool m_multipleFiles = false;
    QString m_separator = QStringLiteral(" ");
};

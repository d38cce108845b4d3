#pragma once

#include "SorrelwickGlobal.h"

#include <QWizard>
#include <QWizardPage>

class UIFileBrowser;

// Brings the tool settings ("CommandPath.xml") and the project list
// ("projects.list") of an older installation into the application folder.
class SORRELWICK_EXPORT UIMigrationWizard : public QWizard
{
public:
    enum PageId { IntroPage = 0, MigratePage = 1, ConclusionPage = 2 };

    explicit UIMigrationWizard(QWidget* parent);
    ~UIMigrationWizard() override;
};

class SORRELWICK_EXPORT UIIntroPage : public QWizardPage
{
public:
    explicit UIIntroPage(QWidget* parent);
    ~UIIntroPage() override;

    int nextId() const override;
};

// Asks for the old installation's folder and copies its files on Next.
class SORRELWICK_EXPORT UIMigrateFile : public QWizardPage
{
public:
    explicit UIMigrateFile(QWidget* parent);
    ~UIMigrateFile() override;

    UIFileBrowser* folderBrowser() const { return m_browser; }

    // Only answers: Qt asks for it whenever a page is shown, Back included.
    int nextId() const override;
    // The copy runs here, on Next alone; false keeps the user on the page.
    bool validatePage() override;

    // Replaces the application folder's file `name` by the old folder's.
    // False when the old folder has no such file or it cannot be copied;
    // copyError() tells why then (empty for a missing file). The old file
    // stays as it was on any failure, and the source is only read.
    bool copyFile(const QString& name);
    QString copyError() const { return m_copyError; }

private:
    QString oldFolder() const;
    void reportFailedCopy(const QString& name) const;

    UIFileBrowser* m_browser = nullptr;
    QString m_copyError;
};

class SORRELWICK_EXPORT UIConclusionPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit UIConclusionPage(QWidget* parent);
    ~UIConclusionPage() override;

    int nextId() const override;
};

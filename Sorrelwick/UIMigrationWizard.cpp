/*
 * Moves settings from an earlier installation into the application folder through a modal wizard
 * of three pages. The pages are an introduction, a page where the user picks the old
 * installation's folder, and a closing page of manual steps, and each page's nextId fixes that
 * order. Pressing Next on the middle page runs validatePage, which copies CommandPath.xml and then
 * projects.list from the chosen folder. Only a failure on the first file keeps the user on the
 * page; a failure on the second is reported and the wizard goes on.
 */
#include "UIMigrationWizard.h"

#include "UIFileBrowser.h"

#include "AppPaths.h"
#include "KAtomicFile.h"
#include "KCommandPath.h"
#include "KRegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const QString CommandPathFile = QStringLiteral("CommandPath.xml");
const QString ProjectListFile = QStringLiteral("projects.list");

// The folder ends in a separator because copyFile appends a bare file name to it. Without one, the
// name would run into the folder's last part.
QString applicationFolder()
{
    QString folder = QString::fromUtf8(GetApplicationDirectory().c_str());
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

void showBox(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // it names files and folders as they are
    box.exec();
}

} // namespace

UIMigrationWizard::UIMigrationWizard(QWidget* parent)
    : QWizard(parent)
{
    setModal(true);
    // The pages are made without a parent, and setPage hands them to the wizard, which deletes
    // them with itself.
    setPage(IntroPage, new UIIntroPage(nullptr));
    setPage(MigratePage, new UIMigrateFile(nullptr));
    setPage(ConclusionPage, new UIConclusionPage(nullptr));
    setStartId(IntroPage);
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::HaveHelpButton, false);
    setWindowTitle(tr("Tolvane Migration Wizard"));
}

UIMigrationWizard::~UIMigrationWizard() = default;

UIIntroPage::UIIntroPage(QWidget* parent)
    : QWizardPage(parent)
{
    setTitle(tr("Introduction"));
    auto* label = new QLabel(tr("This wizard will help you migrate project setting and tool setting from previous "
                                "version of Tolvane trade"));
    label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

UIIntroPage::~UIIntroPage() = default;

int UIIntroPage::nextId() const
{
    // Each page names the page that follows it, so the order stays fixed whatever ids the pages
    // have.
    return UIMigrationWizard::MigratePage;
}

UIMigrateFile::UIMigrateFile(QWidget* parent)
    : QWizardPage(parent)
{
    setTitle(tr("Migrate Project List and Tool configuration file"));
    auto* label = new QLabel(tr("please select previous version of Tolvane(1.2 or lower..)"));
    label->setWordWrap(true);
    // A folder browser with no filter, so its Browse button opens a directory dialog.
    m_browser = new UIFileBrowser(QString(), true, nullptr, nullptr, Qt::WindowFlags());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_browser);
}

UIMigrateFile::~UIMigrateFile() = default;

QString UIMigrateFile::oldFolder() const
{
    return m_browser->text();
}

int UIMigrateFile::nextId() const
{
    return UIMigrationWizard::ConclusionPage;
}

bool UIMigrateFile::validatePage()
{
    const QString folder = oldFolder();
    // With no folder given, Next does nothing and shows no message.
    if (folder.isEmpty())
        return false;
    if (!QFileInfo::exists(folder)) {
        showBox(QMessageBox::Warning, tr("Old version of Tolvane does not exist"),
                tr("The Dir of previus version of Tolvane does not exist, please select again"));
        return false;
    }
    // CommandPath.xml must come over, so its failure keeps the user on the page. projects.list is
    // optional, so its failure is only reported.
    if (!copyFile(CommandPathFile)) {
        reportFailedCopy(CommandPathFile);
        return false;
    }
    if (!copyFile(ProjectListFile))
        reportFailedCopy(ProjectListFile);
    return true;
}

void UIMigrateFile::reportFailedCopy(const QString& name) const
{
    const QString folder = QDir::toNativeSeparators(oldFolder());
    // copyFile leaves the message empty when it stops because the source is missing, so the box
    // then says the file was not found.
    if (m_copyError.isEmpty())
        showBox(QMessageBox::Information, tr("copy file"), tr("Can not find %1 in %2").arg(name, folder));
    else
        showBox(QMessageBox::Information, tr("copy file"),
                tr("Can not copy %1 from %2: %3").arg(name, folder, m_copyError));
}

bool UIMigrateFile::copyFile(const QString& name)
{
    // Cleared on each call, so a message from the first file is never shown for the second.
    m_copyError.clear();
    const QString target = applicationFolder() + name;
    // The name is taken relative to the chosen folder.
    const QFileInfo source(QDir(oldFolder()), name);
    if (!source.exists())
        return false;

    const QFileInfo targetInfo(target);
    // Picking the application folder itself makes source and target one file once links and dot
    // steps are resolved. Copying that file onto itself is refused with a message instead.
    if (targetInfo.exists() && source.canonicalFilePath() == targetInfo.canonicalFilePath()) {
        m_copyError = tr("it is the application folder's own file");
        return false;
    }

    QByteArray bytes;
    // The whole file is read into memory before the target is touched, so a failed read leaves the
    // target as it was.
    if (readRegularFile(source.absoluteFilePath(), bytes, &m_copyError) != KFileOpen::Opened)
        return false;
    QString error;
    if (!writeFileAtomically(target, bytes, &error)) {
        m_copyError = error;
        return false;
    }
    // The table in memory would otherwise be written back over the new file.
    if (name == CommandPathFile)
        KCommandPath::instance()->reload();
    return true;
}

UIConclusionPage::UIConclusionPage(QWidget* parent)
    : QWizardPage(parent)
{
    setTitle(tr("Complete Your Migration - Mannually merge the plugins"));
    auto* text = new QTextBrowser;
    // Zero top and bottom margins make the paragraphs follow one another as plain lines, and the
    // empty paragraph holding a line break gives a blank line.
    const auto paragraph = [](const QString& body) {
        return QStringLiteral("<p style=\"margin-top:0px; margin-bottom:0px;\">%1</p>").arg(body);
    };
    const auto bold = [](const QString& body) { return QStringLiteral("<span style=\"font-weight:600;\">%1</span>").arg(body); };
    const QString empty = paragraph(QStringLiteral("<br />"));
    // The texts are translated under the context "Dialog", not under this page's class, so their
    // translations are looked up there.
    const QString html =
        QStringLiteral("<html><body style=\"font-size:9pt; font-weight:400;\">")
        + paragraph(bold(QCoreApplication::translate("Dialog", "Important:"))
                    + QCoreApplication::translate("Dialog",
                                                  " this step should be done by yourself manully if and only if you "
                                                  "have changed the plugin xml by yourself or you have created the "
                                                  "plugin xml file by yourself. ").toHtmlEscaped())
        + empty
        + paragraph(bold(QCoreApplication::translate(
            "Dialog", "For the users who have not touch the plugin xml file under Tolvane/Plguins/*.xml")))
        + paragraph(QCoreApplication::translate("Dialog", "You can ignore this step"))
        + empty + empty
        + paragraph(bold(QCoreApplication::translate("Dialog", "For the users who have touched the plugin xml:")))
        + paragraph(QCoreApplication::translate("Dialog",
                                                "1. use some file diff tools to copy your plugin to tolvane 2.0 "
                                                "plugin dir"))
        + paragraph(QCoreApplication::translate("Dialog",
                                                "2. if you have changed the plugin xml file, please use the diff tool "
                                                "to merge your changes into tolvane 2.0 plugin xml file"))
        + QStringLiteral("</body></html>");
    text->setHtml(html);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
}

UIConclusionPage::~UIConclusionPage() = default;

int UIConclusionPage::nextId() const
{
    // -1 makes this the last page, so the wizard offers Finish.
    return -1;
}

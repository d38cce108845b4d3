#include "UIFileBrowser.h"

#include "UIAutoCompleteLineEdit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QRegularExpression>
#include <QToolButton>

namespace {

// One entry of a name filter: "Text files (*.txt *.log)" or "*.cpp".
struct NameFilter
{
    explicit NameFilter(const QString& entry)
    {
        static const QRegularExpression namedEntry(QStringLiteral("^(.*)\\(([^()]*)\\)$"));
        const QRegularExpressionMatch match = namedEntry.match(entry);
        named = match.hasMatch();
        if (named) {
            title = match.captured(1);
            patterns = match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        } else {
            patterns = entry.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
    }

    // The entry for Qt's own file dialog, where "*.*" matches only names with
    // a dot: there "*" stands for it.
    QString forDialog() const
    {
        QStringList shown = patterns;
        for (QString& pattern : shown) {
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        const QString joined = shown.join(QLatin1Char(' '));
        return named ? title + QLatin1Char('(') + joined + QLatin1Char(')') : joined;
    }

    // The extension a name typed under this filter gets: only a filter of one
    // plain "*.ext" pattern has one.
    QString extension() const
    {
        if (patterns.size() != 1 || !patterns.first().startsWith(QLatin1String("*.")))
            return QString();
        const QString ext = patterns.first().mid(2);
        static const QRegularExpression wildcard(QStringLiteral("[*?\\[\\]]"));
        return ext.contains(wildcard) ? QString() : ext;
    }

    bool named = false;
    QString title;
    QStringList patterns;
};

// A filter text split as the file dialog splits it, each entry as written
// and as the dialog shows it.
class NameFilterList
{
public:
    explicit NameFilterList(const QString& filter)
    {
        if (filter.isEmpty())
            return;
        // An empty entry (the designer's default filter ends in ";;")
        // would be a blank row of the dialog's filter box.
        for (const QString& entry : filter.split(QStringLiteral(";;"))) {
            if (entry.simplified().isEmpty())
                continue;
            m_written << entry.simplified();
            m_shown << NameFilter(m_written.last()).forDialog();
        }
    }

    QStringList shown() const { return m_shown; }
    // The dialog's form of a written entry; empty when it is none of them.
    QString shownFor(const QString& written) const { return m_shown.value(m_written.indexOf(written)); }
    // The written entry the dialog's entry stands for.
    QString writtenFor(const QString& shown) const { return m_written.value(m_shown.indexOf(shown)); }

private:
    QStringList m_written;
    QStringList m_shown;
};

// The path chosen in Qt's own open dialog, or "" when it was cancelled.
// `filter` is the filter preselected and, after an accepted choice, the one
// the user ended with, both as written.
QString chooseFile(QWidget* parent, const QString& caption, const QString& start, const QString& filterText,
                   QString* filter, QFileDialog::Options options)
{
    const NameFilterList filters(filterText);
    QFileDialog dialog(parent, caption, start);
    dialog.setOptions(options | QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!filters.shown().isEmpty())
        dialog.setNameFilters(filters.shown());
    // A preselected filter that is no entry keeps the first one current.
    if (filter) {
        const QString preselected = filters.shownFor(*filter);
        if (!preselected.isEmpty())
            dialog.selectNameFilter(preselected);
    }
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    if (filter)
        *filter = filters.writtenFor(dialog.selectedNameFilter());
    return dialog.selectedFiles().value(0);
}

QString chooseDirectory(QWidget* parent, const QString& caption, const QString& start)
{
    QFileDialog dialog(parent, caption, start);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace

UIFileBrowser::UIFileBrowser(const QString& filter, bool dirBrowser, QWidget* parent, const char* /*name*/,
                             Qt::WindowFlags f)
    : QWidget(parent, f)
    , m_dirBrowser(dirBrowser)
    , m_filter(filter)
{
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);

    m_textEditor = new UIAutoCompleteLineEdit(this);
    m_layout->addWidget(m_textEditor, 0, 0);

    m_browseButton = new QToolButton(this);
    m_browseButton->setText(tr("Browse.."));
    connect(m_browseButton, &QToolButton::clicked, this, &UIFileBrowser::onBrowse);
    m_layout->addWidget(m_browseButton, 0, 1);

    connect(m_textEditor, &QLineEdit::textChanged, this, &UIFileBrowser::textChanged);

    resize(QSize(430, 43).expandedTo(minimumSizeHint()));
    setFocusPolicy(Qt::TabFocus);
}

UIFileBrowser::~UIFileBrowser() = default;

UIAutoCompleteLineEdit* UIFileBrowser::getTextEditor()
{
    return m_textEditor;
}

QString UIFileBrowser::text() const
{
    return m_textEditor->text();
}

void UIFileBrowser::setText(const QString& text)
{
    m_textEditor->setText(text);
}

void UIFileBrowser::setDirBrowser(bool dirBrowser)
{
    m_dirBrowser = dirBrowser;
}

bool UIFileBrowser::isDirBrowser() const
{
    return m_dirBrowser;
}

void UIFileBrowser::setFilter(const QString& filter)
{
    m_filter = filter;
}

QString UIFileBrowser::getFilter() const
{
    return m_filter;
}

void UIFileBrowser::setMultipleFileSupport(bool multiple)
{
    m_multipleFiles = multiple;
}

bool UIFileBrowser::getMultipleFileSupport() const
{
    return m_multipleFiles;
}

void UIFileBrowser::setMultipleFileSeperator(const QString& separator)
{
    m_separator = separator;
}

QString UIFileBrowser::getMutipleFileSeperator() const
{
    return m_separator;
}

void UIFileBrowser::setBrowserBackroundColor(bool required)
{
    if (!m_textEditor)
        return;
    if (!m_textEditor->text().isEmpty() || !required)
        m_textEditor->setStyleSheet(QStringLiteral("QLineEdit{background-color: rgb(255, 255, 255);}"));
    else
        m_textEditor->setStyleSheet(QStringLiteral("QLineEdit{background-color: rgb(255, 255, 127);}"));
}

// With multiple files on, the dialog starts at the last path of the list;
// otherwise the whole text is one path, blanks and all.
QString UIFileBrowser::startPath() const
{
    const QString text = m_textEditor->text();
    if (!m_multipleFiles)
        return text;
    return text.split(m_separator).constLast();
}

void UIFileBrowser::onBrowse()
{
    const QString start = startPath();
    if (m_dirBrowser && m_filter.isEmpty()) {
        const QString folder = chooseDirectory(this, tr("Select Directory"), start);
        if (!folder.isEmpty())
            setLineEditText(QDir::toNativeSeparators(folder));
    } else if (m_dirBrowser) {
        const QString path = chooseFile(nullptr, tr("Select File"), start, m_filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
        if (!path.isEmpty())
            setLineEditText(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    } else {
        if (m_filter.isEmpty())
            m_filter = QStringLiteral("*.*");
        QString filter;
        if (!start.isEmpty()) {
            const QString suffix = QFileInfo(start).suffix();
            filter = suffix.isEmpty() ? QStringLiteral("*.*") : QStringLiteral("*.") + suffix;
        }
        QString path = chooseFile(nullptr, tr("Select File"), start, m_filter, &filter, QFileDialog::Options());
        if (!path.isEmpty()) {
            // A name typed without its extension gets the one of the chosen filter.
            const QString extension = NameFilter(filter).extension();
            if (!extension.isEmpty() && !path.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
                path += QLatin1Char('.') + extension;
            setLineEditText(QDir::toNativeSeparators(path));
        }
    }
    m_textEditor->setFocus(Qt::OtherFocusReason);
    emit textChanged(QString());
}

void UIFileBrowser::setLineEditText(const QString& path)
{
    if (!m_multipleFiles || m_textEditor->text().isEmpty())
        setText(path);
    else
        setText(m_textEditor->text() + m_separator + path);
}

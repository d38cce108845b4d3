/*
 * Maps keys to help page paths and opens a page as a local file URL through the desktop.
 */
#include "UIHelp.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

template class Singleton<UIHelp>;

UIHelp::UIHelp() = default;

UIHelp::~UIHelp() = default;

bool UIHelp::setHelp(const QString& key, const QString& page)
{
    m_helpPages.insert(key, page);
    return true;
}

QString UIHelp::help(const QString& key) const
{
    return m_helpPages.value(key);
}

bool UIHelp::showHelp(const QString& key) const
{
    return openPage(help(key));
}

bool UIHelp::openPage(const QString& page)
{
    // Empty paths and paths that are not regular files fail here, without asking the desktop.
    if (page.isEmpty() || !QFileInfo(page).isFile())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath()));
}

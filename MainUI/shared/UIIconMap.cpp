/*
 * Looks up icons and pixmaps by name, first among those added at run time, then among the
 * compiled-in PNG resources. It also loads pixmaps from disk through a list of search folders and
 * builds tool bar buttons. Added icons stay cached until a post routine empties the cache as the
 * application object goes; that also lets the next added icon register the routine again.
 */
#include "UIIconMap.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QToolBar>
#include <QToolButton>

// Instantiated here; the header's extern declaration keeps other files from instantiating it.
template class Singleton<UIIconMap>;

namespace {

QString resourcePath(const QString& name)
{
    return QStringLiteral(":/Tolvane/pixmaps/") + name + QStringLiteral(".png");
}

} // namespace

UIIconMap::UIIconMap() = default;

UIIconMap::~UIIconMap() = default;

void UIIconMap::releaseIcons()
{
    UIIconMap* map = instance();
    map->m_icons.clear();
    map->m_releaseRegistered = false;
}

QIcon UIIconMap::icon(const QString& name) const
{
    const auto cached = m_icons.constFind(name);
    if (cached != m_icons.constEnd())
        return *cached;
    // Resource icons are built on each call and never cached; an unknown name gives a null icon.
    QIcon icon;
    const QPixmap pixmap(resourcePath(name));
    if (!pixmap.isNull())
        icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    return icon;
}

QPixmap UIIconMap::pixmap(const QString& name, bool small) const
{
    const auto cached = m_icons.constFind(name);
    if (cached == m_icons.constEnd())
        return QPixmap(resourcePath(name));
    // Small asks for 16x16; otherwise the cached icon's own size, shrunk to fit within 800x800 if
    // larger.
    if (small)
        return cached->pixmap(QSize(16, 16));
    const QSize size = cached->actualSize(QSize(800, 800), QIcon::Normal, QIcon::Off);
    return cached->pixmap(size, QIcon::Normal, QIcon::Off);
}

QPixmap UIIconMap::loadFile(const QString& fileName) const
{
    if (QFileInfo::exists(fileName))
        return QPixmap(fileName);
    // Only the file name is kept; search folders are tried in the order added, and a null pixmap
    // results when none has the file.
    const QString ownName = QFileInfo(fileName).fileName();
    for (const QString& folder : m_searchPaths) {
        const QString candidate = QDir::toNativeSeparators(QDir(folder).filePath(ownName));
        if (QFileInfo::exists(candidate))
            return QPixmap(candidate);
    }
    return QPixmap();
}

bool UIIconMap::addIcon(const QString& name, const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return false;
    m_icons.insert(name, QIcon(pixmap));
    // The map lives until program exit, after the application object; its
    // icons must go with the application they were made for. Post routines
    // run once, so each application that gets icons gets the routine anew.
    if (!m_releaseRegistered) {
        qAddPostRoutine(&UIIconMap::releaseIcons);
        m_releaseRegistered = true;
    }
    return true;
}

QAction* UIIconMap::addToolButton(const QString& text, const QString& iconFile, QToolBar* toolBar)
{
    // The text is translated in the "UIIconMap" context; both the action and the button are
    // parented to the tool bar, which owns them.
    auto action = new QAction(QCoreApplication::translate("UIIconMap", text.toUtf8().constData()), toolBar);
    action->setIcon(QIcon(QPixmap(iconFile)));
    auto button = new QToolButton(toolBar);
    button->setDefaultAction(action);
    toolBar->addWidget(button);
    return action;
}

void UIIconMap::addSearchPath(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir() && info.isReadable())
        m_searchPaths.append(QDir::toNativeSeparators(folder));
}

QStringList UIIconMap::cachedNames() const
{
    return m_icons.keys();
}

QStringList UIIconMap::searchPaths() const
{
    return m_searchPaths;
}

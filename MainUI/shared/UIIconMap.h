#pragma once

#include "MainUISharedGlobal.h"
#include "Singleton.h"

#include <QIcon>
#include <QMap>
#include <QPixmap>
#include <QStringList>

class QAction;
class QToolBar;

// Icons and pixmaps by name: the ones added at run time, then the ones
// compiled in under ":/Tolvane/pixmaps/". Reached through instance().
class MAINUI_SHARED_EXPORT UIIconMap : public Singleton<UIIconMap>
{
public:
    ~UIIconMap() override;

    QIcon icon(const QString& name) const;
    QPixmap pixmap(const QString& name, bool small = false) const;
    QPixmap loadFile(const QString& fileName) const;
    bool addIcon(const QString& name, const QPixmap& pixmap);
    QAction* addToolButton(const QString& text, const QString& iconFile, QToolBar* toolBar);
    void addSearchPath(const QString& folder);

    QStringList cachedNames() const;
    QStringList searchPaths() const;

private:
    friend class Singleton<UIIconMap>;
    UIIconMap();
    static void releaseIcons();

    QMap<QString, QIcon> m_icons;
    QStringList m_searchPaths;
    bool m_releaseRegistered = false;
};

extern template class Singleton<UIIconMap>;

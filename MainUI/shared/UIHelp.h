#pragma once

#include "MainUISharedGlobal.h"
#include "Singleton.h"

#include <QMap>
#include <QString>

// Help pages by plugin key. Pages open in the desktop's own viewer.
class MAINUI_SHARED_EXPORT UIHelp : public Singleton<UIHelp>
{
public:
    ~UIHelp() override;

    bool setHelp(const QString& key, const QString& page);
    QString help(const QString& key) const;

    // Opens the page registered under the key; false when there is none or
    // the page file is missing or the desktop refuses it.
    bool showHelp(const QString& key) const;
    static bool openPage(const QString& page);

private:
    friend class Singleton<UIHelp>;
    UIHelp();

    QMap<QString, QString> m_helpPages;
};

extern template class Singleton<UIHelp>;

#include "UISearchableToolBox.h"

#include "EditorMessages.h"

#include "AppPaths.h"

#include <QProcess>

UISearchableToolBox::UISearchableToolBox(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("searchtoobox"));
}

UISearchableToolBox::~UISearchableToolBox() = default;

bool UISearchableToolBox::loadToolBox()
{
    return true;
}

// No online-update program is shipped: the warning shows at once.
void UISearchableToolBox::onSkelder()
{
    if (QProcess::startDetached(QString::fromStdString(GetApplicationDirectory()) + QLatin1String("/Skelder"),
                                {QStringLiteral("-start")}))
        return;
    EditorMessages::warning(nullptr, QStringLiteral("Onile Update"),
                            QStringLiteral("Can't start online update application"), QMessageBox::Ok,
                            QMessageBox::Ok);
}

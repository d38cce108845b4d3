#include "UISearchableToolBox.h"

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

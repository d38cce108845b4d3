// A check box field as a form widget library makes it: the widget is the
// kind's own widget, owned by its Qt parent.
#include "UIFieldKinds.h"

#include <QCheckBox>

namespace {

int destroyedFields = 0;

class LibraryCheckField : public QCheckBox, public UICheckBox
{
public:
    explicit LibraryCheckField(QWidget* parent)
        : QCheckBox(parent)
        , UICheckBox(std::string(), XPtr<IConfigItem>(new ItemCheckBox), nullptr, nullptr)
    {
        setObjectName(QStringLiteral("libraryField"));
        setWidget(this);
    }
    ~LibraryCheckField() override { ++destroyedFields; }
};

} // namespace

extern "C" Q_DECL_EXPORT QObject* createLibraryField(QWidget* parent)
{
    return new LibraryCheckField(parent);
}

extern "C" Q_DECL_EXPORT int destroyedLibraryFields()
{
    return destroyedFields;
}

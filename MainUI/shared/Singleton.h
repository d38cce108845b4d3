#pragma once

#include <QtCore/qglobal.h>

// The one T of the process, built on the first instance() call and destroyed
// at program exit. A T holding GUI objects must give them up before the
// application object goes (UIIconMap does so through a post routine).
// GUI thread only.
template <typename T>
class Singleton
{
public:
    virtual ~Singleton();

    static T* instance()
    {
        static T object;
        return &object;
    }

protected:
    Singleton() = default;

private:
    Q_DISABLE_COPY_MOVE(Singleton)
};

template <typename T>
Singleton<T>::~Singleton() = default;

#pragma once

// Saving grabs of windows for a person to look at, and the check that
// something was drawn in them.

#include "TestEnvironment.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QString>

namespace Screenshots {

// Beside the build's application directory, kept after the test; empty when
// it cannot be made.
inline QString folder()
{
    const QString path = Tolvane::Testing::TestEnvironment::buildApplicationDirectory()
        + QStringLiteral("/../screenshots");
    return QDir().mkpath(path) ? path : QString();
}

// A blank or black window has a colour or two; a drawn one has many.
inline bool hasDrawing(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    return colours.size() > 8;
}

// Saves shot as "<name>.png" in the folder.
inline bool save(const QPixmap& shot, const QString& name)
{
    const QString path = folder();
    return !path.isEmpty() && !shot.isNull() && shot.save(path + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace Screenshots

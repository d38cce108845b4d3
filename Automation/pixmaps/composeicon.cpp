// Build-time helper: draws one icon as a base icon with a second icon as a
// badge in its lower right corner.
//   composeicon <output.png> <base.png> <badge.png>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: composeicon <output.png> <base.png> <badge.png>\n");
        return 2;
    }
    const QImage base(QString::fromLocal8Bit(argv[2]));
    const QImage badge(QString::fromLocal8Bit(argv[3]));
    if (base.isNull() || badge.isNull()) {
        std::fprintf(stderr, "composeicon: cannot read %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    QImage result = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize badgeSize = result.size() * 5 / 8;
        const QRect target(QPoint(result.width() - badgeSize.width(), result.height() - badgeSize.height()), badgeSize);
        painter.drawImage(target, badge.scaled(badgeSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    if (!result.convertToFormat(QImage::Format_ARGB32).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "composeicon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// Build-time helper: draws the editor's splash screen. The top left corner
// stays light and empty: the splash screen writes the version there in black.
//   drawsplash <output.png>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawsplash <output.png>\n");
        return 2;
    }
    QGuiApplication app(argc, argv); // fonts need the application object

    const QSize size(400, 240);
    QImage splash(size, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&splash);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient background(0, 0, 0, size.height());
        background.setColorAt(0.0, QColor(250, 250, 248));
        background.setColorAt(1.0, QColor(190, 205, 225));
        painter.fillRect(splash.rect(), background);

        // A small flow: three nodes joined by links, as the editor draws them.
        painter.setPen(QPen(QColor(60, 80, 110), 2));
        const QRectF nodes[] = { { 40, 150, 70, 30 }, { 165, 150, 70, 30 }, { 290, 150, 70, 30 } };
        for (int i = 0; i + 1 < 3; ++i)
            painter.drawLine(nodes[i].center() + QPointF(35, 0), nodes[i + 1].center() - QPointF(35, 0));
        painter.setBrush(QColor(255, 255, 255));
        for (const QRectF& node : nodes)
            painter.drawRoundedRect(node, 6, 6);

        QFont title(QStringLiteral("Arial"));
        title.setPixelSize(44);
        title.setWeight(QFont::Bold);
        painter.setFont(title);
        painter.setPen(QColor(40, 55, 80));
        painter.drawText(QRect(0, 50, size.width(), 60), Qt::AlignCenter, QStringLiteral("Tolvane"));

        painter.setPen(QColor(150, 150, 150));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(splash.rect().adjusted(0, 0, -1, -1));
    }
    if (!splash.convertToFormat(QImage::Format_ARGB32).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "drawsplash: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

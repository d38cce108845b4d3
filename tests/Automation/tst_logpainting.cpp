/*
 * Checks two painting pieces of the log views. The item delegate must outline each cell in its
 * grid colour, stay inside the cell and leave the painter's pen as it was. The syntax highlighter
 * must mark failure words in a line as bold red, in any case and as whole words only.
 */
#include "ItemDelegate.h"
#include "KSyntaxHighter.h"

#include "TestMain.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

class TestLogPainting : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a grid colour and a cell inside the 80 by 40 image; the offset row checks
    // that the outline follows option.rect and not the image origin.
    void cellOutline_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QRect>("cell");
        QTest::newRow("brief log grid") << QColor(250, 249, 244) << QRect(0, 0, 60, 20);
        QTest::newRow("history grid, offset cell") << QColor(172, 168, 153) << QRect(10, 5, 40, 18);
        QTest::newRow("strong colour") << QColor(Qt::red) << QRect(3, 3, 25, 12);
    }

    void cellOutline()
    {
        QFETCH(QColor, colour);
        QFETCH(QRect, cell);

        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), QString());
        ItemDelegate delegate(nullptr, colour);

        const QColor paper(Qt::black);
        QImage image(80, 40, QImage::Format_ARGB32);
        // Black paper differs from every grid colour in the data, so a pixel that still reads
        // black was not painted.
        image.fill(paper);
        {
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = cell;
            option.state = QStyle::State_Enabled;
            delegate.paint(&painter, option, model.index(0, 0));
            // The painter is left as it was found.
            QCOMPARE(painter.pen().color(), QPen().color());
        }

        // QRect right() and bottom() are the last pixels inside the cell, left + width - 1; for
        // the first row the outline lies at x 0 and 59 and y 0 and 19, and the outside checks
        // below read x 60 and y 20.
        const int left = cell.left(), right = cell.right(), top = cell.top(), bottom = cell.bottom();
        const int midX = cell.center().x(), midY = cell.center().y();
        for (const QPoint& p : {QPoint(left, top), QPoint(right, top), QPoint(left, bottom), QPoint(right, bottom),
                                QPoint(midX, top), QPoint(midX, bottom), QPoint(left, midY), QPoint(right, midY)})
            QVERIFY2(image.pixelColor(p) == colour, qPrintable(QStringLiteral("outline at %1,%2").arg(p.x()).arg(p.y())));
        // The centre must not carry the grid colour, so the outline is a border and not a fill.
        QVERIFY(image.pixelColor(midX, midY) != colour);
        // Nothing outside the cell.
        QCOMPARE(image.pixelColor(right + 1, midY), paper);
        QCOMPARE(image.pixelColor(midX, bottom + 1), paper);
    }

    void failureWordsAreMarked_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("marked");
        QTest::newRow("each word") << "Build failed: error in fail mode" << QStringList{"failed", "error", "fail"};
        QTest::newRow("any case") << "ERROR Error FAILED" << QStringList{"ERROR", "Error", "FAILED"};
        // A failure word that is only part of a longer word is not marked.
        QTest::newRow("whole words only") << "errors failure failsafe nofail" << QStringList{};
        QTest::newRow("next to punctuation") << "(fail) error:" << QStringList{"fail", "error"};
        QTest::newRow("nothing") << "all good" << QStringList{};
    }

    void failureWordsAreMarked()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, marked);

        QTextDocument document;
        KSyntaxHighter highlighter(&document);
        document.setPlainText(line);
        highlighter.rehighlight(); // the first pass is otherwise queued

        QStringList found;
        // Each format range on the single block is one marked word, cut from the line by its start
        // and length, so found lists the words in the order they occur in the line.
        for (const QTextLayout::FormatRange& range : document.firstBlock().layout()->formats()) {
            QCOMPARE(range.format.foreground().color(), QColor(Qt::red));
            QCOMPARE(range.format.fontWeight(), int(QFont::Bold));
            found << line.mid(range.start, range.length);
        }
        QCOMPARE(found, marked);
    }
};

TOLVANE_TEST_MAIN(TestLogPainting)
#include "tst_logpainting.moc"

/*
 * Tests notes on a graphics view through the KBaseNote model and a saved KMultiFlowDoc file. It
 * covers loading and saving position, width and height, the in-place UITextEditor that stands in
 * for the drawn item while editing, the UIResizor handles around it, hit testing, and which object
 * deletes the editor and handles. Most tests build a Chart, add a note, switch edit mode and
 * compare the note, its model and its editor. The editor lives in widget pixels, so several cases
 * set a zoom before editing and expect scene widths equal to pixels divided by that zoom.
 * Ownership cases hold QPointer copies of the editor and handles to see them cleared when the
 * note, view or window goes away.
 */
#include "UIFlowchartCanvas.h"
#include "UIFlowchartView.h"
#include "UIResizor.h"
#include "UITextEditor.h"
#include "UITextSelector.h"
#include "UITextWidget.h"

#include "TestMain.h"

#include "KMultiFlowDoc.h"

#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// A shown view whose scene belongs to it, as a flow tab holds its canvas.
struct Chart
{
    // The scene is parented to the view so it is deleted with it, and it is larger than the 600 x
    // 400 view. The view is shown so the editor and handles, which are child widgets, can become
    // visible and map to the global positions dragHandle uses.
    Chart()
    {
        view.setScene(new QGraphicsScene(0, 0, 1000, 2000, &view));
        view.resize(600, 400);
        view.show();
    }

    // Passing true gives a note that can edit; the label test passes false and gets no editor or
    // selector. The font is set before the model so the loaded text is laid out in the test font.
    // Without a model argument, each note gets its own fresh KBaseNote.
    UITextWidget* addNote(const QPointF& position, const XPtr<KBaseNote>& model = XPtr<KBaseNote>(new KBaseNote))
    {
        auto* note = new UITextWidget(&view, true);
        note->setFont(noteFont());
        note->setNote(model);
        note->setPos(position);
        return note;
    }

    // A fixed Arial 10 pt font lets tests measure text with QFontMetricsF and compare it with what
    // the note lays out; the zoom test expects exactly 10 scaled by the zoom.
    static QFont noteFont() { return QFont(QStringLiteral("Arial"), 10, QFont::Normal); }

    QGraphicsView view;
};

// Both local and global positions are filled in, because during a drag the handle can move, so
// only the global position keeps its meaning from one event to the next. The event is delivered
// synchronously.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    const QPointF local = widget->mapFromGlobal(global);
    QMouseEvent event(type, local, QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Drags a handle as a hand on the mouse would: the pointer travels by each
// step on the screen while the handle may move away under it.
void dragHandle(QWidget* handle, const QList<QPoint>& steps)
{
    // The press lands at the centre of the handle, half of UIResizor::Size along each axis.
    QPoint pointer = handle->mapToGlobal(QPoint(UIResizor::Size / 2, UIResizor::Size / 2));
    sendMouse(handle, QEvent::MouseButtonPress, pointer, Qt::LeftButton, Qt::LeftButton);
    for (const QPoint& step : steps) {
        pointer += step;
        // Moves carry no button of their own but report the left button as held, as a real drag
        // does.
        sendMouse(handle, QEvent::MouseMove, pointer, Qt::NoButton, Qt::LeftButton);
    }
    // The release happens at the last pointer position, so no extra movement is added at the end.
    sendMouse(handle, QEvent::MouseButtonRelease, pointer, Qt::LeftButton, Qt::NoButton);
}

// Scans column by column from the left and returns the first x holding any pixel darker than gray
// 160, or -1 for a blank image; the column order makes the first hit the leftmost inked column.
int firstInkedColumn(const QImage& image)
{
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 160)
                return x;
        }
    }
    return -1;
}

} // namespace

// Notes on the chart: what they keep in their model note, editing in place
// over the view, the resize handles, and who deletes what.
class NotesTest : public QObject
{
    Q_OBJECT
private slots:
    void loadTakesPositionOnTheCanvas_data();
    void loadTakesPositionOnTheCanvas();
    void loadRestoresWidth_data();
    void loadRestoresWidth();
    void noteSurvivesTheBuildFile();
    void unsizedNoteKeepsItsLinesAfterReload();
    void editingSetsWidthAtTheZoom_data();
    void editingSetsWidthAtTheZoom();
    void endingAClosedEditChangesNothing();
    void editorFontFollowsTheZoom_data();
    void editorFontFollowsTheZoom();
    void typedTextReachesTheNote();
    void editorAndHandlesFollowTheNote();
    void labelIgnoresEditingAndCentresItsText();
    void hitDistance_data();
    void hitDistance();
    void handleResizesTheEditor_data();
    void handleResizesTheEditor();
    void closingTheWindowWhileEditing();
    void removingTheNoteWhileEditing();
    void noteOutlivingItsView();
};

void NotesTest::loadTakesPositionOnTheCanvas_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QPointF>("expected");

    // Each axis is parsed on its own. Negative values clamp to 0, values past 655350 or past int
    // fall back to 0, and text without digits gives 0. Leading digits are kept, so "40px" gives 40
    // and "7.9" gives 7.
    QTest::newRow("on the canvas") << "120" << "48" << QPointF(120, 48);
    QTest::newRow("negative x") << "-30" << "48" << QPointF(0, 48);
    QTest::newRow("negative y") << "120" << "-1" << QPointF(120, 0);
    QTest::newRow("canvas edge") << "655350" << "655350" << QPointF(655350, 655350);
    QTest::newRow("beyond the canvas") << "655351" << "20" << QPointF(0, 20);
    QTest::newRow("beyond int") << "99999999999" << "20" << QPointF(0, 20);
    QTest::newRow("not a number") << "left" << "" << QPointF(0, 0);
    QTest::newRow("trailing text") << "40px" << "7.9" << QPointF(40, 7);
}

void NotesTest::loadTakesPositionOnTheCanvas()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QPointF, expected);

    Chart chart;
    XPtr<KBaseNote> model(new KBaseNote);
    model->setProperty("x", x.toStdString());
    model->setProperty("y", y.toStdString());
    model->setNote("loaded");
    // The note starts at (300, 300) so the comparison proves that loadFromModel replaces the
    // position, even when the stored value falls back to 0.
    UITextWidget* note = chart.addNote(QPointF(300, 300), model);

    note->loadFromModel();
    QCOMPARE(note->pos(), expected);
    QCOMPARE(note->text(), QStringLiteral("loaded"));
    QVERIFY(note->isVisible());
}

void NotesTest::loadRestoresWidth_data()
{
    QTest::addColumn<QString>("w");
    QTest::addColumn<double>("expected");

    // Only a positive width within the canvas is restored; anything else leaves -1, the same "no
    // width" a new note has.
    QTest::newRow("stored width") << "150" << 150.0;
    QTest::newRow("no width") << "" << -1.0;
    QTest::newRow("zero") << "0" << -1.0;
    QTest::newRow("negative") << "-150" << -1.0;
    QTest::newRow("beyond the canvas") << "99999999999" << -1.0;
}

void NotesTest::loadRestoresWidth()
{
    QFETCH(QString, w);
    QFETCH(double, expected);

    Chart chart;
    XPtr<KBaseNote> model(new KBaseNote);
    // An empty row sets no property at all, which differs from storing "0".
    if (!w.isEmpty())
        model->setProperty("w", w.toStdString());
    UITextWidget* note = chart.addNote(QPointF(), model);
    note->loadFromModel();
    QCOMPARE(note->textWidth(), expected);
}

void NotesTest::noteSurvivesTheBuildFile()
{
    // Non-ASCII letters and a newline check that the text survives UTF-8 and XML saving unchanged.
    const QString text = QStringLiteral("Grüße aus der Nachtschicht\nzweite Zeile");
    const QString path = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory("notes")
        + QStringLiteral("/notes.tvp");
    QRectF savedBounds;
    {
        KMultiFlowDoc doc;
        Chart chart;
        XPtr<KBaseNote> model(new KBaseNote);
        // The model is added to the main flow so that saveXML writes it.
        doc.getDoc(KMultiFlowDoc::MainFlow)->addNote(model);
        UITextWidget* note = chart.addNote(QPointF(120.75, 48.5), model);
        note->setTextWidth(180);
        note->setText(text);
        // setText writes into the model at once, as UTF-8 bytes.
        QCOMPARE(QByteArray::fromStdString(model->getNote()), text.toUtf8());

        // saveToModel truncates the position, so 120.75 is stored as "120" and 48.5 as "48". The
        // height is stored as the whole part of the bounding height.
        note->saveToModel();
        QCOMPARE(model->getProperty("x"), std::string("120"));
        QCOMPARE(model->getProperty("y"), std::string("48"));
        QCOMPARE(model->getProperty("w"), std::string("180"));
        QCOMPARE(model->getIntProperty("h", -1), int(note->boundingRect().height()));
        savedBounds = note->boundingRect();
        QVERIFY(doc.saveXML(path.toStdString()));
    }

    KMultiFlowDoc loaded;
    // An empty string from loadXML means the file loaded without error.
    QCOMPARE(loaded.loadXML(path.toStdString()), std::string());
    const XPtr<KFlowDoc> flow = loaded.getDoc(KMultiFlowDoc::MainFlow);
    QCOMPARE(flow->notes().size(), size_t(1));
    Chart chart;
    UITextWidget* note = chart.addNote(QPointF(), flow->notes().front());
    note->loadFromModel();
    QCOMPARE(note->text(), text);
    QCOMPARE(note->pos(), QPointF(120, 48));
    QCOMPARE(note->textWidth(), 180.0);
    // The bounds match only because width 180 is restored; with no width the lines would be laid
    // out again.
    QCOMPARE(note->boundingRect(), savedBounds);
}

void NotesTest::unsizedNoteKeepsItsLinesAfterReload()
{
    // A note loaded from a file without a width is as wide as its text; that
    // width is rarely whole, and cut short it would wrap the line on reload.
    const QFontMetricsF metrics(Chart::noteFont());
    // Picks the first candidate whose measured advance is fractional. A width like 57.4, stored as
    // a whole 57, is the case that would wrap.
    QString text;
    for (const char* candidate : {"two words", "a note here", "see the log", "build it twice"}) {
        const qreal width = metrics.horizontalAdvance(QString::fromLatin1(candidate));
        if (width != std::floor(width)) {
            text = QString::fromLatin1(candidate);
            break;
        }
    }
    // Fails outright instead of passing a check that could not tell the difference.
    QVERIFY2(!text.isEmpty(), "every candidate text has a whole width");

    Chart chart;
    XPtr<KBaseNote> model(new KBaseNote);
    model->setNote(text.toStdString());
    UITextWidget* loaded = chart.addNote(QPointF(), model);
    loaded->loadFromModel();
    QCOMPARE(loaded->textWidth(), -1.0);
    const qreal oneLineHeight = loaded->boundingRect().height();
    // Saving a note that has no width stores one. Reloading keeps one line only if that stored
    // width is not below the text's fractional advance.
    loaded->saveToModel();

    UITextWidget* reloaded = chart.addNote(QPointF(), model);
    reloaded->loadFromModel();
    QVERIFY(reloaded->textWidth() > 0);
    QCOMPARE(reloaded->boundingRect().height(), oneLineHeight);
}

void NotesTest::editingSetsWidthAtTheZoom_data()
{
    QTest::addColumn<double>("zoom");

    QTest::newRow("half") << 0.5;
    QTest::newRow("one") << 1.0;
    QTest::newRow("double") << 2.0;
    QTest::newRow("three quarters") << 0.75;
}

void NotesTest::editingSetsWidthAtTheZoom()
{
    QFETCH(double, zoom);

    Chart chart;
    // The zoom is set before editing starts, so the editor's first size and font already use it.
    chart.view.setTransform(QTransform::fromScale(zoom, zoom));
    UITextWidget* note = chart.addNote(QPointF(40, 30));
    QCOMPARE(note->textWidth(), -1.0);

    // Entering edit mode on a note with no width fixes it at 100 scene units. The editor is that
    // width times the zoom, rounded, for example 75 px at 0.75, and the drawn item is hidden
    // behind it.
    note->setEditMode(true);
    QCOMPARE(note->textWidth(), 100.0);
    QVERIFY(note->isEditing());
    QVERIFY(!note->isVisible());
    QCOMPARE(note->editor()->width(), qRound(100.0 * zoom));

    // Leaving and entering again without a change keeps the width.
    for (int round = 0; round < 3; ++round) {
        note->setEditMode(false);
        QCOMPARE(note->textWidth(), 100.0);
        note->setEditMode(true);
    }

    // Leaving edit mode turns the editor's pixels back into scene units: at zoom 0.75, 160 gives
    // 120 px, and 120 / 0.75 gives 160.
    note->editor()->resize(qRound(160 * zoom), note->editor()->height());
    note->setEditMode(false);
    QCOMPARE(note->textWidth(), qRound(160 * zoom) / zoom);
    QVERIFY(!note->isEditing());
    QVERIFY(note->isVisible());
}

void NotesTest::endingAClosedEditChangesNothing()
{
    // The view ends editing on every press; a note edited before a zoom or a
    // later change of its text must keep both.
    Chart chart;
    XPtr<KBaseNote> model(new KBaseNote);
    UITextWidget* note = chart.addNote(QPointF(40, 30), model);
    note->setEditMode(true);
    QTest::keyClicks(note->editor(), QStringLiteral("edited"));
    note->setEditMode(false);
    QCOMPARE(note->textWidth(), 100.0);

    // This second setEditMode(false) reaches a note that is no longer editing. The doubled zoom
    // must not rescale the width, and the stale editor text "edited" must not replace the text set
    // afterwards.
    chart.view.setTransform(QTransform::fromScale(2, 2));
    note->setText(QStringLiteral("changed since"));
    note->setEditMode(false);
    QCOMPARE(note->textWidth(), 100.0);
    QCOMPARE(note->text(), QStringLiteral("changed since"));
    QCOMPARE(model->getNote(), std::string("changed since"));
}

void NotesTest::editorFontFollowsTheZoom_data()
{
    QTest::addColumn<double>("zoom");

    QTest::newRow("quarter") << 0.25;
    QTest::newRow("one") << 1.0;
    QTest::newRow("double") << 2.0;
    QTest::newRow("eight") << 8.0;
}

void NotesTest::editorFontFollowsTheZoom()
{
    QFETCH(double, zoom);

    Chart chart;
    chart.view.setTransform(QTransform::fromScale(zoom, zoom));
    UITextWidget* note = chart.addNote(QPointF(10, 10));
    // The colour is set before editing so the check shows it reaching the editor's text palette.
    note->setColor(QColor(200, 30, 30));
    note->setEditMode(true);

    // Only the editor's font is scaled, for example 2.5 pt at a quarter zoom; the note's own font
    // stays at 10 pt.
    QCOMPARE(note->editor()->font().pointSizeF(), 10.0 * zoom);
    QCOMPARE(note->editor()->font().family(), QStringLiteral("Arial"));
    QCOMPARE(note->editor()->palette().color(QPalette::Text), QColor(200, 30, 30));
    QCOMPARE(note->font().pointSizeF(), 10.0);
}

void NotesTest::typedTextReachesTheNote()
{
    Chart chart;
    XPtr<KBaseNote> model(new KBaseNote);
    UITextWidget* note = chart.addNote(QPointF(20, 20), model);
    note->setEditMode(true);
    UITextEditor* editor = note->editor();
    // The editor is a child of the view widget itself, not of its viewport, and it draws a plain
    // box frame.
    QCOMPARE(editor->parentWidget(), &chart.view);
    QCOMPARE(editor->textWidget(), note);
    QCOMPARE(editor->frameStyle(), int(QFrame::Box | QFrame::Plain));

    QTest::keyClicks(editor, QStringLiteral("first"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("second"));
    // Typed text stays in the editor until editing ends.
    QCOMPARE(note->text(), QString());

    note->setEditMode(false);
    QCOMPARE(note->text(), QStringLiteral("first\nsecond"));
    QCOMPARE(model->getNote(), std::string("first\nsecond"));
    QVERIFY(editor->isHidden());
    // A hidden editor takes no focus. The loop walks the handle positions from TopLeft through
    // Left, which these tests treat as the full set.
    QCOMPARE(editor->focusPolicy(), Qt::NoFocus);
    for (int position = UIResizor::TopLeft; position <= UIResizor::Left; ++position)
        QVERIFY(note->selector()->handle(position)->isHidden());

    // Editing again starts from the note's text, with the same editor.
    note->setEditMode(true);
    // Editing again reuses the same editor, refilled from the note, and it accepts click focus
    // again.
    QCOMPARE(note->editor(), editor);
    QCOMPARE(editor->toPlainText(), QStringLiteral("first\nsecond"));
    QCOMPARE(editor->focusPolicy(), Qt::ClickFocus);
    QVERIFY(!note->selector()->handle(UIResizor::BottomRight)->isHidden());
}

void NotesTest::editorAndHandlesFollowTheNote()
{
    Chart chart;
    UITextWidget* note = chart.addNote(QPointF(50, 40));
    note->setEditMode(true);
    UITextEditor* editor = note->editor();
    const QPoint editorAt = editor->pos();
    // Scene positions map to the viewport, so the expected editor position is then moved into view
    // coordinates, where the editor sits as a child of the view.
    QCOMPARE(editorAt, chart.view.viewport()->mapTo(&chart.view, chart.view.mapFromScene(QPointF(50, 40))));

    // moveItemBy shifts the note by the fractional amounts, and the editor is moved to the new
    // mapped position.
    note->moveItemBy(30.6, 20.2);
    QCOMPARE(note->pos(), QPointF(80.6, 60.2));
    QCOMPARE(editor->pos(), chart.view.viewport()->mapTo(&chart.view, chart.view.mapFromScene(note->pos())));
    const QRect frame = editor->geometry();
    const UITextSelector* selector = note->selector();
    // Each handle's top-left sits 2 px up and left of the frame point it marks: a corner, or the
    // middle of an edge.
    QCOMPARE(selector->handle(UIResizor::TopLeft)->pos(), frame.topLeft() - QPoint(2, 2));
    QCOMPARE(selector->handle(UIResizor::Right)->pos(),
             QPoint(frame.x() + frame.width() - 2, frame.y() + frame.height() / 2 - 2));
    QCOMPARE(selector->handle(UIResizor::BottomLeft)->pos(), QPoint(frame.x() - 2, frame.y() + frame.height() - 2));
}

void NotesTest::labelIgnoresEditingAndCentresItsText()
{
    const QString text = QStringLiteral("Success");
    const QFontMetricsF metrics(Chart::noteFont());
    Chart chart;
    // Paints the item into a white image of its bounding size and returns the leftmost inked
    // column, so the text's alignment can be read off directly.
    auto paintedLeft = [&](UITextWidget* item) {
        item->setFont(Chart::noteFont());
        item->setTextWidth(200);
        item->setText(text);
        QImage image(item->boundingRect().size().toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionGraphicsItem option;
        item->paint(&painter, &option, nullptr);
        return firstInkedColumn(image);
    };

    // A label, made with false, ignores setEditMode: it gets no editor or selector and stays
    // visible.
    auto* label = new UITextWidget(&chart.view, false);
    label->setEditMode(true);
    QVERIFY(!label->editor());
    QVERIFY(!label->selector());
    QVERIFY(label->isVisible());
    // A centred label starts at half the spare width; for example, an advance of 50 in 200 gives
    // 75. The 2 px tolerance allows for glyph side bearing.
    const int centredAt = qRound((200 - metrics.horizontalAdvance(text)) / 2);
    QVERIFY2(std::abs(paintedLeft(label) - centredAt) <= 2, qPrintable(QString::number(paintedLeft(label))));

    UITextWidget* note = chart.addNote(QPointF());
    // A note draws its text left-aligned, within the same 2 px.
    QVERIFY(paintedLeft(note) <= 2);
}

void NotesTest::hitDistance_data()
{
    QTest::addColumn<QPointF>("notePosition");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<bool>("inside");

    // offset from the note's whole-number corner; (-1, -1) stands for the
    // far corner.
    QTest::newRow("top-left corner") << QPointF(50, 40) << QPointF(0, 0) << false;
    QTest::newRow("inside") << QPointF(50, 40) << QPointF(10, 5) << true;
    QTest::newRow("far corner") << QPointF(50, 40) << QPointF(-1, -1) << true;
    QTest::newRow("left of it") << QPointF(50, 40) << QPointF(-0.5, 5) << false;
    QTest::newRow("above it") << QPointF(50, 40) << QPointF(5, -0.5) << false;
    // The corner is truncated to (50, 40) here too, so offsets are measured from whole numbers and
    // not from the fractional position.
    QTest::newRow("fractional position") << QPointF(50.8, 40.9) << QPointF(3.5, 2.25) << true;
}

void NotesTest::hitDistance()
{
    QFETCH(QPointF, notePosition);
    QFETCH(QPointF, offset);
    QFETCH(bool, inside);

    Chart chart;
    UITextWidget* note = chart.addNote(notePosition);
    note->setText(QStringLiteral("hit me"));
    // Corner and size are cut to whole numbers. A hit returns offset.x plus offset.y cut to an
    // int, for example (10, 5) gives 15 and (3.5, 2.25) gives 5; a miss returns 0, the same value
    // as a hit on the corner itself.
    const QPointF corner(int(notePosition.x()), int(notePosition.y()));
    const QSizeF size(int(note->boundingRect().width()), int(note->boundingRect().height()));
    if (offset == QPointF(-1, -1))
        offset = QPointF(size.width(), size.height());
    const QPointF point = corner + offset;

    QCOMPARE(note->hitDistance(point), inside ? int(offset.x() + offset.y()) : 0);
    // Half a pixel past the right or bottom edge is already a miss.
    QCOMPARE(note->hitDistance(corner + QPointF(size.width() + 0.5, 1)), 0);
    QCOMPARE(note->hitDistance(corner + QPointF(1, size.height() + 0.5)), 0);
}

void NotesTest::handleResizesTheEditor_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<QPoint>>("steps");
    QTest::addColumn<QMargins>("edgeMoves"); // left, top, right, bottom

    // The editor starts at (40, 50), 100 x 60, in a 600 x 400 view.
    QTest::newRow("left past the minimum")
        << int(UIResizor::Left) << QList<QPoint>(5, QPoint(30, 0)) << QMargins(80, 0, 0, 0);
    // Past the minimum, the moving edge stops where 20 px remain: the left edge moves 80 of the
    // 150 dragged, leaving 20 of 100, and the top moves 40, leaving 20 of 60.
    QTest::newRow("top-left past the minimum")
        << int(UIResizor::TopLeft) << QList<QPoint>(3, QPoint(40, 30)) << QMargins(80, 40, 0, 0);
    QTest::newRow("bottom-left past the minimum")
        << int(UIResizor::BottomLeft) << QList<QPoint>(3, QPoint(50, 0)) << QMargins(80, 0, 0, 0);
    QTest::newRow("top past the minimum")
        << int(UIResizor::Top) << QList<QPoint>(3, QPoint(25, 25)) << QMargins(0, 40, 0, 0);
    // Movement along an axis the handle does not control is ignored, so the Left handle's 4 px
    // down per step changes no height.
    QTest::newRow("left grows") << int(UIResizor::Left) << QList<QPoint>(2, QPoint(-15, 4)) << QMargins(-30, 0, 0, 0);
    QTest::newRow("top-left grows")
        << int(UIResizor::TopLeft) << QList<QPoint>{{-20, -10}} << QMargins(-20, -10, 0, 0);
    QTest::newRow("right grows") << int(UIResizor::Right) << QList<QPoint>(2, QPoint(20, 9)) << QMargins(0, 0, 40, 0);
    QTest::newRow("top-right shrinks")
        << int(UIResizor::TopRight) << QList<QPoint>{{-30, 10}} << QMargins(0, 10, -30, 0);
    QTest::newRow("bottom-right below the minimum")
        << int(UIResizor::BottomRight) << QList<QPoint>(2, QPoint(-40, -25)) << QMargins(0, 0, -80, -40);
    // These two rows expect no change at all when the drag ends near the view's opposite edge.
    QTest::newRow("right handle at the view's left edge")
        << int(UIResizor::Right) << QList<QPoint>{{-134, 0}} << QMargins();
    QTest::newRow("left handle at the view's right edge")
        << int(UIResizor::Left) << QList<QPoint>{{555, 0}} << QMargins();
}

void NotesTest::handleResizesTheEditor()
{
    QFETCH(int, position);
    QFETCH(QList<QPoint>, steps);
    QFETCH(QMargins, edgeMoves);

    Chart chart;
    UITextWidget* note = chart.addNote(QPointF(10, 10));
    note->setEditMode(true);
    UITextEditor* editor = note->editor();
    const QRect start(40, 50, 100, 60);
    // The geometry is set by hand, so placeHandles is called to put the handles on the new frame
    // before dragHandle presses at a handle's centre.
    editor->setGeometry(start);
    note->selector()->placeHandles();

    UIResizor* handle = note->selector()->handle(position);
    QVERIFY(handle->isResizeEnabled());
    QCOMPARE(handle->target(), editor);
    dragHandle(handle, steps);

    // The expected rectangle is built from its corners, because QRect's right and bottom are
    // inclusive and each margin moves one edge.
    const QRect expected(QPoint(start.left() + edgeMoves.left(), start.top() + edgeMoves.top()),
                         QPoint(start.right() + edgeMoves.right(), start.bottom() + edgeMoves.bottom()));
    QCOMPARE(editor->geometry(), expected);
    // After the drag, the handles are placed again on the resized frame.
    QCOMPARE(note->selector()->handle(UIResizor::BottomRight)->pos(),
             QPoint(expected.x() + expected.width() - 2, expected.y() + expected.height() - 2));
}

void NotesTest::closingTheWindowWhileEditing()
{
    // The window deletes itself on close and takes the view with it. The view gets a null flow
    // document and a fresh multi-document, and the canvas is handed over through setCanvas.
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(window);
    QPointer<UIFlowchartView> view =
        new UIFlowchartView(XPtr<KFlowDoc>(), XPtr<KMultiFlowDoc>(new KMultiFlowDoc), nullptr, window);
    layout->addWidget(view);
    QPointer<UIFlowchartCanvas> canvas = new UIFlowchartCanvas(0, 0, 1000, 2000);
    view->setCanvas(canvas);
    window->resize(640, 480);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    XPtr<KBaseNote> model(new KBaseNote);
    auto* note = new UITextWidget(view, true);
    note->setNote(model);
    note->setEditMode(true);
    QTest::keyClicks(note->editor(), QStringLiteral("half written"));
    QPointer<UITextEditor> editor = note->editor();
    QPointer<UIResizor> handle = note->selector()->handle(UIResizor::Bottom);
    // The editor holds focus when the window closes, so the teardown runs while a text edit is
    // live.
    QVERIFY(editor->hasFocus());

    // WA_DeleteOnClose deletes through deleteLater, so QTRY_VERIFY waits for the event loop to run
    // it.
    window->close();
    QTRY_VERIFY(!view);
    QVERIFY(!canvas);
    QVERIFY(!editor);
    QVERIFY(!handle);
    // A count of 1 expects that only this test's XPtr still holds the model.
    QCOMPARE(model.ptr()->count(), 1);
}

void NotesTest::removingTheNoteWhileEditing()
{
    Chart chart;
    XPtr<KBaseNote> model(new KBaseNote);
    UITextWidget* note = chart.addNote(QPointF(30, 30), model);
    note->setEditMode(true);
    QPointer<UITextEditor> editor = note->editor();
    QList<QPointer<UIResizor>> handles;
    for (int position = UIResizor::TopLeft; position <= UIResizor::Left; ++position)
        handles << note->selector()->handle(position);

    // Deleting the note removes its editor and every handle at once, leaves the scene empty, and
    // releases the model.
    delete note;
    QVERIFY(!editor);
    for (const QPointer<UIResizor>& handle : handles)
        QVERIFY(!handle);
    QCOMPARE(model.ptr()->count(), 1);
    QVERIFY(chart.view.scene()->items().isEmpty());
}

void NotesTest::noteOutlivingItsView()
{
    // A scene may outlive one of its views: the view takes the editor and the
    // handles along, and the note must not delete them again.
    QGraphicsScene scene(0, 0, 1000, 2000);
    // The view is owned by the unique_ptr, while the scene lives on the stack and outlives it.
    auto view = std::make_unique<QGraphicsView>(&scene);
    view->show();
    auto* note = new UITextWidget(view.get(), true);
    note->setFont(Chart::noteFont());
    note->setEditMode(true);
    QTest::keyClicks(note->editor(), QStringLiteral("kept"));
    QPointer<UITextEditor> editor = note->editor();
    QPointer<UIResizor> handle = note->selector()->handle(UIResizor::TopLeft);

    // Destroying the view removes the editor and handles with it. Afterwards the note reports no
    // editor, entering edit mode does not make a new one, moving still works, and deleting the
    // note must not free the widgets a second time.
    view.reset();
    QVERIFY(!editor);
    QVERIFY(!handle);
    QVERIFY(!note->editor());
    note->setEditMode(false);
    note->setEditMode(true);
    QVERIFY(!note->editor());
    note->moveItemBy(5, 5);
    QCOMPARE(note->pos(), QPointF(5, 5));
    delete note;
}

TOLVANE_TEST_MAIN(NotesTest)

#include "tst_notes.moc"

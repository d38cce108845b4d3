#include "UIFlowchartCanvas.h"
#include "UIFlowchartView.h"

#include "TestMain.h"

#include "Bramble.h"
#include "KMultiFlowDoc.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class FlowchartViewTest : public QObject
{
    Q_OBJECT
private slots:
    void markSavedReportsUnmodified();
    void followsTheRunnersSteps();
    void ownsItsCanvas();
};

void FlowchartViewTest::markSavedReportsUnmodified()
{
    UIFlowchartView view(XPtr<KFlowDoc>(), XPtr<KMultiFlowDoc>(new KMultiFlowDoc), nullptr);
    QVERIFY(view.flow());
    QSignalSpy modified(&view, &UIFlowchartView::flowViewModified);
    view.writeToModel();
    QCOMPARE(modified.count(), 0);
    view.markSaved();
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.at(0).at(0).toBool(), false);
}

void FlowchartViewTest::followsTheRunnersSteps()
{
    Bramble runner;
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    UIFlowchartView view(doc->getDoc(KMultiFlowDoc::MainFlow), doc, &runner);
    QCOMPARE(view.flow(), doc->getDoc(KMultiFlowDoc::MainFlow));
    QSignalSpy nodeChanged(&view, &UIFlowchartView::nodeChanged);
    emit runner.finishedOneStep(true);
    emit runner.finishedOneStep(false);
    QCOMPARE(nodeChanged.count(), 2);
    QCOMPARE(nodeChanged.at(0).at(0).toBool(), true);
    QCOMPARE(nodeChanged.at(1).at(0).toBool(), false);
}

void FlowchartViewTest::ownsItsCanvas()
{
    QPointer<UIFlowchartCanvas> canvas = new UIFlowchartCanvas(0, 0, 1000, 2000);
    {
        UIFlowchartView view(XPtr<KFlowDoc>(), XPtr<KMultiFlowDoc>(new KMultiFlowDoc), nullptr);
        view.setCanvas(canvas);
        QCOMPARE(view.scene(), canvas.data());
        QCOMPARE(canvas->sceneRect(), QRectF(0, 0, 1000, 2000));
    }
    QVERIFY(!canvas);
}

TOLVANE_TEST_MAIN(FlowchartViewTest)

#include "tst_flowchartview.moc"

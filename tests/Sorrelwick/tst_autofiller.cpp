/*
 * Checks UIParaAutoFiller: getValue gives an empty string for unseen display text, the last
 * setValue per text wins, and texts differing only in case are kept apart, while instance()
 * returns one filler shared by every call.
 */
#include "UIParaAutoFiller.h"

#include "TestMain.h"

#include <QtTest>

class AutoFillerTest : public QObject
{
    Q_OBJECT
private slots:
    void remembersTheLastValueByDisplayText()
    {
        UIParaAutoFiller filler;
        QCOMPARE(filler.getValue("Output folder"), std::string());
        filler.setValue("Output folder", "/tmp/a");
        filler.setValue("Output folder", "/tmp/b");
        // Differs from "Output folder" only in case, so it is stored under its own key.
        filler.setValue("output folder", "/tmp/c");
        QCOMPARE(filler.getValue("Output folder"), std::string("/tmp/b"));
        QCOMPARE(filler.getValue("output folder"), std::string("/tmp/c"));
    }

    void oneInstanceForTheProcess()
    {
        UIParaAutoFiller::instance()->setValue("Target", "Release");
        QCOMPARE(UIParaAutoFiller::instance()->getValue("Target"), std::string("Release"));
    }
};

TOLVANE_TEST_MAIN(AutoFillerTest)
#include "tst_autofiller.moc"

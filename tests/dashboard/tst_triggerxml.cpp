/*
 * Checks how the two trigger kinds turn into XML and back again. Each case builds a
 * TimeTriggerItem or a FileTriggerItem through its setters and renders it with written(). Where
 * reading matters, the text goes through readBack(), which picks the type from the element's tag
 * with createTriggerItem() and then fills it with readXml(). Hand-made input is put together from
 * parameter() pieces to cover unknown, repeated, missing and loosely formatted values. A read
 * result is judged either by its getters or by writing it again and comparing the text.
 */
#include "TriggerItemFile.h"
#include "TriggerItemTime.h"

#include "TestMain.h"

#include <QDomDocument>
#include <QtTest>

namespace {

// Auto-formatting puts each Parameter on its own line, indented by four spaces, which is the exact
// layout writesParametersInOrder compares against. Comparing written text also lets other cases
// check a trigger without needing a getter for every field.
QString written(const TriggerItem& trigger)
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    trigger.writeXml(&writer);
    return text.trimmed(); // the writer opens a top-level element on a new line
}

// Returns a null QDomElement when the text is not well-formed XML, so callers get an empty element
// rather than a parse error.
QDomElement elementOf(const QString& xml)
{
    QDomDocument document;
    if (!document.setContent(xml))
        return {};
    return document.documentElement();
}

// Through the factory, as the project list reads its "triggers" element.
XPtr<TriggerItem> readBack(const QString& xml)
{
    const QDomElement element = elementOf(xml);
    XPtr<TriggerItem> trigger = createTriggerItem(element);
    // A trigger whose readXml reports failure is dropped. A null result therefore means either the
    // factory did not know the tag or reading refused the element.
    if (trigger && !trigger->readXml(element))
        return {};
    return trigger;
}

QString parameter(const QString& name, const QString& value)
{
    // Name and value go into the attributes unescaped, so callers pass only text without quotes,
    // ampersands or angle brackets. Escaping on the write side is checked separately, with a file
    // name that has them.
    return QStringLiteral("<Parameter Name=\"%1\" Value=\"%2\"/>").arg(name, value);
}

} // namespace

class TriggerXmlTest : public QObject
{
    Q_OBJECT
private slots:
    void writesParametersInOrder();
    void factoryKnowsTheTwoElements_data();
    void factoryKnowsTheTwoElements();
    void timeRoundTrip_data();
    void timeRoundTrip();
    void fileRoundTrip_data();
    void fileRoundTrip();
    void readingSkipsWhatItDoesNotKnow();
    void readingOlderAndOddValues_data();
    void readingOlderAndOddValues();
    void unknownFileKindStaysUnknown();
    void wrongElementChangesNothing();
    void cloneIsAFreshIndependentCopy();
};

// Every field is written whatever the kind, in a fixed order. A weekly trigger still writes
// dayOfMonth and everyNDays, and the week days keep the order they were set in, 5,1,3, with no
// sorting.
void TriggerXmlTest::writesParametersInOrder()
{
    TimeTriggerItem time;
    time.setTimeTriggerType(TimeTriggerItem::Weekly);
    // QTime(7, 5, 3) has to come out zero-padded as 07:05:03.
    time.setBuildTime(QTime(7, 5, 3));
    time.setDayOfMonth(12);
    time.setEveryNDays(2);
    time.setEveryNWeeks(3);
    time.setWeekDayList({5, 1, 3});
    QCOMPARE(written(time), QStringLiteral("<TimeTriggerItem>\n"
                                           "    <Parameter Name=\"timeTriggerType\" Value=\"WeeklyTimeTrigger\"/>\n"
                                           "    <Parameter Name=\"buildTime\" Value=\"07:05:03\"/>\n"
                                           "    <Parameter Name=\"dayOfMonth\" Value=\"12\"/>\n"
                                           "    <Parameter Name=\"everyNDays\" Value=\"2\"/>\n"
                                           "    <Parameter Name=\"everyNWeeks\" Value=\"3\"/>\n"
                                           "    <Parameter Name=\"weekDayList\" Value=\"5,1,3\"/>\n"
                                           "</TimeTriggerItem>"));

    FileTriggerItem file;
    file.setFileTriggerType(FileTriggerItem::FileNotExist);
    // The file name carries an ampersand and double quotes, which the writer turns into &amp; and
    // &quot; inside the attribute.
    file.setTriggerFileName(QStringLiteral("/srv/a & \"b\".tvp"));
    // A negative modification time is written as given, -5, with no clamping to zero.
    file.setFileModfiedTime(-5);
    QCOMPARE(written(file), QStringLiteral("<FileTriggerItem>\n"
                                           "    <Parameter Name=\"fileTriggerType\" Value=\"FileNotExist\"/>\n"
                                           "    <Parameter Name=\"triggerFileName\" Value=\"/srv/a &amp; &quot;b&quot;.tvp\"/>\n"
                                           "    <Parameter Name=\"fileModfiedTime\" Value=\"-5\"/>\n"
                                           "</FileTriggerItem>"));
}

void TriggerXmlTest::factoryKnowsTheTwoElements_data()
{
    QTest::addColumn<QString>("xml");
    // The time element gives typeId 0 and the file element gives 1.
    QTest::addColumn<int>("typeId"); // -1: none
    QTest::newRow("time") << "<TimeTriggerItem/>" << 0;
    QTest::newRow("file") << "<FileTriggerItem/>" << 1;
    // Any other tag, and the right tag in different letter case, gives no trigger, so tag matching
    // is exact.
    QTest::newRow("other tag") << "<CronTriggerItem/>" << -1;
    QTest::newRow("tag case") << "<timetriggeritem/>" << -1;
}

void TriggerXmlTest::factoryKnowsTheTwoElements()
{
    QFETCH(QString, xml);
    QFETCH(int, typeId);
    const XPtr<TriggerItem> trigger = createTriggerItem(elementOf(xml));
    QCOMPARE(trigger ? trigger->typeId() : -1, typeId);
}

void TriggerXmlTest::timeRoundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QTime>("buildTime");
    QTest::addColumn<int>("number"); // dayOfMonth, everyNDays + 1, everyNWeeks + 2
    QTest::addColumn<QList<int>>("days");
    // daysRead is what comes back; it differs from days only when the list was empty.
    QTest::addColumn<QList<int>>("daysRead");
    QTest::newRow("daily") << int(TimeTriggerItem::Daily) << QTime(23, 59, 59) << 1 << QList<int>{1, 2, 3, 4, 5, 6, 7}
                           << QList<int>{1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("weekly, own order") << int(TimeTriggerItem::Weekly) << QTime(0, 0) << 0 << QList<int>{7, 2}
                                       << QList<int>{7, 2};
    // With number 31, dayOfMonth reads 31, everyNDays 32 and everyNWeeks 33, so none of the three
    // is limited to a range.
    QTest::newRow("monthly") << int(TimeTriggerItem::Monthly) << QTime(12, 30, 1) << 31 << QList<int>{3}
                             << QList<int>{3};
    // An empty list is written as an empty Value. Reading splits that into one empty piece, which
    // becomes the single day 0.
    QTest::newRow("empty day list reads as {0}") << int(TimeTriggerItem::Weekly) << QTime(8, 0) << 2 << QList<int>{}
                                                 << QList<int>{0};
    // A null QTime is written as empty text and reads back as an invalid time, so only its
    // validity is compared.
    QTest::newRow("null time") << int(TimeTriggerItem::Daily) << QTime() << 5 << QList<int>{1} << QList<int>{1};
    // Kind 9 matches no named kind. It is written under the daily name and so reads back as Daily.
    QTest::newRow("unknown kind writes daily") << 9 << QTime(6, 0) << 1 << QList<int>{1} << QList<int>{1};
}

void TriggerXmlTest::timeRoundTrip()
{
    QFETCH(int, type);
    QFETCH(QTime, buildTime);
    QFETCH(int, number);
    QFETCH(QList<int>, days);
    QFETCH(QList<int>, daysRead);
    TimeTriggerItem trigger;
    trigger.setTimeTriggerType(type);
    trigger.setBuildTime(buildTime);
    trigger.setDayOfMonth(number);
    trigger.setEveryNDays(number + 1);
    trigger.setEveryNWeeks(number + 2);
    trigger.setWeekDayList(days);

    const XPtr<TriggerItem> item = readBack(written(trigger));
    // dynamic_xptr_cast gives a null pointer when the factory built the other type, and QVERIFY
    // then catches it.
    const XPtr<TimeTriggerItem> read = dynamic_xptr_cast<TimeTriggerItem>(item);
    QVERIFY(read);
    QCOMPARE(read->timeTriggerType(), type == 9 ? int(TimeTriggerItem::Daily) : type);
    QCOMPARE(read->buildTime().isValid(), buildTime.isValid());
    if (buildTime.isValid())
        QCOMPARE(read->buildTime(), buildTime);
    QCOMPARE(read->dayOfMonth(), number);
    QCOMPARE(read->everyNDays(), number + 1);
    QCOMPARE(read->everyNWeeks(), number + 2);
    QCOMPARE(read->weekDayList(), daysRead);
}

void TriggerXmlTest::fileRoundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("seen");
    QTest::newRow("exists") << int(FileTriggerItem::FileExist) << "/tmp/x.tvp" << qint64(0);
    QTest::newRow("modified, seen") << int(FileTriggerItem::FileModified) << "/home/ä ö/build \"1\".tvp"
                                    << qint64(1765000000);
    // This value does not fit in 32 bits, so the row shows the full 64-bit value survives being
    // turned into text.
    QTest::newRow("modified, after 2038") << int(FileTriggerItem::FileModified) << "rel/x.tvp"
                                          << qint64(4102444800);
    // An empty path and -1 also have to round-trip unchanged.
    QTest::newRow("does not exist") << int(FileTriggerItem::FileNotExist) << "" << qint64(-1);
}

void TriggerXmlTest::fileRoundTrip()
{
    QFETCH(int, type);
    QFETCH(QString, path);
    QFETCH(qint64, seen);
    FileTriggerItem trigger;
    trigger.setFileTriggerType(type);
    trigger.setTriggerFileName(path);
    trigger.setFileModfiedTime(seen);

    const QString text = written(trigger);
    const XPtr<FileTriggerItem> read = dynamic_xptr_cast<FileTriggerItem>(readBack(text));
    QVERIFY(read);
    QCOMPARE(read->fileTriggerType(), type);
    QCOMPARE(read->triggerFileName(), path);
    QCOMPARE(read->fileModfiedTime(), seen);
    // Writing the read-back trigger must give identical text, so write, read, write is stable,
    // including the escaped quotes and non-ASCII letters in the path.
    QCOMPARE(written(*read), text);
}

// Unknown names and other tags are passed over; a name given twice keeps its
// last value; a missing Value is empty text.
void TriggerXmlTest::readingSkipsWhatItDoesNotKnow()
{
    // Traced through: the Note element is ignored despite its Name, and colour and DayOfMonth
    // match no field name exactly. The Parameter without a Name is skipped, and of the two
    // dayOfMonth entries the later one, 5, wins.
    const QString xml = QStringLiteral("<TimeTriggerItem>") + parameter("timeTriggerType", "MonthlyTimeTrigger")
                        + QStringLiteral("<Note Name=\"dayOfMonth\" Value=\"9\"/>") + parameter("colour", "red")
                        + parameter("DayOfMonth", "8") + parameter("dayOfMonth", "4")
                        + QStringLiteral("<Parameter Value=\"3\"/>") + parameter("dayOfMonth", "5")
                        + QStringLiteral("<Parameter Name=\"everyNDays\"/>") + parameter("buildTime", "06:07:08")
                        + QStringLiteral("</TimeTriggerItem>");
    const XPtr<TimeTriggerItem> read = dynamic_xptr_cast<TimeTriggerItem>(readBack(xml));
    QVERIFY(read);
    QCOMPARE(read->timeTriggerType(), int(TimeTriggerItem::Monthly));
    QCOMPARE(read->dayOfMonth(), 5);
    // everyNDays had a Parameter with no Value, which reads as empty text and so as 0.
    QCOMPARE(read->everyNDays(), 0);
    // everyNWeeks and weekDayList never appear in the input, so they keep a fresh trigger's
    // defaults: 1, and all seven days.
    QCOMPARE(read->everyNWeeks(), 1);
    QCOMPARE(read->buildTime(), QTime(6, 7, 8));
    QCOMPARE(read->weekDayList(), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
}

void TriggerXmlTest::readingOlderAndOddValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // the value as the trigger writes it back
    // A time without seconds or in 12-hour form is normalised to HH:mm:ss. An unreadable time
    // becomes a null time, which is written as empty.
    QTest::newRow("time without seconds") << "buildTime" << "21:15" << "21:15:00";
    QTest::newRow("12-hour time") << "buildTime" << "9:15 PM" << "21:15:00";
    QTest::newRow("unreadable time") << "buildTime" << "evening" << "";
    QTest::newRow("unknown kind name reads daily") << "timeTriggerType" << "HourlyTimeTrigger" << "DailyTimeTrigger";
    QTest::newRow("kind name case matters") << "timeTriggerType" << "weeklytimetrigger" << "DailyTimeTrigger";
    // Numbers and list pieces that are not integers read as 0. Empty pieces are kept rather than
    // dropped, so 1,,x,7 keeps four entries.
    QTest::newRow("number not a number") << "everyNDays" << "two" << "0";
    QTest::newRow("empty day list") << "weekDayList" << "" << "0";
    QTest::newRow("empty and odd pieces kept") << "weekDayList" << "1,,x,7" << "1,0,0,7";
}

void TriggerXmlTest::readingOlderAndOddValues()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // Each case reads one Parameter into an otherwise empty element, so every other field takes
    // its default. The check looks only for that one written Parameter with the expected value.
    const XPtr<TriggerItem> read =
        readBack(QStringLiteral("<TimeTriggerItem>") + parameter(name, value) + QStringLiteral("</TimeTriggerItem>"));
    QVERIFY(read);
    const QString text = written(*read);
    QVERIFY2(text.contains(parameter(name, expected)), qPrintable(text));
}

void TriggerXmlTest::unknownFileKindStaysUnknown()
{
    // FileChanged is not one of the known kind names.
    const QString xml = QStringLiteral("<FileTriggerItem>") + parameter("fileTriggerType", "FileChanged")
                        + parameter("triggerFileName", "/") + QStringLiteral("</FileTriggerItem>");
    const XPtr<FileTriggerItem> read = dynamic_xptr_cast<FileTriggerItem>(readBack(xml));
    QVERIFY(read);
    QCOMPARE(read->fileTriggerType(), int(FileTriggerItem::UnknownType));
    // An unknown kind has no description text.
    QCOMPARE(read->description(), QString());
    // An unknown kind does not fire on check, given a null last time and the current time, even
    // for a path that exists.
    QVERIFY(!read->check(QDateTime(), QDateTime::currentDateTime()).fires); // "/" exists

    const QString text = written(*read);
    // The unknown kind is written under the name FileTriggerUnkownType. Reading that name back
    // gives UnknownType again, so the value survives a save.
    QVERIFY2(text.contains(QLatin1String("Value=\"FileTriggerUnkownType\"")), qPrintable(text));
    const XPtr<FileTriggerItem> again = dynamic_xptr_cast<FileTriggerItem>(readBack(text));
    QVERIFY(again);
    QCOMPARE(again->fileTriggerType(), int(FileTriggerItem::UnknownType));
}

void TriggerXmlTest::wrongElementChangesNothing()
{
    TimeTriggerItem time;
    time.setBuildTime(QTime(1, 2, 3));
    const QString timeBefore = written(time);
    // readXml on an element of the other kind returns false. Comparing the written text before and
    // after shows that no field, here buildTime or triggerFileName, was taken from it.
    QVERIFY(!time.readXml(elementOf(QStringLiteral("<FileTriggerItem>") + parameter("buildTime", "04:05:06")
                                    + QStringLiteral("</FileTriggerItem>"))));
    QCOMPARE(written(time), timeBefore);

    FileTriggerItem file;
    file.setTriggerFileName(QStringLiteral("/a"));
    const QString fileBefore = written(file);
    QVERIFY(!file.readXml(elementOf(QStringLiteral("<TimeTriggerItem>") + parameter("triggerFileName", "/b")
                                    + QStringLiteral("</TimeTriggerItem>"))));
    QCOMPARE(written(file), fileBefore);
}

void TriggerXmlTest::cloneIsAFreshIndependentCopy()
{
    XPtr<TimeTriggerItem> time(new TimeTriggerItem);
    time->setTimeTriggerType(TimeTriggerItem::Weekly);
    time->setBuildTime(QTime(3, 4, 5));
    time->setWeekDayList({2, 4});
    // clone returns a new object held only by the returned handle, so its count is 1 rather than
    // shared with time.
    const XPtr<TriggerItem> copy = time->clone();
    QCOMPARE(copy->count(), 1); // only this handle
    QCOMPARE(written(*copy), written(*time));
    // Changing the copy's week days leaves the original's list as it was, so the list is not
    // shared between them.
    dynamic_xptr_cast<TimeTriggerItem>(copy)->setWeekDayList({6});
    QCOMPARE(time->weekDayList(), (QList<int>{2, 4}));

    XPtr<FileTriggerItem> file(new FileTriggerItem);
    file->setFileTriggerType(FileTriggerItem::FileModified);
    file->setTriggerFileName(QStringLiteral("/x"));
    file->setFileModfiedTime(42);
    const XPtr<TriggerItem> fileCopy = file->clone();
    QCOMPARE(written(*fileCopy), written(*file));
    dynamic_xptr_cast<FileTriggerItem>(fileCopy)->setFileModfiedTime(43);
    // Q_INT64_C gives the literal the same 64-bit type as the getter, so the types QCOMPARE sees
    // agree.
    QCOMPARE(file->fileModfiedTime(), Q_INT64_C(42));
}

TOLVANE_TEST_MAIN(TriggerXmlTest)
#include "tst_triggerxml.moc"

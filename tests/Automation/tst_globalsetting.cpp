#include "AppPaths.h"
#include "UIGlobalSetting.h"

#include "TestMain.h"

#include <QSettings>
#include <QtTest>

class TestGlobalSetting : public QObject
{
    Q_OBJECT
private:
    QString m_file;

    void writeFile(const QMap<QString, QString>& values)
    {
        QFile::remove(m_file);
        QSettings settings(m_file, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
    }

private slots:
    void init()
    {
        m_file = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory("settings") + "/global.ini";
    }

    void typedGet_data()
    {
        QTest::addColumn<QString>("stored"); // empty: key missing
        QTest::addColumn<int>("asInt");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<QString>("asText");
        QTest::newRow("missing") << QString() << 318 << true << "default";
        QTest::newRow("number") << "200" << 200 << true << "200";
        QTest::newRow("not a number") << "wide" << 0 << false << "wide";
        QTest::newRow("zero") << "0" << 0 << false << "0";
        QTest::newRow("two") << "2" << 2 << true << "2";
        QTest::newRow("empty value") << "" << 0 << false << "";
    }

    void typedGet()
    {
        QFETCH(QString, stored);
        QFETCH(int, asInt);
        QFETCH(bool, asBool);
        QFETCH(QString, asText);
        QMap<QString, QString> values;
        if (!stored.isNull())
            values.insert("Key", stored);
        writeFile(values);
        UIGlobalSetting setting(m_file);
        QCOMPARE(setting.get("Key", 318), asInt);
        QCOMPARE(setting.get("Key", true), asBool);
        QCOMPARE(setting.get("Key", "default"), asText);
    }

    void setStoresText()
    {
        UIGlobalSetting setting(m_file);
        setting.set("Snap", true);
        setting.set("Width", 320);
        setting.set("Name", "Grüße");
        QCOMPARE(setting.get("Snap", QString()), QString("1"));
        QCOMPARE(setting.get("Width", QString()), QString("320"));
        QCOMPARE(setting.get("Name", QString()), QString("Grüße"));
    }

    void valuesReachTheFileAtExit()
    {
        {
            UIGlobalSetting setting(m_file);
            setting.set("NodeWidth", 400);
        } // destroyed as at program exit, without write()
        UIGlobalSetting again(m_file);
        QCOMPARE(again.get("NodeWidth", 318), 400);
    }

    // Two programs change different keys: both changes survive.
    void twoStoresKeepEachOthersKeys()
    {
        writeFile({{"Shared", "old"}, {"DateFormat", "yyyy.MM.dd"}});
        UIGlobalSetting editor(m_file);
        UIGlobalSetting dashboard(m_file);
        editor.set("NodeWidth", 500);
        editor.write();
        dashboard.set("Shared", "new");
        dashboard.write();
        UIGlobalSetting reader(m_file);
        QCOMPARE(reader.get("NodeWidth", 0), 500);
        QCOMPARE(reader.get("Shared", ""), QString("new"));
        QCOMPARE(reader.get("DateFormat", ""), QString("yyyy.MM.dd"));
    }

    void sectionKeys()
    {
        writeFile({{"Window/Geometry", "abc"}});
        UIGlobalSetting setting(m_file);
        QCOMPARE(setting.get("Window/Geometry", ""), QString("abc"));
    }

    void dateTimeTexts()
    {
        writeFile({});
        UIGlobalSetting setting(m_file);
        const QDateTime moment(QDate(2026, 12, 8), QTime(1, 39, 5));
        QCOMPARE(setting.getDateTimeString(moment), QString("2026.12.08 01::39::05"));
        QCOMPARE(setting.getDateTimeFromString("2026.12.08 01::39::05"), moment);
        QCOMPARE(setting.getDateString(moment.date()), QString("2026.12.08"));
        QCOMPARE(setting.getTimeString(moment.time()), QString("01::39::05"));
        QVERIFY(!setting.getDateTimeFromString("garbage").isValid());
    }

    void emptyFormatFallsBackToSystemForms()
    {
        writeFile({{"DateFormat", ""}});
        UIGlobalSetting setting(m_file);
        const QDateTime moment(QDate(2026, 12, 8), QTime(1, 39, 0));
        QCOMPARE(setting.getDateTimeString(moment), QLocale::system().toString(moment, QLocale::ShortFormat));
        QCOMPARE(setting.getDateString(moment.date()), moment.date().toString(Qt::TextDate));
        QCOMPARE(setting.getDateTimeFromString(setting.getDateTimeString(moment)).date(), moment.date());
    }

    void instanceUsesTheGlobalSettingFile()
    {
        const QString file = QString::fromStdString(GetGlobalSettingFile());
        QVERIFY(file.startsWith(Tolvane::Testing::TestEnvironment::current()->configDirectory()));
        UIGlobalSetting::instance().set("FromInstance", 7);
        UIGlobalSetting::instance().write();
        QSettings settings(file, QSettings::IniFormat);
        QCOMPARE(settings.value("FromInstance").toString(), QString("7"));
    }
};

TOLVANE_TEST_MAIN(TestGlobalSetting)
#include "tst_globalsetting.moc"

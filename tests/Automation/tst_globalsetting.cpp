#include "AppPaths.h"
#include "UIGlobalSetting.h"

#include "SmallFileSystem.h"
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

    // Keys and values that need escaping come back the same through this
    // store and through QSettings, which other tools may read the file with.
    void readsBackWhatItWrites_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "Width" << "320";
        QTest::newRow("empty") << "Empty" << "";
        QTest::newRow("commas, semicolons, equals") << "List" << "a, b; c = d";
        QTest::newRow("blanks around") << "Spaced" << "  two  ";
        QTest::newRow("quotes and backslashes") << "Path" << "C:\\dir\\\"x\"\\";
        QTest::newRow("line breaks and a tab") << "Lines" << "one\ntwo\r\nthree\tfour";
        QTest::newRow("control then a hex digit") << "Control" << QString("a") + QChar(1) + "Fb" + QChar(0) + "7";
        QTest::newRow("at signs") << "At" << "@Variant(x)";
        QTest::newRow("non-ASCII") << "Name" << "Grüße 😀 €";
        QTest::newRow("non-ASCII key") << "Größe/Schlüssel ä" << "x";
        QTest::newRow("section key") << "Window/Geometry/Main" << "1,2";
        QTest::newRow("general section") << "General/Key" << "g";
        QTest::newRow("odd key") << "a key=with;odd%chars" << "v";
    }

    void readsBackWhatItWrites()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // A list, as a person writes one.
        QFile handWritten(m_file);
        QVERIFY(handWritten.open(QIODevice::WriteOnly));
        handWritten.write("[General]\nOther=kept, as a list\n");
        handWritten.close();
        {
            UIGlobalSetting setting(m_file);
            setting.set(key, value);
            QVERIFY(setting.write());
        }
        UIGlobalSetting again(m_file);
        QCOMPARE(again.get(key, "<missing>"), value);
        QSettings settings(m_file, QSettings::IniFormat);
        QCOMPARE(settings.value(key).toString(), value);
        QCOMPARE(settings.value("Other").toStringList(), (QStringList{"kept", "as a list"}));
        QCOMPARE(settings.allKeys().size(), 2);
    }

    // The disk fills up while the store writes: write() answers false, the
    // file stays as it was, and the change is written once there is room.
    void writeOnAFullFileSystem_data()
    {
        QTest::addColumn<int>("freeBytes");
        QTest::newRow("no room") << 0;
        QTest::newRow("room for a page") << 4096;
    }

    void writeOnAFullFileSystem()
    {
        QFETCH(int, freeBytes);
        Tolvane::Testing::SmallFileSystem disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.errorString()));
        m_file = disk.filePath("global.ini");
        writeFile({{"DateFormat", "yyyy.MM.dd"}});
        QFile oldFile(m_file);
        QVERIFY(oldFile.open(QIODevice::ReadOnly));
        const QByteArray old = oldFile.readAll();
        oldFile.close();

        UIGlobalSetting setting(m_file);
        // About 10 KB: more than a page, less than one write buffer.
        for (int i = 0; i < 40; ++i)
            setting.set(QString("Key%1").arg(i), QString(200, 'v'));
        QVERIFY(disk.leaveFree(freeBytes));
        QVERIFY(!setting.write());
        disk.makeRoom();

        QFile file(m_file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"global.ini"});

        QVERIFY(setting.write());
        UIGlobalSetting reader(m_file);
        QCOMPARE(reader.get("Key39", ""), QString(200, 'v'));
        QCOMPARE(reader.get("DateFormat", ""), QString("yyyy.MM.dd"));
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

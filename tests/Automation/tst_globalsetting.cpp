/*
 * Tests UIGlobalSetting, a key-value store over an INI file, together with SettingsIniForm's
 * parser, using QSettings as the reference. The cases cover typed reads with defaults, writing on
 * destruction, merging changes from several stores or processes into one file, matching QSettings
 * on generated, hand-written and random files, date and time texts, and a failed write on a full
 * file system. Helpers turn each value into a type-tagged text, so that two readings compare as
 * plain string maps. init gives each slot its path in m_file, and writeFile fills that file
 * through QSettings. One slot forks two writer processes, and another mounts a small file system
 * and skips when it cannot.
 */
#include "AppPaths.h"
#include "SettingsIniForm.h"
#include "UIGlobalSetting.h"

#include "FileTimes.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A value as the store sees it: its type, and its text or list of texts.
QString shown(const QVariant& value)
{
    // A string list is joined with a control character that is unlikely to occur in values, so
    // lists that split their items differently still compare as different.
    if (value.typeId() == QMetaType::QStringList)
        return QStringLiteral("list:") + value.toStringList().join(QChar(0x1f));
    // Every other value is tagged with its type name, so the text "42" and the int 42 read
    // differently.
    return QString::fromLatin1(value.typeName()) + QLatin1Char(':') + value.toString();
}

// What QSettings reads from `bytes`, through a file of its own: QSettings
// keeps one parsed copy per file name.
QMap<QString, QString> readByQSettings(const QByteArray& bytes, bool* formatError)
{
    // The counter gives each call its own directory and so its own file name. It keeps rising
    // across all rows and slots.
    static int count = 0;
    const QString file = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory(
                             QStringLiteral("qsettings-%1").arg(++count))
                         + QStringLiteral("/read.ini");
    QFile out(file);
    // A failed write returns a map with a single error entry, which cannot match the other
    // reading, so the comparison fails and shows the file name.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return {{"<error>", "cannot write " + file}};
    out.close();
    // The status is read right after construction, before anything could write to the file.
    const QSettings settings(file, QSettings::IniFormat);
    *formatError = settings.status() == QSettings::FormatError;
    QMap<QString, QString> values;
    for (const QString& key : settings.allKeys())
        values.insert(key, shown(settings.value(key)));
    return values;
}

// Runs the form's parser on the same bytes. parse returns false on a format error, and whatever it
// put into parsed is still compared, just as QSettings' keys are.
QMap<QString, QString> readByForm(const QByteArray& bytes, bool* formatError)
{
    QMap<QString, QVariant> parsed;
    *formatError = !SettingsIniForm::parse(bytes, parsed);
    QMap<QString, QString> values;
    for (auto it = parsed.constBegin(); it != parsed.constEnd(); ++it)
        values.insert(it.key(), shown(it.value()));
    return values;
}

// Truncate drops the old content, and success needs every byte written, so a short write gives
// false.
bool writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An unreadable file gives empty bytes, which makes any later content check fail.
QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// init runs before every slot and before every data row, so each case starts with m_file set.
class TestGlobalSetting : public QObject
{
    Q_OBJECT
private:
    // The path of the settings file the current case works on. writeOnAFullFileSystem points it at
    // the small file system.
    QString m_file;

    // Starts from no file and lets QSettings write the values. QSettings writes them when it is
    // destroyed at the end of this call, so the file is complete before any store opens it.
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
        // A missing key gives each default: 318, true and "default". Stored texts are read as the
        // asked type: "wide" and the empty text give 0 and false, and only a nonzero number gives
        // true.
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
        // A null QString marks the missing-key row. An empty but non-null text stores an empty
        // value, which reads differently from a missing key.
        if (!stored.isNull())
            values.insert("Key", stored);
        writeFile(values);
        UIGlobalSetting setting(m_file);
        // The type of the default selects the conversion, so one stored text is read as an int, a
        // bool and a text.
        QCOMPARE(setting.get("Key", 318), asInt);
        QCOMPARE(setting.get("Key", true), asBool);
        QCOMPARE(setting.get("Key", "default"), asText);
    }

    void setStoresText()
    {
        UIGlobalSetting setting(m_file);
        // Values are kept as text: true reads back as "1", an int as its decimal digits, and
        // non-ASCII text unchanged.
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
        // A new store on the same path finds 400, which shows that the destructor put the change
        // in the file.
        UIGlobalSetting again(m_file);
        QCOMPARE(again.get("NodeWidth", 318), 400);
    }

    // Two programs change different keys: both changes survive.
    void twoStoresKeepEachOthersKeys()
    {
        // Both stores open before either one writes, so the dashboard's view predates the editor's
        // write. Its write has to merge with the file on disk, or the editor's key would be lost.
        writeFile({{"Shared", "old"}, {"DateFormat", "yyyy.MM.dd"}});
        UIGlobalSetting editor(m_file);
        UIGlobalSetting dashboard(m_file);
        editor.set("NodeWidth", 500);
        editor.write();
        dashboard.set("Shared", "new");
        dashboard.write();
        // A third store reads the merged file: the editor's new key, the dashboard's changed key
        // and the untouched DateFormat.
        UIGlobalSetting reader(m_file);
        QCOMPARE(reader.get("NodeWidth", 0), 500);
        QCOMPARE(reader.get("Shared", ""), QString("new"));
        QCOMPARE(reader.get("DateFormat", ""), QString("yyyy.MM.dd"));
    }

    // The case above again and again, each time with a file of the same
    // size: a store reads what is on disk, also when a rewrite left the
    // file's size and time as they were.
    void storesSeeSameSizeRewrites()
    {
        for (int round = 0; round < 300; ++round) {
            // The same bytes are written each round, so a store can tell a change only from the
            // content, not from the size.
            QVERIFY(writeWholeFile(m_file, "[General]\nDateFormat=yyyy.MM.dd\nShared=old\n"));
            UIGlobalSetting editor(m_file);
            UIGlobalSetting dashboard(m_file);
            // This read makes the dashboard load the file before the editor writes, so its later
            // write has to notice the editor's rewrite.
            QCOMPARE(dashboard.get("Shared", ""), QString("old"));
            editor.set("NodeWidth", 500);
            QVERIFY(editor.write());
            dashboard.set("Shared", "new");
            QVERIFY(dashboard.write());
            UIGlobalSetting reader(m_file);
            QCOMPARE(reader.get("NodeWidth", 0), 500);
            QCOMPARE(reader.get("Shared", ""), QString("new"));
            QCOMPARE(reader.get("DateFormat", ""), QString("yyyy.MM.dd"));
        }
    }

    // Two programs write a key each, in turns, with values of one size, on
    // a file system whose timestamps leave the file's time as it was: no
    // write of either is lost.
    void twoProgramsWriteInTurns()
    {
        constexpr int Rounds = 300;
        QVERIFY(writeWholeFile(m_file, "[General]\nDateFormat=yyyy.MM.dd\n"));
        // The file's time is pinned here and again after every turn, so neither writer can detect
        // the other's write from the timestamp.
        QVERIFY(Tolvane::Testing::pinModificationTime(m_file));
        // Per child: its pid and the parent's ends of two pipes, one sending round numbers in and
        // one bringing a one-byte answer back. A value of -1 marks a part that was not set up.
        struct Writer
        {
            pid_t pid = -1;
            int commands = -1;
            int answers = -1;
        };
        // Each program keeps running between its turns, as an editor does.
        const auto startWriter = [this](const QString& key) {
            Writer writer;
            int commands[2];
            int answers[2];
            // If either pipe cannot be made, pid stays -1, and the round loop reports a failed
            // writer in the first round.
            if (::pipe(commands) != 0 || ::pipe(answers) != 0)
                return writer;
            // fork returns 0 in the child and the child's pid in the parent. A failure gives -1,
            // which the round loop also treats as a failed writer.
            writer.pid = ::fork();
            if (writer.pid == 0) {
                ::close(commands[1]);
                ::close(answers[0]);
                // The child runs until the command pipe closes or a read comes back short. It
                // stores its key with the round number zero-padded to four digits, for example
                // "0007" for round 7, so every value has the same length.
                int round = 0;
                while (::read(commands[0], &round, sizeof round) == sizeof round) {
                    // A new store each round is constructed after the other writer's turn, so it
                    // starts from the file as it is now.
                    UIGlobalSetting store(m_file);
                    store.set(key, QStringLiteral("%1").arg(round, 4, 10, QLatin1Char('0')));
                    const char answer = store.write() ? 'y' : 'n';
                    // On a failed answer the child leaves the loop. _exit then ends it without
                    // running the destructors and exit handlers it inherited from the parent.
                    if (::write(answers[1], &answer, 1) != 1)
                        break;
                }
                ::_exit(0);
            }
            ::close(commands[0]);
            ::close(answers[1]);
            // The parent keeps only the write end of the command pipe and the read end of the
            // answer pipe.
            writer.commands = commands[1];
            writer.answers = answers[0];
            return writer;
        };
        const QList<Writer> writers{startWriter("First"), startWriter("Second")};
        // One turn sends the round number, blocks until the one-byte answer arrives, and succeeds
        // only on 'y'. A closed or failing pipe gives false.
        const auto turn = [](const Writer& writer, int round) {
            char answer = 0;
            return ::write(writer.commands, &round, sizeof round) == sizeof round && ::read(writer.answers, &answer, 1) == 1
                   && answer == 'y';
        };
        QString failure;
        // First writes, then Second, and the file is checked only after both, so each round's file
        // must hold both of this round's values.
        for (int round = 1; round <= Rounds && failure.isEmpty(); ++round) {
            for (const Writer& writer : writers) {
                if (writer.pid < 0 || !turn(writer, round)
                    || !Tolvane::Testing::pinModificationTime(m_file)) {
                    failure = QStringLiteral("a writer failed in round %1").arg(round);
                    break;
                }
            }
            const QByteArray bytes = readWholeFile(m_file);
            // The expected text for this round is the padded number in quotes followed by a
            // newline, for example "0042" for round 42.
            const QByteArray value = '"' + QByteArray::number(round).rightJustified(4, '0') + "\"\n";
            // Each key must carry this round's value, and DateFormat its first quoted text, so a
            // writer that saved from an old copy shows up as a lost key.
            for (const QByteArray key : {"First=", "Second=", "DateFormat="}) {
                if (!bytes.contains(key + (key == "DateFormat=" ? QByteArray("\"yyyy.MM.dd\"\n") : value)))
                    failure = QStringLiteral("round %1: %2 lost:\n%3").arg(round).arg(key, bytes);
            }
        }
        // Each writer ends when it sees no more commands; the later one holds
        // the earlier one's pipe too, so all are closed before any wait.
        for (const Writer& writer : writers) {
            ::close(writer.commands);
            ::close(writer.answers);
        }
        // Only children that were actually forked are waited for. Their exit status is not
        // checked.
        for (const Writer& writer : writers) {
            int status = 0;
            if (writer.pid > 0)
                ::waitpid(writer.pid, &status, 0);
        }
        // The verdict comes last, so the children are reaped even after a failure.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Files that QSettings wrote, or a person: the store reads every key
    // and value as QSettings does, and a merge writes them back unchanged.
    void readsAsQSettingsDoes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString written =
            Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory("written") + "/written.ini";
        // The first row is whatever QSettings itself writes for strings with special characters,
        // bytes, a size, numbers, a date-time, lists, and keys with sections or non-ASCII letters.
        QSettings writer(written, QSettings::IniFormat);
        writer.setValue("Text", "Grüße, \"quoted\"; a=b \\ end ");
        writer.setValue("Lines", "one\ntwo\r\n\tthree\x01" "F");
        writer.setValue("At", "@at");
        writer.setValue("Empty", "");
        writer.setValue("Window/Geometry", QByteArray("\x01\x02\xff binary"));
        writer.setValue("Window/Size", QSize(3, 4));
        writer.setValue("Number", 42);
        writer.setValue("Flag", true);
        writer.setValue("Moment", QDateTime(QDate(2026, 12, 8), QTime(1, 2, 3)));
        writer.setValue("List", QStringList{"a", " b", "c,d", "@e"});
        writer.setValue("Mixed", QVariantList{1, "x"});
        writer.setValue("General/Key", "g");
        writer.setValue("Schlüssel mit/Größe%", "k");
        // sync puts the file on disk before it is read into the row.
        writer.sync();
        QTest::newRow("written by QSettings") << readWholeFile(written);
        // A hand-written file with comments, spaced section names, quoting, commas, line
        // continuations, backslash escapes, percent-encoded names, @-typed values, a duplicate key
        // and all three line endings.
        QTest::newRow("written by hand")
            << QByteArray("\xEF\xBB\xBF; comment\n  [ window ]  \n  width = 320 ; after\nheight=\"2\" \"0\"\n"
                          "list = a , b,, \" c \" \n#hash=1\n\n[General]\nname = Grüße \\\n  more\n"
                          "Path=C:\\\\dir\\x41g\\101\\q\n[%general]\nk=v\n[a\\b]\nc%2Fd%U00e4=e\n"
                          "blank=   \nat=@@x\nat2=@String(s)\ninvalid=@Invalid()\n"
                          "size=@Size(1 2)\nrect=@Rect(1 2 3 4)\npoint=@Point(5 6)\nba=@ByteArray(abc)\n"
                          "dup=1\ndup=2\n\"q=k\"=v\nCRLF=yes\r\nCR=x\rafter=y\n");
        // An unterminated section header and a line without '=' check that both readers agree on
        // whether this is a format error.
        QTest::newRow("not in the form") << QByteArray("[General]\nno equals sign here\nk=v\n[broken\nx=y\n");
        // Backslashes at line ends, unknown escapes, long octal and hex escapes, and quotes mixed
        // with bare text.
        QTest::newRow("odd escapes") << QByteArray("a=x\\\nb=\\x\nc=tail  \\\nd=\"in \\\" q\"  x  \ne=\\x41\\x\n"
                                                   "f=\\0\\08\\777\\xFFFFF\ng=,\nh=\",\"\ni=\"a\"b \"c\" \n");
        // Backslashes at the edges of key and section names.
        QTest::newRow("slashes in keys") << QByteArray("[s]\n\\k=1\nk\\=2\n[t\\]\ny=4\n");
    }

    void readsAsQSettingsDoes()
    {
        QFETCH(QByteArray, bytes);
        bool qsettingsFormatError = false;
        bool formFormatError = false;
        // Both readers must give the same keys with the same type-tagged values, and they must
        // agree on the error flag.
        QCOMPARE(readByForm(bytes, &formFormatError), readByQSettings(bytes, &qsettingsFormatError));
        QCOMPARE(formFormatError, qsettingsFormatError);
        // Malformed files stop here, and only readable ones go on to the merge check.
        if (qsettingsFormatError)
            return;

        // A merge writes back what QSettings read, with the one change.
        QVERIFY(writeWholeFile(m_file, bytes));
        {
            // The store is destroyed at the end of the block, after write() has returned true.
            UIGlobalSetting setting(m_file);
            setting.set("Added", "1");
            QVERIFY(setting.write());
        }
        bool unused = false;
        // The expected result is QSettings' reading of the original bytes plus the one added text
        // key.
        QMap<QString, QString> expected = readByQSettings(bytes, &unused);
        expected.insert("Added", shown(QString("1")));
        QMap<QString, QString> merged = readByQSettings(readWholeFile(m_file), &unused);
        // What QSettings cannot write back as it was (a typed value) is written as its text.
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            // A typed value such as "int:42" becomes "QString:42", because the merged file holds
            // only its text. Lists and strings keep their tags.
            if (!it.value().startsWith("list:") && !it.value().startsWith("QString:"))
                it.value() = shown(it.value().mid(it.value().indexOf(':') + 1));
        }
        // A key QSettings cannot look up ("a//b") is left out: it has no value to keep.
        const auto lookedUp = [](QMap<QString, QString> values) {
            // A key with an empty segment changes when split and joined again, as "/k" becomes
            // "k", so it is dropped from both sides.
            values.removeIf([](const auto& item) {
                return item.key() != item.key().split('/', Qt::SkipEmptyParts).join('/');
            });
            return values;
        };
        QCOMPARE(lookedUp(merged), lookedUp(expected));
    }

    // Random files of the form's special letters read as QSettings reads them.
    void randomFilesReadAsQSettingsDoes()
    {
        // The pieces are tokens the INI form treats specially, plus fragments of escapes and of
        // multi-byte letters, so random joins reach the parsers' edge cases.
        const QList<QByteArray> pieces{"\n", "\r\n", "\r", " ", "\t", "=", "\"", ";", ",", "\\", "[", "]",
                                       "%", "%U", "%41", "%U00e4", "x", "k", "7", "@", "@@", "\\x4", "\\0",
                                       "General", "\xC3\xBC", "\xC3", "#", "@ByteArray(", ")", "@Size(1 2)",
                                       "@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)"};
        // A fixed seed makes every run try the same 2000 files, so a failure repeats.
        QRandomGenerator random(20261213);
        for (int round = 0; round < 2000; ++round) {
            QByteArray bytes;
            // bounded(1, 40) excludes its upper end, so each file joins 1 to 39 pieces.
            const int length = int(random.bounded(1, 40));
            for (int i = 0; i < length; ++i)
                bytes += pieces.at(int(random.bounded(pieces.size())));
            bool qsettingsFormatError = false;
            bool formFormatError = false;
            const QMap<QString, QString> expected = readByQSettings(bytes, &qsettingsFormatError);
            const QMap<QString, QString> actual = readByForm(bytes, &formFormatError);
            // The first difference prints the bytes and both readings, then ends the slot.
            if (actual != expected || formFormatError != qsettingsFormatError) {
                qWarning() << "file" << bytes << "QSettings" << expected << qsettingsFormatError << "read"
                           << actual << formFormatError;
                QFAIL("a file read differently");
            }
        }
    }

    void sectionKeys()
    {
        // QSettings stores "Window/Geometry" as the key Geometry in the section Window, and the
        // store finds it under the same slash-joined name.
        writeFile({{"Window/Geometry", "abc"}});
        UIGlobalSetting setting(m_file);
        QCOMPARE(setting.get("Window/Geometry", ""), QString("abc"));
    }

    void dateTimeTexts()
    {
        // An empty file has no DateFormat key, so the store's built-in forms apply: dates joined
        // by dots and times by double colons, as the expected texts show.
        writeFile({});
        UIGlobalSetting setting(m_file);
        const QDateTime moment(QDate(2026, 12, 8), QTime(1, 39, 5));
        QCOMPARE(setting.getDateTimeString(moment), QString("2026.12.08 01::39::05"));
        QCOMPARE(setting.getDateTimeFromString("2026.12.08 01::39::05"), moment);
        QCOMPARE(setting.getDateString(moment.date()), QString("2026.12.08"));
        QCOMPARE(setting.getTimeString(moment.time()), QString("01::39::05"));
        // Text in neither form parses to an invalid QDateTime.
        QVERIFY(!setting.getDateTimeFromString("garbage").isValid());
    }

    void emptyFormatFallsBackToSystemForms()
    {
        // A DateFormat that is present but empty makes the store use the system locale's short
        // form for date-times and Qt's text form for dates.
        writeFile({{"DateFormat", ""}});
        UIGlobalSetting setting(m_file);
        const QDateTime moment(QDate(2026, 12, 8), QTime(1, 39, 0));
        QCOMPARE(setting.getDateTimeString(moment), QLocale::system().toString(moment, QLocale::ShortFormat));
        QCOMPARE(setting.getDateString(moment.date()), moment.date().toString(Qt::TextDate));
        // Parsing the store's own output back gives the same date. Only the date is compared.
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
        // A control character followed by a hex letter, and a NUL followed by a digit, check that
        // the following character is not read as part of the escape.
        QTest::newRow("control then a hex digit") << "Control" << QString("a") + QChar(1) + "Fb" + QChar(0) + "7";
        QTest::newRow("at signs") << "At" << "@Variant(x)";
        QTest::newRow("non-ASCII") << "Name" << "Grüße 😀 €";
        QTest::newRow("non-ASCII key") << "Größe/Schlüssel ä" << "x";
        QTest::newRow("section key") << "Window/Geometry/Main" << "1,2";
        QTest::newRow("general section") << "General/Key" << "g";
        // Key characters that INI syntax treats specially.
        QTest::newRow("odd key") << "a key=with;odd%chars" << "v";
    }

    void readsBackWhatItWrites()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // A list, as a person writes one.
        QFile handWritten(m_file);
        // The hand-written list line must survive the store's write and still read as two items
        // through QSettings.
        QVERIFY(handWritten.open(QIODevice::WriteOnly));
        handWritten.write("[General]\nOther=kept, as a list\n");
        handWritten.close();
        {
            UIGlobalSetting setting(m_file);
            setting.set(key, value);
            QVERIFY(setting.write());
        }
        UIGlobalSetting again(m_file);
        // The value is read back both through a new store and through QSettings, and both must
        // give the same text.
        QCOMPARE(again.get(key, "<missing>"), value);
        QSettings settings(m_file, QSettings::IniFormat);
        QCOMPARE(settings.value(key).toString(), value);
        QCOMPARE(settings.value("Other").toStringList(), (QStringList{"kept", "as a list"}));
        // Exactly two keys remain, the new one and Other, so the write added nothing else.
        QCOMPARE(settings.allKeys().size(), 2);
    }

    // The disk fills up while the store writes: write() answers false, the
    // file stays as it was, and the change is written once there is room.
    void writeOnAFullFileSystem_data()
    {
        QTest::addColumn<int>("freeBytes");
        // 0 leaves no room at all. 4096 leaves room for a page but not for the file of about 10
        // KB, so the write fails partway.
        QTest::newRow("no room") << 0;
        QTest::newRow("room for a page") << 4096;
    }

    void writeOnAFullFileSystem()
    {
        QFETCH(int, freeBytes);
        Tolvane::Testing::SmallFileSystem disk;
        // Without the mount there is no full disk to test, so the slot skips and gives the
        // helper's reason.
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.errorString()));
        // m_file moves onto the small file system for this slot only, and init sets it again for
        // the next one.
        m_file = disk.filePath("global.ini");
        writeFile({{"DateFormat", "yyyy.MM.dd"}});
        QFile oldFile(m_file);
        QVERIFY(oldFile.open(QIODevice::ReadOnly));
        // These are the file's bytes before the failed write, for comparison afterwards.
        const QByteArray old = oldFile.readAll();
        oldFile.close();

        UIGlobalSetting setting(m_file);
        // About 10 KB: more than a page, less than one write buffer.
        for (int i = 0; i < 40; ++i)
            setting.set(QString("Key%1").arg(i), QString(200, 'v'));
        // The free space is limited only after the changes are made in memory, so only the write
        // meets the full disk.
        QVERIFY(disk.leaveFree(freeBytes));
        // write() must return false. The checks below show that it left the old bytes in place and
        // no extra file.
        QVERIFY(!setting.write());
        disk.makeRoom();

        QFile file(m_file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        // Hidden files are listed too, so a leftover temporary file from the failed write would
        // show up here.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"global.ini"});

        // With room back, the same store writes the changes it kept, and the existing DateFormat
        // is merged in.
        QVERIFY(setting.write());
        UIGlobalSetting reader(m_file);
        QCOMPARE(reader.get("Key39", ""), QString(200, 'v'));
        QCOMPARE(reader.get("DateFormat", ""), QString("yyyy.MM.dd"));
    }

    void instanceUsesTheGlobalSettingFile()
    {
        // The global file lies under the test environment's config directory, so the shared
        // instance writes only inside the test's own directories.
        const QString file = QString::fromStdString(GetGlobalSettingFile());
        QVERIFY(file.startsWith(Tolvane::Testing::TestEnvironment::current()->configDirectory()));
        UIGlobalSetting::instance().set("FromInstance", 7);
        UIGlobalSetting::instance().write();
        // QSettings reads the stored int 7 back as the text "7".
        QSettings settings(file, QSettings::IniFormat);
        QCOMPARE(settings.value("FromInstance").toString(), QString("7"));
    }
};

TOLVANE_TEST_MAIN(TestGlobalSetting)
#include "tst_globalsetting.moc"

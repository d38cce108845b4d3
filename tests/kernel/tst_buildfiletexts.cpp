#include "BuildFileFormat.h"
#include "BuildFileWriter.h"
#include "KMultiFlowDoc.h"

#include "TestMain.h"

#include <QtTest>

// Texts go into a build file a piece at a time, straight to the file. The
// bytes must stay those of the writer before, which handed each whole text
// to QXmlStreamWriter (base64 for what XML cannot hold), and a save must not
// copy a long value whole.
class TestBuildFileTexts : public QObject
{
    Q_OBJECT
private:
    static constexpr qsizetype Piece = BuildFileFormat::TextPieceSize;

    // The writer before: the whole value as UTF-16, escaped by Qt.
    static void writeTextAsBefore(QXmlStreamWriter& writer, const char16_t* attribute, const std::string& value)
    {
        const QString name = BuildFileFormat::name(attribute);
        if (BuildFileFormat::isXmlSafe(value)) {
            writer.writeAttribute(name, QString::fromUtf8(value.data(), qsizetype(value.size())));
            return;
        }
        const QByteArray raw = QByteArray::fromRawData(value.data(), qsizetype(value.size()));
        writer.writeAttribute(name + QLatin1String(BuildFileFormat::EncodedSuffix), QString::fromLatin1(raw.toBase64()));
    }

    using TextWriter = void (*)(QXmlStreamWriter&, const char16_t*, const std::string&);

    // Two elements around the text, with attributes before and after it.
    static QByteArray document(const std::string& value, TextWriter writeText)
    {
        QByteArray bytes;
        QXmlStreamWriter writer(&bytes);
        writer.setAutoFormatting(true);
        writer.setAutoFormattingIndent(1);
        writer.writeStartDocument();
        writer.writeStartElement(QStringLiteral("variables"));
        writer.writeStartElement(QStringLiteral("variable"));
        writeText(writer, u"name", "V");
        writeText(writer, u"value", value);
        writer.writeAttribute(QStringLiteral("type"), QStringLiteral("User"));
        writer.writeEndElement();
        writer.writeStartElement(QStringLiteral("variable"));
        writeText(writer, u"description", value);
        writer.writeEndElement();
        writer.writeEndElement();
        writer.writeEndDocument();
        return bytes;
    }

    // QCOMPARE would print hundreds of kilobytes: the first difference is enough.
    static QString firstDifference(const QByteArray& actual, const QByteArray& expected)
    {
        qsizetype at = 0;
        while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
            ++at;
        if (at == actual.size() && at == expected.size())
            return QString();
        return QStringLiteral("sizes %1 and %2, first difference at %3: \"%4\" against \"%5\"")
            .arg(actual.size())
            .arg(expected.size())
            .arg(at)
            .arg(QString::fromLatin1(actual.mid(at, 24).toPercentEncoding()),
                 QString::fromLatin1(expected.mid(at, 24).toPercentEncoding()));
    }

    // `pattern` over and over after `shift` bytes of "x", to `size` bytes.
    static QByteArray repeated(const QByteArray& pattern, qsizetype size, int shift = 0)
    {
        QByteArray text(shift, 'x');
        while (text.size() < size)
            text += pattern;
        return text.left(size);
    }

    static qint64 statusKb(const char* field)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    static bool resetPeakMemory()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    }

private slots:
    void sameBytesAsTheWriterBefore_data()
    {
        QTest::addColumn<QByteArray>("value");

        QByteArray everyByte;
        for (int byte = 0; byte < 256; ++byte)
            everyByte += char(byte);
        QByteArray everyAscii;
        for (int byte = 0x20; byte < 0x80; ++byte)
            everyAscii += char(byte);

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("plain") << QByteArray("value");
        QTest::newRow("printable ASCII") << everyAscii;
        QTest::newRow("markup and quotes") << QByteArray("<a href=\"x\">&amp; 'q' ]]></a>");
        QTest::newRow("line ends and tabs") << QByteArray("a\r\nb\nc\rd\te\r\n\n");
        QTest::newRow("two, three and four bytes") << QByteArray("Grüße ✓ 日本 😀 \xef\xbf\xbd \xf4\x8f\xbf\xbd");
        QTest::newRow("non-characters XML holds") << QByteArray("\xef\xb7\x90 \xf0\x9f\xbf\xbe");
        QTest::newRow("every byte") << everyByte;
        QTest::newRow("control character") << QByteArray("bell\x07");
        QTest::newRow("nul") << QByteArray("a\0b", 3);
        QTest::newRow("U+FFFE") << QByteArray("a\xef\xbf\xbe");
        QTest::newRow("encoded surrogate") << QByteArray("a\xed\xa0\x80\xed\xb0\x80");
        QTest::newRow("overlong") << QByteArray("\xc0\xaf");
        QTest::newRow("broken sequence at the end") << QByteArray("ok \xf0\x9f\x98");

        // Values of several pieces: piece ends fall inside characters of two
        // to four bytes (a surrogate pair in UTF-16) and inside references,
        // at every offset the shifts give.
        for (int shift = 0; shift < 4; ++shift) {
            QTest::addRow("pieces, multi-byte characters, shift %d", shift)
                << repeated("\xf0\x9f\x98\x80\xe2\x82\xac\xc3\xbc", 3 * Piece + 5, shift);
            QTest::addRow("pieces, references, shift %d", shift) << repeated("a&\"<b>\r\n\t", 3 * Piece + 7, shift);
            QTest::addRow("pieces, mixed, shift %d", shift)
                << repeated("line \xf0\x9f\x98\x80 & \xe6\x97\xa5\"\xc3\xa9\n", 2 * Piece + 11, shift);
        }
        QTest::newRow("pieces, plain") << QByteArray(4 * Piece + 1, 'p');
        QTest::newRow("pieces, a reference at each piece end") << repeated("&", 2 * Piece + 3);
        QTest::newRow("pieces, one control character last") << QByteArray(3 * Piece, 'p') + '\x01';
        QTest::newRow("pieces, one broken character first") << '\xff' + QByteArray(3 * Piece, 'p');
        for (int extra = 0; extra < 3; ++extra) {
            QTest::addRow("pieces, binary, length 3n+%d", extra)
                << repeated(QByteArray("\x00\x01\xff\xfe\x80 \xf0\x9f\x98\x80\x1f", 11), 3 * Piece + extra);
        }
    }

    void sameBytesAsTheWriterBefore()
    {
        QFETCH(QByteArray, value);
        const std::string text(value.constData(), size_t(value.size()));
        const QByteArray before = document(text, &writeTextAsBefore);
        QVERIFY(!before.isEmpty());
        const QByteArray now = document(text, &BuildFileFormat::writeText);
        const QString difference = firstDifference(now, before);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));

        // A writer with no device takes the whole text, as before.
        QString unencoded;
        QXmlStreamWriter stringWriter(&unencoded);
        stringWriter.writeStartElement(QStringLiteral("e"));
        BuildFileFormat::writeText(stringWriter, u"value", text);
        stringWriter.writeEndElement();
        QString unencodedBefore;
        QXmlStreamWriter stringWriterBefore(&unencodedBefore);
        stringWriterBefore.writeStartElement(QStringLiteral("e"));
        writeTextAsBefore(stringWriterBefore, u"value", text);
        stringWriterBefore.writeEndElement();
        QVERIFY(unencoded == unencodedBefore);
    }

    // Long texts are tested eight and thirty-two bytes at a time: a byte
    // that needs a reference, or that XML cannot hold, or that begins a
    // character of several bytes, at every offset of such a block.
    void sameBytesWhereverTheByteIs()
    {
        const QByteArray bytes[] = {"<", ">", "&", "\"", "\t", "\n", "\r", QByteArray(1, '\0'), "\x01", "\x1f",
                                    "\x7f", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xff", "\xef\xbf\xbe"};
        for (const QByteArray& special : bytes) {
            for (int offset = 0; offset < 72; ++offset) {
                QByteArray value(72, 'a');
                value.replace(offset, special.size(), special);
                const std::string text(value.constData(), size_t(value.size()));
                const QString difference =
                    firstDifference(document(text, &BuildFileFormat::writeText), document(text, &writeTextAsBefore));
                QVERIFY2(difference.isEmpty(),
                         qPrintable(QStringLiteral("%1 at %2: %3")
                                        .arg(QString::fromLatin1(special.toPercentEncoding()),
                                             QString::number(offset), difference)));
            }
        }
    }

    // A whole build file, long values in the variables and elsewhere: the
    // file saved streams its texts, the document written into a string
    // hands them whole to Qt, as the writer before did.
    void savedFileHasTheBytesOfTheWriterBefore()
    {
        KMultiFlowDoc doc;
        const XPtr<KVariable> variables = doc.getVariables();
        variables->setValue("LOG", repeated("out \xf0\x9f\x98\x80 \"q\" <&>\t", 3 * Piece + 1).toStdString());
        variables->setValue("BINARY", repeated(QByteArray("\x00\x01 a\xff", 5), 2 * Piece + 2).toStdString(),
                            VAR_TYPE_ENV, true, "bytes \x02");
        const XPtr<KFlowDoc> flow = doc.getDoc(KMultiFlowDoc::MainFlow);
        XPtr<KBaseNode> node(new KBaseNode(XPtr<KPlugin>(), 7));
        node->setProperty("text", repeated("note & \xe6\x97\xa5\r\n", Piece + 3).toStdString());
        flow->addNode(node);

        const QString path = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory("texts") + "/build.tvp";
        QVERIFY(doc.saveXML(path.toStdString()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();

        QString whole;
        QXmlStreamWriter writer(&whole);
        BuildFileWriter::write(writer, doc);
        QVERIFY(!writer.hasError());
        // A writer into a string declares no encoding.
        QByteArray expected = whole.toUtf8();
        const QByteArray declaration = "<?xml version=\"1.0\"?>";
        QVERIFY(expected.startsWith(declaration));
        expected.replace(0, declaration.size(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        const QString difference = firstDifference(saved, expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY(saved.contains("<variable name=\"BINARY\" value.b64=\""));
    }

    // The reader decodes an encoded value straight into its bytes, as
    // QByteArray::fromBase64 would, stray characters and all.
    void encodedTextDecodesAsBefore_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("whole groups") << QString::fromLatin1(QByteArray("\x01\xff binary \x00", 12).toBase64());
        QTest::newRow("one padding") << QStringLiteral("YWI=");
        QTest::newRow("two paddings") << QStringLiteral("YQ==");
        QTest::newRow("no padding") << QStringLiteral("YWJjZA");
        QTest::newRow("line breaks and spaces") << QStringLiteral("YWJj\nZGVm\r\n Z2g=");
        QTest::newRow("padding inside") << QStringLiteral("YQ==YWI=");
        QTest::newRow("characters outside the alphabet") << QString::fromUtf8("Y\xc3\xa9W*J-j_ZA!!");
        QTest::newRow("a lone character") << QStringLiteral("Y");
    }

    void encodedTextDecodesAsBefore()
    {
        QFETCH(QString, text);
        const QByteArray before = QByteArray::fromBase64(text.toLatin1());
        QCOMPARE(QByteArray::fromStdString(BuildFileFormat::fromBase64(text)), before);
    }

    // A save costs a piece of memory, not copies of the longest value (as
    // UTF-16, escaped, and the file gathered in memory before).
    void saveCopiesNoValueWhole_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::newRow("text") << QByteArray("src/core/module.cpp:120:17: warning: unused \"count\" & more ");
        QTest::newRow("bytes XML cannot hold") << QByteArray("\x01\xff binary \x00", 12);
    }

    void saveCopiesNoValueWhole()
    {
        QFETCH(QByteArray, pattern);
        constexpr qsizetype ValueBytes = 48 * 1024 * 1024;
        constexpr qint64 AllowedKb = 12 * 1024;
        KMultiFlowDoc doc;
        {
            std::string value;
            value.reserve(size_t(ValueBytes));
            while (value.size() < size_t(ValueBytes))
                value.append(pattern.constData(), size_t(pattern.size()));
            doc.getVariables()->setValue("OUT", std::move(value), VAR_TYPE_USER, false, std::string());
        }
        const QString path = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory("memory") + "/build.tvp";
        if (!resetPeakMemory())
            QSKIP("the system keeps no resettable peak of memory");
        const qint64 before = statusKb("VmRSS:");
        QVERIFY(doc.saveXML(path.toStdString()));
        const qint64 growth = statusKb("VmHWM:") - before;
        QVERIFY2(growth <= AllowedKb, qPrintable(QStringLiteral("the save took %1 kB more").arg(growth)));
        QVERIFY(QFileInfo(path).size() > ValueBytes);
    }
};

TOLVANE_TEST_MAIN(TestBuildFileTexts)
#include "tst_buildfiletexts.moc"

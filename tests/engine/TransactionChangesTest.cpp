// The changes of a transaction file read straight from its text: exactly
// what the knot reader reads, for ordinary and for odd texts, and the
// database's refusal of a file of another database.
#include "TestFolder.h"

#include "base/cuApplicationSession.h"
#include "base/cuKnot.h"
#include "base/cuTreeFile.h"
#include "engine/storage/unTlmTransaction.h"
#include "engine/storage/unTlmTransactionChanges.h"

#include <gtest/gtest.h>

#include <QFile>

namespace
{

// Every knot and parameter in document order, flags told from values.
QString TcgDumpKnot(const TKnot &AKnot)
{
    QString out = u'<' + AKnot.Name();
    for (const TKnotParam *p = AKnot.FirstParam(); p; p = p->Next())
        out += u' ' + p->Name() +
               (p->ValueMode() == kpvmNone ? QStringLiteral("!") : u'=' + p->StringValue() + u'|');
    out += u'>';
    for (const TNode *sub = AKnot.FirstSub(); sub; sub = sub->NextSibling())
        out += TcgDumpKnot(*static_cast<const TKnot *>(sub));
    return out + u'/';
}

QString TcgDumpChanges(const TTlmTransactionChanges &AChanges, int AKnot)
{
    TKnot params;
    AChanges.FillKnot(AKnot, params);
    QString out = u'<' + AChanges.Name(AKnot);
    for (const TKnotParam *p = params.FirstParam(); p; p = p->Next())
        out += u' ' + p->Name() +
               (p->ValueMode() == kpvmNone ? QStringLiteral("!") : u'=' + p->StringValue() + u'|');
    out += u'>';
    for (int k = AChanges.FirstChild(AKnot); k >= 0; k = AChanges.Next(k))
        out += TcgDumpChanges(AChanges, k);
    return out + u'/';
}

const QByteArray TcgBom("\xEF\xBB\xBF");

TEST(TransactionChangesTest, TextsReadAsTheKnotReaderReadsThem)
{
    const char *const texts[] = {
        "<Transaction DataBaseID=\"DB1\" AppVersion=\"8.39\" ID=\"T\">\r\n"
        "\t<Orders.Add ID=\"O1\" Key=\"117105\" Notes=\"Поздний заезд\" Empty=\"\" Flag Bare=/>\r\n"
        "\t<Orders.Edit ID=\"O1\" Paid.Difference=100 State=3/>\r\n"
        "</Transaction>\r\n",
        // Doubled quotes, entities, control characters, blanks inside quotes.
        "<T a=\"x\"\"y\" b=\"&lt;&amp;&gt;&quot;&#9;\" c=\"  spaced  \" d=a&amp;b e=\"\"\"\"/>",
        // Comments, processing instructions, blanks inside tags, odd separators.
        "<?xml version=\"1.0\"?><!-- a comment --><T><   A x=1/><B\ty=2\n/><!--x--></ T>",
        "<T><A><B c=\"1\"><C/></B></A><A2/></T>ignored",
        // Duplicated names and a separator that is not a blank.
        "<T a=1 a=2 bxc=3/>",
        "<T><Temporary><Orders.Add ID=\"O\"/></Temporary></T>",
        // Non-ASCII names and values.
        "<T имя=\"значение\" ключ=ё/>",
    };
    for (const char *text : texts) {
        const QByteArray bytes = TcgBom + QByteArray(text);
        TKnot knot;
        knot.LoadFromBuffer(bytes);
        ASSERT_FALSE(knot.InvalidStructure()) << text;
        const auto fromKnot = TTlmTransactionChanges::FromKnot(knot);
        EXPECT_EQ(TcgDumpChanges(*fromKnot, 0), TcgDumpKnot(knot)) << text;
        const auto parsed = TTlmTransactionChanges::Parse(bytes);
        // The byte reader may leave a text to the knot reader, never read it
        // otherwise.
        if (parsed) {
            EXPECT_EQ(TcgDumpChanges(*parsed, 0), TcgDumpKnot(knot)) << text;
        }
    }
    // The ordinary text is the byte reader's.
    const QByteArray ordinary = TcgBom + QByteArray(texts[0]);
    const auto parsed = TTlmTransactionChanges::Parse(ordinary);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->DataBaseID(), "DB1");
    EXPECT_EQ(parsed->CreatedInAppVersionMajor(), 8);
    EXPECT_EQ(parsed->CreatedInAppVersionMinor(), 39);
    const int add = parsed->FirstChild(parsed->Root());
    EXPECT_EQ(parsed->ReadStr(add, QStringLiteral("Notes")), "Поздний заезд");
    EXPECT_EQ(parsed->FindChild(parsed->Root(), QStringLiteral("Orders.Edit")),
              parsed->Next(add));
}

TEST(TransactionChangesTest, MangledTextsNeverReadOtherwise)
{
    // Bytes of a real text replaced, dropped and doubled at random: the byte
    // reader either leaves the text to the knot reader or reads it the same.
    const QByteArray base = TcgBom +
        QByteArray("<Transaction ID=\"T\">\r\n\t<Orders.Add ID=\"O1\" Notes=\"a \"\"b\"\" &amp; "
                   "\xD1\x91\" F x= y=\"\"/>\r\n\t<Log.Edit ID=L1 D=\"1 2\"/><!--c--><?p?>\r\n"
                   "</Transaction>\r\n");
    const char alphabet[] = "<>/=\"& \t\r\nab!-?;#\xD1\x91";
    quint32 seed = 12345;
    auto next = [&](quint32 AMax) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % AMax;
    };
    int read = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray bytes = base;
        for (int m = int(next(4)); m >= 0; --m) {
            const qsizetype at = 3 + qsizetype(next(quint32(bytes.size() - 3)));
            switch (next(3)) {
            case 0:
                bytes[at] = alphabet[next(sizeof(alphabet) - 1)];
                break;
            case 1:
                bytes.remove(at, 1);
                break;
            default:
                bytes.insert(at, bytes.mid(at, qsizetype(next(6))));
            }
        }
        TKnot knot;
        knot.LoadFromBuffer(bytes);
        const auto parsed = TTlmTransactionChanges::Parse(bytes);
        if (!parsed)
            continue;
        ++read;
        ASSERT_FALSE(knot.InvalidStructure()) << bytes.toStdString();
        ASSERT_EQ(TcgDumpChanges(*parsed, 0), TcgDumpKnot(knot)) << bytes.toStdString();
    }
    EXPECT_GT(read, 300);
}

TEST(TransactionChangesTest, ValuesDecodedAsUtf8IsDecoded)
{
    // Well-formed and malformed sequences of every length, at the ends of a
    // value and inside it.
    const char *const values[] = {
        "ёжик", "Ab\xD0\x81z", "\xC2\x80\xDF\xBF", "\xC0\x80", "\xC1\xBF", "x\x80y", "\xD1",
        "a\xD1", "\xD1" "a", "\xE2\x82\xAC", "ё\xE2\x82\xACё", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
        "\xE2\x82", "\xF8\x88\x80\x80\x80", "\xFF", "ё\xD1\xD1\x91",
    };
    for (const char *value : values) {
        const QByteArray bytes =
            TcgBom + QByteArray("<T v=\"") + QByteArray(value) + QByteArray("\"/>");
        const auto parsed = TTlmTransactionChanges::Parse(bytes);
        ASSERT_NE(parsed, nullptr) << value;
        TKnot params;
        parsed->FillKnot(0, params);
        EXPECT_EQ(params.ReadStr(QStringLiteral("v")), QString::fromUtf8(value)) << value;
        // A knot filled before with a longer value takes the shorter one whole.
        TKnot reused;
        reused.WriteStr(QStringLiteral("v"), QString(40, u'ж'));
        parsed->FillKnot(0, reused);
        EXPECT_EQ(reused.ReadStr(QStringLiteral("v")), QString::fromUtf8(value)) << value;
        TKnot knot;
        knot.LoadFromBuffer(bytes);
        EXPECT_EQ(TcgDumpChanges(*parsed, 0), TcgDumpKnot(knot)) << value;
    }
}

TEST(TransactionChangesTest, SplitByTableKeepsEachTablesActionsWhereTheyStood)
{
    const QByteArray bytes = TcgBom + QByteArray(
        "<Transaction DataBaseID=\"DB1\" LDT=\"2030.01.01\">"
        "<Orders.Add ID=\"O1\" Key=\"1\"/><Log.Add ID=\"L1\"/><Note x=1/>"
        "<Temporary><Orders.Edit ID=\"O1\"><Sub a=2/></Orders.Edit><Cashbox.Add ID=\"C\"/></Temporary>"
        "<Orders.Delete ID=\"O2\"/></Transaction>");
    const auto changes = TTlmTransactionChanges::Parse(bytes);
    ASSERT_NE(changes, nullptr);
    const auto tables = changes->SplitByTable();
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0].first, "Orders");
    EXPECT_EQ(tables[1].first, "Log");
    EXPECT_EQ(tables[2].first, "Cashbox");
    EXPECT_EQ(TcgDumpChanges(*tables[0].second, 0).toStdString(),
              "<Transaction DataBaseID=DB1| LDT=2030.01.01|><Orders.Add ID=O1| Key=1|>/"
              "<Temporary><Orders.Edit ID=O1|><Sub a=2|>///<Orders.Delete ID=O2|>//");
    EXPECT_EQ(TcgDumpChanges(*tables[2].second, 0).toStdString(),
              "<Transaction DataBaseID=DB1| LDT=2030.01.01|><Temporary><Cashbox.Add ID=C|>///");
    EXPECT_EQ(tables[1].second->DataBaseID(), "DB1");
}

TEST(TransactionChangesTest, InvalidTextsAreLeftToTheKnotReader)
{
    const char *const texts[] = {
        "", "<", "<T a=\"open/>", "<T><A></T>", "<T/>trailing<X/>", "<T>value</T>",
        "<T a=1/>\xEF\xBB\xBF", "< <T/>",
    };
    for (const char *text : texts) {
        const QByteArray bytes = TcgBom + QByteArray(text);
        TKnot knot;
        knot.LoadFromBuffer(bytes);
        const auto parsed = TTlmTransactionChanges::Parse(bytes);
        if (knot.InvalidStructure()) {
            EXPECT_EQ(parsed, nullptr) << text;
        } else if (parsed) {
            EXPECT_EQ(TcgDumpChanges(*parsed, 0), TcgDumpKnot(knot)) << text;
        }
    }
    // Without the byte-order mark the knot reader decides the encoding.
    EXPECT_EQ(TTlmTransactionChanges::Parse("<T/>"), nullptr);
}

TEST(TransactionChangesTest, FilesReadAsTransactionsAndOtherDataBasesAreRefused)
{
    ApplicationSession()->SetSilent(true);
    TestFolder folder;
    TTlmTransaction transaction(QStringLiteral("DB1"), TransactionAppName, TransactionAppVersion);
    TKnot *add = transaction.WriteActionAdd(QStringLiteral("Orders"), QStringLiteral("O1"));
    add->WriteStr(QStringLiteral("Notes"), QStringLiteral("a \"quoted\" <note> & more\r\nline"));
    add->WriteFloat(QStringLiteral("Price"), 1234.5);
    const QString name = folder.file(QStringLiteral("1.ts"));
    transaction.SaveToFile(name);

    TTlmTransaction read;
    read.LoadFromFile(name);
    const auto changes = LoadTransactionChanges(QStringLiteral("DB1"), name);
    ASSERT_NE(changes, nullptr);
    EXPECT_EQ(TcgDumpChanges(*changes, 0), TcgDumpKnot(*read.Data()));
    EXPECT_EQ(LoadTransactionChanges(QStringLiteral("DB2"), name), nullptr);

    // A plain-text file goes through the knot reader.
    const QString plain = folder.file(QStringLiteral("2.ts"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(TcgBom + "<Transaction><Orders.Delete ID=\"O1\"/></Transaction>"));
    file.close();
    const auto plainChanges = LoadTransactionChanges(QString(), plain);
    ASSERT_NE(plainChanges, nullptr);
    EXPECT_EQ(plainChanges->Name(plainChanges->FirstChild(0)), "Orders.Delete");
    ApplicationSession()->SetSilent(false);
}

TEST(TransactionChangesTest, FilesReadAheadComeAsLoadedInTheOrderTaken)
{
    ApplicationSession()->SetSilent(true);
    TestFolder folder;
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        TTlmTransaction transaction(QStringLiteral("DB1"), TransactionAppName,
                                    TransactionAppVersion);
        TKnot *add = transaction.WriteActionAdd(QStringLiteral("Orders"), QString::number(i));
        add->WriteStr(QStringLiteral("Notes"), QStringLiteral("заказ ") + QString::number(i));
        names << folder.file(QString::number(i) + QStringLiteral(".ts"));
        transaction.SaveToFile(names.last());
    }
    // A plain-text file and a damaged one: the byte reader takes neither.
    QFile plain(names[2]);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write(QByteArray(TcgBom + "<Transaction><Orders.Delete ID=\"1\"/></Transaction>"));
    plain.close();
    QFile damaged(names[3]);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a transaction file");
    damaged.close();
    names << folder.file(QStringLiteral("missing.ts"));

    TTransactionReadAhead ahead(names);
    for (int i : {0, 1, 2, 3}) {
        auto ready = ahead.Take(names[i]);
        EXPECT_EQ(ready == nullptr, i == 2 || i == 3) << i;
        if (!ready)
            continue;
        const auto loaded = LoadTransactionChanges(QStringLiteral("DB1"), names[i]);
        EXPECT_EQ(TcgDumpChanges(*ready, 0), TcgDumpChanges(*loaded, 0)) << i;
        // The database's check still applies to what was read ahead.
        const QString name = names[i];
        EXPECT_EQ(LoadTransactionChanges(QStringLiteral("DB2"), name, std::move(ready), nullptr),
                  nullptr);
    }
    // A file passed over is dropped; one taken or passed over is not given
    // again, nor one never listed.
    EXPECT_NE(ahead.Take(names[5]), nullptr);
    EXPECT_EQ(ahead.Take(names[4]), nullptr);
    EXPECT_EQ(ahead.Take(names[0]), nullptr);
    EXPECT_EQ(ahead.Take(folder.file(QStringLiteral("other.ts"))), nullptr);
    EXPECT_EQ(ahead.Take(names[6]), nullptr);
    // Dropped before its files are taken: the reader stops.
    { TTransactionReadAhead unused(names); }
    ApplicationSession()->SetSilent(false);
}

} // namespace

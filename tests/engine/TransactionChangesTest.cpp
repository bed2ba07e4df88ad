// The changes of a transaction file read straight from its text: exactly
// what the knot reader reads, for ordinary and for odd texts, and the
// database's refusal of a file of another database.
#include "TestFolder.h"

#include "base/knots/cuKnot.h"
#include "base/knots/cuTreeFile.h"
#include "base/process/cuApplicationSession.h"
#include "engine/storage/unTlmTransaction.h"
#include "engine/storage/unTlmTransactionChanges.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <iterator>
#include <memory>
#include <vector>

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

// Damages texts at random, the same way for the same seed.
class TTcgMangler
{
public:
    TTcgMangler(quint32 ASeed, QByteArrayView AAlphabet) : FSeed(ASeed), FAlphabet(AAlphabet) {}

    quint32 Next(quint32 AMax)
    {
        FSeed = FSeed * 1103515245u + 12345u;
        return (FSeed >> 8) % AMax;
    }

    // ATimes + 1 times, a byte after the byte order mark is replaced by one
    // of the alphabet's, dropped, or followed by a copy of the fewer than
    // ALongestRun bytes from it.
    void Damage(QByteArray &ABytes, int ATimes, quint32 ALongestRun)
    {
        for (int m = ATimes; m >= 0; --m) {
            const qsizetype at = 3 + qsizetype(Next(quint32(ABytes.size() - 3)));
            switch (Next(3)) {
            case 0:
                ABytes[at] = FAlphabet[qsizetype(Next(quint32(FAlphabet.size())))];
                break;
            case 1:
                ABytes.remove(at, 1);
                break;
            default:
                ABytes.insert(at, ABytes.mid(at, qsizetype(Next(ALongestRun))));
            }
        }
    }

private:
    quint32 FSeed;
    QByteArrayView FAlphabet;
};

// Every parameter's text decoded ahead, against decoding it one by one.
void TcgExpectDecodedAsRead(const TTlmTransactionChanges &AChanges, const char *AWhat)
{
    for (int k = 0; k < AChanges.KnotCount(); ++k)
        for (int p = 0; p < AChanges.ParamCount(k); ++p) {
            QString one, ahead = QStringLiteral("stale");
            AChanges.ParamText(k, p, one);
            ASSERT_TRUE(AChanges.DecodedText(k, p, ahead)) << AWhat;
            EXPECT_EQ(ahead, one) << AWhat << ' ' << k << ' ' << p;
        }
}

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

TEST(TransactionChangesTest, HalfASurrogatePairReadsAsTheReplacementCharacterInBothReaders)
{
    // Found by the fuzzers: "&#55554;" read as "?" here and as U+D902 by the
    // knot reader. A whole pair written as two references stays the
    // character it is.
    const struct {
        const char *Value;
        QString Expected;
    } cases[] = {
        {"a&#55554;b", QStringLiteral("a\uFFFDb")},
        {"&#xDC00;", QStringLiteral("\uFFFD")},
        {"&#56320;&#55357;", QStringLiteral("\uFFFD\uFFFD")},
        {"&#55357;&#56832;", QStringLiteral("😀")},
    };
    for (const auto &c : cases) {
        const QByteArray bytes = TcgBom + QByteArray("<T v=\"") + c.Value + "\"/>";
        TKnot knot;
        knot.LoadFromBuffer(bytes);
        ASSERT_FALSE(knot.InvalidStructure()) << c.Value;
        EXPECT_EQ(knot.ReadStr(QStringLiteral("v")), c.Expected) << c.Value;
        const auto parsed = TTlmTransactionChanges::Parse(bytes);
        ASSERT_NE(parsed, nullptr) << c.Value;
        EXPECT_EQ(parsed->ReadStr(parsed->Root(), QStringLiteral("v")), c.Expected) << c.Value;
    }
}

TEST(TransactionChangesTest, MangledTextsNeverReadOtherwise)
{
    // Bytes of a real text replaced, dropped and doubled at random: the byte
    // reader either leaves the text to the knot reader or reads it the same.
    const QByteArray base = TcgBom +
        QByteArray("<Transaction ID=\"T\">\r\n\t<Orders.Add ID=\"O1\" Notes=\"a \"\"b\"\" &amp; "
                   "\xD1\x91\" F x= y=\"\"/>\r\n\t<Log.Edit ID=L1 D=\"1 2\"/><!--c--><?p?>\r\n"
                   "</Transaction>\r\n");
    TTcgMangler mangler(12345, "<>/=\"& \t\r\nab!-?;#\xD1\x91");
    int read = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray bytes = base;
        mangler.Damage(bytes, int(mangler.Next(4)), 6);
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
        // Runs of sixteen ASCII bytes and more, with longer characters and
        // broken bytes at each place around them.
        "0123456789abcdef", "0123456789abcdefё", "ё0123456789abcdef", "0123456789abcdeё",
        "0123456789abcdef0123456789abcdef\xD1", "0123456789abcde\x80" "f0123456789",
        "Приход 21 000,00  03.05.2025 01:28:59 заказ 116666, Заказ: 116666 319 с 09.05.2025",
        "0123456789abcdefghij\xE2\x82\xAC" "0123456789abcdefghij", "ёёёёёёёёёёёёёёёё0123456789abcdef",
        "0123456789abcdef\xF0\x9F\x98\x80", "0123456789abcdefgh\xC1\xBF",
        // Runs of two-byte characters of every length up to eight and past
        // it, broken at each place around them.
        "жжжжжжжжжжжжжжжжжжжжж", "жжжжжжжжж\xC0\x80жж", "жжжж\xD1" "aжжжжжжжж",
        "жжжжжжж\xC1\xBFжжжжжжжж", "жжжж\xD1\xD1жжжжжжжж", "жжжжжжжжжжж\xE2\x82\xACжжжж",
        "Сидоров Иван 1394, Номер заказа: 117105, Статус: Проживание",
        "a ж жж жжж жжжж жжжжж жжжжжж жжжжжжж жжжжжжжж жжжжжжжжж ж",
        "жжжжж\xD1" "0123456789abcdef", "жжж\xC1\xBF" "0123456789abcdef", "жж\xE2\x82\xAC" "0123456789",
    };
    std::vector<QByteArray> cases(std::begin(values), std::end(values));
    // And values made at random of Latin and Cyrillic text, mostly well
    // formed, now and then broken by a piece of the rest: every mix and
    // length, each break at every place.
    const char *const good[] = {"ж", "ё", "Ё", "\xC2\x80", "\xDF\xBF", "a", " ", "09", ",", "Zz"};
    const char *const bad[] = {"\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xD1", "\xE2\x82\xAC",
                               "\xE0\x80\x80", "\xED\xA0\x80", "\xF0\x9F\x98\x80", "\xF4\x90\x80\x80",
                               "\xF8\x88\x80\x80\x80", "\xFF", "\xE2\x82"};
    TTcgMangler random(77, {});
    for (int n = 0; n < 3000; ++n) {
        QByteArray value;
        for (quint32 piece = random.Next(48); piece > 0; --piece)
            value += random.Next(60) == 0 ? bad[random.Next(std::size(bad))]
                                          : good[random.Next(std::size(good))];
        cases.push_back(value);
    }
    // Each value last in the text, and with another value after it.
    for (const QByteArray &value : cases)
        for (const char *after : {"\"/>", "\" w=\"0123456789abcdef\"/>"}) {
            const QByteArray bytes = TcgBom + QByteArray("<T v=\"") + value + QByteArray(after);
            const auto parsed = TTlmTransactionChanges::Parse(bytes);
            ASSERT_NE(parsed, nullptr) << value.constData();
            TKnot params;
            parsed->FillKnot(0, params);
            EXPECT_EQ(params.ReadStr(QStringLiteral("v")), QString::fromUtf8(value))
                << value.constData();
            // A knot filled before with a longer value takes the shorter one whole.
            TKnot reused;
            reused.WriteStr(QStringLiteral("v"), QString(40, u'ж'));
            parsed->FillKnot(0, reused);
            EXPECT_EQ(reused.ReadStr(QStringLiteral("v")), QString::fromUtf8(value))
                << value.constData();
            TKnot knot;
            knot.LoadFromBuffer(bytes);
            EXPECT_EQ(TcgDumpChanges(*parsed, 0), TcgDumpKnot(knot)) << value.constData();
            // Decoded all at once, as a reading thread decodes them.
            parsed->DecodeTexts();
            TcgExpectDecodedAsRead(*parsed, value.constData());
        }
}

TEST(TransactionChangesTest, NumbersReadAsTheTextsAreDecodedAreThoseReadAfter)
{
    // Flags, empty values, ASCII and longer characters, entities; names read
    // as numbers and not; of changes read whole, and of a part kept packed.
    const QByteArray bytes =
        TcgBom + QByteArray("<T n m=\"x\" n=\"\"><A.Add n=\"12.5\" m=\"7\" n=\"ёж 2025.01.02\"/>"
                            "<A.Add m=\"\" n=\"0123456789abcdef0123\xE2\x82\xAC\"/>"
                            "<A.Add n=\"&amp;&quot;\" n/><A.Add/></T>");
    const TTlmTransactionChanges::TTextNumberReader reader = [](QStringView AText) {
        return AText.isEmpty() ? -1.0 : AText.size() * 100000.0 + AText.front().unicode();
    };
    const TTlmTransactionChanges::TTextNumberReaders readers = {{QStringLiteral("n"), reader}};
    const auto after = TTlmTransactionChanges::Parse(bytes);
    ASSERT_NE(after, nullptr);
    after->DecodeTexts();
    after->ReadNumbers(readers);
    TTlmTransactionChanges file;
    TTlmTransactionChanges::TTableParts spare, parts;
    TTransactionPartMemory memory;
    ASSERT_TRUE(TTlmTransactionChanges::ParseByTable(bytes, file, spare, parts, &memory));
    ASSERT_EQ(parts.size(), 1u);
    std::vector<std::unique_ptr<TTlmTransactionChanges>> befores;
    befores.push_back(TTlmTransactionChanges::Parse(bytes));
    befores.push_back(std::move(parts[0].second));
    for (const auto &before : befores) {
        before->ReadNumbers(readers);
        before->DecodeTexts();
        ASSERT_EQ(before->KnotCount(), after->KnotCount());
        int read = 0;
        for (int k = 0; k < after->KnotCount(); ++k)
            for (int p = 0; p < after->ParamCount(k); ++p) {
                TTlmTransactionChanges::TTextNumberReader readerAfter = nullptr,
                                                          readerBefore = nullptr;
                double numberAfter = 0, numberBefore = 0;
                bool textAfter = false, textBefore = false;
                const bool isRead = after->DecodedNumber(k, p, readerAfter, numberAfter, textAfter);
                EXPECT_EQ(before->DecodedNumber(k, p, readerBefore, numberBefore, textBefore),
                          isRead);
                EXPECT_EQ(isRead, after->NameText(after->ParamName(k, p)) == QStringLiteral("n"));
                if (!isRead)
                    continue;
                ++read;
                EXPECT_EQ(readerBefore, reader);
                EXPECT_EQ(numberBefore, numberAfter) << k << ' ' << p;
                EXPECT_EQ(textBefore, textAfter) << k << ' ' << p;
            }
        EXPECT_EQ(read, 7);
        TcgExpectDecodedAsRead(*before, "numbers read before");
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

    // Two holders of temporary actions (a table's go under its first),
    // names that are no table's actions, subtrees, and flags.
    const QByteArray oddText = TcgBom + QByteArray(
        "<T a=1 f><Temporary t=1><A.Add ID=1 x=\"ё &amp; y\"><S><S2 q/></S></A.Add><.X/><Y./>"
        "<B.Edit ID=2/></Temporary><A.Edit ID=3/><Temporary t=2><A.Delete ID=4/><Z/>"
        "<C.Add/></Temporary><Temporary/><Plain/></T>");
    const auto odd = TTlmTransactionChanges::Parse(oddText);
    ASSERT_NE(odd, nullptr);
    const auto parts = odd->SplitByTable();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].first, "A");
    EXPECT_EQ(parts[1].first, "B");
    EXPECT_EQ(parts[2].first, "C");
    EXPECT_EQ(TcgDumpChanges(*parts[0].second, 0).toStdString(),
              "<T a=1| f!><Temporary t=1|><A.Add ID=1| x=ё & y|><S><S2 q!>///"
              "<A.Delete ID=4|>//<A.Edit ID=3|>//");
    EXPECT_EQ(TcgDumpChanges(*parts[1].second, 0).toStdString(),
              "<T a=1| f!><Temporary t=1|><B.Edit ID=2|>///");
    EXPECT_EQ(TcgDumpChanges(*parts[2].second, 0).toStdString(),
              "<T a=1| f!><Temporary t=2|><C.Add>///");
    for (const auto &part : parts) {
        part.second->DecodeTexts();
        TcgExpectDecodedAsRead(*part.second, "split");
    }
}

TEST(TransactionChangesTest, PartsParsedStraightFromTheTextAreTheSplitParts)
{
    // Temporary holders, actions of no table, subtrees, entities and flags,
    // mangled at random: parsed by table, a text gives exactly the parts
    // the whole changes split into, or nothing where they are not read.
    const QByteArray base = TcgBom + QByteArray(
        "<T a=1 f DataBaseID=\"DB\" AppVersion=\"8.39\"><Temporary t=1>"
        "<A.Add ID=1 x=\"ё &amp; y\"><S><S2 q/></S></A.Add><.X/><Y./><B.Edit ID=2/></Temporary>"
        "<A.Edit ID=3/><Note n=1><A.Add ID=5/></Note><Temporary t=2><A.Delete ID=4/><Z/>"
        "<C.Add/></Temporary><Temporary/><B.Delete ID=6 v=\"\"\"q\"\"\"/></T>");
    TTcgMangler mangler(2024, "<>/=\"& \t.ab!-?\xD1\x91");
    const auto dumpParts = [](const TTlmTransactionChanges::TTableParts &AParts) {
        QString out;
        for (const auto &[table, part] : AParts)
            out += table + u':' + part->DataBaseID() +
                   QString::number(part->CreatedInAppVersionMinor()) + TcgDumpChanges(*part, 0);
        return out;
    };
    // One memory for every text, as a reading thread keeps it.
    TTlmTransactionChanges file;
    TTlmTransactionChanges::TTableParts spare;
    int split = 0;
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes = base;
        if (i > 0)
            mangler.Damage(bytes, int(mangler.Next(3)), 12);
        const auto whole = TTlmTransactionChanges::Parse(bytes);
        TTlmTransactionChanges::TTableParts parts;
        const bool parsed = TTlmTransactionChanges::ParseByTable(bytes, file, spare, parts);
        ASSERT_EQ(parsed, whole != nullptr) << bytes.toStdString();
        if (!parsed) {
            EXPECT_TRUE(parts.empty());
            continue;
        }
        ++split;
        EXPECT_EQ(file.DataBaseID(), whole->DataBaseID());
        ASSERT_EQ(dumpParts(parts), dumpParts(whole->SplitByTable())) << bytes.toStdString();
        for (const auto &part : parts) {
            part.second->DecodeTexts();
            TcgExpectDecodedAsRead(*part.second, "parsed by table");
        }
    }
    EXPECT_GT(split, 200);

    // Parts far larger than the memory they were parsed in before.
    QByteArray large = TcgBom + QByteArray("<T>");
    for (int i = 0; i < 3000; ++i)
        large += "<B.Add ID=\"" + QByteArray::number(i) + "\" v=\"" +
                 QByteArray(i % 97, i % 2 == 0 ? 'x' : '\xD1') + QByteArray(i % 97, '\x91') +
                 "\" w=1 f/><A.Edit ID=" + QByteArray::number(i) + " n=\"" +
                 QByteArray(i % 300, 'n') + "\"/>";
    large += "</T>";
    TTlmTransactionChanges::TTableParts parts;
    ASSERT_TRUE(TTlmTransactionChanges::ParseByTable(large, file, spare, parts));
    EXPECT_EQ(dumpParts(parts), dumpParts(TTlmTransactionChanges::Parse(large)->SplitByTable()));
}

TEST(TransactionChangesTest, PartsKeptInBlocksReadAsPartsMadeFresh)
{
    // Many files of several tables kept in one memory, which goes before
    // the parts do: each part reads as one parsed without it, whichever
    // parts of its blocks went before. Among them values that cannot be
    // packed (one too long, one past a block's size), entities, flags and
    // non-ASCII text.
    const auto fileText = [](int AFile) -> QByteArray {
        QByteArray text = TcgBom + "<T DataBaseID=\"DB1\" n=" + QByteArray::number(AFile) + ">";
        for (int i = 0; i < 40 + AFile * 7; ++i)
            text += "<A.Add ID=\"" + QByteArray::number(i) + "\" v=\"ж" +
                    QByteArray(i % 9, 'a') + "\" f/><B.Edit ID=" + QByteArray::number(i) +
                    " w=\"&lt;" + QByteArray::number(AFile) + "&gt;\"/>";
        if (AFile == 3)
            text += "<Temporary><C.Add ID=1 long=\"" + QByteArray(20000, 'l') + "\"/></Temporary>";
        if (AFile == 5)
            text += "<C.Add ID=2 huge=\"" + QByteArray(3 << 20, 'h') + "\"/>";
        return text + "</T>";
    };
    const auto dumpParts = [](const TTlmTransactionChanges::TTableParts &AParts) {
        QStringList out;
        for (const auto &[table, part] : AParts)
            out << table + u':' + part->DataBaseID() + TcgDumpChanges(*part, 0);
        return out;
    };
    TTlmTransactionChanges file;
    TTlmTransactionChanges::TTableParts spare;
    std::vector<TTlmTransactionChanges::TTableParts> kept(12), fresh(12);
    {
        TTransactionPartMemory memory;
        for (int f = 0; f < 12; ++f) {
            const QByteArray text = fileText(f);
            ASSERT_TRUE(TTlmTransactionChanges::ParseByTable(text, file, spare, kept[size_t(f)],
                                                             &memory));
            ASSERT_TRUE(TTlmTransactionChanges::ParseByTable(text, file, spare, fresh[size_t(f)]));
        }
    }
    // The A parts of every other file go first, then the rest file by file
    // from the last, each checked before it goes: decoded first, or read
    // first. Packed, the parts of table A and B hold less.
    for (int f = 0; f < 12; f += 2) {
        kept[size_t(f)].erase(kept[size_t(f)].begin());
        fresh[size_t(f)].erase(fresh[size_t(f)].begin());
    }
    for (int f = 11; f >= 0; --f) {
        auto &parts = kept[size_t(f)];
        ASSERT_EQ(parts.size(), fresh[size_t(f)].size()) << f;
        for (size_t t = 0; t < parts.size(); ++t) {
            const TTlmTransactionChanges &part = *parts[t].second;
            if (parts[t].first != QStringLiteral("C")) {
                EXPECT_LT(part.HeldBytes(), fresh[size_t(f)][t].second->HeldBytes()) << f;
            }
            if ((f + int(t)) % 2 == 0)
                parts[t].second->DecodeTexts();
        }
        ASSERT_EQ(dumpParts(parts), dumpParts(fresh[size_t(f)])) << f;
        for (const auto &part : parts) {
            part.second->DecodeTexts();
            TcgExpectDecodedAsRead(*part.second, "kept");
        }
        parts.clear();
    }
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
    for (int i = 0; i < 7; ++i) {
        TTlmTransaction transaction(QStringLiteral("DB1"), TransactionAppName,
                                    TransactionAppVersion);
        TKnot *add = transaction.WriteActionAdd(QStringLiteral("Orders"), QString::number(i));
        add->WriteStr(QStringLiteral("Notes"),
                      QStringLiteral("заказ ") + QString::number(i) + QString(i * 7, u'ж') +
                          QStringLiteral(" & \"€\" 𝄞 ") + QString(i * 5, u'x'));
        transaction.WriteActionAdd(QStringLiteral("Log"), u'L' + QString::number(i))
            ->WriteInt(QStringLiteral("Code"), i);
        if (i != 4)
            transaction.WriteActionDelete(QStringLiteral("Cashbox"), u'C' + QString::number(i));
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

    // One reader and the caller, or two readers: the same steps, in order.
    for (int threads : {1, 2}) {
        // The numbers of one name read there too (here a text's length).
        const TTlmTransactionChanges::TTextNumberReader length = [](QStringView AText) {
            return double(AText.size());
        };
        TTransactionReadAhead ahead(QStringLiteral("Orders"), {{QStringLiteral("Notes"), length}},
                                    threads);
        for (const QString &name : names)
            ahead.AddFile(name);
        // A part kept from before: given back decoded.
        const auto loaded0 = LoadTransactionChanges(QStringLiteral("DB1"), names[0]);
        auto kept = std::move(loaded0->SplitByTable()[0].second);
        const QString keptDump = TcgDumpChanges(*kept, 0);
        const int keptStep = ahead.AddKept(std::move(kept));
        ahead.AddFile(names[6]);
        ASSERT_EQ(ahead.StepCount(), 10);
        ahead.Start();
        for (int i : {0, 1, 2, 3, 4}) {
            TTransactionReadAhead::TStep step = ahead.Take(i);
            EXPECT_EQ(step.Read, i != 2 && i != 3) << i;
            if (!step.Read) {
                EXPECT_EQ(step.Table, nullptr);
                continue;
            }
            // What the caller would have read and split itself.
            const auto loaded = LoadTransactionChanges(QStringLiteral("DB1"), names[i]);
            auto parts = loaded->SplitByTable();
            EXPECT_EQ(step.DataBaseID, "DB1");
            QStringList tables;
            for (const auto &part : parts)
                tables << part.first;
            EXPECT_EQ(step.Tables, tables) << i;
            ASSERT_NE(step.Table, nullptr);
            EXPECT_EQ(TcgDumpChanges(*step.Table, 0), TcgDumpChanges(*parts[0].second, 0)) << i;
            TcgExpectDecodedAsRead(*step.Table, "read ahead");
            const int add = step.Table->FirstChild(0);
            TTlmTransactionChanges::TTextNumberReader reader = nullptr;
            double number = -1;
            bool hasText = false;
            for (int p = 0; p < step.Table->ParamCount(add); ++p) {
                QString text;
                step.Table->ParamText(add, p, text);
                const bool notes =
                    step.Table->NameText(step.Table->ParamName(add, p)) == QStringLiteral("Notes");
                EXPECT_EQ(step.Table->DecodedNumber(add, p, reader, number, hasText), notes);
                if (notes) {
                    EXPECT_EQ(reader, length);
                    EXPECT_EQ(number, text.size());
                    EXPECT_TRUE(hasText);
                }
            }
            ASSERT_EQ(step.Others.size(), parts.size() - 1);
            for (size_t t = 1; t < parts.size(); ++t) {
                EXPECT_EQ(step.Others[t - 1].first, parts[t].first);
                EXPECT_EQ(TcgDumpChanges(*step.Others[t - 1].second, 0),
                          TcgDumpChanges(*parts[t].second, 0));
            }
            ahead.Release(std::move(step.Table));
        }
        // A step passed over is dropped; one taken or passed over is not
        // given again, nor one out of range.
        TTransactionReadAhead::TStep kept7 = ahead.Take(keptStep);
        ASSERT_NE(kept7.Table, nullptr);
        EXPECT_FALSE(kept7.Read);
        EXPECT_EQ(TcgDumpChanges(*kept7.Table, 0), keptDump);
        TcgExpectDecodedAsRead(*kept7.Table, "kept");
        EXPECT_EQ(ahead.Take(5).Table, nullptr);
        EXPECT_EQ(ahead.Take(keptStep).Table, nullptr);
        EXPECT_NE(ahead.Take(9).Table, nullptr);
        EXPECT_EQ(ahead.Take(10).Table, nullptr);
    }
    // Dropped before its steps are taken, or before it starts: the readers
    // stop.
    {
        TTransactionReadAhead unused(QStringLiteral("Orders"), {}, 2);
        for (const QString &name : names)
            unused.AddFile(name);
        unused.Start();
    }
    { TTransactionReadAhead unused(QStringLiteral("Orders"), {}, 1); }

    // Read early, before a table asks: too few files are not read; of
    // enough, the first ones the byte reader takes, handed over while they
    // are the version read, come as read ahead.
    const QString folderPath = folder.path() + u'/';
    {
        TTransactionEarlyRead few(folderPath, 8, 32, qint64(1) << 30);
        few.WaitUntilDone();
        TTransactionEarlyRead::TFile file;
        EXPECT_FALSE(few.Take(QStringLiteral("0.ts"), file));
    }
    TTransactionEarlyRead early(folderPath, 4, 6, qint64(1) << 30);
    early.WaitUntilDone();
    // 1.ts changed since: another file's text under its name.
    ASSERT_TRUE(QFile::copy(names[0], names[1] + QStringLiteral(".new")));
    ASSERT_TRUE(QFile::remove(names[1]));
    ASSERT_TRUE(QDir().rename(names[1] + QStringLiteral(".new"), names[1]));
    TTransactionReadAhead fromEarly(QStringLiteral("Orders"), {}, 1);
    TTransactionReadAhead fromFiles(QStringLiteral("Orders"), {}, 1);
    for (int i = 0; i < 7; ++i) {
        TTransactionEarlyRead::TFile file;
        const bool taken = early.Take(QString::number(i) + QStringLiteral(".ts"), file);
        EXPECT_EQ(taken, i == 0 || i == 4 || i == 5) << i;
        if (taken)
            fromEarly.AddRead(file.DataBaseID, std::move(file.Sections));
        else
            fromEarly.AddFile(names[i]);
        fromFiles.AddFile(names[i]);
    }
    // The files not taken are read in the memory the early ones were read
    // in, while those are held.
    fromEarly.TakeMemoryOf(early);
    fromEarly.Start();
    fromFiles.Start();
    const auto dump = [](TTransactionReadAhead::TStep AStep) {
        QString text = QString::number(AStep.Read) + AStep.DataBaseID + AStep.Tables.join(u',');
        if (AStep.Table) {
            TcgExpectDecodedAsRead(*AStep.Table, "read early");
            text += TcgDumpChanges(*AStep.Table, 0);
        }
        for (const auto &other : AStep.Others)
            text += other.first + TcgDumpChanges(*other.second, 0);
        return text;
    };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(dump(fromEarly.Take(i)), dump(fromFiles.Take(i))) << i;
    ApplicationSession()->SetSilent(false);
}

TEST(TransactionChangesTest, FilesReadAheadInTheMemoryOfReleasedPartsComeAsLoaded)
{
    ApplicationSession()->SetSilent(true);
    TestFolder folder;
    QStringList names;
    // Parts large and small one after another, each file's names its own:
    // a part read into the memory of one released before shows what that
    // one held.
    for (int i = 0; i < 16; ++i) {
        TTlmTransaction transaction(QStringLiteral("DB1"), TransactionAppName,
                                    TransactionAppVersion);
        const bool large = i % 4 == 1;
        for (int a = 0; a < (large ? 60 : 1 + i % 3); ++a)
            transaction.WriteActionAdd(QStringLiteral("Orders"), QString::number(i * 100 + a))
                ->WriteStr(u'n' + QString::number((i + a) % 5), QString(large ? 300 : a, u'ж'));
        transaction.WriteActionAdd(QStringLiteral("Log"), u'L' + QString::number(i));
        names << folder.file(QString::number(i) + QStringLiteral(".ts"));
        transaction.SaveToFile(names.last());
    }
    for (int threads : {1, 2}) {
        TTransactionReadAhead ahead(QStringLiteral("Orders"), {}, threads);
        for (const QString &name : names)
            ahead.AddFile(name);
        ahead.Start();
        for (int i = 0; i < names.size(); ++i) {
            TTransactionReadAhead::TStep step = ahead.Take(i);
            ASSERT_NE(step.Table, nullptr) << i;
            const auto loaded = LoadTransactionChanges(QStringLiteral("DB1"), names[i]);
            EXPECT_EQ(TcgDumpChanges(*step.Table, 0),
                      TcgDumpChanges(*loaded->SplitByTable()[0].second, 0))
                << threads << ' ' << i;
            TcgExpectDecodedAsRead(*step.Table, "read in released memory");
            ahead.Release(std::move(step.Table));
        }
    }
    ApplicationSession()->SetSilent(false);
}

} // namespace

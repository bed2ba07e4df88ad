#include "engine/storage/unColumns.h"
#include "engine/storage/unColumnBlock.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace
{

// A table that counts its hooks.
class CountingTable : public TTable
{
public:
    int ColumnChanges = 0;
    int RecordChanges = 0;

protected:
    void ColumnsChanged() override { ++ColumnChanges; }
    void RecordsChanged() override { ++RecordChanges; }
};

TEST(TableTest, RecordOperationsKeepColumnsInStep)
{
    CountingTable table;
    TIntegerColumn *a = table.AddIntegerColumn();
    TStringColumn *b = table.AddStringColumn();
    EXPECT_EQ(table.ColumnChanges, 2);

    EXPECT_EQ(table.AddRecords(0), 0);
    EXPECT_EQ(table.RecordChanges, 0);
    EXPECT_EQ(table.AddRecords(2), 0);
    EXPECT_EQ(table.AddRecords(3), 2);
    EXPECT_EQ(table.RecordChanges, 2);
    for (int i = 0; i < 5; ++i) {
        a->SetValues(i, i + 1);
        b->SetValues(i, QString::number(i + 1));
    }
    table.InsertRecords(1, 2); // 1 0 0 2 3 4 5
    table.DeleteRecord(4);     // 1 0 0 2 4 5
    table.SetRecordCount(5);   // 1 0 0 2 4
    const QList<qint32> expected = {1, 0, 0, 2, 4};
    ASSERT_EQ(table.RecordCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a->Values(i), expected[i]);
        EXPECT_EQ(b->Values(i), expected[i] ? QString::number(expected[i]) : QString());
    }
    EXPECT_EQ(a->Count(), 5);
    EXPECT_EQ(b->Count(), 5);
    table.InsertRecords(0, 0);
    table.DeleteRecords(0, -1);
    EXPECT_EQ(table.RecordChanges, 5);
    // A record appended where one was cut off holds nothing of it.
    EXPECT_EQ(table.AddRecord(), 5);
    EXPECT_EQ(a->Values(5), 0);
    EXPECT_EQ(b->Values(5), QString());

    table.ClearRecords();
    EXPECT_EQ(a->Count(), 0);
    EXPECT_FALSE(a->HasList());
    EXPECT_FALSE(b->HasList());
    table.Clear();
    EXPECT_EQ(table.ColumnCount(), 0);
}

TEST(TableTest, AttachedColumnsFitTheirNewTable)
{
    CountingTable ten, three, empty;
    ten.AddRecords(10);
    three.AddRecords(3);
    TIntegerColumn *column = ten.AddIntegerColumn();
    EXPECT_EQ(column->Count(), 10);
    for (int i = 0; i < 10; ++i)
        column->SetValues(i, 100 + i);

    column->SetTable(&three);
    EXPECT_EQ(ten.ColumnCount(), 0);
    EXPECT_EQ(ten.ColumnChanges, 2); // attached, then detached
    EXPECT_EQ(column->Count(), 3);
    EXPECT_EQ(column->Values(2), 102);
    EXPECT_EQ(column->ColumnIndex(), 0);

    column->SetTable(&empty);
    EXPECT_EQ(column->Count(), 0);
    EXPECT_FALSE(column->HasList());
    empty.AddRecords(5);
    EXPECT_EQ(column->Values(4), 0);

    column->SetTable(nullptr);
    EXPECT_EQ(column->ColumnIndex(), -1);
    EXPECT_EQ(column->Count(), 5);
    delete column;
}

TEST(TableTest, ColumnIndexMovesAColumnAndDeletingDetachesIt)
{
    CountingTable table;
    TColumn *a = table.AddIntegerColumn();
    TColumn *b = table.AddFloatColumn();
    TColumn *c = table.AddBooleanColumn();
    c->SetColumnIndex(0);
    EXPECT_EQ(table.Columns(0), c);
    EXPECT_EQ(table.Columns(1), a);
    EXPECT_EQ(b->ColumnIndex(), 2);
    EXPECT_EQ(table.ColumnChanges, 4);
    delete a;
    EXPECT_EQ(table.ColumnCount(), 2);
    EXPECT_EQ(table.Columns(1), b);
}

// The lazy kinds, each with a value other than its default.
struct IntegerKind {
    using Column = TIntegerColumn;
    static Column *Add(TTable &t) { return t.AddIntegerColumn(); }
    static qint32 Sample() { return 5; }
};
struct FloatKind {
    using Column = TFloatColumn;
    static Column *Add(TTable &t) { return t.AddFloatColumn(); }
    static double Sample() { return 2.5; }
};
struct CurrencyKind {
    using Column = TCurrencyColumn;
    static Column *Add(TTable &t) { return t.AddCurrencyColumn(); }
    static TMoney Sample() { return TMoney::FromRaw(125000); }
};
struct DateTimeKind {
    using Column = TDateTimeColumn;
    static Column *Add(TTable &t) { return t.AddDateTimeColumn(); }
    static TDateTime Sample() { return 45000.5; }
};
struct StringKind {
    using Column = TStringColumn;
    static Column *Add(TTable &t) { return t.AddStringColumn(); }
    static QString Sample() { return QStringLiteral("x"); }
};
struct BooleanKind {
    using Column = TBooleanColumn;
    static Column *Add(TTable &t) { return t.AddBooleanColumn(); }
    static bool Sample() { return true; }
};
int SampleObject;
struct ObjectKind {
    using Column = TObjectColumn<int>;
    static Column *Add(TTable &t) { return t.AddObjectColumn<int>(); }
    static int *Sample() { return &SampleObject; }
};

template <class K> class LazyColumnTest : public ::testing::Test
{
};
using LazyKinds = ::testing::Types<IntegerKind, FloatKind, CurrencyKind, DateTimeKind, StringKind,
                                   BooleanKind, ObjectKind>;
TYPED_TEST_SUITE(LazyColumnTest, LazyKinds);

// Records appended one at a time where deleted ones held values (the room
// the arrays keep still holds them) start with the default.
TYPED_TEST(LazyColumnTest, RecordsAppendedAfterDeletedOnesHoldTheDefault)
{
    using Value = decltype(TypeParam::Sample());
    TTable table;
    auto *column = TypeParam::Add(table);
    for (qint32 i = 0; i < 130; ++i) {
        table.AddRecord();
        column->SetValues(i, TypeParam::Sample());
    }
    table.DeleteRecords(60, 70);
    for (qint32 i = 60; i < 130; ++i) {
        table.AddRecord();
        EXPECT_EQ(column->Values(i), Value{}) << i;
    }
    EXPECT_EQ(column->Values(59), TypeParam::Sample());
}

TYPED_TEST(LazyColumnTest, StoresNothingUntilAValueIsNotTheDefault)
{
    using Value = decltype(TypeParam::Sample());
    const Value def{}, v = TypeParam::Sample();
    TTable table;
    table.AddRecords(4);
    auto *column = TypeParam::Add(table);
    EXPECT_EQ(column->Count(), 4);
    EXPECT_EQ(column->Values(3), def);
    column->SetValues(1, def);
    EXPECT_FALSE(column->HasList());

    column->SetValues(2, v);
    EXPECT_TRUE(column->HasList());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(column->Values(i), i == 2 ? v : def);

    table.InsertRecords(0, 2); // v moves to 4
    EXPECT_EQ(column->Values(4), v);
    table.AddRecord();
    EXPECT_EQ(column->Values(6), def);
    table.DeleteRecords(1, 2); // v moves to 2
    EXPECT_EQ(column->Values(2), v);
    EXPECT_EQ(column->Count(), 5);

    table.DeleteRecords(0, table.RecordCount());
    EXPECT_FALSE(column->HasList());
    EXPECT_EQ(column->Count(), 0);
    table.AddRecords(3); // appending without a list stores nothing
    EXPECT_FALSE(column->HasList());
    EXPECT_EQ(column->Values(1), def);
}

TYPED_TEST(LazyColumnTest, IndexOfFollowsTheLazyRule)
{
    if constexpr (!std::is_same_v<TypeParam, ObjectKind>) {
        using Value = decltype(TypeParam::Sample());
        const Value def{}, v = TypeParam::Sample();
        TTable table;
        table.AddRecords(4);
        auto *column = TypeParam::Add(table);
        EXPECT_EQ(column->IndexOf(def, 0), 0);
        EXPECT_EQ(column->IndexOf(def, 3), 3);
        EXPECT_EQ(column->IndexOf(def, 4), -1);
        EXPECT_EQ(column->IndexOf(v, 0), -1);
        column->SetValues(2, v);
        EXPECT_EQ(column->IndexOf(v, 0), 2);
        EXPECT_EQ(column->IndexOf(v, 3), -1);
        EXPECT_EQ(column->IndexOf(def, 2), 3);
    }
}

TEST(BooleanColumnTest, CountsTrueValuesThroughEveryChange)
{
    TTable table;
    TBooleanColumn *column = table.AddBooleanColumn();
    column->FillByValue(true);
    EXPECT_FALSE(column->HasList());
    EXPECT_TRUE(column->IsAll(true));

    table.AddRecords(3);
    column->FillByValue(true);
    EXPECT_EQ(column->TrueCount(), 3);
    EXPECT_TRUE(column->IsAll(true));
    EXPECT_EQ(column->IndexOf(true, 1), 1);
    table.DeleteRecord(0);
    EXPECT_EQ(column->TrueCount(), 2);
    table.InsertRecord(1); // T F T
    EXPECT_EQ(column->CountOf(false), 1);
    EXPECT_EQ(column->IndexOf(false, 0), 1);
    column->SetValues(0, true); // unchanged
    column->SetValues(2, false);
    EXPECT_EQ(column->TrueCount(), 1);
    column->FillByValue(false);
    EXPECT_FALSE(column->HasList());
    EXPECT_EQ(column->TrueCount(), 0);
    column->SetValues(1, true);
    table.ClearRecords();
    EXPECT_EQ(column->TrueCount(), 0);
}

TEST(DateTimeColumnTest, IndexOfMatchesToTheMillisecond)
{
    TTable table;
    table.AddRecords(2);
    TDateTimeColumn *column = table.AddDateTimeColumn();
    const double ms = 1.0 / MSecsPerDay;
    const double stored = 45000 + 1000.2 * ms;
    column->SetValues(1, stored);
    EXPECT_EQ(column->IndexOf(45000 + 999.8 * ms, 0), 1);
    EXPECT_EQ(column->IndexOf(45000 + 1001 * ms, 0), -1);
    EXPECT_EQ(column->IndexOf(45001 + 1000 * ms, 0), -1);
}

TEST(StringColumnTest, CaseInsensitiveSearchFindsCapitals)
{
    TTable table;
    table.AddRecords(3);
    TStringColumn *column = table.AddStringColumn();
    column->SetValues(2, QStringLiteral("ЁЛКА Tree"));
    EXPECT_EQ(column->IndexOf(QStringLiteral("ёлка tree"), 0), -1);
    column->SetCaseSensitive(false);
    EXPECT_EQ(column->IndexOf(QStringLiteral("ёлка tree"), 0), 2);
    EXPECT_EQ(column->IndexOf(QStringLiteral("елка tree"), 0), -1);
}

TEST(StringColumnTest, TextsOfEveryWidthReadBackAsStored)
{
    // Latin-1 up to U+00FF is kept narrow; a wider character anywhere, first
    // or last, keeps the whole text as UTF-16 (in longer texts: in the first
    // sixteen, the next eight, or the last few).
    const QList<QString> texts = {
        QStringLiteral("a"),          QStringLiteral("plain ASCII"),
        QStringLiteral("caf\u00e9 \u00ff"), QStringLiteral("\u0100 first"),
        QStringLiteral("last \u0100"),  QStringLiteral("Иванов Иван"),
        QStringLiteral("x😀y"),        QStringLiteral("\u00ff\u0100"),
        QString(QChar(0)) + u'z',     QStringLiteral("a"),
        QStringLiteral("sixteen \u00ff\u00e9 chars and more, all Latin-1"),
        QString(12, u'f') + QChar(0x100) + QString(14, u'f'),
        QString(17, u'n') + QChar(0x100) + QString(6, u'n'),
        QString(26, u'l') + QChar(0x100),
        QStringLiteral("seven \u0100")};
    TTable table;
    table.AddRecords(int(texts.size()) * 2);
    TStringColumn *column = table.AddStringColumn();
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < texts.size(); ++i)
            column->SetValues(pass * int(texts.size()) + i, texts[i]);
    for (int row = 0; row < column->Count(); ++row) {
        const QString &text = texts[row % texts.size()];
        EXPECT_EQ(column->Values(row), text) << row;
        EXPECT_TRUE(column->EntryEquals(column->EntryOf(row), text)) << row;
        EXPECT_FALSE(column->EntryEquals(column->EntryOf(row), QString(text + u'a'))) << row;
        // As long, one character other: the first, one within, the last.
        for (qsizetype at : {qsizetype(0), text.size() / 2, text.size() - 1}) {
            QString other = text;
            other[at] = QChar(char16_t(other[at].unicode() ^ 1));
            EXPECT_FALSE(column->EntryEquals(column->EntryOf(row), other)) << row << ' ' << at;
        }
        EXPECT_FALSE(column->EntryEquals(column->EntryOf(row), QString())) << row;
        QByteArray scratch;
        EXPECT_EQ(column->EntryUtf8(column->EntryOf(row), scratch), text.toUtf8()) << row;
    }
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(column->EntryText(column->AddEntry(texts[i])), texts[i]);
}

TEST(StringColumnTest, RepeatedTextsShareEntriesAndUnsharedTextsTakeTheirOwn)
{
    TTable table;
    table.AddRecords(400);
    TStringColumn *column = table.AddStringColumn();
    // Two texts taking turns share two entries, among many others.
    for (int row = 0; row < 200; ++row)
        column->SetValues(row, row % 2 ? QStringLiteral("Люкс") : QStringLiteral("Standard"));
    EXPECT_EQ(column->EntryCount(), 3u); // with the empty text's
    for (int row = 200; row < 300; ++row)
        column->SetValues(row, QStringLiteral("text %1").arg(row));
    column->SetValues(300, QStringLiteral("Люкс"));
    EXPECT_EQ(column->EntryOf(300), column->EntryOf(1));
    EXPECT_EQ(column->EntryCount(), 103u);
    // Unshared: a new entry each, the same text at a record kept as it is.
    column->SetUnsharedText(301, u"Люкс");
    EXPECT_NE(column->EntryOf(301), column->EntryOf(1));
    const quint32 entry = column->EntryOf(301);
    column->SetUnsharedText(301, u"Люкс");
    EXPECT_EQ(column->EntryOf(301), entry);
    column->SetUnsharedText(302, u"");
    EXPECT_TRUE(column->IsEmptyAt(302));
    column->SetUnsharedText(301, u"");
    EXPECT_TRUE(column->IsEmptyAt(301));
    for (int row = 0; row < 400; ++row)
        EXPECT_EQ(column->Values(row), row < 200   ? (row % 2 ? QStringLiteral("Люкс")
                                                                : QStringLiteral("Standard"))
                                       : row < 300 ? QStringLiteral("text %1").arg(row)
                                       : row == 300 ? QStringLiteral("Люкс")
                                                    : QString())
            << row;
}

// A text stored again and again through the entry the caller keeps: the
// entry serves while it holds the text, and not once the store was rebuilt
// and its number names another text or none.
TEST(StringColumnTest, KeptEntriesServeOnlyWhileTheyHoldTheirText)
{
    constexpr qint32 Count = 10000; // enough dropped texts to rebuild the store
    TTable table;
    table.AddRecords(Count);
    TStringColumn *column = table.AddStringColumn();
    for (qint32 row = 0; row < Count; ++row)
        column->SetValues(row, QStringLiteral("text %1").arg(row));
    quint32 stale = column->EntryOf(1);
    quint32 kept = 0;
    EXPECT_TRUE(column->SetText(1, u"again", kept));
    EXPECT_EQ(column->EntryOf(1), kept);
    EXPECT_TRUE(column->SetText(2, u"again", kept));
    EXPECT_FALSE(column->SetText(2, u"again", kept));
    EXPECT_EQ(column->EntryOf(2), column->EntryOf(1));
    for (qint32 row = 3; row < Count; ++row)
        column->SetValues(row, QString());
    // Rebuilt: one kept entry lies past the store, the other holds another text.
    ASSERT_LT(column->EntryCount(), kept);
    ASSERT_FALSE(column->EntryEquals(stale, u"text 1"));
    EXPECT_TRUE(column->SetText(5, u"text 1", stale));
    EXPECT_TRUE(column->SetText(6, u"again", kept));
    EXPECT_TRUE(column->SetText(7, u"again", kept));
    EXPECT_TRUE(column->SetText(7, u"", kept));
    const QStringList expected = {QStringLiteral("text 0"), QStringLiteral("again"),
                                  QStringLiteral("again"),  QString(),
                                  QString(),                QStringLiteral("text 1"),
                                  QStringLiteral("again"),  QString()};
    for (qint32 row = 0; row < expected.size(); ++row)
        EXPECT_EQ(column->Values(row), expected[row]) << row;
    EXPECT_TRUE(column->EntryEquals(stale, u"text 1"));
    EXPECT_EQ(kept, 0u);
}

// ASCII texts entered from a string table take the entries one by one
// entering would give; a table that breaks off keeps the texts before the
// break, and the store goes on from there.
TEST(StringColumnTest, AsciiTablesEnterTheTextsEntryByEntryEntering)
{
    TTable table;
    TStringColumn *column = table.AddStringColumn();
    const QByteArray texts = QByteArray::fromHex("02 61 62 00 03 61 62 63");
    ByteReader r(texts);
    quint32 entries[3] = {};
    column->AddAsciiEntries(r, 3, entries);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(std::vector<quint32>(entries, entries + 3), (std::vector<quint32>{1, 0, 2}));
    EXPECT_EQ(column->EntryText(1), QStringLiteral("ab"));
    EXPECT_EQ(column->EntryText(2), QStringLiteral("abc"));

    const QByteArray broken = QByteArray::fromHex("01 78 05 79 7a");
    ByteReader b(broken);
    EXPECT_THROW(column->AddAsciiEntries(b, 2, entries), EReadError);
    EXPECT_EQ(column->EntryCount(), 4u);
    EXPECT_EQ(column->EntryText(3), QStringLiteral("x"));
    EXPECT_EQ(column->AddLatin1Entry("yz", 2), 4u);
    EXPECT_EQ(column->EntryText(4), QStringLiteral("yz"));
    EXPECT_EQ(column->EntryText(3), QStringLiteral("x"));
}

// The texts of a column's records, each record's text an entry of its own
// (equal texts found by their bytes) or one of `PerText` entries per text
// (a loaded table repeating its texts: most records' entries met before).
struct BlockTexts {
    QStringList Texts;
    std::vector<int> Order; // each record's text
    TTable Table;
    TStringColumn *Column = nullptr;

    BlockTexts(const QStringList &ATexts, qint32 ARecords, int APerText) : Texts(ATexts)
    {
        std::mt19937 random(5);
        Table.AddRecords(ARecords);
        Column = Table.AddStringColumn();
        Order.resize(size_t(ARecords));
        for (size_t i = 0; i < Order.size(); ++i)
            Order[i] = int(i % size_t(Texts.size()));
        std::shuffle(Order.begin(), Order.end(), random);
        if (APerText > 0) {
            std::vector<quint32> entries;
            for (const QString &text : Texts)
                for (int e = 0; e < APerText; ++e)
                    entries.push_back(Column->AddEntry(text));
            quint32 *held = Column->MakeEntries();
            for (qint32 row = 0; row < ARecords; ++row)
                held[row] = entries[size_t(Order[size_t(row)] * APerText + row % APerText)];
        } else {
            for (qint32 row = 0; row < ARecords; ++row)
                Column->SetUnsharedText(row, Texts[Order[size_t(row)]]);
        }
    }
    const QString &Text(qint32 ARow) const { return Texts[Order[size_t(ARow)]]; }
};

// Numbered texts, as phone numbers.
QStringList NumberedTexts(int ACount)
{
    QStringList texts;
    for (int i = 0; i < ACount; ++i)
        texts << QStringLiteral("+7 9%1").arg(i * 7919 % 1000003, 9, 10, QLatin1Char('0'));
    return texts;
}

// A column's block is, byte for byte, the table and the chunk that the
// writer of indexed texts makes from the texts themselves: each text once,
// whichever entries hold it, in the order the records first show them (the
// empty text, if any, first). Texts of every length around the word sizes,
// ASCII, Latin-1 beyond ASCII (in the middle or at the end) and wide, some
// differing only in one byte, and thousands of numbered ones, in every
// order; all texts different, all equal, all empty; as many entries in use
// as half the records and one more (where a list over the entries is kept
// or not); as many different texts as fill the hash slots four fifths and
// one more; one record and none. The block of every record, of every third
// one (its entries spread over three times as many, as a year's records of
// a posted table lie among all its entries), and of the records from the
// 100th on.
TEST(StringColumnTest, BlockHoldsEachTextOnceWhateverEntriesHoldIt)
{
    QStringList few = {QString()};
    for (int size = 1; size <= 24; ++size) {
        const QString base = QStringLiteral("abcdefghijklmnopqrstuvwxyz").left(size);
        few << base;
        QString last = base, middle = base;
        last[size - 1] = u'#';
        middle[size / 2] = u'#';
        few << last << middle << QString(base).replace(u'a', u'ж');
        QString latinMiddle = base, latinLast = base;
        latinMiddle[size / 2] = u'é';
        latinLast[size - 1] = u'é';
        few << latinMiddle << latinLast;
    }
    few.removeDuplicates();
    const QStringList many = few + NumberedTexts(20000);
    const QStringList half = NumberedTexts(3000);
    struct Case {
        const char *Name;
        QStringList Texts;
        qint32 Records;
        int PerText; // entries per text; 0: an entry per record
    };
    const Case cases[] = {
        {"few texts, an entry each", few, qint32(few.size() * 6), 0},
        {"few texts, two entries each", few, qint32(few.size() * 6), 2},
        {"many texts, an entry each", many, qint32(many.size() * 3), 0},
        {"many texts, two entries each", many, qint32(many.size() * 6), 2},
        {"all different", NumberedTexts(5000), 5000, 0},
        {"all different, shared entries", NumberedTexts(5000), 5000, 1},
        {"all equal", {QStringLiteral("Иванов")}, 3000, 0},
        {"all equal, one entry", {QStringLiteral("Иванов")}, 3000, 1},
        {"all empty", {QString()}, 300, 0},
        {"entries half the records", half, 6000, 1},
        {"entries one more than half", half, 5999, 1},
        {"slots four fifths full", NumberedTexts(51), 51, 0},
        {"slots four fifths full, one more", NumberedTexts(52), 52, 0},
        {"many slots four fifths full", NumberedTexts(52428), 52428, 0},
        {"one record", {QStringLiteral("Петров")}, 1, 0},
        {"no records", {QStringLiteral("Петров")}, 0, 0},
    };
    for (const Case &c : cases) {
        const BlockTexts texts(c.Texts, c.Records, c.PerText);
        for (const int part : {1, 3, 100}) {
            SCOPED_TRACE(std::string(c.Name) + ", part " + std::to_string(part));
            std::vector<qint32> rows;
            for (qint32 row = part == 100 ? 100 : 0; row < c.Records; row += part == 3 ? 3 : 1)
                rows.push_back(row);
            QStringList values;
            for (const qint32 row : rows)
                values << texts.Text(row);
            QByteArray tableBytes, chunkBytes;
            ByteWriter chunkWriter(chunkBytes), tableWriter(tableBytes);
            QStringList table;
            TStringIndexLookup lookup;
            WriteIndexedStringValues(chunkWriter, values, table, lookup);
            WriteStrings(tableWriter, table);
            // The table and the chunk go into one buffer after what it holds.
            TBigArray<char> out;
            out.Append("held", 4);
            TBigArray<quint64> scratch;
            qsizetype tableFrom = -1, chunkFrom = -1;
            const TColumnRows read = part == 1     ? TColumnRows(nullptr)
                                     : part == 100 ? TColumnRows(nullptr, 100)
                                                   : TColumnRows(rows.data());
            texts.Column->WriteIndexedBlock(out, read, qsizetype(rows.size()), scratch, tableFrom,
                                            chunkFrom);
            EXPECT_EQ(QByteArrayView(out.Data(), 4), "held");
            ASSERT_GE(tableFrom, 4);
            ASSERT_GE(chunkFrom, tableFrom);
            ASSERT_LE(chunkFrom, out.Count());
            ASSERT_EQ(QByteArrayView(out.Data() + tableFrom, chunkFrom - tableFrom), tableBytes);
            ASSERT_EQ(QByteArrayView(out.Data() + chunkFrom, out.Count() - chunkFrom), chunkBytes);
            // And they read back as the records' texts.
            QStringList saved;
            ByteReader tr(out.Data() + tableFrom, chunkFrom - tableFrom);
            ReadStrings(tr, saved, true);
            EXPECT_TRUE(tr.AtEnd());
            ByteReader r(out.Data() + chunkFrom, out.Count() - chunkFrom);
            EXPECT_TRUE(ReadIndexedStringValues(r, saved, qint64(rows.size())) == values);
        }
    }
}

// The lists a block of texts works in (the records' entries, the hash
// slots, the list over the entries) fit together in the one huge page a
// save's worker keeps between blocks: 200,000 different texts, each an entry
// of its own or held by two records.
TEST(StringColumnTest, BlockOfTwoHundredThousandTextsWorksInOneHugePage)
{
    for (const int perText : {0, 1}) {
        SCOPED_TRACE(perText);
        const BlockTexts texts(NumberedTexts(200000), 200000, perText);
        TBigArray<char> out;
        TBigArray<quint64> scratch;
        qsizetype tableFrom = -1, chunkFrom = -1;
        texts.Column->WriteIndexedBlock(out, TColumnRows(nullptr), 200000, scratch, tableFrom,
                                        chunkFrom);
        ASSERT_GT(out.Count(), 200000 * 12);
        EXPECT_LE(size_t(scratch.Count()) * sizeof(quint64), BigMemory::KeptBufferBytes);
    }
}

// An object that counts its destruction.
struct Tracked {
    explicit Tracked(int *deaths) : Deaths(deaths) {}
    ~Tracked() { ++*Deaths; }
    int *Deaths;
};

TEST(ObjectColumnTest, FreesOnlyOwnedObjectsItDrops)
{
    int deaths = 0;
    {
        TTable table;
        table.AddRecords(4);
        auto *owning = table.AddObjectColumn<Tracked>();
        owning->SetOwnsObjects(true);
        auto *borrowing = table.AddObjectColumn<Tracked>();
        Tracked kept(&deaths);
        for (int i = 0; i < 4; ++i) {
            owning->SetValues(i, new Tracked(&deaths));
            borrowing->SetValues(i, &kept);
        }
        table.DeleteRecords(1, 2);
        EXPECT_EQ(deaths, 2);
        table.ClearRecords();
        EXPECT_EQ(deaths, 4);
        table.AddRecord();
        owning->SetValues(0, new Tracked(&deaths));
    } // `kept` goes, then the table frees the owning column and its object
    EXPECT_EQ(deaths, 6);
}

TEST(VariantColumnTest, KeepsValuesAndNullsInStep)
{
    TTable table;
    table.AddRecords(3);
    TVariantColumn *column = table.AddVariantColumn();
    column->SetValues(0, TVariant(QStringLiteral("a")));
    column->SetValues(2, TVariant(7));
    column->SetValues(2, TVariant(8));
    table.InsertRecord(1);
    EXPECT_EQ(column->Values(0), TVariant(QStringLiteral("a")));
    EXPECT_TRUE(column->Values(1).IsNull());
    EXPECT_EQ(column->Values(3), TVariant(8));
    column->SetValues(0, TVariant());
    table.DeleteRecord(1);
    EXPECT_TRUE(column->Values(0).IsNull());
    EXPECT_EQ(column->Values(2), TVariant(8));
}

// Columns large enough to live in mappings of their own: values survive
// growing, cutting back and growing again (new records hold defaults, not
// what the cut records held), inserting, and giving back the spare room.
TEST(TableTest, LargeColumnsKeepValuesThroughGrowthAndTrim)
{
    TTable table;
    TIntegerColumn *numbers = table.AddIntegerColumn();
    TStringColumn *texts = table.AddStringColumn();
    TBooleanColumn *flags = table.AddBooleanColumn();
    constexpr qint32 Count = 300000;
    auto textOf = [](qint32 i) {
        return i % 5 == 0 ? QStringLiteral("Номер %1").arg(i) : QStringLiteral("N%1").arg(i);
    };
    for (qint32 done = 0; done < Count; done += 50000) {
        table.AddRecords(50000);
        for (qint32 i = done; i < done + 50000; ++i) {
            numbers->SetValues(i, i + 1);
            texts->SetValues(i, textOf(i));
            flags->SetValues(i, i % 3 == 0);
        }
    }
    table.SetRecordCount(Count / 2);
    table.AddRecords(Count / 2);
    table.InsertRecords(10, 5);
    table.TrimColumns();
    ASSERT_EQ(table.RecordCount(), Count + 5);
    for (qint32 i = 0; i < Count + 5; ++i) {
        const qint32 old = i < 10 ? i : i - 5;
        const bool kept = i < 10 || (i >= 15 && old < Count / 2);
        ASSERT_EQ(numbers->Values(i), kept ? old + 1 : 0) << i;
        ASSERT_EQ(texts->Values(i), kept ? textOf(old) : QString()) << i;
        ASSERT_EQ(flags->Values(i), kept && old % 3 == 0) << i;
    }
    table.AddRecord();
    numbers->SetValues(Count + 5, 7);
    EXPECT_EQ(numbers->Values(Count + 5), 7);
    EXPECT_EQ(numbers->Values(Count + 4), 0);
}

// An array that grows one element at a time, then to a size given, is cut
// back and grows again keeps every element, through all its mappings.
TEST(TableTest, BigArraysGrowAndShrinkKeepingTheirElements)
{
    TBigArray<qint32> numbers;
    constexpr qint32 Count = 3000000;
    for (qint32 i = 0; i < Count; ++i)
        numbers.Append(i * 7);
    numbers.Reserve(2 * Count);
    for (qint32 i = Count; i < 2 * Count; ++i)
        numbers.Append(i * 7);
    numbers.Resize(Count / 2);
    numbers.Trim();
    numbers.Resize(Count);
    for (qint32 i = Count / 2; i < Count; ++i)
        ASSERT_EQ(numbers[i], 0) << i;
    for (qint32 i = Count; i < 2 * Count; ++i)
        numbers.Append(i);
    for (qint32 i = 0; i < 2 * Count; ++i)
        ASSERT_EQ(numbers[i], i < Count / 2 ? i * 7 : i < Count ? 0 : i) << i;
}

// Columns of one table grow side by side, record by record, as transactions
// are applied: each moves past the others' mappings again and again and
// keeps its elements, also once trimmed and grown again.
TEST(TableTest, BigArraysGrownSideBySideKeepTheirElements)
{
    constexpr int Arrays = 6;
    constexpr qint32 Count = 700000; // from the heap past 2 MiB each
    std::vector<TBigArray<qint32>> numbers(Arrays);
    TBigArray<char> bytes;
    auto value = [](int AArray, qint32 AIndex) { return AIndex * 31 + AArray; };
    for (qint32 i = 0; i < Count; ++i) {
        for (int a = 0; a < Arrays; ++a)
            numbers[size_t(a)].Append(value(a, i));
        bytes.Append(char(i));
        if (i == Count / 2)
            for (TBigArray<qint32> &array : numbers)
                array.Trim();
    }
    for (int a = 0; a < Arrays; ++a)
        for (qint32 i = 0; i < Count; ++i)
            ASSERT_EQ(numbers[size_t(a)][i], value(a, i)) << a << ' ' << i;
    for (qint32 i = 0; i < Count; ++i)
        ASSERT_EQ(bytes[i], char(i)) << i;
}

// Same bits: tells -0.0 from 0.0 and a NaN from itself.
template <class T> bool SameStored(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Ranges stored at once hold what storing their values one by one holds:
// the default where flagged, the list made only at the first value other
// than the default, date-times in the same form (narrow until a value does
// not fit), and the Boolean counts; gathered at once, they read as they do
// one by one.
TEST(TableTest, RangesStoreWhatValueByValueStores)
{
    const double dates[] = {0.0, -0.0, 45000, 45000.5, -3, 1e12, 0.25, 1.0 / 3, 2147483647.0,
                            -2147483648.0, 2147483648.0, std::nan("")};
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        const qint32 count = qint32(random() % 300) + 1;
        TTable byRange, byValue;
        TFloatColumn *floatsA = byRange.AddFloatColumn(), *floatsB = byValue.AddFloatColumn();
        TIntegerColumn *intsA = byRange.AddIntegerColumn(), *intsB = byValue.AddIntegerColumn();
        TDateTimeColumn *datesA = byRange.AddDateTimeColumn(),
                        *datesB = byValue.AddDateTimeColumn();
        TBooleanColumn *flagsA = byRange.AddBooleanColumn(), *flagsB = byValue.AddBooleanColumn();
        byRange.AddRecords(count);
        byValue.AddRecords(count);
        // A few values only from some pools, so that whole ranges of
        // defaults and of narrow date-times come up.
        const int pool = int(random() % 4);
        for (int range = 0; range < 4; ++range) {
            const qint32 from = qint32(random() % quint32(count));
            const qsizetype n = qsizetype(random() % quint32(count - from + 1));
            std::vector<double> floats(size_t(n) + 1), times(size_t(n) + 1);
            std::vector<qint32> ints(size_t(n) + 1);
            std::unique_ptr<bool[]> flags(new bool[size_t(n) + 1]);
            const bool flagged = random() % 3 != 0;
            for (qsizetype i = 0; i < n; ++i) {
                const int pick = int(random() % (pool == 0 ? 2 : pool == 1 ? 5 : 12));
                floats[size_t(i)] = dates[pick];
                times[size_t(i)] = pool == 2 ? double(random() % 3) : dates[pick];
                ints[size_t(i)] = pick < 2 ? 0 : qint32(random());
                flags[size_t(i)] = random() % 4 == 0;
            }
            const bool *defaults = flagged ? flags.get() : nullptr;
            floatsA->SetRange(from, floats.data(), defaults, n);
            intsA->SetRange(from, ints.data(), defaults, n);
            datesA->SetRange(from, times.data(), defaults, n);
            flagsA->SetRange(from, defaults, n);
            for (qsizetype i = 0; i < n; ++i) {
                const qint32 row = from + qint32(i);
                const bool flag = defaults && defaults[i];
                floatsB->SetValues(row, flag ? 0.0 : floats[size_t(i)]);
                intsB->SetValues(row, flag ? 0 : ints[size_t(i)]);
                datesB->SetValues(row, flag ? 0.0 : times[size_t(i)]);
                flagsB->SetValues(row, !flag);
            }
        }
        ASSERT_EQ(floatsA->HasList(), floatsB->HasList()) << round;
        ASSERT_EQ(intsA->HasList(), intsB->HasList()) << round;
        ASSERT_EQ(datesA->HasList(), datesB->HasList()) << round;
        ASSERT_EQ(flagsA->HasList(), flagsB->HasList()) << round;
        ASSERT_EQ(flagsA->TrueCount(), flagsB->TrueCount()) << round;
        for (qint32 row = 0; row < count; ++row) {
            ASSERT_TRUE(SameStored(floatsA->Values(row), floatsB->Values(row))) << round << ' ' << row;
            ASSERT_EQ(intsA->Values(row), intsB->Values(row)) << round << ' ' << row;
            ASSERT_TRUE(SameStored(datesA->Values(row), datesB->Values(row))) << round << ' ' << row;
            ASSERT_EQ(flagsA->Values(row), flagsB->Values(row)) << round << ' ' << row;
        }
        // Gathered by ascending rows, or from the first record on: the
        // values one by one.
        std::vector<qint32> someRows;
        for (qint32 row = 0; row < count; row += 1 + qint32(random() % 3))
            someRows.push_back(row);
        const qint32 *const rowChoices[] = {nullptr, someRows.data()};
        for (const qint32 *rows : rowChoices) {
            const size_t n = rows ? someRows.size() : size_t(count);
            std::vector<double> floats(n), times(n);
            std::vector<qint32> ints(n);
            std::unique_ptr<bool[]> falses(new bool[n]);
            floatsA->Gather(rows, n, floats.data());
            intsA->Gather(rows, n, ints.data());
            datesA->Gather(rows, n, times.data());
            flagsA->GatherFalses(rows, n, falses.get());
            for (size_t i = 0; i < n; ++i) {
                const qint32 row = rows ? rows[i] : qint32(i);
                ASSERT_TRUE(SameStored(floats[i], floatsA->Values(row))) << round;
                ASSERT_EQ(ints[i], intsA->Values(row)) << round;
                ASSERT_TRUE(SameStored(times[i], datesA->Values(row))) << round;
                ASSERT_EQ(falses[i], !flagsA->Values(row)) << round;
            }
        }
        // One more value in the same form on both sides: the forms agree.
        datesA->SetValues(0, 0.5);
        datesB->SetValues(0, 0.5);
        datesA->SetValues(count - 1, 7);
        datesB->SetValues(count - 1, 7);
        ASSERT_TRUE(SameStored(datesA->Values(count - 1), datesB->Values(count - 1))) << round;
    }
}

// Arrays sized while a load fills them take mappings of their own from a
// smaller size on; moving between the heap and such mappings, inside and
// outside a load, trimmed and grown again, they hold what a plain vector
// holds, new elements zero.
TEST(TableTest, BigArraysFilledInLoadsHoldTheirElements)
{
    // Appended one at a time inside a load, from nothing past the size at
    // which it moves into huge pages, then trimmed and grown outside it.
    {
        TBigArray<qint32> appended;
        constexpr qint32 Count = 400000;
        {
            BigMemory::TFillScope filling;
            for (qint32 i = 0; i < Count; ++i) {
                appended.GrowByOne();
                appended.Last() = i + 1;
            }
            appended.Trim();
        }
        appended.GrowBy(Count);
        for (qint32 i = 0; i < 2 * Count; ++i)
            ASSERT_EQ(appended[i], i < Count ? i + 1 : 0) << i;
    }
    std::mt19937 random(5);
    for (int round = 0; round < 4; ++round) {
        TBigArray<qint32> numbers(round % 2 ? BigMemory::Buffer : BigMemory::Column);
        std::vector<qint32> model;
        qint32 next = 1;
        for (int step = 0; step < 60; ++step) {
            std::optional<BigMemory::TFillScope> filling;
            if ((step + round) % 3 != 0)
                filling.emplace();
            // Sizes around the thresholds: up to about 1.5 MiB of elements.
            const qsizetype size = qsizetype(random() % 400000);
            switch (random() % 5) {
            case 0:
                numbers.Resize(size);
                model.resize(size_t(size), 0);
                break;
            case 1:
                numbers.Reserve(size);
                break;
            case 2:
                numbers.Trim();
                break;
            case 3: {
                const qsizetype more = size / 8;
                const qsizetype from = numbers.Count();
                numbers.GrowBy(more);
                model.resize(model.size() + size_t(more), 0);
                for (qsizetype i = from; i < numbers.Count(); i += 97) {
                    numbers[i] = next;
                    model[size_t(i)] = next++;
                }
                break;
            }
            default:
                for (qsizetype i = 0; i < size / 50; ++i) {
                    numbers.Append(next);
                    model.push_back(next++);
                }
            }
            ASSERT_EQ(size_t(numbers.Count()), model.size()) << round << ' ' << step;
            for (size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(numbers[qsizetype(i)], model[i]) << round << ' ' << step << ' ' << i;
        }
    }
}

// A buffer sized anew (an inflated block, refilled from its start) takes
// room for every size, on the heap or in a mapping of its own, inside and
// outside a load, growing or shrinking: the whole room it was given holds
// what is written there, and its capacity never shrinks.
TEST(TableTest, BigArraysSizedAnewHoldWhatIsWritten)
{
    // Around the heap's page-making threshold, the mapping threshold and
    // past a huge page, up and down again.
    const qsizetype sizes[] = {1,      4000,    40000,   300000, 100,     1100000,
                               70000,  5000000, 2000000, 0,      9000000, 33000};
    for (const bool inLoad : {false, true}) {
        for (const BigMemory::TUse use : {BigMemory::Buffer, BigMemory::Column}) {
            std::optional<BigMemory::TFillScope> filling;
            if (inLoad)
                filling.emplace();
            TBigArray<char> bytes(use);
            qsizetype capacity = 0;
            char fill = 1;
            for (const qsizetype size : sizes) {
                bytes.ResizeAnew(size);
                ASSERT_EQ(bytes.Count(), size);
                ASSERT_GE(bytes.Capacity(), qMax(size, capacity));
                capacity = bytes.Capacity();
                std::memset(bytes.Data(), fill, size_t(size));
                for (qsizetype i = 0; i < size; i += 4093)
                    ASSERT_EQ(bytes[i], fill) << size << ' ' << i;
                if (size > 0) {
                    ASSERT_EQ(bytes[size - 1], fill) << size;
                }
                // Cut to fewer elements in place, the rest stays.
                bytes.ResizeForWriting(size / 2);
                for (qsizetype i = 0; i < size / 2; i += 4093)
                    ASSERT_EQ(bytes[i], fill) << size << ' ' << i;
                ++fill;
            }
        }
    }
}

// How many of the pages wholly inside the bytes hold memory.
qsizetype ResidentPagesIn(const void *AData, size_t ABytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(AData);
    const std::uintptr_t from = (at + page - 1) / page * page, to = (at + ABytes) / page * page;
    if (to <= from)
        return 0;
    std::vector<unsigned char> present((to - from) / page);
    if (mincore(reinterpret_cast<void *>(from), to - from, present.data()) != 0)
        return -1;
    return std::count_if(present.begin(), present.end(), [](unsigned char c) { return c & 1; });
}

// Bytes decoded in the middle of a file give back their whole pages only,
// the bytes around them kept.
TEST(TableTest, BigArraysGiveBackPagesTheyNoLongerNeed)
{
    TBigArray<char> file;
    {
        BigMemory::TFillScope filling;
        file.ResizeForWriting(4000000);
    }
    for (qsizetype i = 0; i < file.Count(); ++i)
        file[i] = char(i % 251);
    const qsizetype from = 5000, to = 3000000;
    BigMemory::GiveBackPages(file.Data() + from, size_t(to - from));
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(ResidentPagesIn(file.Data() + from, size_t(to - from)), 0);
    // The bytes around the pages given back, those of the pages cut too.
    const auto at = reinterpret_cast<std::uintptr_t>(file.Data());
    const std::uintptr_t first = (at + size_t(from) + page - 1) / page * page,
                         last = (at + size_t(to)) / page * page;
    for (qsizetype i = 0; i < file.Count(); ++i) {
        const std::uintptr_t address = at + size_t(i);
        if (address < first || address >= last) {
            ASSERT_EQ(file[i], char(i % 251)) << i;
        }
    }
}

// A passing buffer that held a large block keeps the pages of its first
// KeptBufferBytes only, whatever it wrote after them (a huge page written at
// one byte is present whole), and reads as zero there from then on; a
// buffer that never went past them keeps everything.
TEST(TableTest, BuffersKeepOnlyTheRoomOfUsualBlocks)
{
    constexpr size_t Kept = BigMemory::KeptBufferBytes;
    struct TCase {
        const char *Name;
        qsizetype Large;   // the large block
        qsizetype Next;    // the next block, written after the pages went back
    };
    const TCase cases[] = {
        {"three times the room", qsizetype(3 * Kept), qsizetype(Kept / 2)},
        {"a byte past the room", qsizetype(Kept) + 1, qsizetype(Kept) + 4096 + 1},
        {"far past, then just past", qsizetype(5 * Kept + 12345), qsizetype(Kept) + 100},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TBigArray<char> buffer(BigMemory::Buffer);
        buffer.ResizeAnew(c.Large);
        std::memset(buffer.Data(), 7, size_t(c.Large));
        buffer.GiveBackAfter(Kept);
        const qsizetype capacity = buffer.Capacity();
        ASSERT_GT(capacity, qsizetype(Kept));
        EXPECT_EQ(ResidentPagesIn(buffer.Data() + Kept, size_t(capacity) - Kept), 0);
        for (qsizetype i = 0; i < qsizetype(Kept); i += 4093)
            ASSERT_EQ(buffer[i], 7) << i;
        // The next block goes a little past the room, then back.
        buffer.ResizeAnew(c.Next);
        std::memset(buffer.Data(), 9, size_t(c.Next));
        buffer.GiveBackAfter(Kept);
        EXPECT_EQ(ResidentPagesIn(buffer.Data() + Kept, size_t(buffer.Capacity()) - Kept), 0);
        // Grown again with zero elements: zero past what was kept too.
        buffer.ResizeForWriting(0);
        buffer.Resize(c.Large);
        for (qsizetype i = 0; i < c.Large; i += 4093)
            ASSERT_EQ(buffer[i], 0) << i;
        ASSERT_EQ(buffer[c.Large - 1], 0);
    }
    // Within the room nothing goes back.
    TBigArray<char> small(BigMemory::Buffer);
    small.ResizeAnew(qsizetype(Kept));
    std::memset(small.Data(), 5, Kept);
    small.GiveBackAfter(Kept);
    for (qsizetype i = 0; i < small.Count(); i += 4093)
        ASSERT_EQ(small[i], 5) << i;
    ASSERT_EQ(small[small.Count() - 1], 5);
}

// A buffer that serves two steps of a save in turn (the values a field
// gathered, then the block made of them) trades its memory between arrays
// of two element types: the second writes into the pages the first wrote,
// takes no fresh ones, reads zero where it grows with zero elements, and
// each array grows, trades back and goes back to the system as its own.
TEST(TableTest, BuffersTradedServeTheOtherTypeInTheSamePages)
{
    struct TCase {
        const char *Name;
        qsizetype Values; // quint64 elements written first
        qsizetype Bytes;  // bytes written in the traded room
        qsizetype Grown;  // bytes the traded room grows to, zero elements
    };
    const TCase cases[] = {
        {"on the heap", 1000, 5000, 20000},
        {"on the heap, grown into a mapping", 1000, 8000, qsizetype(3) << 20},
        {"a mapping, refilled within it", qsizetype(300000), qsizetype(2) << 20,
         qsizetype(2400000)},
        {"a mapping, grown past it", qsizetype(300000), 1000, qsizetype(9) << 20},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TBigArray<quint64> values(BigMemory::Buffer);
        TBigArray<char> plain(BigMemory::Buffer);
        values.ResizeForWriting(c.Values);
        for (qsizetype i = 0; i < c.Values; ++i)
            values[i] = ~quint64(i);
        char *const pages = reinterpret_cast<char *>(values.Data());
        const qsizetype room = values.Capacity() * qsizetype(sizeof(quint64));
        plain.TradeRoom(values);
        EXPECT_EQ(plain.Data(), pages);
        EXPECT_EQ(plain.Count(), 0);
        EXPECT_GE(plain.Capacity(), room);
        EXPECT_EQ(values.Count(), 0);
        EXPECT_EQ(values.Capacity(), 0);
        // Written within the room: the same pages.
        const qsizetype written = qMin(c.Bytes, plain.Capacity());
        plain.ResizeForWriting(written);
        EXPECT_EQ(plain.Data(), pages);
        std::memset(plain.Data(), 3, size_t(written));
        // Grown with zero elements: zero past what was written, also over
        // the bytes the values had written there.
        plain.Resize(c.Grown);
        for (qsizetype i = 0; i < written; i += 997)
            ASSERT_EQ(plain[i], 3) << i;
        for (qsizetype i = written; i < c.Grown; i += 997)
            ASSERT_EQ(plain[i], 0) << i;
        ASSERT_EQ(plain[c.Grown - 1], 0);
        // Traded back, the values read zero where they grow anew.
        const char *const grown = plain.Data();
        values.TradeRoom(plain);
        EXPECT_EQ(reinterpret_cast<const char *>(values.Data()), grown);
        EXPECT_EQ(plain.Capacity(), 0);
        values.ResizeForWriting(0);
        values.Resize(c.Grown / qsizetype(sizeof(quint64)) + 5000);
        for (qsizetype i = 0; i < values.Count(); i += 997)
            ASSERT_EQ(values[i], 0u) << i;
        ASSERT_EQ(values[values.Count() - 1], 0u);
    }
}

// The columns a load sizes share huge pages, each carved exactly: many of
// them at once, sized, grown, trimmed, appended to and freed in any order
// inside and outside loads, each holds what a plain vector holds, and none
// reaches into another's pages (a piece grown in place would overwrite the
// next one).
TEST(TableTest, BigArraysSharingFilledPagesStayApart)
{
    constexpr int Arrays = 7;
    std::mt19937 random(11);
    std::vector<std::unique_ptr<TBigArray<qint32>>> arrays(Arrays);
    std::vector<std::vector<qint32>> models(Arrays);
    qint32 next = 1;
    auto fillAll = [&](int AArray) {
        TBigArray<qint32> &array = *arrays[size_t(AArray)];
        std::vector<qint32> &model = models[size_t(AArray)];
        for (qsizetype i = 0; i < array.Count(); ++i) {
            array[i] = next;
            model[size_t(i)] = next++;
        }
    };
    for (int step = 0; step < 400; ++step) {
        std::optional<BigMemory::TFillScope> filling;
        if (step % 5 != 4)
            filling.emplace();
        const int a = int(random() % Arrays);
        std::vector<qint32> &model = models[size_t(a)];
        if (!arrays[size_t(a)])
            arrays[size_t(a)] = std::make_unique<TBigArray<qint32>>();
        TBigArray<qint32> &array = *arrays[size_t(a)];
        // From a few pages to past a huge page (up to about 3 MiB).
        const qsizetype size = qsizetype(random() % 4 == 0 ? random() % 800000
                                                           : 16000 + random() % 200000);
        switch (random() % 6) {
        case 0: // sized and filled, as a load does
            array.Resize(size);
            model.assign(size_t(size), 0);
            fillAll(a);
            break;
        case 1: // grown to be filled, the elements kept
            array.Reserve(array.Count() + size);
            array.Resize(array.Count() + size / 2);
            model.resize(size_t(array.Count()), 0);
            break;
        case 2:
            array.Trim();
            break;
        case 3:
            for (qsizetype i = 0; i < size / 20; ++i) {
                array.Append(next);
                model.push_back(next++);
            }
            break;
        case 4:
            arrays[size_t(a)].reset();
            model.clear();
            break;
        default:
            array.GrowBy(size / 10);
            model.resize(size_t(array.Count()), 0);
            fillAll(a);
        }
        for (int b = 0; b < Arrays; ++b) {
            const std::vector<qint32> &expected = models[size_t(b)];
            if (!arrays[size_t(b)]) {
                ASSERT_TRUE(expected.empty());
                continue;
            }
            const TBigArray<qint32> &held = *arrays[size_t(b)];
            ASSERT_EQ(size_t(held.Count()), expected.size()) << step << ' ' << b;
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), held.begin()))
                << step << ' ' << b;
        }
    }
}

} // namespace

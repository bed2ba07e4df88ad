// Every field kind through set, get, null, compare, text, knot (with the
// difference form), row and column forms, in one table of cases.
#include "FieldTestTable.h"
#include "../common/CurrencyScope.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuApplicationSession.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using MakeField = std::function<TTlmField *(FieldTestTable &)>;

// One case feeds all the blocks of the test below. Make is called once per fixture, so the second
// and third tables get a field of the same kind, name and options as the first, and values written
// by one can be read by another.
struct FieldKindsKindCase {
    const char *Kind;
    MakeField Make;
    TVariant A;           // stored in record 0
    TVariant B;           // stored in record 1; record 2 stays empty
    TVariant Empty;       // AsVariant of the empty record
    QString DisplayA;     // AsDisplayText of A
    QString KnotA;        // the knot parameter of A
    QString DifferenceAB; // the ".Difference" parameter of A over B; empty: none
    TVariant RowEmpty;    // the empty record after the row form
};

// Currency texts group thousands and set off the sign with this no-break space, so an ordinary
// space in the expected text would not match.
const QString FieldKindsNBSP(QChar(0x00A0));

TDateTime Day(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

QList<FieldKindsKindCase> Cases()
{
    // The field is named "F" in each case because the test reads the knot parameters "F" and
    // "F.Difference". A difference is A minus B: 1234567 over -5 gives 1234572, and 15 over 300
    // gives -285. RowEmpty differs from Empty for numeric kinds, since the row form brings an
    // empty number back as 0 and not as Null. Money is given in ten-thousandths, so raw 15005000
    // is 1500.5.
    return {
        {"String", [](FieldTestTable &t) { return t.AddStringField("F", "Ф"); }, TVariant(u"Alpha"),
         TVariant(u"Beta"), TVariant(), "Alpha", "Alpha", "", TVariant()},
        {"Memo", [](FieldTestTable &t) { return t.AddMemoField("F", "Ф"); },
         TVariant(u"line 1\nline 2"), TVariant(u"x"), TVariant(), "line 1\nline 2",
         "line 1\nline 2", "", TVariant()},
        {"CommaSeparated",
         [](FieldTestTable &t) { return t.AddCommaSeparatedStringField("F", "Ф"); },
         TVariant(u"one,\"two,three\""), TVariant(u"four"), TVariant(), "one,\"two,three\"",
         "one,\"two,three\"", "", TVariant()},
        {"Phone", [](FieldTestTable &t) { return t.AddPhoneField("F", "Ф"); },
         TVariant(u"+79161234567"), TVariant(u"89001112233"), TVariant(), "+79161234567",
         "+79161234567", "", TVariant()},
        {"TableName", [](FieldTestTable &t) { return t.AddTableNameField("F", "Ф", {}, nullptr); },
         TVariant(u"Clients"), TVariant(u"Orders"), TVariant(), "Clients", "Clients", "",
         TVariant()},
        {"ID", [](FieldTestTable &t) { return new TTlmIDField(&t, "F", "Ф", {}); },
         TVariant(u"Xy7kQ2mWn4vB9sLd1aZc0e"), TVariant(u"Pq3rT8uV5wX2yZ6aB1cD0f"), TVariant(),
         "Xy7kQ2mWn4vB9sLd1aZc0e", "Xy7kQ2mWn4vB9sLd1aZc0e", "", TVariant()},
        {"Ref", [](FieldTestTable &t) { return t.AddRefField("F", "Ф", nullptr); },
         TVariant(u"id-1"), TVariant(u"id-2"), TVariant(), "id-1", "id-1", "", TVariant()},
        {"Refs", [](FieldTestTable &t) { return t.AddRefsField("F", "Ф", nullptr); },
         TVariant(QStringList{"id-1", "id-2"}), TVariant(u"id-3"), TVariant(), "id-1,id-2",
         "id-1,id-2", "", TVariant()},
        {"Boolean", [](FieldTestTable &t) { return t.AddBooleanField("F", "Ф"); }, TVariant(true),
         TVariant(false), TVariant(false), "+", "1", "", TVariant(false)},
        {"Integer", [](FieldTestTable &t) { return t.AddIntegerField("F", "Ф", {}, 0, 0); },
         TVariant(1234567), TVariant(-5), TVariant(), "1 234 567", "1234567", "1234572",
         TVariant(0)},
        {"Percent", [](FieldTestTable &t) { return t.AddPercentField("F", "Ф"); }, TVariant(15),
         TVariant(300), TVariant(), "15%", "15", "-285", TVariant(0)},
        {"Color", [](FieldTestTable &t) { return t.AddColorField("F", "Ф"); }, TVariant(0x336699),
         TVariant(0), TVariant(), "#996633", "3368601", "3368601", TVariant(0)},
        {"Enum",
         [](FieldTestTable &t) {
             // Only 1 and 2 get names. A is 2 and shows as its name; B is 7, which has no entry
             // and must still be stored, searched and subtracted like a plain number.
             TTlmEnumField *f = t.AddEnumField("F", "Ф");
             f->Enum().Add(1, -1, "Один");
             f->Enum().Add(2, -1, "Два");
             return f;
         },
         TVariant(2), TVariant(7), TVariant(), "Два", "2", "-5", TVariant(0)},
        {"Float", [](FieldTestTable &t) { return t.AddFloatField("F", "Ф"); }, TVariant(2.5),
         TVariant(-3.25), TVariant(), "2,5", "2.5", "5.75", TVariant(0.0)},
        {"Currency", [](FieldTestTable &t) { return t.AddCurrencyField("F", "Ф"); },
         TVariant(TMoney::FromRaw(15005000)), TVariant(TMoney::FromInt(12)), TVariant(),
         "1" + FieldKindsNBSP + "500,50" + FieldKindsNBSP + "₽", "1500.5", "1488.5", TVariant(TMoney())},
        {"Date", [](FieldTestTable &t) { return t.AddDateField("F", "Ф"); },
         TVariant(Day(2024, 3, 10)), TVariant(Day(2014, 12, 31)), TVariant(), "10.03.2024",
         "2024.03.10", "", TVariant()},
        {"Time", [](FieldTestTable &t) { return t.AddTimeField("F", "Ф"); },
         TVariant(EncodeTime(13, 45)), TVariant(0.0), TVariant(), "13:45", "13:45", "",
         TVariant(0.0)},
    };
}

// The values of the field in records 0 to 2.
QList<TVariant> Column(FieldTestTable &ATable, TTlmField *AField)
{
    // Reading goes through the current record, so this leaves record 2 current; callers must call
    // Go again before they touch another record.
    QList<TVariant> values;
    for (int i = 0; i < 3; ++i) {
        ATable.Go(i);
        values.append(AField->AsVariant());
    }
    return values;
}

// A table with three records and the field of the case.
struct Fixture {
    // Table has to stay declared before Field: members are built in declaration order, and the
    // initializer of Field calls Make on Table. The field is freed by the table's destructor, not
    // here.
    FieldTestTable Table;
    TTlmField *Field;
    explicit Fixture(const FieldKindsKindCase &ACase) : Field(ACase.Make(Table)) { Table.AddRecords(3); }
};

TEST(FieldKindsTest, EveryKindRoundTripsInEveryForm)
{
    // Held for the whole test, because the Currency case expects this sign in its display text.
    const CurrencyScope currency(QStringLiteral("₽"));
    for (const FieldKindsKindCase &c : Cases()) {
        SCOPED_TRACE(c.Kind);
        Fixture f(c);
        FieldTestTable &t = f.Table;
        TTlmField *field = f.Field;
        // The empty record of a Boolean reads as false and not as Null, so the null checks below
        // turn round for that kind.
        const bool neverNull = c.Empty.Type() == TVarType::Boolean;
        // Kinds marked false here (ID and Boolean) are expected to answer false when compared with
        // another record and to copy nothing from it; their record 2 must stay as it was.
        const bool comparable = c.Kind != QLatin1String("ID") && !neverNull;

        // ---- set, get, null, text
        t.Go(0);
        field->SetAsVariant(c.A);
        t.Go(1);
        field->SetAsVariant(c.B);
        EXPECT_EQ(Column(t, field), (QList<TVariant>{c.A, c.B, c.Empty}));
        t.Go(0);
        EXPECT_FALSE(field->IsNull());
        EXPECT_EQ(field->AsDisplayText(), c.DisplayA);
        t.Go(2);
        EXPECT_EQ(field->IsNull(), !neverNull);
        EXPECT_EQ(field->AsDisplayText(), QString());

        // ---- compare and search
        EXPECT_EQ(field->IndexOf(c.A, 0), 0);
        EXPECT_EQ(field->IndexOf(c.B, 0), 1);
        // The start row is included in the search: A stands in row 0, so a search from row 1 has
        // to miss it.
        EXPECT_EQ(field->IndexOf(c.A, 1), -1);
        if (!neverNull) {
            EXPECT_EQ(field->IndexOf(TVariant(), 0), 2);
        }
        t.Go(0);
        EXPECT_FALSE(field->SameValueAsRecord(1));
        t.Go(2);
        // Record 2 is empty before this call. After it a comparable kind holds A, and the others
        // still give c.Empty.
        field->AssignValueFromRecord(0);
        EXPECT_EQ(field->SameValueAsRecord(0), comparable);
        EXPECT_EQ(field->AsVariant(), comparable ? c.A : c.Empty);
        // Empties record 2 again, which the knot block and the row and column forms below rely on.
        field->Clear();
        EXPECT_EQ(field->AsVariant(), c.Empty);

        // ---- knot form: record 0 into record 2, the empty record 2 into 1
        TKnot knot(QStringLiteral("Test.Edit"));
        // Parameter F is written twice into this knot, first for record 0 and then for the empty
        // record 2, so the knot needs the style that allows rewriting.
        knot.SetTreeStyle(nsAllowRewriteParams);
        t.Go(0);
        field->SaveValue(knot);
        EXPECT_EQ(knot.ReadStr("F"), c.KnotA);
        t.Go(2);
        field->LoadValue(knot);
        EXPECT_EQ(field->AsVariant(), c.A);
        field->Clear();
        field->SaveValue(knot);
        t.Go(1);
        // Record 1 still holds B here, so this shows that loading the form of an empty record
        // clears an old value. B is put back afterwards for the later blocks.
        field->LoadValue(knot);
        EXPECT_EQ(field->AsVariant(), c.Empty);
        field->SetAsVariant(c.B);

        // ---- difference form: A over B, applied to B gives A
        t.Go(0);
        // The second argument is the old value, the current record the new one. Kinds without a
        // difference leave the parameter empty, which also skips the load below.
        field->SaveValueDifference(knot, c.B);
        EXPECT_EQ(knot.ReadStr("F.Difference"), c.DifferenceAB);
        if (!c.DifferenceAB.isEmpty()) {
            t.Go(1);
            // The difference is added to what the record holds: for Currency, 1488.5 on top of 12
            // gives 1500.5.
            field->LoadValueDifference(knot);
            EXPECT_EQ(field->AsVariant(), c.A);
            field->SetAsVariant(c.B);
        }

        // ---- row form: every record into a second table
        Fixture rows(c);
        QByteArray bytes;
        ByteWriter writer(bytes);
        QStringList strings;
        TStringIndexLookup index;
        // The payload does not tell its own widths, so the code reported for each record is kept
        // and handed back in the same order. The string list is shared by the three records in the
        // same way.
        QList<int> widths;
        for (int i = 0; i < 3; ++i) {
            t.Go(i);
            int width = -1;
            field->WriteRecordValue(writer, strings, index, width);
            widths.append(width);
        }
        ByteReader reader(bytes);
        // Values are read back to back from one buffer. A field taking too few or too many bytes
        // would shift the next record, and AtEnd catches a wrong total.
        for (int i = 0; i < 3; ++i) {
            rows.Table.Go(i);
            rows.Field->ReadRecordValue(reader, widths[i], strings);
        }
        EXPECT_TRUE(reader.AtEnd());
        EXPECT_EQ(Column(rows.Table, rows.Field), (QList<TVariant>{c.A, c.B, c.RowEmpty}));

        // ---- column form: one block into a third table, and as variants
        Fixture columns(c);
        QByteArray block;
        ByteWriter blockWriter(block);
        QStringList blockStrings;
        TStringIndexLookup blockIndex;
        field->WriteColumnValues(blockWriter, {}, blockStrings, blockIndex);
        ByteReader blockReader(block);
        // Unlike the row form, the column form keeps emptiness: record 2 must come back as c.Empty
        // and not as RowEmpty.
        columns.Field->LoadColumnValues(0, 3, {}, blockStrings, blockReader);
        EXPECT_EQ(Column(columns.Table, columns.Field), (QList<TVariant>{c.A, c.B, c.Empty}));
        TVariantDynArray decoded;
        ByteReader again(block);
        // The mask leaves out record 0, and the result has no gap for it: two values for three
        // records. A fresh reader is needed because the first has already consumed the block.
        field->ReadColumnValues(again, blockStrings, decoded, {false, true, true}, 3);
        EXPECT_EQ(decoded, (TVariantDynArray{c.B, c.Empty}));
    }
}

} // namespace

// Formula fields with their kept formulas and links; blob fields with their
// hexadecimal forms.
#include "FieldTestTable.h"
#include "base/knots/cuKnot.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"

#include <gtest/gtest.h>

// ------------------------------------------------------------ formulas

TEST(FormulaField, KeepsOneParsedFormulaPerRecordUntilTheTextChanges)
{
    // AddFormulaField is given no options, yet both trimming options are expected on the field, so
    // formula fields carry them from the start.
    FieldTestTable t;
    TTlmFormulaField *f = AddFormulaField(&t, QStringLiteral("F"), QString(), nullptr);
    EXPECT_TRUE(f->Options().Contains(foTrimLeft));
    EXPECT_TRUE(f->Options().Contains(foTrimRight));
    t.AddRecords(2);

    t.Go(0);
    f->SetValue(QStringLiteral("1+2"));
    TTlmTableFormula *first = f->GetFormulaObject();
    EXPECT_EQ(FaVarToFloat(first->CalcValue()), 3);
    // Asking again without a change must return the very same object, so the text is parsed once
    // for the record and not at every read.
    EXPECT_EQ(f->GetFormulaObject(), first);
    EXPECT_EQ(first->FormulaField(), f);

    t.Go(1);
    // Record 1 has no formula text. It still gets an object of its own, not null, and that object
    // carries the error, so callers check Error() and not the pointer.
    EXPECT_NE(f->GetFormulaObject(), first);
    EXPECT_EQ(f->GetFormulaObject()->Error(), QStringLiteral("Не задана формула"));

    t.Go(0);
    // The new text must bring a new parse: 2*5 gives 10, while a stale object would still answer
    // 3. The pointer in first is not used from here on.
    f->SetValue(QStringLiteral("2*5"));
    TTlmTableFormula *second = f->GetFormulaObject();
    EXPECT_EQ(second->Formula(), QStringLiteral("2*5"));
    EXPECT_EQ(FaVarToFloat(second->CalcValue()), 10);
}

// Fills one Persons row whose Plan formula reads other fields of that row through their macros.
// Two things are checked apart: which links GetLinkNames offers, and which links resolve when a
// text is parsed. Hidden and low-level fields are left out of the first but take part in the
// second.
TEST(FormulaField, LinksReadTheFieldsOfTheLinksTableByMacro)
{
    FieldTestDataBase db;
    // The macro's name comes first and its value last; formulas reach it as GLOBAL.RATE.
    db.Macros = {{QStringLiteral("RATE"), QString(), QString(), QStringLiteral("4")}};
    FieldTestTable persons(QStringLiteral("Persons"), {}, &db);
    TTlmIntegerField *age =
        persons.AddIntegerField(QStringLiteral("Age"), QStringLiteral("Возраст"), {}, 0, 0);
    age->SetMacro(QStringLiteral("AGE"));
    age->SetDescription(QStringLiteral("Полных лет"));
    TTlmIntegerField *hidden =
        persons.AddIntegerField(QStringLiteral("H"), QStringLiteral("Скрытое"), {foHidden}, 0, 0);
    hidden->SetMacro(QStringLiteral("HID"));
    TTlmIntegerField *low = persons.AddIntegerField(
        QStringLiteral("L"), QStringLiteral("Служебное"), {foLowLevel}, 0, 0);
    low->SetMacro(QStringLiteral("LOW"));
    TTlmIntegerField *off =
        persons.AddIntegerField(QStringLiteral("O"), QStringLiteral("Выключенное"), {}, 0, 0);
    off->SetMacro(QStringLiteral("OFF"));
    // A field switched off is neither offered nor resolved, unlike the hidden and low-level ones,
    // which only disappear from the list.
    off->SetCustomActive(false);
    // The formula looks for its links in its own table, so PLAN would lead it back to itself.
    TTlmFormulaField *own = AddFormulaField(&persons, QStringLiteral("Plan"), QString(), &persons);
    own->SetMacro(QStringLiteral("PLAN"));
    persons.AddRecords(1);
    persons.Go(0);
    age->SetValue(30);
    hidden->SetValue(5);
    low->SetValue(7);

    QStringList names;
    // The names are asked of a separate formula object, which has to be given its links table
    // before GetLinkNames can find the fields.
    TTlmTableFormula probe(own);
    probe.SetLinksTable(&persons);
    probe.GetLinkNames(names);
    // Character 1 divides each line into link, description and a last part that is empty here.
    // Caption and description are joined with a full stop; RATE has neither, so its two separators
    // stand side by side.
    const QChar sep(1);
    EXPECT_TRUE(
        names.contains(QStringLiteral("AGE") + sep + QStringLiteral("Возраст. Полных лет") + sep));
    EXPECT_TRUE(names.contains(QStringLiteral("GLOBAL.RATE") + sep + sep));
    for (const QString &line : names) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("HID")));
        EXPECT_FALSE(line.startsWith(QStringLiteral("LOW")));
        EXPECT_FALSE(line.startsWith(QStringLiteral("OFF")));
    }

    // Value counts only where Error is false; the zeros in the failing rows are not compared.
    struct Case {
        const char *Text;
        double Value;
        bool Error;
    };
    // With Age 30, H 5, L 7 and RATE 4, the first text gives 30+5+7 = 42 and the second 30*4 =
    // 120.
    const Case cases[] = {
        {"{AGE}+{HID}+{LOW}", 42, false}, // hidden fields still resolve
        {"{AGE}*{GLOBAL.RATE}", 120, false},
        {"{OFF}", 0, true},
        {"{PLAN}", 0, true}, // never itself
    };
    for (const Case &c : cases) {
        own->SetValue(QString::fromLatin1(c.Text));
        TTlmTableFormula *formula = own->GetFormulaObject();
        EXPECT_EQ(!formula->Error().isEmpty(), c.Error) << c.Text;
        if (!c.Error) {
            EXPECT_EQ(FaVarToFloat(formula->CalcValue()), c.Value) << c.Text;
        }
    }
    // Every read lock taken while links were resolved and calculated must have been given back.
    EXPECT_EQ(persons.ReadLocks, 0);
}

// Macro X exists only in table a, so {X} fails for the field in b, which has no links table.
// Asking again with a must resolve the unchanged text anew and not return the kept failure. Table
// a has no records, so only the error is read, not a value.
TEST(FormulaField, AnotherLinksTableResolvesTheLinksAgain)
{
    FieldTestTable a(QStringLiteral("A"));
    FieldTestTable b(QStringLiteral("B"));
    a.AddIntegerField(QStringLiteral("X"), QString(), {}, 0, 0)->SetMacro(QStringLiteral("X"));
    TTlmFormulaField *f = AddFormulaField(&b, QStringLiteral("F"), QString(), nullptr);
    b.AddRecords(1);
    b.Go(0);
    f->SetValue(QStringLiteral("{X}"));
    EXPECT_FALSE(f->GetFormulaObject()->Error().isEmpty());
    EXPECT_TRUE(f->GetFormulaObject(&a)->Error().isEmpty());
}

// ------------------------------------------------------------ blobs

TEST(BlobField, HexadecimalTextsAndNull)
{
    FieldTestTable t;
    TTlmImageField *image = AddImageField(&t, QStringLiteral("Image"), QString(), 600, 300);
    EXPECT_EQ(image->ImageMaxWidth(), 600);
    EXPECT_EQ(image->ImageMaxHeight(), 300);
    t.AddRecords(1);
    t.Go(0);
    EXPECT_TRUE(image->IsNull());
    EXPECT_TRUE(image->AsVariant().IsNull());

    struct Case {
        const char *Hex;
        QByteArray Bytes;
        const char *Back;
    };
    // The cases share one record, so order matters: "abc" follows a good value and shows that a
    // bad text clears the old bytes instead of keeping them. Explicit lengths are needed for bytes
    // such as \x00, where a plain C string would end. One zero byte is a value, not null.
    const Case cases[] = {
        {"0aFf", QByteArray("\x0a\xff", 2), "0AFF"},
        {"abc", QByteArray(), ""}, // odd length clears
        {"0a", QByteArray("\x0a", 1), "0A"},
        {"zz11", QByteArray(), ""}, // not hexadecimal: clears
        {"00", QByteArray("\x00", 1), "00"},
        {"", QByteArray(), ""},
    };
    for (const Case &c : cases) {
        image->SetAsVariant(TVariant(QString::fromLatin1(c.Hex)));
        EXPECT_EQ(image->AsStream(), c.Bytes) << c.Hex;
        EXPECT_EQ(image->StreamSize(), c.Bytes.size()) << c.Hex;
        EXPECT_EQ(VarToText(image->AsVariant()), QString::fromLatin1(c.Back)) << c.Hex;
        EXPECT_EQ(image->IsNull(), c.Bytes.isEmpty()) << c.Hex;
    }
}

TEST(BlobField, EmptyStreamOnARecordWithoutBytesIsNoChange)
{
    FieldTestTable t;
    auto *blob = new TTlmCustomBlobField(&t, QStringLiteral("B"), QString(), {});
    t.AddRecords(1);
    t.Go(0);
    // Reported gathers changes, so it is emptied before each step that is measured.
    t.Reported = {};
    blob->SetAsStream(QByteArray());
    EXPECT_EQ(t.Reported, TTlmTableChanges());
    EXPECT_FALSE(blob->Modified());
    blob->SetAsStream(QByteArray("x"));
    EXPECT_EQ(t.Reported, TTlmTableChanges(etcCurrentRecordData));
    t.Reported = {};
    blob->Clear();
    EXPECT_EQ(t.Reported, TTlmTableChanges(etcCurrentRecordData));
    EXPECT_TRUE(blob->IsNull());
}

TEST(BlobField, KnotRowAndColumnFormsCarryTheBytes)
{
    FieldTestTable t;
    auto *blob = new TTlmCustomBlobField(&t, QStringLiteral("B"), QString(), {});
    t.AddRecords(3);
    t.Go(0);
    blob->SetAsStream(QByteArray("\x01\x02", 2));
    t.Go(2);
    blob->SetAsStream(QByteArray("\xfe", 1));

    // Knot form.
    t.Go(0);
    TKnot knot(QStringLiteral("R"));
    blob->SaveValue(knot);
    EXPECT_EQ(knot.ReadStr(QStringLiteral("B")), QStringLiteral("0102"));
    t.Go(1);
    TKnot empty(QStringLiteral("R"));
    blob->SaveValue(empty);
    // An empty blob still writes its param; loading this knot below therefore clears the bytes
    // that record 1 holds by then.
    EXPECT_TRUE(empty.HasParam(QStringLiteral("B")));
    blob->LoadValue(knot);
    EXPECT_EQ(blob->AsHex(), QStringLiteral("0102"));
    EXPECT_TRUE(blob->SameValueAsRecord(0));
    EXPECT_FALSE(blob->SameValueAsRecord(2));
    blob->AssignValueFromRecord(2);
    EXPECT_EQ(blob->AsHex(), QStringLiteral("FE"));
    blob->LoadValue(empty);
    EXPECT_TRUE(blob->IsNull());

    // Row form: a position in the text table.
    t.Go(2);
    QByteArray row;
    ByteWriter rowWriter(row);
    QStringList strings;
    TStringIndexLookup index;
    int width = 0;
    // The writer hands back the width it used, and the reader needs that same width and text list
    // to find the text again.
    blob->WriteRecordValue(rowWriter, strings, index, width);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(strings, QStringList{QStringLiteral("FE")});
    t.Go(1);
    ByteReader rowReader(row);
    blob->ReadRecordValue(rowReader, width, strings);
    EXPECT_EQ(blob->AsHex(), QStringLiteral("FE"));
    // Record 1 is emptied so that the column has a gap between 0102 and FE.
    blob->Clear();

    // Column form into a fresh table.
    QByteArray block;
    ByteWriter blockWriter(block);
    QStringList texts;
    TStringIndexLookup textIndex;
    blob->WriteColumnValues(blockWriter, {}, texts, textIndex);
    TVariantDynArray values;
    ByteReader decode(block);
    blob->ReadColumnValues(decode, texts, values, {});
    EXPECT_EQ(values, (TVariantDynArray{TVariant(u"0102"), TVariant(), TVariant(u"FE")}));

    FieldTestTable copy;
    auto *copied = new TTlmCustomBlobField(&copy, QStringLiteral("B"), QString(), {});
    copy.AddRecords(3);
    copy.Reported = {};
    ByteReader load(block);
    copied->LoadColumnValues(0, 3, {}, texts, load);
    copy.Go(0);
    EXPECT_EQ(copied->AsStream(), QByteArray("\x01\x02", 2));
    copy.Go(1);
    EXPECT_TRUE(copied->IsNull());
    copy.Go(2);
    EXPECT_EQ(copied->AsHex(), QStringLiteral("FE"));
    EXPECT_EQ(copy.Reported, TTlmTableChanges()); // loading reports nothing
}

TEST(BlobField, IndexOfNeverSearchesStreams)
{
    FieldTestTable t;
    auto *blob = new TTlmCustomBlobField(&t, QStringLiteral("B"), QString(), {});
    EXPECT_EQ(blob->IndexOf(TVariant(), 0), -1); // no records
    t.AddRecords(2);
    EXPECT_EQ(blob->IndexOf(TVariant(), 1), 1);
    EXPECT_EQ(blob->IndexOf(TVariant(u"00"), 0), -1);
    t.Go(0);
    blob->SetAsHex(QStringLiteral("00"));
    // Record 1 is still empty, yet a null is no longer found now that record 0 has bytes.
    EXPECT_EQ(blob->IndexOf(TVariant(), 1), -1);
    EXPECT_EQ(blob->IndexOf(TVariant(u"00"), 0), -1);
}

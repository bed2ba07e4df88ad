// What each kind does beyond the common round trip: row-form width codes,
// display texts, edit transformations, null rules, GMT pairs.
#include "TimeZoneScope.h"
#include "../common/CurrencyScope.h"
#include "FieldTestTable.h"
#include "base/knots/cuKnot.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldValues.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>

namespace
{

const QString FieldValuesNBSP(QChar(0x00A0));

// The row form of one value: its width code and payload bytes.
struct Row {
    int Width;
    QByteArray Payload;
};

Row WriteRow(TTlmField *AField)
{
    // The writer appends straight into row.Payload, and the field reports its width code through
    // the last argument. The string list is dropped on return, so this suits kinds whose whole
    // value lies in the payload.
    Row row{-1, {}};
    ByteWriter writer(row.Payload);
    QStringList strings;
    TStringIndexLookup index;
    AField->WriteRecordValue(writer, strings, index, row.Width);
    return row;
}

// Takes ints so that callers can list byte values up to 255; in a braced list of char such a
// constant may not narrow.
QByteArray Bytes(std::initializer_list<int> ABytes)
{
    QByteArray bytes;
    for (int b : ABytes)
        bytes.append(char(b));
    return bytes;
}

TEST(FieldValuesTest, RowFormWidthCodes)
{
    FieldTestTable t;
    TTlmIntegerField *integer = t.AddIntegerField("I", "", {}, 0, 0);
    TTlmFloatField *number = t.AddFloatField("F", "");
    TTlmCurrencyField *money = t.AddCurrencyField("C", "");
    // A date from 2015-01-01 on can go as a 16-bit count of days from that date, which is itself
    // 0. The day before it does not fit that count and takes the 32-bit day number, 735598 or
    // 0x0B396E, lowest byte first.
    TTlmDateField *date = t.AddDateField("D", "");
    TTlmTimeField *time = t.AddTimeField("T", "");
    // Without the seconds option a time goes as whole minutes: 13:45:30 is 825, or 0x0339, in 16
    // bits, and the 30 seconds are lost. With it the payload is milliseconds, 49530000 or
    // 0x02F3C490, in 32 bits.
    TTlmTimeField *seconds = t.AddTimeField("S", "", {foTimeFieldUseSeconds});
    t.AddRecords(1);
    t.Go(0);

    struct Case {
        const char *Name;
        std::function<void()> Set;
        TTlmField *Field;
        int Width;
        // An empty Payload here means the bytes are not compared, so those cases rest on the width
        // and the value read back.
        QByteArray Payload;
        // Differs from what Set stored where the row form drops something: a null integer comes
        // back as 0, and a time without seconds loses them.
        TVariant ReadBack;
    };
    // Numbers take the narrowest code that holds them, lowest byte first. Zero and null share code
    // 1; 255 needs 8 bits, 256 needs 16, 65536 needs 32, and a negative integer goes as 32 bits.
    // Floats use the narrow codes only for whole values from 0 to 2^32-1, otherwise 64. Money does
    // the same with whole units: 12.00 is the single byte 12, while 12.50 goes as its raw 125000,
    // 0x01E848, in 64 bits.
    const Case cases[] = {
        {"null integer", [&] { integer->Clear(); }, integer, 1, {}, TVariant(0)},
        {"integer 0", [&] { integer->SetValue(0); }, integer, 1, {}, TVariant(0)},
        {"integer 255", [&] { integer->SetValue(255); }, integer, 8, Bytes({255}), TVariant(255)},
        {"integer 256", [&] { integer->SetValue(256); }, integer, 16, Bytes({0, 1}), TVariant(256)},
        {"integer 65536", [&] { integer->SetValue(65536); }, integer, 32, Bytes({0, 0, 1, 0}),
         TVariant(65536)},
        {"integer -2", [&] { integer->SetValue(-2); }, integer, 32, Bytes({254, 255, 255, 255}),
         TVariant(-2)},
        {"float 256.5", [&] { number->SetValue(256.5); }, number, 64, {}, TVariant(256.5)},
        {"float 256", [&] { number->SetValue(256); }, number, 16, Bytes({0, 1}), TVariant(256.0)},
        {"float -3", [&] { number->SetValue(-3); }, number, 64, {}, TVariant(-3.0)},
        {"float 2^32",
         [&] { number->SetValue(4294967296.0); },
         number,
         64,
         {},
         TVariant(4294967296.0)},
        {"float 2^32-1", [&] { number->SetValue(4294967295.0); }, number, 32,
         Bytes({255, 255, 255, 255}), TVariant(4294967295.0)},
        {"money 12.50", [&] { money->SetValue(TMoney::FromRaw(125000)); }, money, 64,
         Bytes({0x48, 0xE8, 0x01, 0, 0, 0, 0, 0}), TVariant(TMoney::FromRaw(125000))},
        {"money 12.00", [&] { money->SetValue(TMoney::FromInt(12)); }, money, 8, Bytes({12}),
         TVariant(TMoney::FromInt(12))},
        {"money 0", [&] { money->SetValue(TMoney()); }, money, 1, {}, TVariant(TMoney())},
        {"date 2015-01-01", [&] { date->SetValue(EncodeDate(2015, 1, 1)); }, date, 16,
         Bytes({0, 0}), TVariant(EncodeDate(2015, 1, 1))},
        // 2014-12-31 is day 735598 counted from 0001-01-01 as day 1.
        {"date 2014-12-31", [&] { date->SetValue(EncodeDate(2014, 12, 31)); }, date, 32,
         Bytes({0x6E, 0x39, 0x0B, 0}), TVariant(EncodeDate(2014, 12, 31))},
        {"time 13:45:30", [&] { time->SetValue(EncodeTime(13, 45, 30)); }, time, 16,
         Bytes({0x39, 0x03}), TVariant(EncodeTime(13, 45))},
        {"time with seconds", [&] { seconds->SetValue(EncodeTime(13, 45, 30)); }, seconds, 32,
         Bytes({0x90, 0xC4, 0xF3, 0x02}), TVariant(EncodeTime(13, 45, 30))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Set();
        const Row row = WriteRow(c.Field);
        EXPECT_EQ(row.Width, c.Width);
        if (!c.Payload.isEmpty()) {
            EXPECT_EQ(row.Payload, c.Payload);
        }
        // Cleared first, so that the value left by Set cannot pass for one that was read.
        c.Field->Clear();
        ByteReader reader(row.Payload);
        c.Field->ReadRecordValue(reader, row.Width, {});
        // The reader must stop exactly at the end of the payload, or in a longer row the next
        // field would start at the wrong byte.
        EXPECT_TRUE(reader.AtEnd());
        EXPECT_EQ(c.Field->AsVariant(), c.ReadBack);
    }
    // A broken row fails instead of reading past the value.
    const QByteArray bytes = Bytes({9, 0});
    ByteReader reader(bytes);
    // 7 is not one of the width codes, so the field has to refuse it and not guess a length.
    EXPECT_THROW(integer->ReadRecordValue(reader, 7, {}), EDataError);
    ByteReader position(bytes);
    // For a text the payload is a position in the string list. These two bytes give 9, while the
    // list holds a single string.
    EXPECT_THROW(t.AddStringField("Txt", "")->ReadRecordValue(position, 16, {"a"}), EDataError);
}

TEST(FieldValuesTest, TextFieldsStoreAsTheyAreTold)
{
    FieldTestTable t;
    TTlmStringField *s = t.AddStringField("S", "");
    // This field shows which steps apply the options: typed values are transformed, values set
    // directly are not, and searching ignores case.
    TTlmStringField *keyed = t.AddStringField(
        "K", "", {foUpperCase, foRemoveAllSpaces, foNoCaseSensitive, foDuplicatedValues});
    TTlmStringField *cut = t.AddStringField("Cut", "");
    cut->SetMaxLength(3);
    TTlmCommaSeparatedStringField *words = t.AddCommaSeparatedStringField("W", "");
    t.AddRecords(2);

    // Both records are still empty, so an empty text matches at the start row itself, 1, and not
    // at 0.
    EXPECT_EQ(s->IndexOfString("", 1), 1);
    EXPECT_EQ(s->IndexOfString("x", 0), -1);
    t.Go(0);
    cut->SetValue("abcdef");
    EXPECT_EQ(cut->Value(), "abc");

    // A display value counts as typed text and passes through the options: " a b " loses its
    // spaces and becomes "AB". SetAsVariant on the same text stores it untouched.
    keyed->SetAsDisplayVariant(TVariant(u" a b "));
    EXPECT_EQ(keyed->Value(), "AB");
    keyed->SetAsVariant(TVariant(u" a b "));
    EXPECT_EQ(keyed->Value(), " a b ");
    // Reset so that the next check sees only the report of the SetValue that follows, which
    // differs from the stored text in case alone.
    t.Reported = {};
    keyed->SetValue(" A B ");
    EXPECT_EQ(t.Reported, TTlmTableChanges(etcCurrentRecordData)); // case counts for changes
    EXPECT_EQ(keyed->IndexOf(TVariant(u" a b "), 0), 0);           // not for searching

    words->SetValue({"one", "two, three"});
    // A word with a comma inside is quoted in the stored text; without the quotes it would come
    // back as two words.
    EXPECT_EQ(words->ValueStr(), "one,\"two, three\"");
    EXPECT_EQ(words->Value(), (QStringList{"one", "two, three"}));
    // An empty list stores an empty text, and that makes the field null.
    words->SetValue({});
    EXPECT_TRUE(words->IsNull());

    struct Transform {
        TTlmFieldOptions Options;
        QString Typed, Stored;
    };
    // Trimming takes tabs and line breaks too but leaves inner spaces alone. Five spaces in a row
    // shrink to one, not just by pairs. When both case options are given, lower case wins.
    const Transform transforms[] = {
        {{foTrimLeft, foTrimRight}, "\t x y \n", "x y"},
        {{foRemoveDoubleSpaces}, "a     b", "a b"},
        {{foUpperCase, foLowerCase}, "AbВг", "abвг"},
        {{foUpperCase}, "", ""},
    };
    for (const Transform &tr : transforms) {
        s->SetOptions(tr.Options);
        EXPECT_EQ(s->TransformEditingString(tr.Typed), tr.Stored);
    }
}

// A text field is empty exactly when its text is, whatever it held before,
// and without a current record.
TEST(FieldValuesTest, TextFieldIsNullAsItsText)
{
    FieldTestTable t;
    TTlmStringField *s = t.AddStringField("S", "");
    TTlmMemoField *memo = t.AddMemoField("M", "");
    // Mixes empty and filled texts, a lone space, which is not empty, and repeated texts, so that
    // a record's answer cannot be taken from its neighbour.
    const QString texts[] = {"", "x", " ", "", "Ёлка", "x", ""};
    EXPECT_TRUE(s->IsNull()); // no column yet
    t.AddRecords(qsizetype(std::size(texts)));
    for (qsizetype i = 0; i < qsizetype(std::size(texts)); ++i) {
        t.Go(qint32(i));
        s->SetValue(texts[i]);
        // The memo takes the next text, wrapping round at the end, so the two fields are often
        // empty in different records: in record 0 the string is empty and the memo holds "x".
        memo->SetValue(texts[(i + 1) % qsizetype(std::size(texts))]);
    }
    t.Go(1);
    // Record 1 held "x", so here a filled value turns back to empty and IsNull has to follow.
    s->SetValue(QString()); // a value taken back
    for (qsizetype i = 0; i < qsizetype(std::size(texts)); ++i) {
        t.Go(qint32(i));
        EXPECT_EQ(s->IsNull(), s->Value().isEmpty()) << i;
        EXPECT_EQ(memo->IsNull(), memo->Value().isEmpty()) << i;
    }
    EXPECT_TRUE(s->IsNull());
}

TEST(FieldValuesTest, PhonesAndTableNames)
{
    // Declared before the table, which registers itself here as "Clients" and keeps a pointer to
    // the database.
    FieldTestDataBase db;
    db.AccountID = "acc-8";
    FieldTestTable t("Clients", {}, &db);
    TTlmPhoneField *phone = t.AddPhoneField("Phone", "");
    TTlmBooleanField *full = t.AddBooleanField("PhoneFull", "");
    TTlmTableNameField *table =
        t.AddTableNameField("Table", "", {}, TableClassOf<FieldTestTable>());
    phone->SetFullSpecifiedField(full);
    t.AddRecords(1);
    t.Go(0);
    // Ten digits are shown with the country code and grouping. Once the full flag of the record is
    // set, the text is shown just as it was entered.
    phone->SetValue("9161234567");
    EXPECT_EQ(phone->AsDisplayText(), "+7 916 123-45-67");
    EXPECT_EQ(phone->AsStrongPhoneNumber(), "+79161234567");
    full->SetValue(true);
    phone->SetValue("+7(916)123-45-67");
    EXPECT_EQ(phone->AsDisplayText(), "+7(916)123-45-67");
    EXPECT_EQ(phone->AsDisplayText(dvoMacroValue), "+7(916)123-45-67");
    // The setting is shared by all phone fields. It equals the database's AccountID, and that
    // turns the macro form into the one starting with 8; before this call the same macro text
    // showed the number as entered. It is emptied again below so that later tests are not
    // affected.
    TTlmPhoneField::SetMacroPhoneAccount("acc-8");
    EXPECT_EQ(phone->AsDisplayText(dvoMacroValue), "8 916 123 45 67");
    TTlmPhoneField::SetMacroPhoneAccount(QString());

    // RootTableClass gives a callable that tells whether a table is of the class passed to
    // AddTableNameField.
    EXPECT_TRUE(table->RootTableClass()(&t));
    table->SetValueTable(&t);
    EXPECT_EQ(table->Value(), "Clients");
    EXPECT_EQ(table->ValueTable(), &t);
    // No table of this name is registered in the database, so the name resolves to null and does
    // not fail.
    table->SetValue("Dropped");
    EXPECT_EQ(table->ValueTable(), nullptr);
    table->SetValueTable(nullptr);
    EXPECT_TRUE(table->IsNull());
}

TEST(FieldValuesTest, ReferencesAsVariants)
{
    // Declared first so that it outlives the table below, whose link field refers to it.
    FieldTestTable owner("Orders");
    FieldTestTable t("Lines");
    TTlmRefsField *refs = t.AddRefsField("R", "", nullptr);
    // The option makes the field report itself to the owner table through AddSubTable, and the
    // fixture collects it in SubTableLinks.
    TTlmRefField *link = t.AddRefField("OrderID", "", &owner, {foLinkToOwnerTable});
    EXPECT_EQ(owner.SubTableLinks, QList<TTlmCustomRefField *>{link});
    t.AddRecords(1);
    t.Go(0);
    // The variant's shape depends on the count: Null for no identifiers, a plain text for one, a
    // string list for more.
    EXPECT_EQ(refs->AsVariant(), TVariant());
    refs->SetValue({"a"});
    EXPECT_EQ(refs->AsVariant(), TVariant(u"a"));
    refs->SetValue({"a", "b"});
    EXPECT_EQ(refs->AsVariant(), TVariant(QStringList{"a", "b"}));
    EXPECT_EQ(refs->GetFirstID(), "a");
    // The gap between the commas is kept as an empty identifier, so HasID answers true for an
    // empty one. The link field below, which was never set, has no identifiers at all.
    refs->SetAsVariant(TVariant(u"x,,y"));
    EXPECT_TRUE(refs->HasID(TID()));
    EXPECT_FALSE(link->HasID(TID("a")));
    EXPECT_TRUE(link->GetIDs().isEmpty());
}

TEST(FieldValuesTest, BooleansAndIntegers)
{
    FieldTestTable t;
    TTlmBooleanField *flag = t.AddBooleanField("Flag", "");
    TTlmIntegerField *n = t.AddIntegerField("N", "", {}, 1, 10);
    TTlmIntegerField *year = t.AddIntegerField("Year", "", {foIntegerIsYear}, 0, 0);
    TTlmPercentField *percent = t.AddPercentField("P", "");
    TTlmColorField *color = t.AddColorField("Color", "");
    TTlmEnumField *kind = t.AddEnumField("Kind", "");
    kind->Enum().Add(1, -1, "Первый");
    t.AddRecords(2);
    t.Go(1);
    flag->SetValue(false);
    // Storing false where nothing was stored before creates no column values, yet the field is not
    // null and a search for false still finds record 0.
    EXPECT_EQ(flag->Values(), nullptr);
    EXPECT_FALSE(flag->IsNull());
    EXPECT_EQ(flag->IndexOf(TVariant(false), 0), 0);

    struct Ole {
        TVariant Value;
        bool Expected;
    };
    // Texts are matched against a fixed set without regard to case, and the Russian word is not in
    // it. Among numbers, 0 is false and 2 is true.
    const Ole oles[] = {{TVariant(u"YES"), true}, {TVariant(u"+"), true}, {TVariant(u"да"), false},
                        {TVariant(2), true},      {TVariant(u"t"), true}, {TVariant(0), false}};
    for (const Ole &o : oles) {
        flag->SetAsOleVariant(o.Value);
        EXPECT_EQ(flag->Value(), o.Expected) << VarToText(o.Value).toStdString();
    }

    n->SetValue(7);
    // Clearing leaves 0 as the value and marks the record null, so Value and AsVariant answer
    // differently. The display text is empty unless dvoNoSkipEmpty asks for the number.
    n->Clear();
    EXPECT_EQ(n->Value(), 0);
    EXPECT_TRUE(n->IsNull());
    EXPECT_EQ(n->AsVariant(), TVariant());
    EXPECT_EQ(n->AsDisplayText(), "");
    EXPECT_EQ(n->AsDisplayText(dvoNoSkipEmpty), "0");
    EXPECT_EQ(n->IndexOf(TVariant(0), 0), 0); // the empty record 0 holds 0
    n->SetValue(50);                          // the range is for editors only
    EXPECT_EQ(n->Value(), 50);
    // The same 0 through SetValue would be a value; this setter turns it into null.
    n->SetValueAutoClear(0);
    EXPECT_TRUE(n->IsNull());
    n->SetValue(1234567);
    EXPECT_EQ(n->AsDisplayText(), "1 234 567");
    EXPECT_EQ(n->AsDisplayText(dvoNativeNumbers), "1234567");
    // The year option turns off thousands grouping, so the number that n shows in groups appears
    // here as bare digits.
    year->SetValue(1234567);
    EXPECT_EQ(year->AsDisplayText(), "1234567");
    EXPECT_EQ(n->AsSummaryValue(TVariant(2000)), "2 000");
    EXPECT_EQ(n->AsSummaryValue(TVariant()), "");

    percent->SetValue(15);
    EXPECT_EQ(percent->AsDisplayText(), "15%");
    // The editor gets the bare number without the percent sign.
    EXPECT_EQ(percent->AsDisplayText(dvoEditControl), "15");

    EXPECT_EQ(color->ValueColor(), clNoColor);
    // The lowest byte is printed first, so 0x0000FF shows as "#FF0000". clNoColor stands for no
    // value in both directions: an empty field gives it, and setting it empties the field.
    color->SetValueColor(0x0000FF);
    EXPECT_EQ(color->AsDisplayText(), "#FF0000");
    color->SetValueColor(clNoColor);
    EXPECT_TRUE(color->IsNull());

    // A text that is a number is taken as the value even though the enum has no entry for 3, and
    // it then displays as the number. Other texts are looked up among the names.
    kind->SetAsOleVariant(TVariant(u"3"));
    EXPECT_EQ(kind->Value(), 3);
    EXPECT_EQ(kind->AsDisplayText(), "3");
    kind->SetAsOleVariant(TVariant(u"Первый"));
    EXPECT_EQ(kind->Value(), 1);
    EXPECT_EQ(kind->AsFormulaValue(), TVariant(u"Первый"));
    // Caught by hand because the message is checked as well as the type; ADD_FAILURE is reached
    // only if nothing was thrown.
    try {
        kind->SetAsOleVariant(TVariant(u"Второй"));
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Name \"Второй\" not found in enum field");
    }
    kind->SetAsOleVariant(TVariant(u""));
    EXPECT_TRUE(kind->IsNull());
}

// A knot that does not name a text field empties it; one already empty is
// left as it is, not counted as changed.
TEST(FieldValuesTest, KnotWithoutTheTextEmptiesIt)
{
    FieldTestTable t;
    TTlmStringField *s = t.AddStringField("S", "");
    TTlmStringField *other = t.AddStringField("O", "");
    t.AddRecords(2);
    t.Go(1);
    s->SetValue("kept");
    TKnot knot(QStringLiteral("Add"));
    knot.WriteStr("O", "given");
    knot.NoteDistinctParamNames();
    // Clears the mark left by storing "kept", so that Modified below speaks only about the loads.
    s->SetModified(false);
    t.Go(0);
    // Record 0 is already empty and the knot has no S, so nothing changes and the field must not
    // count as modified. In record 1 the same load takes "kept" away and does count.
    s->LoadValue(knot);
    EXPECT_FALSE(s->Modified());
    other->LoadValue(knot);
    EXPECT_EQ(other->Value(), "given");
    t.Go(1);
    s->LoadValue(knot);
    EXPECT_TRUE(s->Modified());
    EXPECT_EQ(s->Value(), QString());
}

TEST(FieldValuesTest, KnotParametersOfNumbers)
{
    FieldTestTable t;
    TTlmIntegerField *n = t.AddIntegerField("N", "", {}, 0, 0);
    TTlmIntegerField *required = t.AddIntegerField("R", "", {foRequired}, 0, 0);
    TTlmCurrencyField *money = t.AddCurrencyField("M", "");
    TTlmTimeField *time = t.AddTimeField("T", "");
    t.AddRecords(1);
    t.Go(0);
    TKnot knot(QStringLiteral("Edit"));
    for (TTlmIntegerField *f : {n, required})
        f->SetValue(5);
    // The knot has no parameters yet. A missing one empties an ordinary field, while a required
    // field gets 0 in place of null.
    n->LoadValue(knot);
    required->LoadValue(knot);
    EXPECT_TRUE(n->IsNull());
    EXPECT_EQ(required->AsVariant(), TVariant(0));

    n->SetValue(5);
    t.Inserting = true;
    n->LoadValue(knot);
    EXPECT_EQ(n->Value(), 5); // a record being added keeps its value
    t.Inserting = false;

    // Text that is not a number loads as 0 and not as null, unlike a missing parameter. Money is
    // rounded to four decimals: 12.34567 becomes raw 123457.
    knot.WriteStr("N", "abc");
    knot.WriteStr("M", "12.34567");
    knot.WriteStr("T", "00:00");
    n->LoadValue(knot);
    money->LoadValue(knot);
    time->LoadValue(knot);
    EXPECT_EQ(n->AsVariant(), TVariant(0));
    EXPECT_EQ(money->Value(), TMoney::FromRaw(123457));
    EXPECT_EQ(time->AsVariant(), TVariant(0.0)); // midnight is a value

    // Money edited from 100 to 150 travels as its difference.
    TKnot diff(QStringLiteral("Edit"));
    money->SetValue(TMoney::FromInt(150));
    money->SaveValueDifference(diff, TVariant(TMoney::FromInt(100)));
    EXPECT_EQ(diff.ReadStr("M.Difference"), "50");
    // The record now holds something else, as after another change. Adding 50 to 1 gives 51, where
    // loading the saved value itself would have given 150.
    money->SetValue(TMoney::FromInt(1));
    money->LoadValueDifference(diff);
    EXPECT_EQ(money->Value(), TMoney::FromInt(51));
}

TEST(FieldValuesTest, FloatsAndMoneyAsTexts)
{
    const CurrencyScope currency(QStringLiteral("₽"));
    FieldTestTable t;
    TTlmFloatField *number = t.AddFloatField("F", "");
    TTlmCurrencyField *money = t.AddCurrencyField("M", "");
    t.AddRecords(2);
    t.Go(0);
    number->SetValue(2.5);
    number->Clear();
    EXPECT_EQ(number->Value(), 0);
    EXPECT_EQ(number->AsVariant(), TVariant());
    // The cleared record still matches a search for 0, although AsVariant gives Null for it.
    EXPECT_EQ(number->IndexOf(TVariant(0.0), 0), 0);

    // Nothing has been set yet, but the macro form shows "0" where the ordinary text of an empty
    // value is blank.
    EXPECT_EQ(money->AsDisplayText(dvoMacroValue), "0");
    money->SetValue(TMoney::FromInt(1500));
    // A whole amount shows no decimals. The sign appears only in the ordinary text; the editor and
    // macro forms leave it out but keep the grouping.
    EXPECT_EQ(money->AsDisplayText(), "1" + FieldValuesNBSP + "500" + FieldValuesNBSP + "₽");
    EXPECT_EQ(money->AsDisplayText(dvoEditControl), "1" + FieldValuesNBSP + "500");
    EXPECT_EQ(money->AsDisplayText(dvoMacroValue), "1" + FieldValuesNBSP + "500");
    // Raw 100050 is 10.005, and the half is rounded up to 10,01 in a two-decimal text.
    money->SetValue(TMoney::FromRaw(100050));
    EXPECT_EQ(money->AsDisplayText(dvoNativeNumbers), "10,01");
    // A comma is accepted as the decimal mark, and the digits past the fourth are rounded:
    // 12,3456789 becomes raw 123457.
    money->SetAsVariant(TVariant(u"12,3456789"));
    EXPECT_EQ(money->Value(), TMoney::FromRaw(123457));
    EXPECT_EQ(money->AsSummaryValue(TVariant(), dvoNativeNumbers), "");
    EXPECT_EQ(money->AsSummaryValue(TVariant(10.005), dvoNativeNumbers), "10,01");
}

TEST(FieldValuesTest, DatesAndTimes)
{
    FieldTestTable t;
    TTlmDateField *date = t.AddDateField("D", "");
    TTlmTimeField *time = t.AddTimeField("T", "", {foTimeFieldUseSeconds});
    TTlmDateTimeFields *moment = t.AddDateTimeFields("At", "Дата", "Время");
    t.AddRecords(1);
    t.Go(0);
    // An empty date sorts as day 0 of the date type, 1899-12-30, so it comes before modern dates.
    // AsStringYYYYMMDD gives an empty text for the same record.
    EXPECT_EQ(date->AsSortValue(), "1899.12.30");
    EXPECT_EQ(date->AsStringYYYYMMDD(), "");
    date->SetValue(EncodeDate(2024, 3, 10));
    EXPECT_EQ(date->AsStringYYYYMMDD(), "2024.03.10");
    // For a date 0 means empty, while for a time 0 is midnight and a real value. Code that handles
    // both kinds must not share one test for zero.
    date->SetValue(0);
    EXPECT_TRUE(date->IsNull());
    time->SetValue(0);
    EXPECT_FALSE(time->IsNull());
    time->SetValue(EncodeTime(9, 5, 7));
    EXPECT_EQ(time->AsDisplayText(), "09:05:07");
    // The sort text stops at minutes even when the field shows seconds, so times within one minute
    // sort as equal.
    EXPECT_EQ(time->AsSortValue(), "09:05");
    EXPECT_EQ(time->AsFormulaValue(), TVariant(u"09:05:07"));
    date->SetAsVariant(TVariant(u"10.03.2024"));
    EXPECT_EQ(date->Value(), EncodeDate(2024, 3, 10));

    // Only the date half is set, so the pair shows just the date; the time appears once SetValue
    // fills both halves.
    moment->Date()->SetValue(EncodeDate(2024, 3, 10));
    EXPECT_EQ(moment->AsDisplayText(), "10.03.2024");
    moment->SetValue(EncodeDate(2024, 3, 11) + EncodeTime(8, 30));
    EXPECT_EQ(moment->AsDisplayText(), "11.03.2024 08:30");
    EXPECT_EQ(moment->AsSortValue(), "2024.03.11-08:30");
    // For the pair as a whole 0 means no value, although its time part alone could hold midnight.
    moment->SetValue(0);
    EXPECT_TRUE(moment->IsNull());
}

// Whether a value clears a field: what its text says, without making the
// text of numbers.
TEST(FieldValuesTest, EmptyVariantTextAsItsText)
{
    // Holds values whose text is easy to misjudge: both zeros, not-a-number, a lone space, and
    // lists that are empty or contain only empty strings.
    const TVariant values[] = {
        TVariant(), TVariant(true), TVariant(false), TVariant(0), TVariant(-5), TVariant(qint64(0)),
        TVariant(0.0), TVariant(-0.0), TVariant(std::nan("")), TVariant(45000.25),
        TVariant(TMoney()), TVariant(u""), TVariant(u" "), TVariant(u"x"), TVariant(QStringList()),
        TVariant(QStringList{QString()}), TVariant(QStringList{QString(), QString()}),
        TVariant(QStringList{u"a"_qs})};
    // The expected answer comes from VarToText itself, so the shortcut is checked against the rule
    // it replaces.
    for (const TVariant &value : values)
        EXPECT_EQ(IsEmptyVariantText(value), VarToText(value).isEmpty()) << int(value.Type());
}

TEST(FieldValuesTest, GMTPairsShowLocalTime)
{
    TimeZoneScope zone("UTC-3"); // three hours ahead
    // The numbers below assume an offset of three hours, so the test stops here if the zone did
    // not take effect.
    ASSERT_EQ(MachineUTCOffsetSeconds(), 3 * 3600);
    FieldTestTable t;
    TTlmDateTimeFields *gmt = t.AddDateTimeFields("Gmt", "", "", {foDateTimeIsGMT});
    TTlmDateTimeFields *local = t.AddDateTimeFields("Loc", "", "");
    t.AddRecords(1);
    t.Go(0);
    // 21:30 GMT is 00:30 on the next local day. The date half therefore depends on the time half,
    // and the date must show the 11th while the 10th is stored.
    gmt->SetValue(EncodeDate(2024, 3, 10) + EncodeTime(21, 30));
    EXPECT_EQ(gmt->Date()->ValueLocal(), EncodeDate(2024, 3, 11));
    // Times are fractions of a day held in floating point, so values that went through an offset
    // are compared with a tolerance.
    EXPECT_NEAR(gmt->Time()->ValueLocal(), EncodeTime(0, 30), 1e-9);
    EXPECT_EQ(gmt->Date()->AsDisplayText(), "11.03.2024");
    EXPECT_EQ(gmt->Time()->AsDisplayText(), "00:30");
    EXPECT_NEAR(gmt->ValueLocal(), EncodeDate(2024, 3, 11) + EncodeTime(0, 30), 1e-9);

    // Copying between a GMT and a local pair goes through local time.
    local->Copy(gmt);
    EXPECT_EQ(local->Date()->Value(), EncodeDate(2024, 3, 11));
    EXPECT_NEAR(local->Time()->Value(), EncodeTime(0, 30), 1e-9);

    gmt->Time()->SetValueLocal(0); // midnight is stored as it is
    EXPECT_EQ(gmt->Time()->Value(), 0);
    // Set alone, the time wraps within the day: 02:00 less three hours is 23:00, and the stored
    // date does not take part.
    gmt->Time()->SetValueLocal(EncodeTime(2, 0));
    EXPECT_NEAR(gmt->Time()->Value(), EncodeTime(23, 0), 1e-9);
    // Set as a pair, the shift carries into the date: 01:00 on the 11th is stored as 22:00 on the
    // 10th.
    gmt->SetValueLocal(EncodeDate(2024, 3, 11) + EncodeTime(1, 0));
    EXPECT_EQ(gmt->Date()->Value(), EncodeDate(2024, 3, 10));
    EXPECT_NEAR(gmt->Time()->Value(), EncodeTime(22, 0), 1e-9);
}


// The same variant to the bit: the same kind, and a number's very bits.
bool SameVariantBits(const TVariant &A, const TVariant &B)
{
    if (A.Type() != B.Type())
        return false;
    if (A.Type() != TVarType::Float)
        return A == B;
    // Comparing bytes tells 0.0 from -0.0 and finds a not-a-number equal to itself; operator == on
    // doubles does neither.
    const double a = A.AsFloat(), b = B.AsFloat();
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Dates and times read by row, as a grid's sort reads them (as values or as
// numbers), give what each
// record gives through the current record, to the bit: in zones of whole,
// half and quarter hours on either side of GMT, with and without summer
// time, for GMT pairs, local pairs and fields alone, with values missing,
// zero, before 1899, at day edges and near a change of summer time.
TEST(FieldValuesTest, DisplayVariantsByRowEqualRecordByRecord)
{
    FieldTestTable t;
    TTlmDateTimeFields *gmt = t.AddDateTimeFields("Gmt", "", "", {foDateTimeIsGMT});
    TTlmDateTimeFields *local = t.AddDateTimeFields("Loc", "", "");
    TTlmDateField *date = t.AddDateField("Day", "");
    TTlmTimeField *time = t.AddTimeField("At", "", {foTimeFieldUseSeconds});
    // A GMT date with no time beside it, so the path of a pair cannot be relied on for its
    // conversion.
    TTlmDateField *gmtAlone = t.AddDateField("GDay", "", {foDateTimeIsGMT});
    const QList<TTlmField *> fields = {gmt->Date(), gmt->Time(), local->Date(), local->Time(),
                                       date, time, gmtAlone};
    // The fixed seed makes the generator give the same sequence on each run, so a failure can be
    // repeated.
    std::mt19937 random(20261215);
    // The 2024 dates are the days when summer time starts or ends in Europe and in the United
    // States. 1899-12-30 is day 0, which a date field treats as empty, and 1 and -1 are its
    // neighbours.
    const TDateTime days[] = {EncodeDate(2024, 3, 31), EncodeDate(2024, 10, 27),
                              EncodeDate(2024, 3, 10), EncodeDate(2024, 11, 3),
                              EncodeDate(2025, 1, 1),  EncodeDate(1899, 12, 30),
                              EncodeDate(1850, 6, 1),  EncodeDate(9999, 12, 31), 1, -1};
    const TDateTime times[] = {0, EncodeTime(0, 0, 0, 1), EncodeTime(1, 59, 59, 999),
                               EncodeTime(2, 30), EncodeTime(12, 0), EncodeTime(23, 59, 59, 999),
                               EncodeTime(21, 15), EncodeTime(3, 45, 30)};
    constexpr int Records = 3000;
    t.AddRecords(Records);
    for (qint32 row = 0; row < Records; ++row) {
        t.Go(row);
        auto day = [&] {
            // About one draw in three is an edge day; the others are whole days from 30000 to
            // 59999.
            return random() % 3 == 0 ? days[random() % std::size(days)]
                                     : TDateTime(30000 + random() % 30000);
        };
        auto moment = [&] {
            // Beside the edge times this gives a random whole millisecond of the day as a fraction
            // of it.
            return random() % 3 == 0 ? times[random() % std::size(times)]
                                     : TDateTime(random() % 86400000) / 86400000.0;
        };
        // About one value in six is left unset, separately for each field, so pairs occur with
        // only a date or only a time.
        for (TTlmDateField *field : {gmt->Date(), local->Date(), date, gmtAlone})
            if (random() % 6 != 0)
                field->SetValue(day());
        for (TTlmTimeField *field : {gmt->Time(), local->Time(), time})
            if (random() % 6 != 0)
                field->SetValue(moment());
    }
    std::vector<qint32> rows;
    // Leaves out about a quarter of the rows. Shuffled afterwards and with one row repeated, the
    // list shows that results follow the order asked for and not the order of storage.
    for (qint32 row = 0; row < Records; ++row)
        if (random() % 4 != 0)
            rows.push_back(row);
    std::shuffle(rows.begin(), rows.end(), random);
    rows.push_back(rows.front()); // a row twice

    // In the POSIX forms the sign is reversed, so "UTC+5" is five hours behind. Among the named
    // zones are offsets of half and quarter hours, Lord Howe with a summer shift of only half an
    // hour, and both ends of the range near the date line.
    for (const char *zone : {"UTC", "UTC-3", "UTC+5", "Europe/Moscow", "Europe/Berlin",
                             "America/New_York", "America/St_Johns", "Asia/Kolkata",
                             "Asia/Kathmandu", "Australia/Lord_Howe", "Pacific/Chatham",
                             "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        SCOPED_TRACE(zone);
        TimeZoneScope scope(zone);
        for (TTlmField *field : fields) {
            SCOPED_TRACE(field->FieldName().toStdString());
            std::vector<TVariant> byRow;
            // Any fixed row would do; it only has to be still current after the read.
            t.Go(7);
            ASSERT_TRUE(field->DisplayVariantsByRow(rows, byRow));
            EXPECT_EQ(t.CurrentRecordIndex(), 7); // the current record stays
            ASSERT_EQ(byRow.size(), rows.size());
            int differing = 0;
            for (size_t i = 0; i < rows.size(); ++i) {
                t.Go(rows[i]);
                const TVariant one = field->AsDisplayVariant();
                // The counter grows only on a mismatch. Just the first three are printed, while
                // the check after the loop still fails on the full count.
                if (!SameVariantBits(byRow[i], one) && ++differing <= 3)
                    ADD_FAILURE() << "row " << rows[i] << ": " << VarToText(byRow[i]).toStdString()
                                  << " by row, " << VarToText(one).toStdString()
                                  << " record by record";
            }
            EXPECT_EQ(differing, 0);
            // The numbers read by row are the same values, bit for bit.
            std::vector<double> numbers;
            std::vector<char> nulls;
            ASSERT_TRUE(field->DisplayNumbersByRow(rows, numbers, nulls));
            ASSERT_EQ(numbers.size(), rows.size());
            ASSERT_EQ(nulls.size(), rows.size());
            differing = 0;
            for (size_t i = 0; i < rows.size(); ++i) {
                // The null flag decides, not the number, because 0.0 can be a real value such as
                // midnight.
                const TVariant number = nulls[i] ? TVariant() : TVariant(numbers[i]);
                if (!SameVariantBits(byRow[i], number) && ++differing <= 3)
                    ADD_FAILURE() << "row " << rows[i] << ": " << VarToText(number).toStdString()
                                  << " as a number, " << VarToText(byRow[i]).toStdString()
                                  << " as a value";
            }
            EXPECT_EQ(differing, 0);
        }
    }

    // A calculated field is read record by record.
    TTlmDateField *calculated = t.AddDateField("Calc", "");
    // The event works on the current record, so its results cannot be read straight from a column
    // by row.
    calculated->InitCalcByEvent({date}, [&] { calculated->SetValue(date->Value()); });
    // Filled beforehand to show that a refused call leaves the caller's vector alone, so the
    // caller can go on record by record.
    std::vector<TVariant> untouched{TVariant(1.0)};
    EXPECT_FALSE(calculated->DisplayVariantsByRow(rows, untouched));
    EXPECT_EQ(untouched.size(), 1u);
    std::vector<double> numbers{2.0};
    std::vector<char> nulls{0};
    EXPECT_FALSE(calculated->DisplayNumbersByRow(rows, numbers, nulls));
    EXPECT_EQ(numbers.size(), 1u);
    // Neither is read by row for a kind that does not say so.
    EXPECT_FALSE(t.AddStringField("Note", "")->DisplayNumbersByRow(rows, numbers, nulls));
}

} // namespace

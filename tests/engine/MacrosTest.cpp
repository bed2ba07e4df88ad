/*
 * Checks how a macro set names, describes and fills its macros. One test nests levels by hand and
 * reads back the combined names, descriptions and options, first in a mode that only describes
 * macros and then in one that holds values. The other lets a table's current record fill a set,
 * then moves the cursor and edits the record to show which record a value comes from and how long
 * it is kept.
 */
#include "TlmTableFixture.h"

#include "engine/tables/unMacros.h"

#include <gtest/gtest.h>

namespace
{

TEST(MacrosTest, LevelsGivePrefixesDescriptionsAndOptions)
{
    TMacros define(mtGeneral, mfmDefine);
    define.BeginLevel("OWN", "Собственная организация", moDeprecated);
    // A level named "." adds only the dot to the prefix: "OWN", "." and "BIK" make OWN.BIK.
    define.BeginLevel(".", "Банк");
    TMacro *bik = define.Add("BIK", "044525225", "БИК", {}, "Реквизиты");
    define.EndLevel();
    define.EndLevel();
    define.Add("PLAIN", "1");
    EXPECT_EQ(bik->Name(), "OWN.BIK");
    EXPECT_EQ(bik->MacroName(), "{OWN.BIK}");
    EXPECT_EQ(bik->Value(), ""); // the define mode holds no values
    // The description names the innermost level first, while the path below runs from the
    // outermost level to the group, parted by character 1.
    EXPECT_EQ(bik->Description(), "Банк: Собственная организация: БИК");
    EXPECT_EQ(bik->DescriptionsPath(),
              QString("Собственная организация") + QChar(1) + "Банк" + QChar(1) + "Реквизиты");
    EXPECT_TRUE(bik->Options().testFlag(moDeprecated));
    EXPECT_EQ(define.Find("OWN.BIK"), bik);
    EXPECT_EQ(define.Find("own.bik"), nullptr);
    EXPECT_EQ(define.FindByMacroName("{PLAIN}"), define.Macros(1));
    // PLAIN was added after both levels were closed, so it does not inherit the outer level's
    // option.
    EXPECT_FALSE(define.Macros(1)->Options().testFlag(moDeprecated));

    TMacros values(mtGeneral, mfmPlainValues);
    EXPECT_EQ(values.Add("N", 42)->Value(), "42");
    EXPECT_EQ(values.Macros(0)->Description(), "");
}

TEST(MacrosTest, RecordMacrosReadTheirRecordOnceEvenAfterTheCursorMoved)
{
    FakeDataBase db;
    db.Add<PersonsTestTable>("Persons", "P");
    auto *clients = db.Add<ClientsTestTable>("Clients", "C");
    clients->IncRefCount();
    const TID a = AddRecord(clients, [&] {
        clients->NameField()->SetValue("Иванов");
        clients->Balance->SetValue(TMoney::FromInt(123));
        clients->Arrival->SetValue(EncodeTime(9, 5));
    });
    const TID b = AddRecord(clients, [&] { clients->NameField()->SetValue("Петров"); });

    TMacros macros(mtGeneral, mfmAll);
    clients->Locate(a);
    clients->CurrentFillMacros(&macros);
    // Moved before any value is read, so a macro that looked at the current record would give
    // "Петров".
    clients->Locate(b);
    EXPECT_EQ(macros.Find("NAME")->Value(), "Иванов");
    EXPECT_FALSE(macros.Find("BALANCETEXT")->Value().isEmpty());
    EXPECT_EQ(macros.Find("ARRIVALHH")->Value(), "09");
    EXPECT_EQ(macros.Find("ARRIVALNN")->Value(), "05");
    // Single references give their macros through invited fields only.
    EXPECT_EQ(macros.Find("PARENT"), nullptr);
    EXPECT_EQ(macros.Find("ID")->Value(), a);
    // The value is kept: a change of the record does not reach it any more.
    EditRecord(clients, a, [&] { clients->NameField()->SetValue("Сидоров"); });
    EXPECT_EQ(macros.Find("NAME")->Value(), "Иванов");

    TMacros define(mtGeneral, mfmDefine);
    clients->CurrentFillMacros(&define);
    EXPECT_EQ(define.Find("NAME")->Value(), "");
    EXPECT_EQ(define.Find("BALANCETEXT")->Description(), "Баланс - прописью");
    clients->DecRefCount();
}

} // namespace

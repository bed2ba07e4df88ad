// The key-value settings, the day overrides, the settings record and the
// names of the price lists.
#include "SettingsFixture.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"

#include <gtest/gtest.h>

namespace
{

// Registration comes before Make because Make is handed the addresses of the table variables that
// the registered tables fill. The second argument, the list of enabled modules, is empty, so
// fields that depend on a module start inactive; a test that needs modules assigns them itself and
// has the table recompute.
struct SettingsDataBase : ModelDataBase {
    SettingsDataBase()
    {
        RegisterGeneralSettingsTables();
        Make({&GeneralValuesTable, &GenTable, &DaysTable}, {});
    }
};

// Lists the IDs in the order of the enum's items, as text, so one comparison checks both the set
// and its order. Active is not looked at, so items switched off by a missing module are listed
// too.
QStringList EnumIDs(TTlmEnumField *AField)
{
    QStringList ids;
    for (int i = 0; i < AField->Enum().Count(); ++i)
        ids << QString::number(AField->Enum().Items(i).ID());
    return ids;
}

} // namespace

TEST(GeneralValues, StoreOnlyWhatChanges)
{
    SettingsDataBase db;
    TGeneralValuesTable *values = GeneralValues();

    // Clearing a key that has no record must not create one, so no transaction is needed here and
    // nothing is written.
    values->SetValues(QStringLiteral("81"), QString());
    EXPECT_EQ(values->RecordCount(), 0);
    EXPECT_EQ(values->GetValues(QStringLiteral("81")), QString());
    EXPECT_EQ(db.WrittenCount(), 0);

    // The first real value adds a record, and the key itself serves as the record's ID in the
    // written action: Add:81.
    db.BeginTransaction(etpNormal);
    values->SetValues(QStringLiteral("81"), QStringLiteral("Летний"));
    db.EndTransaction();
    EXPECT_EQ(db.WrittenCount(), 1);
    EXPECT_EQ(FakeDataBase::Actions(*db.Written.back()),
              QStringList{QStringLiteral("GeneralValues.Add:81")});

    // The transaction is opened and ended as before, but an unchanged value leaves it with nothing
    // to write, so the count stays at 1.
    db.BeginTransaction(etpNormal);
    values->SetValues(QStringLiteral("81"), QStringLiteral("Летний"));
    db.EndTransaction();
    EXPECT_EQ(db.WrittenCount(), 1); // the same value writes nothing

    // Clearing an existing key is a change of its record and not a deletion. A caller therefore
    // cannot tell from the record count whether a key holds a value.
    db.BeginTransaction(etpNormal);
    values->SetValues(QStringLiteral("81"), QString());
    db.EndTransaction();
    EXPECT_EQ(db.WrittenCount(), 2);
    EXPECT_EQ(values->RecordCount(), 1); // an emptied key keeps its record
    EXPECT_EQ(values->GetValues(QStringLiteral("81")), QString());
}

TEST(GeneralValues, DefaultsAndPriceListNames)
{
    SettingsDataBase db;
    TGeneralValuesTable *values = GeneralValues();
    // Sets up the states compared below: key 5 holds the text "0", key 6 has a record with an
    // emptied value, key 83 names a price list, and key 4 is never set.
    db.BeginTransaction(etpNormal);
    values->SetValues(QStringLiteral("5"), QStringLiteral("0"));
    values->SetValues(QStringLiteral("6"), QStringLiteral("x"));
    values->SetValues(QStringLiteral("6"), QString());
    values->SetValues(QStringLiteral("83"), QStringLiteral("Для своих"));
    db.EndTransaction();

    // A key without a record and a key with an emptied record both give the default.
    EXPECT_EQ(values->GetValueDef(QStringLiteral("4"), QStringLiteral("7")), QStringLiteral("7"));
    EXPECT_EQ(values->GetValueDef(QStringLiteral("6"), QStringLiteral("7")), QStringLiteral("7"));
    // "0" is a stored value like another and wins over the default "7".
    EXPECT_EQ(values->GetValueDef(QStringLiteral("5"), QStringLiteral("7")), QStringLiteral("0"));
    // The third argument names one more text that counts as not set: key 5 holds "0", which equals
    // it, so the default "7" comes back.
    EXPECT_EQ(values->GetValueDef(QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("0")),
              QStringLiteral("7"));

    const QString day = QStringLiteral(" за сутки");
    // Index 0 has a fixed name. Lists 1 and 2 have no stored name yet and fall back to their
    // number, while list 3 takes the text of key 83, that is 80 plus the index. The suffix is
    // appended in each case.
    EXPECT_EQ(GetPriceListName(0, day), QStringLiteral("Основной прайс за сутки"));
    EXPECT_EQ(GetPriceListName(1, day), QStringLiteral("Прайс 1 за сутки"));
    EXPECT_EQ(GetPriceListName(2, day), QStringLiteral("Прайс 2 за сутки"));
    EXPECT_EQ(GetPriceListName(3, day), QStringLiteral("Для своих за сутки"));
    db.BeginTransaction(etpNormal);
    values->SetValues(QStringLiteral("81"), QStringLiteral("Базовый"));
    db.EndTransaction();
    EXPECT_EQ(GetPriceListName(1, day), QStringLiteral("Базовый за сутки"));
    // Index 10 gives the name stored under key 81, the same one as list 1, and an empty suffix
    // adds nothing.
    EXPECT_EQ(GetPriceListName(10, QString()), QStringLiteral("Базовый"));
}

TEST(DaysTable, OverridesTheWeekdayOfADate)
{
    SettingsDataBase db;
    TDaysTable *days = Days();
    // The IDs run from 1, Monday, to 7, Sunday, as the plain dates at the end of this test show.
    // ASSERT is used because Items(0) is read next.
    ASSERT_EQ(days->OverrideWeekDay()->Enum().Count(), 7);
    EXPECT_EQ(days->OverrideWeekDay()->Enum().Items(0).ID(), 1);
    EXPECT_EQ(days->MaxRecordsPerFile(), 50000);

    const TDateTime holiday = EncodeDate(2024, 3, 8); // a Friday
    const TDateTime plain = EncodeDate(2024, 3, 7);   // a Thursday
    db.BeginTransaction(etpNormal);
    AddRecord(days, [&] {
        days->Date()->SetValue(holiday);
        days->OverrideWeekDay()->SetValue(7);
    });
    AddRecord(days, [&] { days->Date()->SetValue(plain); });
    const TDateTime damaged = EncodeDate(2024, 3, 12); // a Tuesday
    // 9 lies outside the enum's 1 to 7. The record is still stored, and the lookup has to ignore
    // such an override and answer with the date's own weekday, 2.
    AddRecord(days, [&] {
        days->Date()->SetValue(damaged);
        days->OverrideWeekDay()->SetValue(9);
    });
    db.EndTransaction();
    EXPECT_EQ(days->GetDayOfTheWeek(damaged), 2);
    // Adding 0.75 makes it 18:00 of the same day. The time part must be dropped before the record
    // is looked up, or the override would be missed.
    EXPECT_EQ(days->GetDayOfTheWeek(holiday + 0.75), 7);
    EXPECT_EQ(days->GetDayOfTheWeek(plain), 4); // a record without an override
    // These two dates have no record at all, so the calendar decides: a Sunday gives 7 and a
    // Monday gives 1.
    EXPECT_EQ(days->GetDayOfTheWeek(EncodeDate(2024, 3, 10)), 7);
    EXPECT_EQ(days->GetDayOfTheWeek(EncodeDate(2024, 3, 11)), 1);
}

TEST(GenTable, OneFixedRecordWithItsSettings)
{
    SettingsDataBase db;
    TGenTable *gen = Gen();
    // No record was added by the test: the table has its single record as soon as it is made,
    // under the fixed key checked next.
    EXPECT_EQ(gen->RecordCount(), 1);
    EXPECT_EQ(gen->Cur(), QStringLiteral("GAFGAF12GAFGAF34GAFGAF56GAFGAF78"));
    EXPECT_EQ(gen->CharName(), QStringLiteral("G"));
    EXPECT_TRUE(gen->HasOption(etoDoNotEncrypt));
    EXPECT_TRUE(gen->HasOption(etoLoadFirst));

    // The expected lists follow the display order, which is not the numeric order: here 5 stands
    // between 2 and 3. An item's position must therefore never be used in place of its ID.
    EXPECT_EQ(EnumIDs(gen->SummaryReservedMode()), QStringList({"0", "1", "2", "5", "3", "4"}));
    EXPECT_EQ(EnumIDs(gen->DefaultCashMode()), QStringList({"0", "2", "1"}));
    EXPECT_EQ(EnumIDs(gen->PersonFillMethod()), QStringList({"100", "0", "1"}));
    EXPECT_EQ(EnumIDs(gen->HourOrdersRoundMode()),
              QStringList({"0", "-1", "10", "15", "20", "30", "1000"}));
    // Stored names that differ from the field names.
    EXPECT_EQ(gen->ImportPaymentsFromBankMasks()->FieldName(),
              QStringLiteral("ImportPaymentsFromBankTXTOrderKeyPrefix"));
    EXPECT_EQ(gen->ImportPaymentsFromBankIgnores()->FieldName(),
              QStringLiteral("ImportPaymentsFromBankTXTIgnores"));
    // Lookups of tables this database lacks keep their stored references.
    EXPECT_EQ(gen->DefaultOwnCompany()->FieldName(), QStringLiteral("DefaultOwnCompanyID"));
    EXPECT_EQ(gen->OrdersReplaceFictiveCreators()->FieldName(),
              QStringLiteral("OrdersReplaceFictiveCreatorsIDs"));
    for (const char *name :
         {"NewClientsYCountry", "NewClientsCity", "AttachedFilesStoreMode",
          "TemplateFilesExternalServerFTPHost", "PlanLimit3Formula", "WebApiKey"})
        EXPECT_NE(gen->FieldByName(QString::fromLatin1(name)), nullptr) << name;
    // Module conditions: the salary fund needs its module and the cash box or
    // the budget.
    EXPECT_FALSE(gen->SalaryFund()->Active());
    EXPECT_FALSE(gen->AutoProlongFinishBuffer()->Active());
    EXPECT_TRUE(gen->DayOrdersRoundMode()->Active());
}

TEST(GenTable, ModulesSwitchFields)
{
    SettingsDataBase db;
    TGenTable *gen = Gen();
    // Module 15 satisfies the "or the budget" half of the condition for the salary fund, and 16 is
    // left out on purpose, so the field is active while its first item is not.
    db.Modules = {1048576, 15, 32775};
    // The list was assigned directly, so the table has to recompute the active state of its fields
    // and enum items before they are checked.
    gen->UpdateActiveByModules();
    EXPECT_TRUE(gen->SalaryFund()->Active());
    EXPECT_FALSE(gen->SalaryFund()->Enum().Items(0).Active()); // "Касса" needs module 16
    EXPECT_TRUE(gen->SalaryFund()->Enum().Items(1).Active());
    EXPECT_TRUE(gen->AutoProlongFinishBuffer()->Active());
    // Module 15 alone does not turn this field on.
    EXPECT_FALSE(gen->ImportPaymentsFromBankBudgetIgnores()->Active());
}

TEST(GeneralSettings, InitialRecordsOfANewDataBase)
{
    SettingsDataBase db;
    // The initial records are put in between BeginLoading and EndLoading, with no transaction
    // opened by the test.
    GeneralValues()->BeginLoading();
    GeneralValues()->FillInitialRecords();
    GeneralValues()->EndLoading();
    Gen()->BeginLoading();
    Gen()->FillInitialRecords();
    Gen()->EndLoading();
    // The module list is stored as this word and not as codes; CommaTextToModuleCodes turns it
    // into the codes when it is read.
    EXPECT_EQ(GeneralValues()->GetValues(GeneralValueModules), QStringLiteral("Recommended"));
    TGenTable *gen = Gen();
    EXPECT_EQ(gen->DataBaseCaption()->Value(), QStringLiteral("Моя база данных"));
    EXPECT_EQ(gen->PersonFillMethod()->Value(), 1);
    EXPECT_TRUE(gen->DaDataUseBrinmoorAPIKey()->Value());
    EXPECT_EQ(Days()->RecordCount(), 0);
}

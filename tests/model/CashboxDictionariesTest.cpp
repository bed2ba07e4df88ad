/*
 * Checks the cash box's dictionaries and payment documents: the defaults of new records, the
 * fields that depend on modules, currency rates by date and way of payment, and the names and
 * owners of slips and receipts. Each test works through global table variables cast to their real
 * class, on a database built anew by the fixture. Records are added with AddRecord and must be
 * located before their fields are read. Ownership is judged against the session's current user,
 * which one test changes on its way.
 */
#include "CashboxFixture.h"

#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "model/money/unCashRegisterTables.h"
#include "model/money/unCashboxDictionaries.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unMultiCurrencyTables.h"

#include <gtest/gtest.h>

namespace
{

class CashboxDictionariesTest : public ::testing::Test
{
protected:
    // Declared before db, so the session is there while the database is built and until it has
    // been destroyed.
    TestUserSession session;
    CashboxDataBase db;
};

TEST_F(CashboxDictionariesTest, ANewOperationIsOfferedEverywhereButInTheBudget)
{
    auto *operations = static_cast<TCashboxOperationsTable *>(CashboxOperationsTable);
    EXPECT_EQ(operations->TableName(), "CashboxDeletionTypes");
    EXPECT_EQ(operations->CharName(), "M2");
    // Only the name is given, so the flags checked below are the defaults of a new record.
    const TID id = AddRecord(operations, [&] { operations->NameField()->SetValue("Размен"); });
    operations->Locate(id);
    EXPECT_TRUE(operations->ShowInAddition()->Value());
    EXPECT_TRUE(operations->ShowInDeletion()->Value());
    EXPECT_TRUE(operations->ShowInPayment()->Value());
    EXPECT_FALSE(operations->UseInBudget()->Value());
    EXPECT_NE(operations->ActualFrom(), nullptr);
    EXPECT_NE(operations->Notes(), nullptr);
}

TEST_F(CashboxDictionariesTest, ANewSubtypeGoesWithEveryWayAndOperation)
{
    auto *subtypes = static_cast<TCashboxSubtypesTable *>(CashboxSubtypesTable);
    EXPECT_EQ(subtypes->CharName(), "M3");
    // Emptied so that the last entry of Written, read at the end, comes from the record added
    // next.
    db.Written.clear();
    const TID id = AddRecord(subtypes, [&] { subtypes->NameField()->SetValue("Visa"); });
    subtypes->Locate(id);
    EXPECT_TRUE(subtypes->ShowForCash()->Value());
    EXPECT_TRUE(subtypes->ShowForCard()->Value());
    EXPECT_TRUE(subtypes->ShowForInvoice()->Value());
    EXPECT_EQ(subtypes->OperationsMode()->Value(), somAny);
    // The flag of bank transfers keeps its stored name.
    EXPECT_TRUE(
        FakeDataBase::Params(db.Written.back()->Data()->LastKnot()).contains("ShowForNonCash=1"));
}

TEST_F(CashboxDictionariesTest, WithoutMultiCurrencyTheCurrencyTablesAndFieldsAreOff)
{
    auto *cashbox = static_cast<TCashboxTable *>(CashboxTable);
    // The order matters: the tables are switched on first, so the second pass shows that a table
    // already active is switched off again.
    for (bool enabled : {true, false}) {
        // The two lists differ in a single module, which is therefore what the currency tables and
        // fields hang on.
        db.Modules = enabled ? TIntegerDynArray{16, 8388616} : TIntegerDynArray{16};
        // Changing the list of modules has no effect on the checks until each table works out its
        // activity again.
        for (TTlmTable *table :
             {MultiCurrencyTypesTable, MultiCurrencyRatesTable, static_cast<TTlmTable *>(cashbox)})
            table->UpdateActiveByModules();
        EXPECT_EQ(MultiCurrencyTypesTable->Active(), enabled);
        EXPECT_EQ(MultiCurrencyRatesTable->Active(), enabled);
        EXPECT_EQ(cashbox->MoneyCustomCurr()->Active(), enabled);
        EXPECT_EQ(cashbox->CurrencyType()->Active(), enabled);
        // The sum in the main currency must stay active in both passes; only the currency fields
        // come and go.
        EXPECT_TRUE(cashbox->Money()->Active());
    }
}

TEST_F(CashboxDictionariesTest, RatesApplyFromTheirDateForTheirWaysOfPayment)
{
    auto *rates = static_cast<TMultiCurrencyRatesTable *>(MultiCurrencyRatesTable);
    // Adds a USD rate valid from the given day of April 2026. Only the flag for cards is set here;
    // the other ways of payment keep the defaults of a new rate.
    const auto rate = [&](int ADay, double ARate, bool AForCard = true) {
        AddRecord(rates, [&] {
            rates->DateFrom()->SetValue(EncodeDate(2026, 4, ADay));
            rates->CurrencyType()->SetValue("USD");
            rates->Rate()->SetValue(ARate);
            rates->ForCard()->SetValue(AForCard);
        });
    };
    rate(1, 90);
    rate(10, 95, false); // not for cards
    rate(20, 100);
    // The latest rate that has begun and suits the way of payment wins. On the 15th a card skips
    // the 95 of the 10th, which is not for cards, and falls back to the 90 of the 1st. A rate
    // already applies on its first day: cash on the 10th gets 95.
    const struct {
        int day;
        int mode;
        bool found;
        double rate;
    } cases[] = {
        {5, cmCash, true, 90},   {10, cmCash, true, 95}, {15, cmCard, true, 90},
        {25, cmCard, true, 100}, {1, cmCash, true, 90},  {30, cmClientBalance, true, 100},
    };
    for (const auto &c : cases) {
        double found = 0;
        EXPECT_EQ(rates->FindRate(EncodeDate(2026, 4, c.day), "USD", c.mode, found), c.found)
            << c.day;
        EXPECT_DOUBLE_EQ(found, c.rate) << c.day;
    }
    double none = 0;
    // The day before the first rate: a later rate is never applied backwards.
    EXPECT_FALSE(rates->FindRate(EncodeDate(2026, 3, 31), "USD", cmCash, none));
    const TDateTime day = EncodeDate(2026, 4, 12);
    // On the 12th cash takes the rate of the 10th, so 10 USD make 10 * 95 = 950, and the way back
    // divides 950 by 95.
    EXPECT_EQ(rates->MoneyCustomToDef(day, TMoney::FromInt(10), "USD", cmCash),
              TMoney::FromInt(950));
    EXPECT_EQ(rates->MoneyDefToCustom(day, TMoney::FromInt(950), "USD", cmCash),
              TMoney::FromInt(10));
    // An empty currency ID stands for the main currency, and the sum comes back unchanged.
    EXPECT_EQ(rates->MoneyCustomToDef(day, TMoney::FromInt(10), TID(), cmCash),
              TMoney::FromInt(10));
    // No rate is an error, not a silent 1:1.
    EXPECT_THROW(rates->MoneyCustomToDef(day, TMoney::FromInt(10), "EUR", cmCash), Exception);
}

TEST_F(CashboxDictionariesTest, SlipsAndReceiptsNameTheirSums)
{
    auto *slips = static_cast<TCPOSChecksTable *>(CPOSChecksTable);
    auto *receipts = static_cast<TCashRegisterReceiptsTable *>(CashRegisterReceiptsTable);
    const struct {
        const char *number;
        qint64 in, out; // 0: none
        QString name;
    } cases[] = {
        {"77", 0, 0, "77"},
        {"78", 1500, 0, "78 на " + AmountText(TMoney::FromInt(1500))},
        {"79", 0, 200, "79 расход " + AmountText(TMoney::FromInt(200))},
        {"80", 1500, 200,
         "80 на " + AmountText(TMoney::FromInt(1500)) + " расход " +
             AmountText(TMoney::FromInt(200))},
    };
    // Slips and receipts share a base class, and the same cases run on both to keep their naming
    // alike.
    for (TPaymentDocumentsTable *table : {static_cast<TPaymentDocumentsTable *>(slips),
                                          static_cast<TPaymentDocumentsTable *>(receipts)})
        for (const auto &c : cases) {
            const TID id = AddRecord(table, [&] {
                table->NameField()->SetValue(QString::fromLatin1(c.number));
                // A sum of 0 is not written at all, so the field stays null and its part is
                // missing from the name: "79" has only an expense and "77" is the bare number.
                if (c.in)
                    table->MoneyIn()->SetValue(TMoney::FromInt(c.in));
                if (c.out)
                    table->MoneyOut()->SetValue(TMoney::FromInt(c.out));
            });
            table->Locate(id);
            EXPECT_EQ(table->CurrentDisplayName(), c.name) << c.number;
        }
}

TEST_F(CashboxDictionariesTest, ASlipBelongsToItsCashiersUser)
{
    auto *slips = static_cast<TCPOSChecksTable *>(CPOSChecksTable);
    const TID cashier = db.AddNamed(db.persons, "Кассир");
    const TID other = db.AddNamed(db.persons, "Другой");
    // The user who enters the slip differs from the cashier named in it, which tells apart
    // ownership by entry and ownership by the Employee field.
    session.Employee = other; // the one who enters the slip
    const TID id = AddRecord(slips, [&] {
        slips->NameField()->SetValue("1");
        slips->Employee()->SetValue(cashier);
    });
    slips->Locate(id);
    EXPECT_FALSE(CurrentIsOwnedByUser(slips));
    session.Employee = cashier;
    EXPECT_TRUE(CurrentIsOwnedByUser(slips));
    session.Employee.clear();
    // The same ID as a partner does not count: the slip's cashier is compared with the session's
    // employee only.
    session.Partner = cashier;
    EXPECT_FALSE(CurrentIsOwnedByUser(slips));
}

TEST_F(CashboxDictionariesTest, AReceiptsCreationAndCashierFollowItsNumber)
{
    auto *receipts = static_cast<TCashRegisterReceiptsTable *>(CashRegisterReceiptsTable);
    EXPECT_EQ(receipts->CharName(), "M6");
    const int number = receipts->FieldIndex(receipts->NameField());
    // The creation date has to come directly after the number, while the owner below only has to
    // stand somewhere before the device.
    EXPECT_EQ(receipts->Fields(number + 1), receipts->CreateDateTime()->Date());
    EXPECT_EQ(receipts->CreateDateTime()->Date()->Caption(), "Дата оформления");
    EXPECT_EQ(receipts->OwnerEmployee()->Name()->Caption(), "Сотрудник");
    EXPECT_LT(receipts->FieldIndex(receipts->OwnerName()),
              receipts->FieldIndex(receipts->Device()));
    const TID id = AddRecord(receipts, [&] {
        // Blanks at the ends go and the two inside become one, giving "AB 12". Unlike a form's
        // number in the BSO table, a receipt's number keeps a blank between its parts.
        receipts->NameField()->SetAsDisplayVariant(TVariant(QStringLiteral("  ab  12 ")));
    });
    receipts->Locate(id);
    EXPECT_EQ(receipts->NameField()->Value(), "AB 12");
    // Nobody set the date, so it was filled in when the record was created.
    EXPECT_FALSE(receipts->CreateDateTime()->Date()->IsNull());
}

} // namespace

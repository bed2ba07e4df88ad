// The settlement dialog's data: the advance and its use, the stored works and
// their refresh, the read-only cases, the events of a new accrual, and paying
// a settlement from a fund in one piece.
#include "../../model/TestUserSession.h"
#include "../../model/TriggerRecorder.h"
#include "../CalcsFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "model/money/unBudgetTable.h"
#include "model/money/unCalcsFormModel.h"
#include "model/money/unCalcsWorksFiller.h"
#include "model/money/unMoneyTransaction.h"

#include <gtest/gtest.h>

namespace
{

// The moment reported by the replaced clock. The fixture sets it for each test, and a test may
// move it between filling two accruals.
TDateTime gCfmNow = 0;
TDateTime CfmTestClock()
{
    return gCfmNow;
}

// Gives each test one worker with one unpaid shift worth 10,000, and drives the dialog's model
// directly. The confirmation question is replaced by a recorder with a preset answer, so no window
// is needed.
class CalcsFormModelTest : public ::testing::Test
{
protected:
    // Declared first, so the database is built before the table pointers below are read.
    CalcsDataBase db;
    TestUserSession session;
    TriggerRecorder triggers;
    TSalaryTable *salary = static_cast<TSalaryTable *>(SalaryTable);
    TSalaryDetailsTable *details = static_cast<TSalaryDetailsTable *>(SalaryDetailsTable);
    TEmployeesTable *persons = Employees();
    TID anna;
    // Taken while members are initialised, before the constructor's body replaces the question, so
    // the destructor can put the earlier one back.
    std::function<bool(const QString &)> savedConfirm = CalcsFormConfirm();
    // The text of each question in order; an empty list shows that nothing was asked.
    QStringList asked;
    // What the replaced question returns; false plays a user who declines.
    bool answer = true;

    CalcsFormModelTest()
    {
        // Noon on 10 April, after the shift of 1 April, so the shift is already due when works are
        // collected.
        gCfmNow = EncodeDate(2024, 4, 10) + 0.5;
        TDateTimeObject::Instance().SetMachineClock(&CfmTestClock);
        anna = db.In(persons, [&] { persons->NameField()->SetValue(QStringLiteral("Анна")); });
        CalcsFormConfirm() = [this](const QString &AMessage) {
            asked.append(AMessage);
            return answer;
        };
        // A shift of 10,000 on 1 April.
        auto *rates = static_cast<TSalaryShiftTaxTable *>(SalaryShiftTaxTable);
        db.In(rates, [&] {
            // The rate starts years before the shift so that it is in force on the shift's date.
            rates->ActualFrom()->SetValue(EncodeDate(2020, 1, 1));
            rates->ShiftSalary()->SetValue(TMoney::FromInt(10000));
        });
        TEmployeeWorkScheduleTable *schedule = EmployeeWorkSchedule();
        db.In(schedule, [&] {
            schedule->Employee()->ID()->SetValue(anna);
            schedule->Kind()->SetValue(ewkWorkShift);
            schedule->Start()->Date()->SetValue(EncodeDate(2024, 4, 1));
            schedule->Finish()->Date()->SetValue(EncodeDate(2024, 4, 1));
        });
    }
    // The replaced question captures this fixture, so it has to be removed before the fixture is
    // destroyed.
    ~CalcsFormModelTest() override
    {
        CalcsFormConfirm() = savedConfirm;
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }
    // Stores the dialog's record as the record window does.
    TID Save(TCalcsFormModel &AModel, bool AAppending, const TID &ARecord = {})
    {
        // Checked before the transaction opens: a question to the user is asked here, and a
        // refusal or a bad value leaves by exception with nothing written.
        AModel.CheckValues(AAppending);
        TID id = ARecord;
        // The record and what AfterApply stores with it share one transaction, so an accrual
        // cannot be kept without its works or its advance booking.
        RunAtomicTransaction(&db, etpNormal, [&] {
            TTableUpdateLock update(salary, false);
            if (AAppending) {
                salary->Append();
            } else {
                salary->Locate(ARecord);
                salary->Edit();
            }
            // Writes into the record being appended or edited, so it has to come between Append or
            // Edit and Post.
            AModel.ApplyValues(AAppending);
            salary->Post();
            // A new record's id is read after Post, and AfterApply needs it to tie the works and
            // the booking to the accrual.
            id = salary->Cur();
            AModel.AfterApply(id, AAppending);
        });
        return id;
    }
    // An advance takes its sum directly from the total text; no works are filled for it.
    TID AddPrepay(qint64 AMoney)
    {
        TCalcsFormModel prepay(salary, details, cfmPrepay, {anna});
        prepay.NewRecord();
        prepay.TotalText = QString::number(AMoney);
        return Save(prepay, true);
    }
    // Holds the lock while the getter reads, so the table stays on the located record. A failed
    // Locate is reported, but the getter still runs and its result then means nothing.
    template <class F> auto On(const TID &AID, F &&AGet)
    {
        TTableReadLock lock(salary);
        EXPECT_TRUE(salary->Locate(AID));
        return AGet();
    }
    TMoney MoneyOf(const TID &AID)
    {
        return On(AID, [&] { return salary->Money()->Value(); });
    }
    int StoredWorks(const TID &ACalc)
    {
        int count = 0;
        TTableReadLock lock(details);
        // The comparison is added as 0 or 1, which counts the works that belong to this
        // settlement.
        for (details->First(); !details->Eof(); details->Next())
            count += details->Calc()->Value() == ACalc;
        return count;
    }
};

// Follows one advance of 5000 through its use of 6000 in an accrual of 10,000: first declined,
// then confirmed, and finally taken back to 0.
TEST_F(CalcsFormModelTest, AnAdvanceUsedBeyondWhatIsAvailableAsksAndIsBooked)
{
    const TID prepay = AddPrepay(5000);
    EXPECT_EQ(StoredWorks(prepay), 0) << "an advance has no works";
    TCalcsFormModel model(salary, details, cfmSalary, {anna});
    // The works list is a null pointer for an advance, so code that serves both kinds has to check
    // it before use.
    EXPECT_EQ(TCalcsFormModel(salary, details, cfmPrepay, {anna}).Works(), nullptr);
    model.NewRecord();
    EXPECT_EQ(model.AvailablePrepay(), TMoney::FromInt(5000));
    model.FillWorks(true);
    EXPECT_EQ(TextToCurr(model.TotalText), TMoney::FromInt(10000));
    model.UsePrepayText = QStringLiteral("6000");
    // The payout is the total less the used advance: 10,000 - 6000 = 4000.
    EXPECT_EQ(TextToCurr(model.ToPayText()), TMoney::FromInt(4000));

    // The use is 1000 above the available 5000, so the question comes up once, and declining it
    // aborts quietly with EAbort and no event.
    answer = false;
    triggers.Clear();
    EXPECT_THROW(Save(model, true), EAbort);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("Превышено использование аванса.\n\nПродолжить?"));
    EXPECT_TRUE(triggers.Events().isEmpty());

    answer = true;
    const TID accrual = Save(model, true);
    // The accrual stores the payout and not the total; the other 6000 lives in a separate booking
    // record that the accrual points to.
    EXPECT_EQ(MoneyOf(accrual), TMoney::FromInt(4000));
    const TID booking = On(accrual, [&] { return salary->RelatedPrepayID()->Value(); });
    ASSERT_FALSE(booking.isEmpty());
    On(booking, [&] {
        // The booking is an advance record with a negative sum, which lowers what remains
        // available. The flag tells it from an advance that was really handed out.
        EXPECT_TRUE(salary->IsUsedPrepay()->Value());
        EXPECT_EQ(salary->Kind()->Value(), ckPrepay);
        EXPECT_EQ(salary->Money()->Value(), TMoney::FromInt(-6000));
        EXPECT_EQ(salary->Text()->Value(), QStringLiteral("Использование аванса в начислении"));
        return 0;
    });
    EXPECT_EQ(StoredWorks(accrual), 1);
    // Two records were stored, but the booking raises no event of its own.
    EXPECT_EQ(triggers.Events(), QList<int>{TriggerSalaryCreated});

    // Shown again, the use is the booking's; set back to 0 it goes.
    TCalcsFormModel again(salary, details, cfmSalary, {});
    // The dialog's values are rebuilt from both records: the use is the booking's sum with its
    // sign turned, and the total is 4000 + 6000 = 10,000.
    again.ShowValues(accrual);
    EXPECT_EQ(TextToCurr(again.UsePrepayText), TMoney::FromInt(6000));
    EXPECT_EQ(TextToCurr(again.TotalText), TMoney::FromInt(10000));
    again.UsePrepayText = QStringLiteral("0");
    triggers.Clear();
    Save(again, false, accrual);
    EXPECT_TRUE(triggers.Events().isEmpty()) << "only a new accrual raises its event";
    // Without a use the payout equals the total again, and the booking is deleted together with
    // the link to it; a booking left behind would go on reducing the available advance.
    EXPECT_EQ(MoneyOf(accrual), TMoney::FromInt(10000));
    EXPECT_TRUE(On(accrual, [&] { return salary->RelatedPrepayID()->Value(); }).isEmpty());
    TTableReadLock lock(salary);
    EXPECT_FALSE(salary->Locate(booking));
}

// Neither value can be confirmed by the user, so both are refused outright and the question must
// not appear.
TEST_F(CalcsFormModelTest, ANegativeOrBadUseIsRefused)
{
    TCalcsFormModel model(salary, details, cfmSalary, {anna});
    model.NewRecord();
    model.UsePrepayText = QStringLiteral("-5");
    EXPECT_THROW(model.CheckValues(true), Exception);
    model.UsePrepayText = QStringLiteral("abc");
    EXPECT_THROW(model.CheckValues(true), Exception);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(CalcsFormModelTest, UpdatingAllKeepsHandMadeWorksAndTheAccrualsOwnMonthlyPay)
{
    auto *monthly = static_cast<TSalaryTaxTable *>(SalaryTaxTable);
    db.In(monthly, [&] {
        monthly->ActualFrom()->SetValue(EncodeDate(2020, 1, 1));
        // Monthly pay falls due on day 31, so on 10 April the latest one due is that of 31 March.
        monthly->Day()->SetValue(31);
        monthly->SalaryNew()->SetValue(TMoney::FromInt(30000));
    });
    // On 1 March the first accrual can take monthly pay up to the end of February, which leaves
    // March for the accrual under test.
    gCfmNow = EncodeDate(2024, 3, 1) + 0.5;
    // Monthly pay stored up to February elsewhere.
    {
        TCalcsFormModel old(salary, details, cfmSalary, {anna});
        old.NewRecord();
        old.FillWorks(true);
        Save(old, true);
    }
    TCalcsFormModel model(salary, details, cfmSalary, {anna});
    model.NewRecord();
    // The clock moves on before the works are collected, so both the March pay and the April shift
    // are due by then.
    gCfmNow = EncodeDate(2024, 4, 10) + 0.5;
    model.FillWorks(true);
    model.AddCustomWork();
    {
        TTableUpdateLock update(model.Works(), false);
        // A work added by hand goes to the end of the list, so Last finds it and First finds a
        // calculated one. Only the first kind lets its sum be changed, and that sum may be
        // negative, as a deduction of 500 is.
        model.Works()->Last();
        EXPECT_TRUE(model.CanEditCell(model.Works()->Money()));
        model.Works()->Edit();
        model.Works()->Money()->SetValue(TMoney::FromInt(-500));
        model.Works()->Post();
        model.Works()->First();
        EXPECT_FALSE(model.CanEditCell(model.Works()->Money()));
    }
    const TID accrual = Save(model, true);
    TCalcsFormModel edited(salary, details, cfmSalary, {});
    edited.ShowValues(accrual);
    const QString before = edited.TotalText;
    // The refresh collects the works again. The March pay is already stored, but by this very
    // accrual, so it must not be dropped as paid elsewhere, and the work made by hand has no
    // source to be collected from and must be kept.
    edited.FillWorks(false);
    EXPECT_EQ(edited.TotalText, before);
    // The refreshed list has as many works as were stored, so nothing was lost or doubled.
    EXPECT_EQ(StoredWorks(accrual), edited.Works()->RecordCount());
    TTableReadLock lock(edited.Works());
    int custom = 0, monthlyWorks = 0;
    for (edited.Works()->First(); !edited.Works()->Eof(); edited.Works()->Next()) {
        custom += edited.Works()->Kind()->Value() == cdkCustom;
        monthlyWorks += edited.Works()->Kind()->Value() == cdkMonthly;
    }
    EXPECT_EQ(custom, 1);
    EXPECT_EQ(monthlyWorks, 1) << "31 March, the accrual's own";
}

// The works list names each work: a shift by its kind and date.
TEST_F(CalcsFormModelTest, AShiftWorkIsNamedByTheShift)
{
    TCalcsFormModel model(salary, details, cfmSalary, {anna});
    model.NewRecord();
    model.FillWorks(true);
    TCustomCalcsDetailsTable *works = model.Works();
    TTableReadLock lock(works);
    works->First();
    // Stops the test on an empty list, since the checks below would otherwise read a record that
    // is not there.
    ASSERT_FALSE(works->Eof());
    EXPECT_EQ(works->Kind()->Value(), int(cdkShift));
    EXPECT_EQ(works->Work()->AsVariant().ToText(), QStringLiteral("Рабочая смена 01.04.2024"));
}

// The sums before and after the table come from the model's texts and the stored advance, so the
// accrual can be printed before it is saved.
TEST_F(CalcsFormModelTest, APrintedAccrualNamesItsWorkersPurposeAndSums)
{
    AddPrepay(5000);
    TCalcsFormModel model(salary, details, cfmSalary, {anna});
    model.NewRecord();
    model.FillWorks(true);
    model.UsePrepayText = QStringLiteral("3000");
    // The spaces around the purpose are trimmed, and the purpose has its line only when there is
    // one: without it just the name and the line after it remain.
    EXPECT_EQ(model.PrintLinesAfterTitle(QStringLiteral("Анна"), QStringLiteral(" За апрель ")),
              (QList<TCalcsPrintLine>{{26, QStringLiteral("Анна"), {}},
                                      {12, {}, {}},
                                      {0, QStringLiteral("Назначение: "), QStringLiteral("За апрель")},
                                      {}}));
    EXPECT_EQ(model.PrintLinesAfterTitle(QStringLiteral("Анна"), QString()).size(), 2)
        << "no purpose line without a purpose";
    // Formats the expected sums with the display function itself, so the test does not depend on
    // the separators in use.
    const auto money = [](int AValue) {
        return CurrToDisplayStr(TMoney::FromInt(AValue), true, true);
    };
    // The used 3000 lies within the available 5000, and the payout is 10,000 - 3000 = 7000.
    EXPECT_EQ(model.PrintLinesAfterTable(),
              (QList<TCalcsPrintLine>{{},
                                      {0, QStringLiteral("Итого: "), money(10000)},
                                      {0, QStringLiteral("Имеющийся аванс: "), money(5000)},
                                      {0, QStringLiteral("Использовать аванс: "), money(3000)},
                                      {0, QStringLiteral("К выдаче: "), money(7000)}}));
}

TEST_F(CalcsFormModelTest, FullyPaidOrGeneralSettlementsAreReadOnly)
{
    EXPECT_FALSE(TCalcsFormModel(salary, details, cfmSalary, {anna}).ReadOnly());
    // The fifth argument marks the settlement as fully paid. It becomes read-only, and the
    // commands on works are hidden even when they are asked for.
    TCalcsFormModel paid(salary, details, cfmSalary, {anna}, true);
    EXPECT_TRUE(paid.ReadOnly());
    EXPECT_FALSE(paid.WorkCommandsShown(true));
    // A general settlement is read-only by its mode alone and has no payments tab.
    TCalcsFormModel general(salary, details, cfmMultiSalary, {anna});
    EXPECT_TRUE(general.ReadOnly());
    EXPECT_FALSE(general.WorkCommandsShown(true));
    EXPECT_FALSE(general.PaymentsTabShown());
    // The last argument hides the payments tab of an ordinary settlement too.
    EXPECT_FALSE(TCalcsFormModel(salary, details, cfmSalary, {anna}, false, true).PaymentsTabShown());
}

// The same model works over the partners' tables, and the event it raises follows the table and
// not the mode, which is cfmSalary here as well.
TEST_F(CalcsFormModelTest, APartnersAccrualRaisesItsOwnEvent)
{
    auto *partners = static_cast<TPartnersTable *>(PartnersTable);
    auto *calcs = static_cast<TPartnerCalcsTable *>(PartnerCalcsTable);
    const TID partner =
        db.In(partners, [&] { partners->NameField()->SetValue(QStringLiteral("Партнер")); });
    TCalcsFormModel model(calcs, static_cast<TPartnerCalcsDetailsTable *>(PartnerCalcsDetailsTable),
                          cfmSalary, {partner});
    model.NewRecord();
    triggers.Clear();
    // Save writes to the salary table, so its steps are repeated here for the partners' one, in
    // the same order.
    RunAtomicTransaction(&db, etpNormal, [&] {
        calcs->Append();
        model.ApplyValues(true);
        calcs->Post();
        model.AfterApply(calcs->Cur(), true);
    });
    EXPECT_EQ(triggers.Events(), QList<int>{TriggerPartnerCalcCreated});
}

// Adds a cashbox to the fixture and stores accruals directly, since paying depends on the sums of
// a settlement and not on how the dialog made them.
class CalcsPayTest : public CalcsFormModelTest
{
protected:
    TCashboxTable *cashbox = static_cast<TCashboxTable *>(CashboxTable);
    // ASent is the part already paid; the accrual has no works.
    TID AddAccrual(qint64 AMoney, qint64 ASent)
    {
        return db.In(salary, [&] {
            salary->Kind()->SetValue(ckAccrual);
            salary->Worker()->SetValue(anna);
            salary->Money()->SetValue(TMoney::FromInt(AMoney));
            salary->MoneySent()->SetValue(TMoney::FromInt(ASent));
        });
    }
    int MoneyRecords(TTlmTable *AFund)
    {
        TTableReadLock lock(AFund);
        return AFund->RecordCount();
    }
};

TEST_F(CalcsPayTest, PayingWhatIsOwedLinksTheRecordAndSettlesTheAccrual)
{
    const TID accrual = AddAccrual(20000, 5000);
    const TMoney owed = CalcOwedMoney(salary, accrual);
    // The sum is negative because the money leaves the fund: 5000 of 20,000 is paid, so -15,000
    // remains.
    EXPECT_EQ(owed, TMoney::FromInt(-15000));
    TMoneyTransaction payment = TMoneyTransaction::Create();
    payment.Money = owed;
    // The caller opens the transaction, and PayCalc does its work inside it.
    db.BeginTransaction(etpNormal);
    const TID record = PayCalc(salary, accrual, cashbox, cashbox->SalaryID(), payment);
    db.EndTransaction();
    {
        TTableReadLock lock(cashbox);
        ASSERT_TRUE(cashbox->Locate(record));
        EXPECT_EQ(cashbox->Money()->Value(), TMoney::FromInt(-15000));
        // The field passed to PayCalc is the one that receives the accrual's id, which ties the
        // cashbox record to what it paid.
        EXPECT_EQ(cashbox->SalaryID()->Value(), accrual);
    }
    // The 15,000 taken from the fund is added to the 5000 paid before, which settles the accrual
    // in full.
    EXPECT_EQ(On(accrual, [&] { return salary->MoneySent()->Value(); }), TMoney::FromInt(20000));
}

TEST_F(CalcsPayTest, AFailingPaymentChangesNothing)
{
    const TID accrual = AddAccrual(20000, 5000);
    TMoneyTransaction payment = TMoneyTransaction::Create();
    payment.Money = TMoney::FromInt(-15000);
    const int before = MoneyRecords(cashbox);
    // The settlement's change fails when it is announced, after the money
    // record was added.
    const auto failing = TItfNotifyEvent::Make(
        this, 1, [&](TItfObject *, NativeInt ANotify, NativeInt, NativeInt) {
            // Throws only for a change of the table's data, so other notifications pass through
            // unharmed.
            if (ANotify == TlmTableNotifyChanges)
                throw Exception(QStringLiteral("injected"));
        });
    salary->RegisterListener(failing);
    db.BeginTransaction(etpNormal);
    EXPECT_THROW(PayCalc(salary, accrual, cashbox, cashbox->SalaryID(), payment), Exception);
    // The outer transaction is ended normally and not rolled back, so the unchanged counts below
    // show that PayCalc took back its own money record before passing the exception on.
    db.EndTransaction();
    // Removed before the table is used again, since the listener would fail any further change.
    salary->UnregisterListener(failing);
    EXPECT_EQ(MoneyRecords(cashbox), before);
    EXPECT_EQ(On(accrual, [&] { return salary->MoneySent()->Value(); }), TMoney::FromInt(5000));
}

// A booking of a used advance is no debt to anyone, so it can be neither paid nor changed by
// itself; it follows the accrual that points to it.
TEST_F(CalcsPayTest, AnAdvanceUseCannotBePaidAndGoesWithItsAccrual)
{
    const TID prepay = AddPrepay(5000);
    TCalcsFormModel model(salary, details, cfmSalary, {anna});
    model.NewRecord();
    model.FillWorks(true);
    model.UsePrepayText = QStringLiteral("3000");
    const TID accrual = Save(model, true);
    const TID booking = On(accrual, [&] { return salary->RelatedPrepayID()->Value(); });
    try {
        CalcOwedMoney(salary, booking);
        // Reached only when no exception came, so a missing refusal fails the test too.
        ADD_FAILURE() << "paid an advance use";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Нельзя изменить запись об использовании аванса"));
    }
    // The given records keep their order and the accrual's booking is added after them. The
    // advance itself points to no booking and adds nothing.
    EXPECT_EQ(CalcsWithTheirPrepayBookings(salary, {accrual, prepay}),
              (TIDs{accrual, prepay, booking}));
}

} // namespace

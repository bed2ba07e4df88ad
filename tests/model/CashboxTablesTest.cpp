/*
 * Checks the cash-box table on a fake database: how a payment, a debit of a personal account or a
 * cash count becomes a record and a transaction, and which fields are then derived from it. The
 * tests add records through the Pay helper or by direct calls on the table. They then read them
 * back through On, which makes a record current under a read lock, or look at the transactions
 * collected in db.Written. Time comes from a clock the tests can set, so a cash count can be
 * placed before or after given payments.
 */
#include "CashboxFixture.h"

#include "../base/TestLog.h"
#include "base/knots/cuKnot.h"
#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unInvoicesTable.h"
#include "model/money/unLoyaltyCardsTables.h"
#include "model/settings/unModuleDescriptors.h"

#include <gtest/gtest.h>

namespace
{

// The clock handed to TDateTimeObject is a plain function without state, so the moment it reports
// lives here. A test that needs a cash count at a certain time assigns this before calling
// AddExam, which takes no moment of its own.
TDateTime gCashboxTablesNow = 0;
TDateTime CashboxTablesFixedClock()
{
    return gCashboxTablesNow;
}

// A moment in March 2026. Dates and times are fractions of days on one scale, so they add: At(2,
// 18) is 18:00 on 2 March. Equal arguments give equal values, which the tests of payments made at
// the same moment rely on.
TDateTime At(int ADay, int AHour, int AMinute = 0)
{
    return EncodeDate(2026, 3, ADay) + EncodeTime(AHour, AMinute, 0, 0);
}

TMoney CashboxTablesRub(qint64 AUnits)
{
    return TMoney::FromInt(AUnits);
}

class CashboxTest : public ::testing::Test
{
protected:
    // The clock is fixed at noon on 15 March before the test body runs, so a test that never sets
    // it still gets a known "now". The members, and with them the database, have been built by
    // then under the clock that was set before.
    void SetUp() override
    {
        gCashboxTablesNow = At(15, 12);
        TDateTimeObject::Instance().SetMachineClock(&CashboxTablesFixedClock);
        cashbox->IncRefCount();
    }
    // Runs before the members are destroyed, so the reference taken in SetUp is given back while
    // the table still exists. The machine clock is restored because TDateTimeObject is shared by
    // the whole process and later tests would otherwise see the frozen time.
    void TearDown() override
    {
        cashbox->DecRefCount();
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }

    // Fills a movement without recording it, so a test can add more fields before handing it to
    // the table. The sign of AUnits gives the direction: a negative amount is an expense or a
    // refund.
    TMoneyTransaction Payment(TDateTime AMoment, qint64 AUnits, int ACashMode = cmCash)
    {
        TMoneyTransaction t = TMoneyTransaction::Create(AMoment);
        t.Money = CashboxTablesRub(AUnits);
        t.CashMode = ACashMode;
        return t;
    }
    // Records one movement and returns the key of its record. An empty order selects the general
    // payment. With an order the record is tied to it, and the order's key need not exist, which
    // some tests use to get a payment of a vanished order.
    TID Pay(TDateTime AMoment, qint64 AUnits, int ACashMode = cmCash, const TID &AOrder = {})
    {
        const TMoneyTransaction t = Payment(AMoment, AUnits, ACashMode);
        return AOrder.isEmpty() ? cashbox->AddPayment(t)
                                : cashbox->AddOrderPayment(t, AOrder, TID(), TID());
    }
    // The params of the last action of the last transaction, as "name=value".
    QStringList LastParams() const
    {
        // Needs at least one written transaction, since back() of an empty list is undefined.
        return FakeDataBase::Params(db.Written.back()->Data()->LastKnot());
    }
    // Runs AGet with the record AID current and returns its result. A missing record is reported
    // with EXPECT and not ASSERT, because ASSERT leaves by a plain return, which a function with a
    // result can't compile. AGet therefore still runs after a failed Locate, and its own checks
    // may then fail as well.
    template <class F> auto On(const TID &AID, F &&AGet)
    {
        TTableReadLock lock(cashbox);
        EXPECT_TRUE(cashbox->Locate(AID));
        return AGet();
    }
    struct Totals {
        TMoney Cash, FromLastExam, DiffFromLastExam;
    };
    // Without a building the totals are those of the whole cash box; with one, those of the orders
    // of that building.
    Totals Total(const TID *AFilial = nullptr)
    {
        Totals t;
        cashbox->TotalCash(AFilial, t.Cash, t.FromLastExam, t.DiffFromLastExam);
        return t;
    }

    TestUserSession session;
    CashboxDataBase db;
    // Must stay below db: members are initialised in the order of declaration, and the global
    // CashboxTable is filled by the constructor of the database. The cast is unchecked and relies
    // on the registered class being the booking variant, which the first test confirms.
    TBookingCashboxTable *cashbox = static_cast<TBookingCashboxTable *>(CashboxTable);
};

TEST_F(CashboxTest, TheLiveCashBoxIsTheBookingVariant)
{
    ASSERT_NE(cashbox, nullptr);
    EXPECT_EQ(cashbox->ClassName(), "TBookingCashboxTable");
    EXPECT_EQ(cashbox->TableName(), "Cashbox");
    EXPECT_EQ(cashbox->CharName(), "M");
    EXPECT_EQ(cashbox->TableCaption(), "Касса");
    // The stored names of the lookups and references.
    for (const char *name : {"Date",           "Time",      "UserPersonID",        "PartnerID",
                             "SourceKind",     "ExpenseID", "InvoiceIDID",         "BSOID",
                             "ClientID",       "OrderID",   "ResourceExecutionID", "Money",
                             "DeletionTypeID", "SubtypeID", "BankTransactionID",   "ProcessDate",
                             "FullName",       "ExamCalc",  "LoyaltyCardID",       "PromoPartnerID",
                             "ReceiveDate"})
        EXPECT_NE(cashbox->FieldByName(QString::fromLatin1(name)), nullptr) << name;
    // The sequence is compared as well as the content. It matters when a record has several
    // references: one with both an order and a resource order shows the order as its source, and
    // OrderID stands before ResourceExecutionID here.
    QStringList sources;
    for (TTlmRefField *field : cashbox->Sources())
        sources << field->FieldName();
    EXPECT_EQ(sources,
              QStringList({"ExpenseID", "ItemExpenseID", "AdvCampExpenseID", "SalaryID",
                           "PartnerCalcID", "InvoiceIDID", "CashRegisterReceiptID", "CPOSCheckID",
                           "BSOID", "EmployeeID", "ClientID", "OrderID", "ResourceExecutionID"}));
}

TEST_F(CashboxTest, TheModulesOfTheCashBoxAndWhenTheyAreInUse)
{
    const TModuleDescriptors &modules = ModuleDescriptors();
    // A row gives the code, the owner's code, the sort weight, the link and the one module needed.
    // The row of 18, for instance, says that it belongs to 16 and also needs 16, while 17 has
    // neither owner nor need.
    const struct {
        int code, owner, weight;
        const char *link;
        int needs; // 0: none
    } expected[] = {{16, 0, 350, "cashbox", 0},
                    {18, 16, 355, "cashboxexam", 16},
                    {47, 16777216, 102, "clientbalance", 16},
                    {16385, 16, 370, "importpaymentsfrombank", 16},
                    {17, 0, 380, "cashregister", 0},
                    {513, 0, 390, "", 0},
                    {512, 0, 395, "", 0},
                    {50, 0, 890, "loyaltycards", 16}};
    for (const auto &e : expected) {
        const TModuleDescriptor *m = modules.Find(e.code);
        ASSERT_NE(m, nullptr) << e.code;
        EXPECT_EQ(m->OwnerCode, e.owner) << e.code;
        EXPECT_EQ(m->SortWeight, e.weight) << e.code;
        EXPECT_EQ(m->Link, QString::fromLatin1(e.link)) << e.code;
        EXPECT_EQ(m->NeededModules(), e.needs ? TIntegerDynArray{e.needs} : TIntegerDynArray{});
    }
    EXPECT_TRUE(modules.Find(16)->Options.testFlag(moRecommended));
    EXPECT_TRUE(modules.Find(512)->Options.testFlag(moDeprecatedModule));
    // Neighbours are compared through the whole registry, so a newly registered module has to land
    // at the place its weight gives it. Equal weights are allowed.
    for (int i = 1; i < modules.Count(); ++i)
        EXPECT_LE(modules.Items(i - 1)->SortWeight, modules.Items(i)->SortWeight);

    // In use: the cash box by its records, counts and personal accounts by
    // records of their own.
    for (int code : {16, 18, 47})
        EXPECT_FALSE(modules.Find(code)->InUse()) << code;
    // The records pile up, so the order of these steps is part of the check. The payment puts 16
    // in use but leaves 18 alone, the count then adds 18 but not 47, and the record with a client
    // finally adds 47.
    Pay(At(1, 9), 10);
    EXPECT_TRUE(modules.Find(16)->InUse());
    EXPECT_FALSE(modules.Find(18)->InUse());
    cashbox->AddExam("", "", CashboxTablesRub(10), CashboxTablesRub(10), QString());
    EXPECT_TRUE(modules.Find(18)->InUse());
    EXPECT_FALSE(modules.Find(47)->InUse());
    AddRecord(cashbox, [&] { cashbox->Client()->SetValue("C"); });
    EXPECT_TRUE(modules.Find(47)->InUse());
}

TEST_F(CashboxTest, WaysOfPaymentAreNumberedAlikeEverywhere)
{
    TEnum money;
    TCustomCashboxTable::FillCashModeEnum(money);
    TEnum cash;
    TCashboxTable::FillCashModeEnum(cash);
    // The order in the list is not the numeric one: 2 stands before 1. A way of payment must
    // therefore be looked up by its ID and not by its position.
    QList<int> ids;
    for (int i = 0; i < cash.Count(); ++i)
        ids << cash.Items(i).ID();
    EXPECT_EQ(money.Count(), 3);
    EXPECT_EQ(ids, QList<int>({0, 2, 1, 3, 4}));
    EXPECT_EQ(cash.ItemByID(3)->Caption(), "Баланс клиента");
    EXPECT_EQ(cash.ItemByID(4)->Caption(), "Карта лояльности");
    // The personal account needs its own module, 47, on top of the cash box: with 16 alone the
    // item stays inactive.
    EXPECT_FALSE(cash.ItemByID(3)->ActiveForEnabledModules({16}));
    EXPECT_TRUE(cash.ItemByID(3)->ActiveForEnabledModules({16, 47}));
}

TEST_F(CashboxTest, TheMovementRecordTakesTheCorrectedNowAndTheUser)
{
    session.Employee = "EMP";
    session.Partner = "PRT";
    // A zero moment stands for "now", while any other, as at the end of this test, is kept as
    // given. The comparison with LocalDateTimeNow holds because the clock is frozen between the
    // two calls.
    const TMoneyTransaction now = TMoneyTransaction::Create(0);
    EXPECT_DOUBLE_EQ(now.DateTime, LocalDateTimeNow());
    EXPECT_EQ(now.UserEmployee, "EMP");
    EXPECT_EQ(now.UserPartner, "PRT");
    EXPECT_EQ(now.Money, TMoney());
    EXPECT_TRUE(now.Subtypes.isEmpty());
    const TDateTime moment = At(1, 9, 30);
    EXPECT_DOUBLE_EQ(TMoneyTransaction::Create(moment).DateTime, moment);
}

TEST_F(CashboxTest, APaymentIsOneTransactionWithTheMovementsFields)
{
    session.Employee = db.AddNamed(db.persons, "Кассир");
    TMoneyTransaction t = Payment(At(2, 10, 15), 1500, cmCard);
    t.Operation = "OP";
    t.Subtypes = {"S1", "S2"};
    t.ExternalSystemID = "BANK-7";
    t.BSO = "FORM";
    t.Notes = "за завтрак";
    t.CurrencyType = "USD"; // without an amount in the currency: not kept
    // Dropping what was written while the cashier was set up lets the size check below count the
    // payment alone.
    db.Written.clear();
    const TID id = cashbox->AddPayment(t);
    ASSERT_EQ(db.Written.size(), 1u);
    EXPECT_EQ(FakeDataBase::Actions(*db.Written[0]), QStringList{"Cashbox.Add:" + id});
    EXPECT_EQ(db.Written[0]->CharNames(), "M");
    const QStringList params = LastParams();
    for (const char *expected : {"Money=1500", "CashMode=2", "DeletionTypeID=OP", "SubtypeID=S1,S2",
                                 "BankTransactionID=BANK-7", "BSOID=FORM", "Notes=за завтрак"})
        EXPECT_TRUE(params.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_TRUE(params.contains("UserPersonID=" + session.Employee));
    // The params are joined so that the name is searched for whatever its value might be; contains
    // on the list would match whole "name=value" entries only.
    EXPECT_FALSE(params.join(' ').contains("MoneyCustomCurr"));
    EXPECT_FALSE(params.join(' ').contains("CurrencyType"));

    On(id, [&] {
        EXPECT_DOUBLE_EQ(cashbox->CurrentDateTime(), At(2, 10, 15));
        EXPECT_EQ(cashbox->SourceKind()->Value(), cskOther);
        EXPECT_EQ(cashbox->Kind()->Value(), ckIncome);
        // The amount is split by sign into two fields, and the one that doesn't apply is null, not
        // zero. Here 1500 goes to MoneyPositive and MoneyNegative stays empty; the test of an
        // expense below shows the reverse.
        EXPECT_EQ(cashbox->MoneyPositive()->Value(), CashboxTablesRub(1500));
        EXPECT_TRUE(cashbox->MoneyNegative()->IsNull());
        EXPECT_EQ(cashbox->CurrentImageIndex(), 58);
        EXPECT_EQ(cashbox->CurrentColoring(cashbox->Money()), tclNone);
        // The display name begins with the direction and the sum and ends with the moment. The
        // thousands are set apart by a no-break space, so an ordinary space in the expected text
        // would not match.
        EXPECT_TRUE(cashbox->FullName()->Value().startsWith("Приход 1\u00A0500,00"));
        EXPECT_TRUE(
            cashbox->FullName()->Value().endsWith(cashbox->CreateDateTime()->AsDisplayText()));
        return 0;
    });

    // With an amount in the currency of payment both travel.
    t.MoneyCustomCurr = CashboxTablesRub(20);
    cashbox->AddPayment(t);
    EXPECT_TRUE(LastParams().contains("MoneyCustomCurr=20"));
    EXPECT_TRUE(LastParams().contains("CurrencyTypeID=USD"));
}

// A cash box whose filling fails after it began.
class FailingCashbox : public TBookingCashboxTable
{
public:
    // The base class fills the record first, so the exception comes while an insert is under way
    // with its values already set. Both AddPayment and AddOrderPayment reach this override, which
    // lets one class test the clean-up of both.
    void CurrentFillByTransaction(const TMoneyTransaction &ATransaction) override
    {
        TBookingCashboxTable::CurrentFillByTransaction(ATransaction);
        throw Exception(QStringLiteral("fill failed"));
    }
};

TEST_F(CashboxTest, AFailedRecordingLeavesNothingBehind)
{
    auto *failing = db.Add<FailingCashbox>(QStringLiteral("FailingCashbox"), QStringLiteral("M9"));
    failing->IncRefCount();
    db.Written.clear();
    EXPECT_THROW(failing->AddPayment(Payment(At(1, 10), 20)), Exception);
    EXPECT_THROW(failing->AddOrderPayment(Payment(At(1, 11), 20), "ORDER", TID(), TID()),
                 Exception);
    // Each check covers another thing a broken recording could leave open: a written transaction,
    // a transaction level, an update lock, a table in insert mode and a half-made record. A lock
    // or level left over would spoil the next recording, so the count added below must still give
    // exactly one record and one transaction.
    EXPECT_TRUE(db.Written.empty());
    EXPECT_EQ(db.TransactionLevel, 0);
    EXPECT_EQ(failing->UpdateLockCount(), 0);
    EXPECT_FALSE(failing->IsInserting());
    EXPECT_EQ(failing->RecordCount(), 0);
    // The table works on: a cash count does not fill from a transaction.
    failing->AddExam("", "", CashboxTablesRub(1), CashboxTablesRub(1), QString());
    EXPECT_EQ(failing->RecordCount(), 1);
    EXPECT_EQ(db.Written.size(), 1u);
    failing->DecRefCount();
}

TEST_F(CashboxTest, AnExpenseIsKindOneAndBackground)
{
    const TID id = Pay(At(3, 8), -250);
    On(id, [&] {
        EXPECT_EQ(cashbox->Kind()->Value(), ckExpense);
        // MoneyNegative holds the size of the expense without its sign, so -250 gives 250, while
        // the display name below keeps the minus.
        EXPECT_EQ(cashbox->MoneyNegative()->Value(), CashboxTablesRub(250));
        EXPECT_TRUE(cashbox->MoneyPositive()->IsNull());
        EXPECT_EQ(cashbox->CurrentColoring(cashbox->Money()), tclBack);
        EXPECT_TRUE(cashbox->FullName()->Value().startsWith("Расход -250,00"));
        EXPECT_EQ(cashbox->CurrentImageIndex(), 6);
        return 0;
    });
}

TEST_F(CashboxTest, AnOrderPaymentNamesItsOrderAndIsLogged)
{
    TestLog log;
    const TID order = db.AddOrder("000042");
    TMoneyTransaction t = Payment(At(4, 11), 700);
    db.Written.clear();
    const TID id = cashbox->AddOrderPayment(t, order, "RES1", "PARKING");
    ASSERT_EQ(db.Written.size(), 1u);
    EXPECT_TRUE(LastParams().contains("OrderID=" + order));
    EXPECT_TRUE(LastParams().contains("ResourceExecutionID=RES1"));
    // The last argument of AddOrderPayment does not become part of the record: no param carries
    // its text.
    EXPECT_FALSE(LastParams().join(' ').contains("PARKING"));
    EXPECT_TRUE(log.Text().contains("Cashbox.AddOrderPayment " + order));
    On(id, [&] {
        // The resource order names the kind; the order comes first as source.
        EXPECT_EQ(cashbox->SourceKind()->Value(), cskResourceExecution);
        // The source shows the order's name, which begins with its key.
        EXPECT_EQ(cashbox->Source()->Value(), db.orders->DisplayNameByID(order));
        EXPECT_TRUE(cashbox->Source()->Value().startsWith("000042 "));
        // The record's own name carries just the key of the order, unlike Source, which shows the
        // order's full display name.
        EXPECT_TRUE(cashbox->FullName()->Value().endsWith(" заказ 000042"))
            << cashbox->FullName()->Value().toStdString();
        return 0;
    });
}

TEST_F(CashboxTest, TheAgentComesFromThePaymentsOrder)
{
    const TID agent = db.AddNamed(db.partners, "Агентство");
    const TID order = db.AddOrder("5");
    // The agent is set on the order and never on the payment. The payment's agent fields are read
    // through its order, so the payment without an order has neither an agent nor a name for one.
    EditRecord(db.orders, order, [&] { db.orders->PromoPartnerID()->SetValue(agent); });
    const TID paid = Pay(At(1, 9), 100, cmCash, order);
    const TID plain = Pay(At(1, 10), 100);
    On(paid, [&] {
        EXPECT_EQ(cashbox->PromoPartnerID()->Value(), agent);
        EXPECT_TRUE(cashbox->PromoEmployeeID()->IsNull());
        EXPECT_EQ(cashbox->PromoName()->Value(), "Агентство");
        return 0;
    });
    On(plain, [&] {
        EXPECT_TRUE(cashbox->PromoPartnerID()->IsNull());
        EXPECT_TRUE(cashbox->PromoName()->Value().isEmpty());
        return 0;
    });
}

TEST_F(CashboxTest, SourceKindFollowsTheFirstMatchingRule)
{
    const TID order = db.AddOrder("1");
    // The keys "E", "S", "C", "I" and "R" belong to no record made here. The kind thus depends on
    // which references are filled and not on finding what they point to. The rules checked are
    // salary over expense, invoice over order, order over client, and resource order over plain
    // order but not over invoice.
    const struct {
        const char *what;
        std::function<void()> set;
        int kind;
    } cases[] = {
        {"nothing", [] {}, cskOther},
        {"expense", [&] { cashbox->Expense()->SetValue("E"); }, cskExpense},
        {"salary before expense",
         [&] {
             cashbox->Expense()->SetValue("E");
             cashbox->SalaryID()->SetValue("S");
         },
         cskSalary},
        {"client", [&] { cashbox->Client()->SetValue("C"); }, cskClientBalance},
        {"order before client",
         [&] {
             cashbox->Client()->SetValue("C");
             cashbox->Order()->SetValue(order);
         },
         cskOrder},
        {"invoice before order",
         [&] {
             cashbox->Order()->SetValue(order);
             cashbox->Invoice()->SetValue("I");
         },
         cskInvoice},
        {"resource order without invoice",
         [&] {
             cashbox->Order()->SetValue(order);
             cashbox->ResourceExecutionID()->SetValue("R");
         },
         cskResourceExecution},
        {"resource order with invoice",
         [&] {
             // The invoice is assigned first and still wins over the resource order, which shows
             // that the precedence lies in the fields and not in the last assignment.
             cashbox->Invoice()->SetValue("I");
             cashbox->ResourceExecutionID()->SetValue("R");
         },
         cskInvoice},
    };
    for (const auto &c : cases) {
        const TID id = AddRecord(cashbox, [&] {
            cashbox->CashMode()->SetValue(cmCash);
            c.set();
        });
        EXPECT_EQ(On(id, [&] { return cashbox->SourceKind()->Value(); }), c.kind) << c.what;
    }
}

TEST_F(CashboxTest, APaymentFromThePersonalAccountIsTwoRecordsInOneTransaction)
{
    const TID client = db.AddNamed(db.clients, "Петров");
    const TID order = db.AddOrder("7");
    Pay(At(1, 9), 100); // cash already in hand
    const Totals before = Total();
    TMoneyTransaction t = Payment(At(5, 14), 300, cmClientBalance);
    t.BalanceClient = client;
    db.Written.clear();
    TestLog log;
    // The outer update joins the two recordings into one transaction, so the debit and the payment
    // are stored together or not at all. Without it each call would write its own, as a single
    // payment does, and the size check below would find two. Both calls take the same movement
    // with +300; the debit turns the sign itself.
    cashbox->BeginUpdate();
    const TID debit = cashbox->AddBalancePopForPayment(t);
    const TID paid = cashbox->AddOrderPayment(t, order, TID(), TID());
    cashbox->EndUpdate();
    ASSERT_EQ(db.Written.size(), 1u);
    EXPECT_EQ(FakeDataBase::Actions(*db.Written[0]),
              QStringList({"Cashbox.Add:" + debit, "Cashbox.Add:" + paid}));
    EXPECT_TRUE(log.Text().contains("Cashbox.AddBalancePopForPayment"));
    On(debit, [&] {
        EXPECT_EQ(cashbox->Money()->Value(), CashboxTablesRub(-300));
        EXPECT_EQ(cashbox->CashMode()->Value(), cmClientBalance);
        EXPECT_EQ(cashbox->Client()->Value(), client);
        // The empty order is what makes this record part of the personal account. The payment
        // record also names the client but has an order, so it must be left out of the balance.
        EXPECT_TRUE(cashbox->Order()->IsNull());
        EXPECT_EQ(cashbox->SourceKind()->Value(), cskClientBalance);
        EXPECT_EQ(cashbox->CurrentImageIndex(), 189);
        return 0;
    });
    On(paid, [&] {
        EXPECT_EQ(cashbox->Money()->Value(), CashboxTablesRub(300));
        EXPECT_EQ(cashbox->Client()->Value(), client);
        EXPECT_EQ(cashbox->Order()->Value(), order);
        EXPECT_EQ(cashbox->SourceKind()->Value(), cskOrder);
        return 0;
    });
    // The personal account (the client's records without an order) fell by
    // the amount; the cash in hand did not move.
    TMoney balance;
    {
        TTableReadLock lock(cashbox);
        cashbox->ForEachRead(
            [&] {
                // Without the condition on the order the two records would cancel out: -300 + 300
                // = 0. With it only the debit is summed, which gives -300. The cash total stays at
                // 100, because both records carry the personal account as their way of payment.
                if (cashbox->Client()->Value() == client && cashbox->Order()->IsNull())
                    balance += cashbox->Money()->Value();
            },
            feoNoSetWaitCursor);
    }
    EXPECT_EQ(balance, CashboxTablesRub(-300));
    EXPECT_EQ(Total().Cash, before.Cash);
}

TEST_F(CashboxTest, ACashCountRecordsBothAmountsAndNamesItself)
{
    TestLog log;
    db.Written.clear();
    // The third argument is the calculated amount and the fourth the counted one.
    cashbox->AddExam("EMP", "PRT", CashboxTablesRub(1000), CashboxTablesRub(1000), "смена");
    ASSERT_EQ(db.Written.size(), 1u);
    EXPECT_TRUE(log.Text().contains("Cashbox.AddExam"));
    // The new count is left as the current record, and its key has to be taken before the next
    // AddExam moves on to another.
    const TID equal = cashbox->Cur();
    cashbox->AddExam("EMP", "", CashboxTablesRub(1000), CashboxTablesRub(940), QString());
    const TID short_ = cashbox->Cur();
    On(equal, [&] {
        EXPECT_TRUE(cashbox->Exam()->Value());
        // A count holds no money of its own, so it can't change the sum of the payments. Its two
        // amounts live elsewhere in the record.
        EXPECT_TRUE(cashbox->Money()->IsNull());
        EXPECT_EQ(cashbox->CashMode()->Value(), cmCash);
        EXPECT_EQ(cashbox->OwnerEmployee()->ID()->Value(), "EMP");
        EXPECT_EQ(cashbox->OwnerPartner()->ID()->Value(), "PRT");
        EXPECT_EQ(cashbox->Notes()->Value(), "смена");
        EXPECT_DOUBLE_EQ(cashbox->ProcessDateTime()->Value(), cashbox->CurrentDateTime());
        EXPECT_DOUBLE_EQ(cashbox->CurrentDateTime(), gCashboxTablesNow);
        EXPECT_EQ(cashbox->Kind()->Value(), ckExamSucceeded);
        EXPECT_EQ(cashbox->CurrentImageIndex(), 37);
        EXPECT_TRUE(cashbox->ExamDiff()->IsNull());
        EXPECT_EQ(cashbox->FullName()->Value(), "Сверка на " + AmountText(CashboxTablesRub(1000)) + " " +
                                                    cashbox->CreateDateTime()->AsDisplayText());
        return 0;
    });
    On(short_, [&] {
        EXPECT_EQ(cashbox->Kind()->Value(), ckExamFailed);
        EXPECT_EQ(cashbox->CurrentImageIndex(), 7);
        // The difference is the counted amount less the calculated one: 940 - 1000 = -60, negative
        // when cash is short. When both agree, as in the first count, the field is null and not
        // zero.
        EXPECT_EQ(cashbox->ExamDiff()->Value(), CashboxTablesRub(-60));
        return 0;
    });
}

TEST_F(CashboxTest, CashInHandCountsCashOnlyAndStartsFromTheLastCount)
{
    // No count yet: all three agree; other ways of payment never count.
    Pay(At(1, 9), 500);
    Pay(At(1, 10), -120);
    for (int mode : {cmBankTransfer, cmCard, cmClientBalance, cmLoyaltyCard})
        Pay(At(1, 11), 1000, mode);
    Totals t = Total();
    // 500 - 120 = 380. The four payments of 1000 made in other ways leave no trace in any of the
    // three totals.
    EXPECT_EQ(t.Cash, CashboxTablesRub(380));
    EXPECT_EQ(t.FromLastExam, CashboxTablesRub(380));
    EXPECT_EQ(t.DiffFromLastExam, CashboxTablesRub(380));

    // An earlier count is replaced by a later one; a payment at exactly the
    // moment of the last count is not "since" it.
    gCashboxTablesNow = At(2, 18);
    cashbox->AddExam("", "", CashboxTablesRub(380), CashboxTablesRub(370), QString());
    // The clock goes back, so this count is recorded last but lies earlier in time. The last count
    // is thus chosen by its moment and not by the order of the records; otherwise the 999 would
    // show up in FromLastExam.
    gCashboxTablesNow = At(1, 12);
    cashbox->AddExam("", "", CashboxTablesRub(380), CashboxTablesRub(999), QString()); // older: no effect
    Pay(At(2, 18), 40);
    Pay(At(2, 19), 25);
    Pay(At(2, 20), 10, cmCard);
    t = Total();
    // The total takes all cash whatever the counts say: 380 + 40 + 25 = 445. Since the count at
    // 18:00 just the 25 came in, as the 40 shares its moment and the 10 was paid by card.
    // FromLastExam starts from the counted 370, not from the calculated 380: 370 + 25 = 395.
    EXPECT_EQ(t.Cash, CashboxTablesRub(445));
    EXPECT_EQ(t.FromLastExam, CashboxTablesRub(395));
    EXPECT_EQ(t.DiffFromLastExam, CashboxTablesRub(25));
}

TEST_F(CashboxTest, CashInHandOfOneBuildingCountsOnlyItsOrders)
{
    const TID north = "NORTH", south = "SOUTH";
    // A payment knows its building through the order and the room that AddOrder gives it.
    const TID a = db.AddOrder("A", {}, north);
    const TID b = db.AddOrder("B", {}, south);
    Pay(At(1, 9), 100, cmCash, a);
    Pay(At(1, 10), 200, cmCash, a);
    Pay(At(1, 11), 50, cmCard, a);
    Pay(At(1, 12), 400, cmCash, b);
    Pay(At(1, 13), 800); // general cash, of no building
    gCashboxTablesNow = At(1, 14);
    cashbox->AddExam("", "", CashboxTablesRub(0), CashboxTablesRub(10), QString());
    Pay(At(1, 15), 30, cmCash, a);

    const Totals all = Total();
    // All cash is 100 + 200 + 400 + 800 + 30 = 1530, without the card payment of 50. The count
    // found 10 and 30 followed it, hence 40 and 30.
    EXPECT_EQ(all.Cash, CashboxTablesRub(1530));
    EXPECT_EQ(all.FromLastExam, CashboxTablesRub(40));
    EXPECT_EQ(all.DiffFromLastExam, CashboxTablesRub(30));
    const Totals n = Total(&north);
    // A cash count belongs to the whole cash box, so for one building it is ignored and the three
    // totals agree: 100 + 200 + 30 = 330.
    EXPECT_EQ(n.Cash, CashboxTablesRub(330));
    EXPECT_EQ(n.FromLastExam, CashboxTablesRub(330));
    EXPECT_EQ(n.DiffFromLastExam, CashboxTablesRub(330));
    EXPECT_EQ(Total(&south).Cash, CashboxTablesRub(400));
    const TID none = "NOWHERE";
    EXPECT_EQ(Total(&none).Cash, TMoney());
    // An empty building is no building.
    const TID empty;
    EXPECT_EQ(Total(&empty).Cash, all.Cash);
}

TEST_F(CashboxTest, OrderSummBeforeAgreesOnBothPaths)
{
    // One booking split into two bound parts, another order apart.
    const TID first = db.AddOrder("10", CashboxTablesRub(1000));
    // Binding makes the two orders one booking: a payment of either counts as paid before for the
    // other. The unbound order keeps a sum of its own.
    const TID second = db.AddOrder("11", CashboxTablesRub(1000), {}, first);
    const TID other = db.AddOrder("12", CashboxTablesRub(500));
    const TID p1 = Pay(At(1, 9), 300, cmCash, first);
    const TID p2 = Pay(At(1, 10), 200, cmCard, second);
    const TID q1 = Pay(At(1, 10), 100, cmCash, other);
    const TID p3 = Pay(At(1, 12), 400, cmCash, second); // same moment as p4
    const TID p4 = Pay(At(1, 12), 50, cmCash, first);
    const TID lone = Pay(At(1, 13), 70);
    const TID gone = Pay(At(1, 14), 70, cmCash, "DELETED-ORDER");

    // One record at a time: payments of the same moment exclude each other.
    const struct {
        // For p3 the earlier payments of the booking are 300 and 200, one from each part, which
        // gives 500; the card payment counts here, unlike in the cash in hand. p4 has the same
        // moment as p3, so it also gets 500. A payment without an order, or whose order doesn't
        // exist, has no value at all, which differs from the plain zero of a first payment.
        TID id;
        bool has;
        qint64 before;
    } single[] = {{p1, true, 0},   {p2, true, 300},  {q1, true, 0},   {p3, true, 500},
                  {p4, true, 500}, {lone, false, 0}, {gone, false, 0}};
    for (const auto &c : single) {
        bool has = false;
        const TMoney value = On(c.id, [&] { return cashbox->CurrentOrderSummBefore(has); });
        EXPECT_EQ(has, c.has);
        EXPECT_EQ(value, CashboxTablesRub(c.before));
    }

    // The whole column: the same, except that of two payments of one moment
    // the later in table order counts the earlier.
    cashbox->OrderSummBefore()->BeforeAllValuesAccess();
    const struct {
        TID id;
        bool has;
        qint64 before;
    } column[] = {{p1, true, 0},   {p2, true, 300},  {q1, true, 0},   {p3, true, 500},
                  {p4, true, 900}, {lone, false, 0}, {gone, false, 0}};
    for (const auto &c : column) {
        On(c.id, [&] {
            EXPECT_EQ(!cashbox->OrderSummBefore()->IsNull(), c.has);
            EXPECT_EQ(cashbox->OrderSummBefore()->Value(), CashboxTablesRub(c.before));
            return 0;
        });
    }

    // A new payment makes the column stale again.
    const TID p5 = Pay(At(2, 9), 10, cmCash, first);
    // Everything paid earlier in both parts: 300 + 200 + 400 + 50 = 950. A column kept from before
    // would have nothing for the new record.
    EXPECT_EQ(On(p5, [&] { return cashbox->OrderSummBefore()->Value(); }), CashboxTablesRub(950));
}

TEST_F(CashboxTest, TheShareOfAPaymentThatWentToTheMainPositions)
{
    // The part is what still fits under the main price, but never below zero for an incoming
    // payment. With 900 of 1000 paid, 300 more gives 100; with 1200 paid it gives 0. The refund of
    // 200 at 500 paid counts in full. With no main price the field is null, and its value then
    // reads as zero.
    const struct {
        qint64 price; // the order's main price, 0 for none
        qint64 before;
        qint64 money;
        bool has;
        qint64 part;
    } cases[] = {
        {1000, 0, 300, true, 300},                                  // all of it
        {1000, 900, 300, true, 100},                                // the rest of the price
        {1000, 1000, 300, true, 0},                                 // the price was paid already
        {1000, 1200, 300, true, 0},  {1000, 500, -200, true, -200}, // a refund below the price
        {0, 0, 300, false, 0},                                      // no main price
    };
    int day = 1;
    for (const auto &c : cases) {
        // Each case gets an order of its own, so the payments of one case never count as "before"
        // in another. For a price of zero AddOrder makes no accommodation line, which is why
        // OrderLiving is null in that case.
        const TID order = db.AddOrder(QString::number(day), CashboxTablesRub(c.price));
        // The earlier payment is an hour before the one under test, since a payment of the same
        // moment might not count as made before it.
        if (c.before != 0)
            Pay(At(day, 9), c.before, cmCash, order);
        const TID id = Pay(At(day, 10), c.money, cmCash, order);
        On(id, [&] {
            EXPECT_EQ(cashbox->OrderLiving()->IsNull(), c.price == 0) << day;
            EXPECT_EQ(!cashbox->OrderLivingPaymentPart()->IsNull(), c.has) << day;
            EXPECT_EQ(cashbox->OrderLivingPaymentPart()->Value(), CashboxTablesRub(c.part)) << day;
            return 0;
        });
        ++day;
    }
}

TEST_F(CashboxTest, TheLatestPaymentOfOrdersOrOfAnInvoice)
{
    const TID a = db.AddOrder("A");
    const TID b = db.AddOrder("B");
    const TID c = db.AddOrder("C");
    const TID early = Pay(At(1, 9), 10, cmCash, a);
    const TID late = Pay(At(3, 9), 20, cmCash, b);
    const TID tieLater = Pay(At(3, 9), 30, cmCash, a);
    Pay(At(9, 9), 40); // no order
    // Neither an empty list nor an order without payments finds anything, although the cash box
    // holds a later payment without an order.
    EXPECT_FALSE(cashbox->LocateLastPayByOrder({}));
    EXPECT_FALSE(cashbox->LocateLastPayByOrder({c}));
    ASSERT_TRUE(cashbox->LocateLastPayByOrder({a}));
    EXPECT_EQ(cashbox->Cur(), tieLater);
    ASSERT_TRUE(cashbox->LocateLastPayByOrder({a, b}));
    EXPECT_EQ(cashbox->Cur(), tieLater); // of one moment, the one recorded later
    EXPECT_NE(late, tieLater);
    EXPECT_NE(early, late);

    auto *invoices = static_cast<TInvoicesTable *>(InvoicesTable);
    const TID invoice = AddRecord(invoices, [&] { invoices->Number()->SetValue("С-1"); });
    EXPECT_FALSE(cashbox->LocateLastPayByInvoice(invoice));
    TMoneyTransaction t = Payment(At(4, 9), 55, cmBankTransfer);
    // The invoice is set by hand after the usual filling, inside the same insert, so the record is
    // stored once with both.
    const TID byInvoice = AddRecord(cashbox, [&] {
        cashbox->CurrentFillByTransaction(t);
        cashbox->Invoice()->SetValue(invoice);
    });
    ASSERT_TRUE(cashbox->LocateLastPayByInvoice(invoice));
    EXPECT_EQ(cashbox->Cur(), byInvoice);
    On(byInvoice, [&] {
        EXPECT_EQ(cashbox->SourceKind()->Value(), cskInvoice);
        // The invoice's name: its number and its sum.
        EXPECT_TRUE(cashbox->FullName()->Value().contains(" счет С-1 на "));
        return 0;
    });
}

TEST_F(CashboxTest, DeletingAPaymentOfAnExistingOrderAsksFirst)
{
    TestLog log;
    const TID order = db.AddOrder("77");
    const TID paid = Pay(At(1, 9), 10, cmCash, order);
    const TID plain = Pay(At(1, 10), 10);
    const TID orphan = Pay(At(1, 11), 10, cmCash, "NO-SUCH-ORDER");
    // The first flag decides how a refusal shows itself: without it the check just returns false,
    // with it the user is asked, and a No raises EAbort. It runs inside On because it judges the
    // current record.
    const auto check = [&](const TID &AID, bool ARaise) {
        return On(AID, [&] { return cashbox->CurrentCheckDeleteAccess(ARaise, false); });
    };
    EXPECT_TRUE(check(plain, true));
    EXPECT_TRUE(check(orphan, true)); // the order is gone: nothing asked
    EXPECT_FALSE(check(paid, false)); // refused silently
    // Asked: without a window the answer is No, which aborts silently.
    EXPECT_THROW(check(paid, true), EAbort);
    EXPECT_TRUE(log.Text().contains("не рекомендуется удалять запись, т.к. она связана с заказом"));
    // The same silent call that was refused above now succeeds, so this session flag overrides the
    // tie to the order.
    session.God = true;
    EXPECT_TRUE(check(paid, false));
}

TEST_F(CashboxTest, LoyaltyPointsFollowTheRuleOfThePayment)
{
    gCashboxTablesNow = At(1, 8); // the rules are actual from the day they are made
    auto *types = static_cast<TTlmTable *>(LoyaltyCardTypesTable);
    auto *cards = static_cast<TLoyaltyCardsTable *>(LoyaltyCardsTable);
    auto *chargers = static_cast<TLoyaltyCardChargersTable *>(LoyaltyCardChargersTable);
    const TID gold = AddRecord(types, [&] { types->NameField()->SetValue("Gold"); });
    const TID card = AddRecord(cards, [&] {
        cards->NameField()->SetValue("0001");
        cards->LoyaltyCardType()->SetValue(gold);
    });
    // Any category: 5 % rounded down; gold: 10 % without rounding.
    AddRecord(chargers, [&] {
        chargers->Coef()->SetValue(0.05);
        chargers->RoundMode()->SetValue(lrmDown);
    });
    AddRecord(chargers, [&] {
        chargers->Coef()->SetValue(0.1);
        chargers->RoundMode()->SetValue(lrmNone);
        chargers->LoyaltyCardType()->SetValue(gold);
        chargers->ByCard()->SetValue(false);
    });
    // For 155 in cash the gold rule gives 155 * 0.1 = 15.5. By card the general rule applies: 155
    // * 0.05 = 7.75, rounded down to 7. Paying from the personal account earns nothing and leaves
    // the field null. Paying 40 with points takes 40 of them off the card.
    const struct {
        int mode;
        qint64 money;
        bool has;
        double scores;
    } cases[] = {
        {cmCash, 155, true, 15.5},   // the gold rule wins
        {cmCard, 155, true, 7},      // gold does not take cards: the general rule
        {cmCash, -155, true, -15.5}, // a refund takes the points back
        {cmClientBalance, 155, false, 0}, {cmLoyaltyCard, 40, true, -40}, // paid with points
    };
    double total = 0;
    for (const auto &c : cases) {
        TMoneyTransaction t = Payment(At(5, 9), c.money, c.mode);
        t.LoyaltyCard = card;
        const TID id = cashbox->AddPayment(t);
        On(id, [&] {
            EXPECT_EQ(cashbox->LoyaltyCard()->Value(), card);
            EXPECT_EQ(!cashbox->LoyaltyScores()->IsNull(), c.has) << c.mode;
            EXPECT_DOUBLE_EQ(cashbox->LoyaltyScores()->Value(), c.scores) << c.mode;
            return 0;
        });
        total += c.scores;
    }
    // The card's points are the sum over its records, kept current.
    TTableReadLock lock(cards);
    ASSERT_TRUE(cards->Locate(card));
    // 15.5 + 7 - 15.5 - 40 = -33; the sum may go below zero. The record without points adds
    // nothing.
    EXPECT_DOUBLE_EQ(cards->Scores()->Value(), total);
}

} // namespace

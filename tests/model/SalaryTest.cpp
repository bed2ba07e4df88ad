// Salary and partner settlements: names, advances and their use, the
// look-ups of accrued works in the details and the block of detail lines.
#include "MoneyTablesFixture.h"

#include "engine/tables/unMacros.h"
#include "engine/tables/unTableMacroRows.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace
{

// Writes salary and partner settlements with their detail lines and checks what the tables derive
// from them. A settlement is a header record, and each line points to its header through Calc. The
// look-ups go the opposite way: from a shift, order, room or service they find the header that
// already settled that work, and an empty id means that none did. Other tests cover names,
// pictures, the link between an accrual and a used advance, and the macro block that lists an
// accrual's lines.
constexpr TDateTime kSalaryDay = 46100;

class SalaryTest : public ::testing::Test
{
protected:
    // Declared first because the tables and persons below are initialised from it, and members are
    // initialised in the order of declaration.
    MoneyTablesDataBase db;
    TestUserSession session;
    TSalaryTable *salary = db.Salary();
    TSalaryDetailsTable *details = db.SalaryDetails();
    TID anna = db.AddNamed(db.persons, QStringLiteral("Анна"));
    TID boris = db.AddNamed(db.persons, QStringLiteral("Борис"));

    // Three sorts of record come out of two kinds: an accrual, an advance, and the use of an
    // advance, which is ckPrepay with AUsedPrepay set. ARelated is meant for an accrual and names
    // the record of use, not the advance itself.
    TID AddCalc(int AKind, const TID &AWorker, qint64 AMoney, bool AUsedPrepay = false,
                const TID &ARelated = {})
    {
        return AddRecord(salary, [&] {
            salary->DateTime()->SetValue(kSalaryDay + 0.5);
            salary->Kind()->SetValue(AKind);
            salary->Worker()->SetValue(AWorker);
            salary->Money()->SetValue(TMoney::FromInt(AMoney));
            salary->IsUsedPrepay()->SetValue(AUsedPrepay);
            salary->RelatedPrepayID()->SetValue(ARelated);
        });
    }
    // The line carries a worker of its own beside the header's. Pass an empty id for the shift or
    // the order that the work does not have.
    TID AddLine(const TID &ACalc, int AKind, const TID &AWorker, const TID &AShift,
                const TID &AOrder, qint64 AMoney)
    {
        return AddRecord(details, [&] {
            details->Calc()->SetValue(ACalc);
            details->DateTime()->SetValue(kSalaryDay + 0.5);
            details->Kind()->SetValue(AKind);
            details->Worker()->SetValue(AWorker);
            details->Shift()->SetValue(AShift);
            details->Order()->SetValue(AOrder);
            details->Money()->SetValue(TMoney::FromInt(AMoney));
        });
    }
    // Runs AGet with the salary table placed on AID and holds the read lock until it returns. The
    // result is returned by value, so a text or sum read from a field can be used after the lock
    // is gone.
    template <class F> auto On(const TID &AID, F &&AGet)
    {
        TTableReadLock lock(salary);
        EXPECT_TRUE(salary->Locate(AID));
        return AGet();
    }
};

TEST_F(SalaryTest, NamesOfTheThreeKinds)
{
    const TID accrual = AddCalc(ckAccrual, anna, 12000);
    const TID prepay = AddCalc(ckPrepay, anna, 5000);
    const TID use = AddCalc(ckPrepay, anna, 5000, true);
    // The date is taken as the table displays it, so the expected names do not fix a date format
    // of their own.
    const QString date = On(accrual, [&] { return salary->DateTime()->Date()->AsDisplayText(); });
    EXPECT_EQ(salary->DisplayNameByID(accrual),
              QStringLiteral("Начисление для Анна %1 на %2")
                  .arg(date, AmountText(TMoney::FromInt(12000))));
    EXPECT_EQ(salary->DisplayNameByID(prepay),
              QStringLiteral("Аванс для Анна %1 на %2").arg(date, AmountText(TMoney::FromInt(5000))));
    // The same kind and sum as the advance above. The flag alone changes the wording, and the date
    // is left out.
    EXPECT_EQ(salary->DisplayNameByID(use), QStringLiteral("Использование аванса Анна на %1")
                                                .arg(AmountText(TMoney::FromInt(5000))));
    EXPECT_EQ(On(accrual, [&] { return salary->CurrentImageIndex(); }), 30);
    EXPECT_EQ(On(prepay, [&] { return salary->CurrentImageIndex(); }), 107);
    // The picture follows the flag too: 107 for the advance, 108 for its use.
    EXPECT_EQ(On(use, [&] { return salary->CurrentImageIndex(); }), 108);
}

TEST_F(SalaryTest, UsedAdvanceShowsInTheAccrualAndCannotBeDeletedAlone)
{
    AddCalc(ckPrepay, anna, 5000);
    const TID use = AddCalc(ckPrepay, anna, 5000, true);
    // The accrual is linked to the record of use, which is where its UsePrepay sum of 5000 comes
    // from.
    const TID accrual = AddCalc(ckAccrual, anna, 20000, false, use);
    EXPECT_EQ(On(accrual, [&] { return salary->UsePrepay()->Value(); }), TMoney::FromInt(5000));
    // The record of use has no related record itself, so the field is null and not zero.
    EXPECT_TRUE(On(use, [&] { return salary->UsePrepay()->IsNull(); }));

    On(use, [&] {
        // The argument chooses how a refusal is reported: false returns it, true throws it with
        // the text for the user.
        EXPECT_FALSE(salary->CurrentCheckDeleteAccess(false));
        try {
            salary->CurrentCheckDeleteAccess(true);
            // Reached only when nothing was thrown, so a missing refusal fails the test.
            ADD_FAILURE() << "no refusal";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Для удаления записи об использовании аванса нужно открыть "
                                     "начисление, которое создает эту запись, и очистить "
                                     "использование аванса. Либо можно удалить само начисление"));
        }
        // God mode lifts the refusal on the very same record, which is still current inside this
        // block.
        session.God = true;
        EXPECT_TRUE(salary->CurrentCheckDeleteAccess(true));
        return 0;
    });
    EXPECT_TRUE(On(accrual, [&] { return salary->CurrentCheckDeleteAccess(true); }));
}

TEST_F(SalaryTest, PaidSettlementIsFullyPaid)
{
    const TID id = AddCalc(ckAccrual, anna, 300);
    // The sent sum equals the settlement's 300, so nothing is left to pay and the row loses its
    // claim to the important colour.
    EditRecord(salary, id, [&] { salary->MoneySent()->SetValue(TMoney::FromInt(300)); });
    On(id, [&] {
        EXPECT_EQ(salary->PayState()->AsDisplayText(), QStringLiteral("Оплачено полностью"));
        EXPECT_NE(salary->CurrentColoring(nullptr), tclImportant);
        return 0;
    });
}

TEST_F(SalaryTest, AccrualLookUpsOfShiftsAndOrders)
{
    const TID c1 = AddCalc(ckAccrual, anna, 1000);
    const TID c2 = AddCalc(ckAccrual, boris, 1000);
    const TID shift = QStringLiteral("S1"), order = QStringLiteral("O1");
    AddLine(c1, cdkShift, anna, shift, TID(), 1000);
    AddLine(c2, cdkOrderCreation, boris, TID(), order, 200);

    EXPECT_EQ(details->GetShiftAccrue(cdkShift, shift), c1);
    // The kind is part of the question: the shift is settled as cdkShift, so asking for it under
    // another kind finds nothing.
    EXPECT_EQ(details->GetShiftAccrue(cdkOrderCreation, shift), TID());
    EXPECT_EQ(details->GetOrderAccrue(cdkOrderCreation, order, boris), c2);
    EXPECT_EQ(details->GetOrderAccrue(cdkOrderCreation, order, anna), TID());
    // An empty worker means any worker, so the line of Boris is found. With Anna given, the same
    // order gave no accrual.
    EXPECT_EQ(details->GetOrderAccrue(cdkOrderCreation, order, TID()), c2);
    EXPECT_EQ(details->GetOrderAccrue(cdkOrderCreation, QStringLiteral("O2"), boris), TID());
}

TEST_F(SalaryTest, AccrualLookUpIsKeptUntilTheDetailsChangeAndSkipsTheEditedAccrual)
{
    const TID c1 = AddCalc(ckAccrual, anna, 1000);
    const TID c2 = AddCalc(ckAccrual, anna, 1000);
    const TID order = QStringLiteral("O1");
    AddLine(c1, cdkOrderCreation, anna, TID(), order, 200);
    // The fields and the values passed to GetAccrueExcept go in pairs, here one field and one
    // order id.
    const TTlmFieldDynArray byOrder{details->Order()};
    // The counter is compared by difference, so builds made earlier do not matter.
    const int builds = details->AccrueIndexBuilds();
    // The last argument is the accrual to leave out, and an empty id leaves out none.
    EXPECT_EQ(details->GetAccrueExcept(cdkOrderCreation, byOrder, {IDToVar(order)}, anna, TID()), c1);
    // The work of the accrual being edited is not "settled elsewhere".
    EXPECT_EQ(details->GetAccrueExcept(cdkOrderCreation, byOrder, {IDToVar(order)}, anna, c1), TID());
    EXPECT_EQ(details->GetOrderAccrue(cdkOrderCreation, order, anna), c1);
    // Three questions, through two different methods, cost a single build, so both methods share
    // one index.
    EXPECT_EQ(details->AccrueIndexBuilds(), builds + 1) << "one look-up answers every question";
    // A second accrual of the same work is found past the edited one, and
    // the look-up follows the change.
    const TID line = AddLine(c2, cdkOrderCreation, anna, TID(), order, 200);
    // Both accruals now hold the order. Leaving out c1 must still reach c2, so the index cannot
    // keep just one accrual for each piece of work.
    EXPECT_EQ(details->GetAccrueExcept(cdkOrderCreation, byOrder, {IDToVar(order)}, anna, c1), c2);
    // The added line cost exactly one more build, made when the next question was asked.
    EXPECT_EQ(details->AccrueIndexBuilds(), builds + 2);
    EditRecord(details, line, [&] { details->Order()->SetValue(QStringLiteral("O2")); });
    // After the edit only c1 still has O1, and c1 is left out. The line of c2 answers for O2
    // instead.
    EXPECT_EQ(details->GetAccrueExcept(cdkOrderCreation, byOrder, {IDToVar(order)}, anna, c1), TID());
    EXPECT_EQ(details->GetOrderAccrue(cdkOrderCreation, QStringLiteral("O2"), anna), c2);
}

TEST_F(SalaryTest, DetailsBlockIsAddedWhenMacrosAreDeclaredOrFullyFilled)
{
    const TID c1 = AddCalc(ckAccrual, anna, 1500);
    const TID c2 = AddCalc(ckAccrual, boris, 700);
    // The line of the other accrual lies between the two of c1, so the expected sums 1000 and 500
    // prove that lines are chosen by accrual and keep their order.
    AddLine(c1, cdkCustom, anna, TID(), TID(), 1000);
    AddLine(c2, cdkCustom, boris, TID(), TID(), 700);
    AddLine(c1, cdkCustom, anna, TID(), TID(), 500);
    // Declared: the block with its caption and the lines' macro names, no
    // lines read; plain values: no block; in full: the accrual's lines.
    const struct {
        TMacrosFillMode Mode;
        bool HasBlock;
        QStringList Sums;
    } cases[] = {{mfmDefine, true, {}},
                 {mfmPlainValues, false, {}},
                 {mfmAll, true, {QStringLiteral("1000"), QStringLiteral("500")}}};
    for (const auto &c : cases) {
        TMacros macros(mtGeneral, c.Mode);
        On(c1, [&] {
            // Fills from the current record, so it has to run inside On.
            salary->CurrentFillMacros(&macros);
            return 0;
        });
        TMacro *block = macros.Find(QStringLiteral("DETAILS"));
        ASSERT_EQ(block != nullptr, c.HasBlock) << c.Mode;
        // Plain values have no block, and the rest of the loop has nothing to look at.
        if (!block)
            continue;
        if (c.Mode == mfmDefine) {
            EXPECT_EQ(block->Description(), QStringLiteral("Состав начисления"));
        }
        auto *rows = dynamic_cast<TTableMacroRows *>(block->ValueObject());
        ASSERT_TRUE(rows);
        QStringList names;
        // The names have to be there even when the macros are only declared and no line is read.
        rows->GetFieldNames(names);
        EXPECT_TRUE(names.contains(QStringLiteral("SUMM")));
        EXPECT_TRUE(names.contains(QStringLiteral("#")));
        QStringList sums;
        rows->BeginRead();
        for (rows->First(); !rows->Eof(); rows->Next()) {
            // Index counts from zero and the "#" macro from one, so the row with index 0 shows
            // "1".
            EXPECT_EQ(rows->GetValue(QStringLiteral("#")), QString::number(rows->Index() + 1));
            QString sum = rows->GetValue(QStringLiteral("SUMM"));
            // Drops spaces and currency signs and then cuts at the decimal comma, so a text like
            // "1 000,00" becomes "1000,00" and then "1000".
            sum.remove(QRegularExpression(QStringLiteral("[^0-9,]")));
            sums << sum.section(QLatin1Char(','), 0, 0);
        }
        rows->EndRead();
        // In the declared mode the loop above makes no pass, so the list stays empty as expected.
        EXPECT_EQ(sums, c.Sums) << c.Mode;
    }
}

TEST_F(SalaryTest, PartnerDetailsFindWorksOfRoomsAndServices)
{
    auto *partnerCalcs = static_cast<TPartnerCalcsTable *>(PartnerCalcsTable);
    auto *partnerDetails = static_cast<TPartnerCalcsDetailsTable *>(PartnerCalcsDetailsTable);
    const TID partner = db.AddNamed(db.partners, QStringLiteral("Партнер"));
    const TID other = db.AddNamed(db.partners, QStringLiteral("Другой"));
    const TID calc = AddRecord(partnerCalcs, [&] {
        partnerCalcs->Worker()->SetValue(partner);
        partnerCalcs->Money()->SetValue(TMoney::FromInt(100));
    });
    const TID room = db.AddRoom(QStringLiteral("101"));
    // The work of a room by day is identified by the item and its date, with no order.
    AddRecord(partnerDetails, [&] {
        partnerDetails->Calc()->SetValue(calc);
        partnerDetails->Kind()->SetValue(cdkItemsPerDay);
        partnerDetails->Worker()->SetValue(partner);
        partnerDetails->Item()->SetValue(room);
        partnerDetails->ItemDate()->SetValue(kSalaryDay);
    });
    // The work of a service is identified by the order and the service, with no item.
    AddRecord(partnerDetails, [&] {
        partnerDetails->Calc()->SetValue(calc);
        partnerDetails->Kind()->SetValue(cdkServicesInOrders);
        partnerDetails->Worker()->SetValue(partner);
        partnerDetails->Order()->SetValue(QStringLiteral("O1"));
        partnerDetails->Service()->SetValue(QStringLiteral("SV"));
    });
    EXPECT_EQ(partnerDetails->GetItemOnDateAccrue(cdkItemsPerDay, room, kSalaryDay, partner), calc);
    // This check and the next each change one part of the question that was just answered, first
    // the date and then the partner, and either change is enough to find nothing.
    EXPECT_EQ(partnerDetails->GetItemOnDateAccrue(cdkItemsPerDay, room, kSalaryDay + 1, partner), TID());
    EXPECT_EQ(partnerDetails->GetItemOnDateAccrue(cdkItemsPerDay, room, kSalaryDay, other), TID());
    EXPECT_EQ(partnerDetails->GetOrderServiceAccrue(cdkServicesInOrders, QStringLiteral("O1"),
                                                    QStringLiteral("SV"), partner),
              calc);
    // The order and the room each occur in a line, but in different lines and under other kinds,
    // so together they match nothing.
    EXPECT_EQ(partnerDetails->GetOrderItemAccrue(cdkItemsInOrders, QStringLiteral("O1"), room,
                                                 partner),
              TID());
    // The work is named by the room.
    TTableReadLock lock(partnerDetails);
    // Places the table on the room's line, which was added first, because Work is read from the
    // current record.
    partnerDetails->First();
    EXPECT_EQ(partnerDetails->Work()->Value(), QStringLiteral("101"));
}

} // namespace

// Strict-report forms of an order: the free forms and the recommended one,
// the rows of the forms tab written back to the forms table, the checks
// before saving, and a numbered range of forms.
#include "../BusinessFixture.h"

#include "../../model/TestUserSession.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "orders/operations/unOrderBSO.h"
#include "orders/tables/unBookingTables.h"

#include <gtest/gtest.h>

namespace
{

// The forms table is made as the booking variant once it is registered.
struct OrdBSORegistered {
    // Runs the registration when a member of this type is constructed, so the fixture can place it
    // ahead of its database.
    OrdBSORegistered() { RegisterBookingTables(); }
};

class OrderBSOTest : public ::testing::Test
{
protected:
    // Must stay above db: members are constructed in this order, and the table has to be
    // registered before the database makes it.
    OrdBSORegistered registered;
    BusinessDataBase db{BusinessModules() << ModuleBSO};
    TestUserSession session;
    // The global table pointer is read once db exists. The cast gives null if the table was made
    // as some other variant than the booking one.
    TBookingBSOTable *bso = dynamic_cast<TBookingBSOTable *>(BSOTable);
    TID order, other;

    OrderBSOTest()
    {
        // Saving a form on an order stores the session's employee, which a later test compares
        // with this ID.
        session.Employee = TID(QStringLiteral("кассир"));
        order = db.AddOrder({});
        other = db.AddOrder({});
    }

    TID AddForm(const QString &AName, TDateTime ADate, const TID &AOrder = {},
                bool ACancelled = false)
    {
        return db.InTransaction([&] {
            return AddRecord(bso, [&] {
                bso->NameField()->SetValue(AName);
                bso->Date()->SetValue(ADate);
                bso->Cancelled()->SetValue(ACancelled);
                bso->OrderID()->SetValue(AOrder);
                // Only a form already linked to an order gets a sum; 700 lets the tests tell a
                // kept sum from the 1500 of the callback.
                if (!AOrder.isEmpty())
                    bso->Money()->SetValue(TMoney::FromInt(700));
            });
        });
    }
    // The numbers of the forms, in table order.
    QStringList Names(const TIDs &AIDs)
    {
        QStringList names;
        TTableReadLock lock(bso);
        // An ID without a record shows as "?", so a wrong list fails with readable text instead of
        // repeating the previous number.
        for (const TID &id : AIDs)
            names << (bso->Locate(id) ? bso->NameField()->Value() : QStringLiteral("?"));
        return names;
    }
    QStringList AllNames()
    {
        QStringList names;
        bso->ForEachRead([&] { names << bso->NameField()->Value(); }, feoNoSetWaitCursor);
        return names;
    }
    // Returns the message of the exception that AProc throws, or an empty string if it throws
    // none.
    QString Raised(const std::function<void()> &AProc)
    {
        try {
            AProc();
        } catch (const Exception &E) {
            return E.Message();
        }
        return QString();
    }
};

TEST_F(OrderBSOTest, TheEarliestFreeFormIsRecommendedAndWrittenOffOrForeignFormsAreNotFree)
{
    const TDateTime march1 = EncodeDate(2024, 3, 1), march5 = EncodeDate(2024, 3, 5);
    const TID ten = AddForm(QStringLiteral("БН000010"), march5);
    const TID two = AddForm(QStringLiteral("бн000002"), march5);
    const TID first = AddForm(QStringLiteral("ЯЯ000001"), march1);
    AddForm(QStringLiteral("АА000001"), march1 - 10, {}, true); // written off, never linked
    AddForm(QStringLiteral("АА000002"), march1 - 10, other);    // another order's
    const TID mine = AddForm(QStringLiteral("ББ000001"), march5, order);

    TOrderBSOForms forms(bso);
    // The model is told which field links a form to its order.
    forms.Init(bso->OrderID());
    forms.ShowValues({order});
    TIDs free;
    TID recommended;
    forms.GetFreeBSOs(free, recommended);
    // The list follows table order, not date or number. The order's own form is missing too, as it
    // already stands in a row.
    EXPECT_EQ(Names(free), QStringList({QStringLiteral("БН000010"), QStringLiteral("бн000002"),
                                         QStringLiteral("ЯЯ000001")}));
    // The earliest date decides, even though this number sorts last of the three.
    EXPECT_EQ(recommended, first);
    forms.AddBSO(first);
    forms.GetFreeBSOs(free, recommended);
    EXPECT_EQ(recommended, two); // the same date: the smaller number, in any case
    // The order's own form, once its row is gone, may be added again.
    forms.Table()->BeginUpdate();
    // Only the row goes; the stored form is still linked to the order until the rows are applied.
    ASSERT_TRUE(forms.Table()->Locate1(forms.Table()->BSO()->ID(), TVariant(mine)));
    forms.Table()->Delete();
    forms.Table()->EndUpdate();
    forms.GetFreeBSOs(free, recommended);
    EXPECT_TRUE(free.contains(mine));
    EXPECT_EQ(recommended, mine); // ББ000001 before БН000002, both of 05.03
    EXPECT_FALSE(free.contains(first));
    EXPECT_TRUE(free.contains(ten));
}

TEST_F(OrderBSOTest, TheRowsAreWrittenBackAndARemovedRowClearsTheForm)
{
    const TID kept = AddForm(QStringLiteral("КК000001"), EncodeDate(2024, 3, 1), order);
    const TID removed = AddForm(QStringLiteral("КК000002"), EncodeDate(2024, 3, 1), order);
    const TID added = AddForm(QStringLiteral("КК000003"), EncodeDate(2024, 3, 1));
    TOrderBSOForms forms(bso);
    forms.Init(bso->OrderID());
    int changes = 0;
    forms.OnDataChanged = [&] { ++changes; };
    // Would supply 1500 if a sum were asked for. The kept form has to hold its 700 all the same.
    forms.OnGetMoney = [](TMoney &AMoney) { AMoney = TMoney::FromInt(1500); };
    forms.ShowValues({order});
    EXPECT_EQ(forms.Table()->RecordCount(), 2);
    EXPECT_EQ(forms.SavedBSOs(), TIDs({kept, removed}));
    EXPECT_FALSE(forms.BSOChanged());
    // Filling the rows from the table is not a change by the user, so the handler stays silent.
    EXPECT_EQ(changes, 0);

    forms.Table()->BeginUpdate();
    forms.Table()->Locate1(forms.Table()->BSO()->ID(), TVariant(removed));
    forms.Table()->Delete();
    forms.Table()->EndUpdate();
    forms.AddBSO(added); // not the first row: no sum asked
    EXPECT_TRUE(forms.BSOChanged());
    EXPECT_GE(changes, 2);
    forms.CheckValues({order, other});
    // InTransaction expects an ID back from the function; there is none to give here, so an empty
    // one is returned.
    db.InTransaction([&] {
        // The first order in the list receives newly added forms. A form already linked to any
        // order of the list stays where it is, which is why the other order is put first.
        forms.ApplyValues({other, order});
        return TID();
    });
    // Makes the current rows the saved state. Until then the comparison behind BSOChanged still
    // uses the forms loaded at the start.
    forms.ValuesApplied();
    EXPECT_FALSE(forms.BSOChanged());
    EXPECT_EQ(forms.SavedBSOs(), TIDs({kept, added}));

    TTableReadLock lock(bso);
    ASSERT_TRUE(bso->Locate(removed));
    // The removed form keeps its record but loses the order, the employee, the date and the sum,
    // so it can be handed out again.
    EXPECT_TRUE(bso->OrderID()->IsNull());
    EXPECT_TRUE(bso->Employee()->ID()->IsNull());
    EXPECT_TRUE(bso->ProcessDateTime()->Date()->IsNull());
    EXPECT_TRUE(bso->Money()->IsNull());
    ASSERT_TRUE(bso->Locate(kept));
    EXPECT_EQ(bso->OrderID()->Value(), order); // one of the orders already
    EXPECT_EQ(bso->Money()->Value(), TMoney::FromInt(700));
    ASSERT_TRUE(bso->Locate(added));
    EXPECT_EQ(bso->OrderID()->Value(), other); // the first order
    EXPECT_EQ(bso->Employee()->ID()->Value(), session.Employee);
    EXPECT_FALSE(bso->ProcessDateTime()->Date()->IsNull());
}

TEST_F(OrderBSOTest, TheFirstFormAddedTakesTheAskedSum)
{
    const TID form = AddForm(QStringLiteral("КК000001"), EncodeDate(2024, 3, 1));
    TOrderBSOForms forms(bso);
    forms.Init(bso->OrderID());
    forms.OnGetMoney = [](TMoney &AMoney) { AMoney = TMoney::FromInt(1500); };
    forms.ShowValues({order});
    // There is no row yet and no sum is passed, so OnGetMoney is asked and its 1500 goes into the
    // row.
    forms.AddBSO(form);
    TTableReadLock lock(forms.Table());
    forms.Table()->First();
    EXPECT_EQ(forms.Table()->Money()->Value(), TMoney::FromInt(1500));
}

TEST_F(OrderBSOTest, TheThreeChecks)
{
    const TID twice = AddForm(QStringLiteral("КК000001"), EncodeDate(2024, 3, 1));
    const TID off = AddForm(QStringLiteral("КК000002"), EncodeDate(2024, 3, 1), {}, true);
    const TID foreign = AddForm(QStringLiteral("КК000003"), EncodeDate(2024, 3, 1), other);
    // The refusal quotes the other order as the forms table shows it. The text is read in a
    // lambda, so that the lock is gone before the checks run.
    const QString otherName = [&] {
        TTableReadLock lock(bso);
        bso->Locate(foreign);
        return bso->Order()->Value();
    }();
    ASSERT_FALSE(otherName.isEmpty());
    struct Case {
        TIDs Rows;
        QString Message;
    };
    // An empty message marks the case that must pass.
    const Case cases[] = {
        {{twice, twice}, QStringLiteral("Бланк КК000001 указан дважды")},
        {{off}, QStringLiteral("Нельзя использовать бланк КК000002, т.к. он списан")},
        {{foreign}, QStringLiteral("Нельзя использовать бланк КК000003, т.к. он привязан к "
                                   "другому заказу:\r\n") +
                        otherName},
        {{twice, foreign}, QString()}, // the other order is in the chain
    };
    for (const Case &c : cases) {
        TOrderBSOForms forms(bso);
        forms.Init(bso->OrderID());
        // The rows accept a repeated, written-off or foreign form without complaint; the refusal
        // comes from CheckValues.
        for (const TID &row : c.Rows)
            forms.AddBSO(row, TMoney());
        // The foreign form is refused while the chain holds one order, and accepted once its own
        // order belongs to the chain.
        const TIDs chain = c.Message.isEmpty() ? TIDs{order, other} : TIDs{order};
        EXPECT_EQ(Raised([&] { forms.CheckValues(chain); }), c.Message);
    }
}

TEST_F(OrderBSOTest, ARangeOfForms)
{
    // Blanks are dropped and letters raised to capitals. The count includes the first form, so 998
    // with 3 forms ends at 1000.
    EXPECT_EQ(MultiBSOLastNumber(bso, QStringLiteral(" бн 000998"), QStringLiteral("3")),
              QStringLiteral("БН001000"));
    struct Shown {
        QString First, Count;
    };
    // A one-letter series, a count that is no number, a count of zero and a range running to
    // 1000000 all give an empty text, not an exception.
    for (const Shown &s : {Shown{QStringLiteral("Б000998"), QStringLiteral("3")},
                           Shown{QStringLiteral("БН000998"), QStringLiteral("три")},
                           Shown{QStringLiteral("БН000998"), QStringLiteral("0")},
                           Shown{QStringLiteral("БН999998"), QStringLiteral("3")}})
        EXPECT_TRUE(MultiBSOLastNumber(bso, s.First, s.Count).isEmpty()) << s.First.toStdString();

    // This number lies in the middle of the range added next. It is skipped and reported, while
    // its neighbours are still added.
    AddForm(QStringLiteral("БН000999"), EncodeDate(2024, 3, 1));
    QStringList skipped;
    db.InTransaction([&] {
        skipped = AddMultiBSO(bso, QStringLiteral("бн000998"), QStringLiteral("3"));
        return TID();
    });
    EXPECT_EQ(skipped,
              QStringList({QStringLiteral("Бланк БН000999 проигнорирован, т.к. уже был внесен ранее")}));
    EXPECT_EQ(AllNames(), QStringList({QStringLiteral("БН000999"), QStringLiteral("БН000998"),
                                       QStringLiteral("БН001000")}));
    {
        TTableReadLock lock(bso);
        // The last record is the last one added, and new forms are dated with the current day.
        bso->Last();
        EXPECT_EQ(bso->Date()->Value(), LocalDateToday());
    }

    // Every check runs before anything is added.
    const QStringList before = AllNames();
    // Input for which MultiBSOLastNumber just returns an empty text raises an error here.
    EXPECT_EQ(Raised([&] { AddMultiBSO(bso, QStringLiteral("БН000001"), QStringLiteral("0")); }),
              QStringLiteral("Число бланков должно быть больше нуля"));
    EXPECT_FALSE(Raised([&] { AddMultiBSO(bso, QStringLiteral("БН000001"), QStringLiteral("2x")); })
                     .isEmpty());
    EXPECT_TRUE(Raised([&] { AddMultiBSO(bso, QStringLiteral("Б000001"), QStringLiteral("2")); })
                    .startsWith(QStringLiteral("Некорректный ввод номера БСО")));
    // From 999998 up to 999999 there is room for two forms, the number the message offers.
    EXPECT_EQ(Raised([&] { AddMultiBSO(bso, QStringLiteral("БН999998"), QStringLiteral("3")); }),
              QStringLiteral("Номер бланка не может быть больше 999999: начиная с номера "
                             "БН999998 можно добавить не более 2 бланков."));
    EXPECT_EQ(AllNames(), before);
}

} // namespace

// The tariff dialog's model: price packets in the tariff table, the period
// list, the value check, the display text and the clipboard form.
#include "PricesTestDataBase.h"
#include "../common/CurrencyScope.h"
#include "base/process/cuApplicationSession.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "forms/prices/unPricesFormModel.h"
#include "model/settings/unGeneralValues.h"
#include "orders/pricing/unPricesTable.h"

#include <gtest/gtest.h>

namespace {

TDateTime PrcModelDate(int AYear, int AMonth, int ADay)
{
    return EncodeDate(AYear, AMonth, ADay);
}

// Packs a price that has one value and no conditions. Packets store a period's values as such a
// string, so the tests use it both as input and as the expected result.
QString PrcModelFlat(double AValue)
{
    TPricesTableDateItem item;
    item.Value = TVariant(AValue);
    return item.AsPackedString();
}

} // namespace

TEST(PricePackets, SavingReplacesTheRowsOfTheFieldAndRecordOnly)
{
    PricesTestDataBase db;
    const TID room = QStringLiteral("R1");
    const TID other = QStringLiteral("R2");
    // Three periods for the first room and one for the second make the four rows checked below.
    // The second room is there to show that saving leaves other records alone.
    SavePricePacket(db.rooms, db.rooms->Price, room,
                    {{PrcModelDate(2024, 1, 1), PrcModelFlat(1)},
                     {PrcModelDate(2024, 2, 1), PrcModelFlat(2)},
                     {PrcModelDate(2024, 3, 1), PrcModelFlat(3)}});
    SavePricePacket(db.rooms, db.rooms->Price, other, {{PrcModelDate(2024, 1, 1), PrcModelFlat(9)}});
    ASSERT_EQ(db.prices->RecordCount(), 4);
    // Drops the entries of the preparing saves, so that only the save under test is counted.
    db.Log.clear();

    // Shorter than the stored packet on purpose: if old rows were merely overwritten, the third
    // one would remain.
    const TPricePacket packet{{PrcModelDate(2025, 5, 1), PrcModelFlat(10)},
                              {PrcModelDate(2025, 6, 1), PrcModelFlat(20)}};
    SavePricePacket(db.rooms, db.rooms->Price, room, packet);

    const TPricePacket loaded = LoadPricePacket(db.rooms, db.rooms->Price, room);
    ASSERT_EQ(loaded.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded[i].ActualFrom, packet[i].ActualFrom);
        EXPECT_EQ(loaded[i].PeriodValues, packet[i].PeriodValues);
    }
    EXPECT_EQ(LoadPricePacket(db.rooms, db.rooms->Price, other).size(), 1);
    // The three old rows of the first room gave way to two new ones, and the second room kept its
    // one: 2 + 1 = 3.
    EXPECT_EQ(db.prices->RecordCount(), 3);
    // Replacing the packet is logged as a single action without a record id, not as one entry for
    // each deleted or added row.
    ASSERT_EQ(db.Log.size(), 1);
    EXPECT_EQ(db.Log[0].Action, 5);
    EXPECT_TRUE(db.Log[0].Record.isEmpty());
}

TEST(PricesFormModel, AnEmptyPacketStartsWithA2010PeriodThatNeedsAValue)
{
    TPricesFormModel model(pfmDays, {});
    // Without periods nothing can be selected, hence -1. The dialog then needs ShowDefaultPeriod
    // to have a period to edit.
    EXPECT_EQ(model.ShowValues({}, PrcModelDate(2024, 1, 1)), -1);
    EXPECT_EQ(model.ShowDefaultPeriod(), 0);
    ASSERT_EQ(model.PeriodCount(), 1);
    EXPECT_EQ(model.Periods(0)->ActualFrom, PrcModelDate(2010, 1, 1));
    // The period added by default does not count as a change by the user.
    EXPECT_FALSE(model.Changed());
    try {
        model.PreApplyValues();
        // Reached only when no exception came; it ends the test there.
        FAIL() << "no value accepted";
    } catch (const EPricesValue &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Значение нужно задать"));
        // Besides the message, the exception says where the bad value is: the index of the period
        // and of the edit within it.
        EXPECT_EQ(e.Period, 0);
        EXPECT_EQ(e.Edit, 0);
    }
}

TEST(PricesFormModel, PeriodLinesEndTheDayBeforeTheNextStart)
{
    TPricesFormModel model(pfmDays, {});
    // Shown out of order; the list keeps ascending dates.
    const int selected = model.ShowValues({{PrcModelDate(2024, 6, 1), PrcModelFlat(2)},
                                           {PrcModelDate(2024, 3, 1), PrcModelFlat(1)}},
                                          PrcModelDate(2024, 4, 15));
    EXPECT_EQ(selected, 0);
    // Only start dates are stored. The end is derived from the next start, 1 June less a day being
    // 31 May, and the last period is open.
    EXPECT_EQ(model.PeriodLine(0), QStringLiteral("1 марта 2024  –  31 мая 2024"));
    EXPECT_EQ(model.PeriodLine(1), QStringLiteral("1 июня 2024  –  ∞"));
    EXPECT_EQ(model.ValueLabel(0), QStringLiteral("Значение на период с 1 марта 2024 по 31 мая 2024"));
    EXPECT_EQ(model.ValueLabel(1), QStringLiteral("Значение на период с 1 июня 2024"));
    // With no period selected the label loses its dates instead of failing on the index.
    EXPECT_EQ(model.ValueLabel(-1), QStringLiteral("Значение"));
    // Before every period the first one is selected, after all the last.
    EXPECT_EQ(model.ShowValues(model.ResultPacket(), PrcModelDate(2020, 1, 1)), 0);
    EXPECT_EQ(model.ShowValues(model.ResultPacket(), PrcModelDate(2030, 1, 1)), 1);
}

TEST(PricesFormModel, AOneDayPeriodInsideAPeriodResumesItTheNextDay)
{
    TPricesFormModel model(pfmDays, {});
    model.ShowValues({{PrcModelDate(2024, 5, 1), PrcModelFlat(100)}}, PrcModelDate(2024, 5, 1));
    // The new day cuts the period in two: 100 from 1 May, an empty value for 10 May, and 100 again
    // from 11 May. The returned index is that of the empty day, the one the user has to fill in.
    const int index = model.AddOneDayPeriod(PrcModelDate(2024, 5, 10));
    ASSERT_EQ(model.PeriodCount(), 3);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(model.Periods(1)->ActualFrom, PrcModelDate(2024, 5, 10));
    EXPECT_TRUE(model.Periods(1)->Value.IsNull());
    EXPECT_EQ(model.Periods(2)->ActualFrom, PrcModelDate(2024, 5, 11));
    // The resumed period carries the full packed values of the one it continues, not just its main
    // value.
    EXPECT_EQ(model.Periods(2)->AsPackedString(), PrcModelFlat(100));
    EXPECT_TRUE(model.Changed());

    // Before every period only the empty day is added.
    TPricesFormModel early(pfmDays, {});
    early.ShowValues({{PrcModelDate(2024, 5, 1), PrcModelFlat(100)}}, 0);
    // No period covers 1 April, so there is nothing to resume on 2 April and the count is 2, not
    // 3.
    early.AddOneDayPeriod(PrcModelDate(2024, 4, 1));
    EXPECT_EQ(early.PeriodCount(), 2);
}

TEST(PricesFormModel, NegativeValuesOnlyWhereTheFieldAllowsThem)
{
    struct Case {
        TTlmFieldOptions Options;
        QString Text;
        QString Error; // empty: accepted
    };
    // A negative number needs the option for it, and being a percentage is not enough. A space
    // between thousands and a decimal comma are accepted. Text that is no number counts as a
    // missing value, so its message differs from the one for a negative number.
    const Case cases[] = {
        {{}, QStringLiteral("-5"), QStringLiteral("Значение задано некорректно: -5")},
        {{foPriceAllowNegative}, QStringLiteral("-5"), QString()},
        {{}, QStringLiteral("1 500,50"), QString()},
        {{foPriceIsPercent}, QStringLiteral("-2,5"), QStringLiteral("Значение задано некорректно: -2,5")},
        {{}, QStringLiteral("abc"), QStringLiteral("Значение нужно задать")},
    };
    for (const Case &c : cases) {
        TPricesFormModel model(pfmDays, c.Options);
        model.ShowDefaultPeriod();
        // Only the first of the eight texts is given; false means one value for all days, so the
        // other seven are not needed.
        model.StoreEdits(0, false, {c.Text});
        // Stays empty when the value is accepted, which is how the cases mark success.
        QString error;
        try {
            model.PreApplyValues();
        } catch (const EPricesValue &e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.Error) << c.Text.toStdString();
    }
}

TEST(PricesFormModel, WeekdayPeriodsCheckEachDayAndTheDisplayTextShowsTheRange)
{
    // The display text ends with the currency sign, so the sign is fixed for the time of the test.
    const CurrencyScope currency(QStringLiteral("₽"));
    TPricesFormModel model(pfmDays, {foPriceSpecialConditions});
    model.ShowDefaultPeriod();
    // Index 0 is the single value for all days and 1 to 7 are the weekdays from Monday to Sunday.
    // With true the weekday texts count, so the empty first text is fine and the empty last one is
    // not.
    model.StoreEdits(0, true,
                     {QString(), QStringLiteral("1000"), QStringLiteral("1000"),
                      QStringLiteral("1000"), QStringLiteral("1200"), QStringLiteral("1500"),
                      QStringLiteral("1500"), QString()});
    try {
        model.PreApplyValues();
        FAIL() << "Sunday without a value accepted";
    } catch (const EPricesValue &e) {
        EXPECT_EQ(e.Edit, 7);
    }
    // Starts from the stored texts, so that only Sunday changes and the six other days keep their
    // values.
    std::array<QString, 8> texts = model.EditTexts(0);
    texts[7] = QStringLiteral("1200");
    model.StoreEdits(0, true, texts);
    // Each extra condition adds one plus sign to the display text, so two of them give the ++ at
    // its end.
    model.Periods(0)->AddValueItem();
    model.Periods(0)->AddValueItem();
    model.PreApplyValues();
    // The text shows the lowest and the highest weekday value, 1000 and 1500, with the currency
    // only after the second.
    EXPECT_EQ(model.DisplayText(), CurrToDisplayStr(TMoney::FromInt(1000), false, false) + "-" +
                                       CurrToDisplayStr(TMoney::FromInt(1500), true, false) +
                                       "++");
    // The same text spelled out: the thousands and the currency sign are set off by no-break
    // spaces, so a plain space would not match.
    EXPECT_EQ(model.DisplayText(), QStringLiteral("1\u00A0000-1\u00A0500\u00A0₽++"));

    TPricesFormModel percent(pfmDays, {foPriceIsPercent});
    percent.ShowDefaultPeriod();
    percent.StoreEdits(0, false, {QStringLiteral("12,5")});
    EXPECT_EQ(percent.DisplayText(), QStringLiteral("12,5%"));
    // Together with the default period there are now two, and no single value can stand for both;
    // the text becomes two asterisks.
    percent.AddPeriod(PrcModelDate(2024, 1, 1));
    EXPECT_EQ(percent.DisplayText(), QStringLiteral("**"));
    percent.Clear();
    EXPECT_EQ(percent.DisplayText(), QString());
}

TEST(PricesFormModel, CopyAndPasteGoThroughTheKnotPrices)
{
    TPricesFormModel model(pfmDays, {});
    model.ShowValues({{PrcModelDate(2024, 3, 1), PrcModelFlat(1)},
                      {PrcModelDate(2024, 6, 1), PrcModelFlat(2)}},
                     0);
    // The text is a knot named Prices with an Item for each period, holding the start date as
    // year.month.day and the packed values. The checks pin these names because text already copied
    // must remain readable.
    const QString text = PricePacketToKnotText(model.ResultPacket());
    TKnot knot;
    knot.SetAsText(text);
    EXPECT_EQ(knot.Name(), QStringLiteral("Prices"));
    ASSERT_TRUE(knot.FirstKnot());
    EXPECT_EQ(knot.FirstKnot()->Name(), QStringLiteral("Item"));
    EXPECT_EQ(knot.FirstKnot()->ReadStr(QStringLiteral("Date")), QStringLiteral("2024.03.01"));
    EXPECT_EQ(knot.FirstKnot()->ReadStr(QStringLiteral("Values")), PrcModelFlat(1));

    TPricesFormModel target(pfmDays, {});
    // The target already has a period, so the count of 2 after pasting shows that the packet
    // replaces the list instead of joining it.
    target.ShowDefaultPeriod();
    target.Paste(text, 0);
    EXPECT_TRUE(target.Changed());
    ASSERT_EQ(target.PeriodCount(), 2);
    EXPECT_EQ(target.Periods(1)->ActualFrom, PrcModelDate(2024, 6, 1));
    EXPECT_EQ(target.Periods(1)->AsPackedString(), PrcModelFlat(2));

    // Foreign texts change nothing.
    for (const QString &foreign :
         {QStringLiteral("просто текст"), QStringLiteral("<Other><Item Date=\"2024.01.01\"/></Other>"),
          QString()}) {
        // A new model for each text, so one that wrongly got in could not affect the next case.
        // The second text is well formed but has another root name, so the name must be checked
        // too.
        TPricesFormModel untouched(pfmDays, {});
        untouched.ShowValues({{PrcModelDate(2024, 3, 1), PrcModelFlat(1)}}, 0);
        try {
            untouched.Paste(foreign, 0);
            ADD_FAILURE() << foreign.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Буфер обмена не содержит данных в требуемом формате"));
        }
        // The refusal comes before the model is altered: the period shown earlier is still there
        // and the model is not marked as changed.
        EXPECT_EQ(untouched.PeriodCount(), 1);
        EXPECT_FALSE(untouched.Changed());
    }
}

TEST(PricesFormModel, APastedPriceBeyondMoneyIsRefusedAndAStoredOneStillShows)
{
    // Found by the fuzzers: 5.44e54 was taken and raised EConvertError when
    // shown.
    TPricesTableDateItem huge;
    huge.Value = TVariant(5.44e54);
    // Here the main value is fine and only a condition is out of range, on the negative side, so a
    // check of main values alone would let it through.
    TPricesTableDateItem hugeItem;
    hugeItem.Value = TVariant(10.0);
    hugeItem.AddValueItem()->Value = TVariant(-1e300);
    for (const QString &values : {huge.AsPackedString(), hugeItem.AsPackedString()}) {
        const QString text = PricePacketToKnotText({{PrcModelDate(2024, 1, 1), values}});
        TPricesFormModel model(pfmDays, {});
        model.ShowValues({{PrcModelDate(2024, 3, 1), PrcModelFlat(1)}}, 0);
        try {
            model.Paste(text, 0);
            // Records the failure without leaving the test, so the second value is still tried.
            ADD_FAILURE() << values.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Буфер обмена содержит цену вне допустимого диапазона"));
        }
        EXPECT_EQ(model.PeriodCount(), 1);
        EXPECT_FALSE(model.Changed());
    }
    // A value stored so (another workstation, an older version) shows as a
    // number instead of failing.
    EXPECT_FALSE(PricesDisplayText({&huge}, false).isEmpty());
    EXPECT_FALSE(PriceValueText(TVariant(5.44e54), false, true).isEmpty());
    // The largest money amount passes.
    TPricesTableDateItem big;
    big.Value = TVariant(900000000000.0);
    TPricesFormModel model(pfmDays, {});
    model.Paste(PricePacketToKnotText({{PrcModelDate(2024, 1, 1), big.AsPackedString()}}), 0);
    EXPECT_EQ(model.PeriodCount(), 1);
}

TEST(PricesFormModel, ConditionLinesFollowTheModeAndTheirOrder)
{
    const CurrencyScope currency(QStringLiteral("₽"));
    TPricesFormModel model(pfmHours, {});
    TPricesTableDateItem item;
    // The returned pointer belongs to the item, so it is valid only while the item lives and must
    // not be deleted here.
    TPricesTableValueItem *more = item.AddValueItem();
    more->Pieces = 5;
    more->Value = TVariant(10.0);
    more->ValueIsPercent = true;
    more->NextPiecesOnly = true;
    TPricesTableValueItem *custom = item.AddValueItem();
    custom->Kind = pikCustom;
    custom->Formula = QStringLiteral("{Count}*2");
    custom->NextItemsMode = pnimContinue;
    // The mode supplies the unit, here hours. With false as the last argument, an item that keeps
    // the default NextItemsMode gets the closing word for stopping; the line for things below
    // passes true with the same default and has no such ending.
    EXPECT_EQ(model.ValueItemLine(more, 1, false),
              QStringLiteral("1. Если в заказе 5 или более часов, то 10% для последующих часов, "
                             "прервать"));
    EXPECT_EQ(model.ValueItemLine(custom, 2, true), QStringLiteral("2. {Count}*2"));

    TPricesFormModel things(pfmThings, {});
    TPricesTableValueItem th;
    // This kind reads Pieces as every n-th unit, here every third, whereas the first condition
    // above reads it as a minimum.
    th.Kind = pikThPiece;
    th.Pieces = 3;
    th.Value = TVariant(50.0);
    EXPECT_EQ(things.ValueItemLine(&th, 1, true),
              QStringLiteral("1. Если каждая 3-я единица заказа, то 50\u00A0₽"));
    TPricesFormModel days(pfmDays, {});
    TPricesTableValueItem awdu;
    awdu.Kind = pikAllWeekDaysUsed;
    // Weekdays are indexed from 1 for Monday, so 6 and 7 come out as Saturday and Sunday.
    awdu.WeekDaysUsed[6] = true;
    awdu.WeekDaysUsed[7] = true;
    // Zero is a real price and must be printed, not treated as a missing value.
    awdu.Value = TVariant(0.0);
    EXPECT_EQ(days.ValueItemLine(&awdu, 1, true),
              QStringLiteral("1. Если в заказе присутствуют дни недели Сб,Вс, то 0\u00A0₽"));
    // Things have no days, so a condition on weekdays is not offered for them.
    EXPECT_FALSE(things.WeekDaysConditionAllowed());
    EXPECT_TRUE(days.WeekDaysConditionAllowed());
}

TEST(PricePackets, StoringForAFieldKeepsTheDisplayTextInTheRecord)
{
    PricesTestDataBase db;
    db.BeginTransaction(etpNormal);
    const TID room = AddRecord(db.rooms, [&] { db.rooms->NameField()->SetValue("101"); });
    db.EndTransaction();
    // One entry is expected for each transaction, so comparing the counts shows that the packet
    // and the display text were written together.
    const size_t written = db.Written.size();
    StorePricePacketForField(db.rooms, db.rooms->Price, room,
                             {{PrcModelDate(2024, 1, 1), PrcModelFlat(100)}}, QStringLiteral("100 ₽"));
    EXPECT_EQ(db.Written.size(), written + 1); // one transaction
    ASSERT_TRUE(db.rooms->Locate(room));
    EXPECT_EQ(db.rooms->Price->ValueStr(), QStringLiteral("100 ₽"));
    // 1 February falls into the only period, which began on 1 January, so the value comes from the
    // saved packet and not from the display text.
    EXPECT_EQ(db.rooms->Price->ValueOnDate(room, PrcModelDate(2024, 2, 1)), TVariant(100.0));

    // A record that is gone keeps no text, but its packet is saved.
    const TID gone = QStringLiteral("R404");
    StorePricePacketForField(db.rooms, db.rooms->Price, gone,
                             {{PrcModelDate(2024, 1, 1), PrcModelFlat(5)}}, QStringLiteral("5 ₽"));
    EXPECT_EQ(LoadPricePacket(db.rooms, db.rooms->Price, gone).size(), 1);
}

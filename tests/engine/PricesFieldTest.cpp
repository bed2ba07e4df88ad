// Price-list fields pass their price questions to the database's tariff table.
#include "FieldTestTable.h"
#include "engine/fields/unTlmPricesField.h"

#include <gtest/gtest.h>

namespace
{

// A tariff table that answers with a number made of what it was asked.
class FakePricesTable : public FieldTestTable, public ITlmPricesTable
{
public:
    // The table registers under the name PricesTableName() in the given database, and that is all
    // it takes for a price field of the same database to reach it. The field is never handed a
    // pointer to it.
    explicit FakePricesTable(FieldTestDataBase *ADataBase)
        : FieldTestTable(PricesTableName(), {}, ADataBase)
    {
    }
    QString Asked;
    TVariant ValueOnDateInDaysPeriod(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID,
                                     TDateTime AFrom, TDateTime ATo, TDateTime AOnDate) override
    {
        // The question is kept as text so that a test can compare table, field, record, period and
        // date at once. An empty identifier leaves two spaces in a row.
        Asked = QStringLiteral("days %1.%2 %3 %4-%5 on %6")
                    .arg(ATable->TableName(), AField->FieldName(), AID)
                    .arg(AFrom)
                    .arg(ATo)
                    .arg(AOnDate);
        // The sum shows that both ends of the period arrived: 3 and 5 give 8. An empty identifier
        // gives null, which stands for having no current record.
        return AID.isEmpty() ? TVariant() : TVariant(AFrom + ATo);
    }
    TVariant ValueOnDateInHoursPeriod(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID,
                                      const TDateTimePeriod &APeriod,
                                      TDateTime AOnDateTime) override
    {
        Asked = QStringLiteral("hours %1 %2-%3 on %4")
                    .arg(AID)
                    .arg(APeriod.Start)
                    .arg(APeriod.Finish)
                    .arg(AOnDateTime);
        return TVariant(1.0);
    }
    TVariant ValueOnDateInMonthsPeriod(TTlmFieldHostTable *ATable, TTlmField *AField,
                                       const TID &AID, TDateTime AFrom, TDateTime ATo,
                                       TDateTime AOnDate) override
    {
        Asked = QStringLiteral("months %1 %2-%3 on %4").arg(AID).arg(AFrom).arg(ATo).arg(AOnDate);
        return TVariant(2.0);
    }
};

} // namespace

TEST(PricesField, AsksTheTariffTableForItsTableFieldAndRecord)
{
    FieldTestDataBase db;
    FakePricesTable prices(&db);
    FieldTestTable rooms(QStringLiteral("Rooms"), {}, &db);
    rooms.WithID();
    auto *price = new TTlmPricesField(&rooms, QStringLiteral("Price"), QString(), {}, pfmDays);
    EXPECT_EQ(price->Mode(), pfmDays);
    EXPECT_EQ(price->FieldType(), QStringLiteral("Prices"));
    EXPECT_EQ(price->Alignment(), taRightJustify);

    rooms.Append(QStringLiteral("R1"));
    price->SetValueStr(QStringLiteral("1000"));
    EXPECT_EQ(price->ValueStr(), QStringLiteral("1000"));

    // One date is asked as a period of one day, 10-10 on 10, hence 20. The record X is not in
    // Rooms: the identifier goes through as given, without a lookup there.
    EXPECT_EQ(price->ValueOnDate(QStringLiteral("X"), 10), TVariant(20.0));
    EXPECT_EQ(prices.Asked, QStringLiteral("days Rooms.Price X 10-10 on 10"));
    // The GetAs form takes no identifier and uses the table's current record, here R1, which was
    // just appended.
    EXPECT_EQ(price->GetAsValueOnDateInDaysPeriod(3, 5, 4), TVariant(8.0));
    EXPECT_EQ(prices.Asked, QStringLiteral("days Rooms.Price R1 3-5 on 4"));
    EXPECT_EQ(price->ValueOnDateInHoursPeriod(QStringLiteral("Y"), {1.5, 2}, 1.5), TVariant(1.0));
    EXPECT_EQ(prices.Asked, QStringLiteral("hours Y 1.5-2 on 1.5"));
    EXPECT_EQ(price->ValueOnDateInMonthsPeriod(QStringLiteral("Z"), 1, 90, 1), TVariant(2.0));
    EXPECT_EQ(prices.Asked, QStringLiteral("months Z 1-90 on 1"));
}

TEST(PricesField, WithoutTariffTableOrCurrentRecordTheAnswerIsNull)
{
    FieldTestDataBase db;
    FieldTestTable rooms(QStringLiteral("Rooms"), {}, &db);
    rooms.WithID();
    auto *price = new TTlmPricesField(&rooms, QStringLiteral("Price"), QString(), {}, pfmHours);
    rooms.Append(QStringLiteral("R1"));
    EXPECT_TRUE(price->GetAsValueOnDate(5).IsNull());

    // The tariff table appears after the field was created and had already answered null, yet the
    // next question reaches it. The earlier absence is not remembered.
    FakePricesTable prices(&db);
    rooms.Go(-1); // no current record: an empty identifier
    EXPECT_TRUE(price->GetAsValueOnDate(5).IsNull());
    // The field's mode is pfmHours, but a question about a plain date still goes to the days
    // method.
    EXPECT_EQ(prices.Asked, QStringLiteral("days Rooms.Price  5-5 on 5"));
}

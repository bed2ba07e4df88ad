// The row blocks of order documents: the locations with the order's count,
// price and main cost, and the service lines, all or those of a mark.
#include "../BookingFixture.h"
#include "../BusinessFixture.h"

#include "engine/fields/unTlmStringFields.h"
#include "orders/operations/unOrderMacroRows.h"

#include <gtest/gtest.h>

namespace
{

// The values of the fields, row by row.
QList<QStringList> OrdRowsRead(std::unique_ptr<TMacroRows> ARows, const QStringList &AFields)
{
    // The rows are read through a TMacros because AddRows takes over the unique_ptr. The raw
    // pointer taken back from ValueObject() is only borrowed, so all reading has to finish while
    // the local macros object is alive.
    TMacros macros(mtGeneral, mfmAll);
    auto *rows = static_cast<TMacroRows *>(
        macros.AddRows(QStringLiteral("ROWS"), std::move(ARows))->ValueObject());
    QList<QStringList> result;
    // GetValue reads the current row, so the walk runs from First() to Eof() inside BeginRead and
    // EndRead, and the values are copied out as plain strings before the read ends.
    rows->BeginRead();
    for (rows->First(); !rows->Eof(); rows->Next()) {
        QStringList values;
        for (const QString &field : AFields)
            values << rows->GetValue(field);
        result << values;
    }
    rows->EndRead();
    return result;
}

TEST(OrderItemsMacroRows, CountPriceAndMainCostOfEachLocation)
{
    BusinessDataBase db;
    const auto room = [&](const QString &AName) {
        return db.InTransaction(
            [&] { return AddRecord(db.rooms, [&] { db.rooms->NameField()->SetValue(AName); }); });
    };
    // Three rooms for three cases: one without any line, one with several lines, and one whose
    // only line carries a custom name.
    const TID empty = room(QStringLiteral("2")), two = room(QStringLiteral("3")),
              custom = room(QStringLiteral("4"));
    const TID order = db.InTransaction([&] {
        return AddRecord(db.orders, [&] {
            db.orders->DateFrom()->SetValue(EncodeDate(2024, 6, 1));
            db.orders->DateTo()->SetValue(EncodeDate(2024, 6, 3));
            db.orders->Locations()->SetValue({empty, two, custom});
        });
    });
    // Stores one line in its own transaction. AName defaults to empty, which makes an ordinary
    // room line; a filled name makes it a custom one.
    const auto line = [&](const TID &AOrder, const TID &ARoom, int AKind, double ACount,
                          double ATimes, int APrice, const QString &AName = {}) {
        db.InTransaction([&] {
            return AddRecord(db.living, [&] {
                db.living->OrderID()->SetValue(AOrder);
                db.living->LocationID()->SetValue(ARoom);
                db.living->LivingKind()->SetValue(AKind);
                db.living->CustomName()->SetValue(AName);
                db.living->TimeMode()->SetValue(0);
                db.living->Count()->SetValue(ACount);
                db.living->Times()->SetValue(ATimes);
                db.living->Price()->SetValue(TMoney::FromInt(APrice));
            });
        });
    };
    // A discount on the same room is stored first, so a block that ignored the line's kind would
    // show 9999 as the price.
    line(order, two, olkDiscount, 1, 1, 9999);
    // The same room in a different order: if the order filter failed, the count of 7 or an extra
    // 350 would show up in the second row.
    line(TID(QStringLiteral("other")), two, olkLocation, 7, 1, 50);
    line(order, two, olkLocation, 1, 2, 1000);
    line(order, two, olkLocation, 2, 1, 1500);
    // The named line supplies the count of 3 and the price of 700, but its 2100 is left out of the
    // main cost, which stays 0.
    line(order, custom, olkLocation, 3, 1, 700, QStringLiteral("Доплата"));
    const QList<QStringList> rows =
        OrdRowsRead(std::make_unique<TOrderItemsMacroRows>(TIDs{order}, TIDs{empty, two, custom}),
                    {QStringLiteral("LIVINGCOUNT"), QStringLiteral("LIVINGPRICE"),
                     QStringLiteral("LIVINGSUMM"), QStringLiteral("#")});
    // The room without lines keeps its row, filled with zeros. The second room shows the count and
    // price of its first location line (1 and 1000), not a total count of 3, while its cost adds
    // up both: 1 × 2 × 1000 + 2 × 1 × 1500 = 5000. Thousands are separated by a no-break space,
    // and "#" numbers the rows from 1.
    const QList<QStringList> expected = {
        {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")},
        {QStringLiteral("1"), QStringLiteral("1\u00A0000"), QStringLiteral("5\u00A0000"),
         QStringLiteral("2")},
        {QStringLiteral("3"), QStringLiteral("700"), QStringLiteral("0"), QStringLiteral("3")},
    };
    EXPECT_EQ(rows, expected);
    QStringList names, captions;
    TOrderItemsMacroRows({order}, {empty}).GetFieldNames(names, &captions);
    // Stops the test before mid() is given a negative start. The block's own three fields are
    // expected at the end of the list, after whatever other names precede them.
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names.mid(names.size() - 3),
              QStringList({QStringLiteral("LIVINGCOUNT"), QStringLiteral("LIVINGPRICE"),
                           QStringLiteral("LIVINGSUMM")}));
    EXPECT_EQ(captions.last(), QStringLiteral("Основная стоимость"));
}

TEST(OrderCalcServicesMacroRows, LinesOfTheOrdersAllOrThoseOfAMark)
{
    BookingDataBase db;
    const TID mark = db.AddIn(db.services->MarksTable(), [&] {
        db.services->MarksTable()->NameField()->SetValue(QStringLiteral("Бар"));
    });
    const TID tea = db.AddService(QStringLiteral("Чай"), BookingDataBase::NotKept);
    const TID wine = db.AddService(QStringLiteral("Вино"), BookingDataBase::NotKept);
    db.InTransaction([&] {
        EditRecord(db.services, wine, [&] { db.services->Marks()->SetValue({mark}); });
        return TID();
    });
    const TID order = db.AddIn(db.orders, [&] {
        db.orders->DateFrom()->SetValue(BookingToday);
        db.orders->DateTo()->SetValue(BookingToday + 1);
    });
    const auto line = [&](const TID &AOrder, const TID &AService) {
        return db.AddIn(db.orderServices, [&] {
            db.orderServices->Order()->SetValue(AOrder);
            db.orderServices->Service()->SetValue(AService);
            db.orderServices->Count()->SetValue(1.0);
        });
    };
    const TID teaLine = line(order, tea);
    const TID wineLine = line(order, wine);
    // Wine again, but in another order; its ID is not kept because it must appear in neither
    // result.
    line(TID(QStringLiteral("other")), wine);
    // The service ID has no record behind it. The line must still be listed when no mark is asked
    // for, and must drop out when one is, since no mark can be found for it.
    const TID goneLine = line(order, TID(QStringLiteral("deleted")));
    // Builds a fresh block for each mark and copies the IDs out between BeginRead and EndRead, so
    // the two calls share no state.
    const auto ids = [&](const TID &AMark) {
        TOrderCalcServicesMacroRows rows({order}, AMark);
        rows.BeginRead();
        const TIDs result = rows.IDs();
        rows.EndRead();
        return result;
    };
    // An empty mark means no filtering, so tea without a mark and the line of the missing service
    // are both included.
    EXPECT_EQ(ids({}), TIDs({teaLine, wineLine, goneLine}));
    EXPECT_EQ(ids(mark), TIDs({wineLine}));
}

} // namespace

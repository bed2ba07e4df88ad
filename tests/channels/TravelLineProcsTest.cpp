// The five operations against the stand-in: the records read from the
// reservations reply, the error lines, the requests (each equal to its golden
// text as XML) and the values that must arrive escaped.
#include "TravelLineFixture.h"

#include "base/values/cuFormatSettings.h"

#include <QLocale>

namespace
{

QByteArray TLProcsGolden(const char *AName, const QString &AHost)
{
    // The outer QByteArray turns the concatenation into a real byte array, because with Qt's
    // string builder on, the sum is an expression type without constData(). The temporary lives
    // until the end of the full expression, so the pointer stays valid during the call.
    QFile file(BuiltFile(QByteArray(QByteArray("golden/") + AName).constData()));
    // EXPECT and not ASSERT: gtest's fatal assertions return without a value and don't compile in
    // a function that returns one.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AName;
    return file.readAll().replace("{HOST}", AHost.toUtf8());
}

// An order taken by the hotel: it has a local key, two numbered room stays and no failure set. It
// is returned by value, so a test can turn its own copy into a refused or keyless order without
// touching the others.
TOrder TLProcsTakenOrder()
{
    TOrder o;
    o.TravelLineReservationID = QStringLiteral("20240430-5123-98765432");
    o.LastModifyDateTime = QStringLiteral("2024-04-30T10:15:27.123");
    o.RoomStays.resize(2);
    o.RoomStays[0].IndexNumber = QStringLiteral("1");
    o.RoomStays[1].IndexNumber = QStringLiteral("2");
    o.LocalKey = QStringLiteral("A-17");
    return o;
}

} // namespace

// Blanks one setting at a time and runs all five operations against it. Each must return false and
// leave the "not configured" error with its fixed text.
TEST_F(TravelLineTest, MissingSettingsSendNothing)
{
    struct Case {
        const char *Name;
        std::function<void()> Arrange;
    };
    const Case cases[] = {
        {"hotel code", [&] { Procs.SetHotelCode({}); }},
        {"user name", [&] { Connector.SetUserName({}); }},
        {"password", [&] { Connector.SetPassword({}); }},
    };
    // Both structures get one entry because empty data is a success of its own:
    // SetAvailability({}) and SetPrices({}) return true without sending, as
    // NothingToSendKeepsTheErrors shows. With empty data the EXPECT_FALSE below would not test the
    // settings.
    TRoomsAvailabilityData rooms;
    rooms.RoomTypeInfos.append({QStringLiteral("101"), {}, EncodeDate(2024, 5, 1), {{1}}});
    TTLPricesData prices;
    prices.Prices.append(TTLPrice());
    // The first call starts with one order already in the list and returns true if any order is
    // left. Its false result therefore demands two things: the read failed and the old contents
    // were removed.
    const std::function<bool()> calls[] = {
        [&] { TOrders o{TOrder()}; return Procs.GetUndeliveredOrders(o) || !o.isEmpty(); },
        [&] { return Procs.InformOrdersDelivered({TLProcsTakenOrder()}); },
        [&] { return Procs.InformOrderCancelled(QStringLiteral("1")); },
        [&] { return Procs.SetAvailability(rooms); },
        [&] { return Procs.SetPrices(prices); },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Run again for each case so that it starts from the fixture's prepared state and not from
        // the setting blanked by the case before.
        SetUp();
        c.Arrange();
        for (const auto &call : calls) {
            EXPECT_FALSE(call());
            const TTravelLineError error = OnlyError();
            EXPECT_EQ(error.Tag, TravelLineNotConfigured);
            EXPECT_EQ(error.Text, QStringLiteral("Не заданы параметры подключения к сервису TravelLine"));
        }
    }
    EXPECT_TRUE(Service.Requests().isEmpty());
}

// Pins how one reservations reply is turned into TOrder records. The list sizes are checked with
// ASSERT because the lines after them index into the lists, and a short list would otherwise be
// read past its end.
TEST_F(TravelLineTest, ReservationsBecomeRecords)
{
    Service.SetReplies({TLConnectStandIn::FileReply(u"HotelReadReservationRQ", "reservations.xml")});
    TOrders orders;
    ASSERT_TRUE(Procs.GetUndeliveredOrders(orders)) << OnlyError().Text.toStdString();
    EXPECT_TRUE(Procs.Errors().isEmpty());
    ASSERT_EQ(orders.size(), 2);

    const TOrder &o = orders[0];
    EXPECT_EQ(o.TravelLineReservationID, u"20240430-5123-98765432");
    EXPECT_EQ(o.TravelLineReservationExternalID, u"EXT-7781");
    EXPECT_EQ(o.LastModifyDateTime, u"2024-04-30T10:15:27.123");
    EXPECT_EQ(o.ResStatus, orsConfirmed);
    EXPECT_EQ(o.Summ, TMoney::FromDouble(9800.75));
    EXPECT_EQ(o.CurrencyCode, u"RUB");
    EXPECT_EQ(o.Guarantee, ogPrePay);
    EXPECT_EQ(o.Notes, u"Поздний заезд\r\nНужна детская кроватка");
    EXPECT_TRUE(o.LocalKey.isEmpty());
    EXPECT_FALSE(o.Failed);

    ASSERT_EQ(o.Clients.size(), 2);
    const TOrderClient &anna = o.Clients[0];
    EXPECT_EQ(anna.TravelLineID, u"1");
    EXPECT_EQ(anna.SurName, u"Иванова");
    EXPECT_EQ(anna.GivenName, u"Анна");
    EXPECT_EQ(anna.MiddleName, u"Сергеевна");
    EXPECT_EQ(anna.Country, u"RUS");
    // Anna comes first in the list yet gets no phone: a guest's position decides only when no name
    // matches the booker's, which is the case of the second order below.
    EXPECT_TRUE(anna.Phone.isEmpty());
    // The booker's contacts go to the guest of the booker's name.
    const TOrderClient &petr = o.Clients[1];
    EXPECT_EQ(petr.Country, u"KZ");
    EXPECT_EQ(petr.Phone, u"+7 900 123-45-67");
    EXPECT_EQ(petr.Email, u"petr@example.ru");
    EXPECT_EQ(petr.City, u"Казань");
    EXPECT_EQ(petr.Address, u"ул. Баумана, 1");

    ASSERT_EQ(o.RoomStays.size(), 2);
    const TOrderRoomStay &stay = o.RoomStays[0];
    EXPECT_EQ(stay.IndexNumber, u"1");
    EXPECT_EQ(stay.DateFrom, EncodeDate(2024, 5, 10));
    EXPECT_EQ(stay.DateTo, EncodeDate(2024, 5, 12));
    ASSERT_EQ(stay.RoomTypes.size(), 2);
    EXPECT_EQ(stay.RoomTypes[0].TravelLineRoomTypeID, u"101");
    EXPECT_EQ(stay.RoomTypes[0].Count, 2);
    EXPECT_EQ(stay.RoomTypes[1].Count, 0); // no Quantity
    // One price for each night: 10 to 12 May is two nights, so two entries in date order.
    EXPECT_EQ(stay.PricePerDays,
              (QList<TMoney>{TMoney::FromDouble(3500.5), TMoney::FromDouble(4200.25)}));
    // Agrees with the two day prices above, 3500.50 + 4200.25 = 7700.75.
    EXPECT_EQ(stay.Summ, TMoney::FromDouble(7700.75));
    // These refer to the order's guests by their TravelLineID, as with Anna's "1" above, and not
    // by their index in Clients, which starts at 0.
    EXPECT_EQ(stay.ClientTravelLineIDs, (QStringList{"1", "2"}));
    EXPECT_EQ(stay.TravelLinePriceID, u"5005");
    const TOrderRoomStay &second = o.RoomStays[1];
    EXPECT_EQ(second.TravelLinePriceID, u"6006"); // from "RatePlanId"
    EXPECT_EQ(second.DateFrom, EncodeDate(2024, 5, 12));
    // A stay without an end date, room types or prices is still kept as a record. Its fields stay
    // at their empty values: 0 for the date, an empty list, zero money.
    EXPECT_EQ(second.DateTo, 0);
    EXPECT_TRUE(second.RoomTypes.isEmpty());
    EXPECT_EQ(second.Summ, TMoney());

    ASSERT_EQ(o.DepositPayments.size(), 1);
    EXPECT_EQ(o.DepositPayments[0].PaymentProvider, u"Sberbank");
    EXPECT_EQ(o.DepositPayments[0].Summ, TMoney::FromInt(3500));
    EXPECT_EQ(o.DepositPayments[0].CurrencyCode, u"RUB");

    ASSERT_EQ(o.Services.size(), 2);
    EXPECT_EQ(o.Services[0].TravelLineID, u"1");
    EXPECT_EQ(o.Services[0].TravelLineServiceID, u"77");
    EXPECT_EQ(o.Services[0].Name, u"Завтрак & ужин");
    EXPECT_EQ(o.Services[0].PricingType, sptPerPersonPerNight);
    EXPECT_EQ(o.Services[0].Count, 2);
    EXPECT_EQ(o.Services[0].Summ, TMoney::FromInt(1200));
    EXPECT_EQ(o.Services[1].PricingType, sptPerUse); // "Per booking"
    EXPECT_EQ(o.Services[1].Count, 1);                // no Quantity
    // The raw value counts ten-thousandths, so 9001235 is 900.1235. Giving it raw keeps the
    // expected value exact, with no rounding through a double.
    EXPECT_EQ(o.Services[1].Summ, TMoney::FromRaw(9001235)); // four decimals

    // The second: cancelled, the "tl" context, the booker's contacts on the
    // first guest as no guest has the booker's name.
    const TOrder &cancelled = orders[1];
    EXPECT_EQ(cancelled.TravelLineReservationID, u"20240430-5123-11112222");
    EXPECT_TRUE(cancelled.TravelLineReservationExternalID.isEmpty());
    EXPECT_EQ(cancelled.ResStatus, orsCancelled);
    EXPECT_EQ(cancelled.Guarantee, ogCcDcVoucher);
    ASSERT_EQ(cancelled.Clients.size(), 1);
    EXPECT_EQ(cancelled.Clients[0].SurName, u"Козлова");
    EXPECT_EQ(cancelled.Clients[0].Phone, u"+7 901 000-00-01");
    EXPECT_EQ(cancelled.Clients[0].Email, u"booker@example.ru");
    EXPECT_TRUE(cancelled.RoomStays.isEmpty());
    EXPECT_TRUE(cancelled.Services.isEmpty());
    EXPECT_EQ(cancelled.Summ, TMoney());

    // The End line belongs to a successful read only; ReplyErrorsBecomeLinesWithHints checks that
    // it is absent after a failed one.
    const QString log = Log.Text();
    for (const char *line : {"TL.GetUndeliveredOrders.Begin", "TL.GetUndeliveredOrders.1",
                             "TL.GetUndeliveredOrders.End"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
}

// Two different replies without reservations must both count as success, not as an error. The list
// begins with one order in it, so an empty result proves that the call clears what the caller
// passed in.
TEST_F(TravelLineTest, NoReservationsIsSuccess)
{
    for (const char *file : {"no_reservations.xml", "empty_list.xml"}) {
        SCOPED_TRACE(file);
        Service.SetReplies({TLConnectStandIn::FileReply(u"HotelReadReservationRQ", file)});
        TOrders orders{TOrder()};
        EXPECT_TRUE(Procs.GetUndeliveredOrders(orders));
        EXPECT_TRUE(orders.isEmpty());
        EXPECT_TRUE(Procs.Errors().isEmpty());
    }
}

TEST_F(TravelLineTest, ReplyErrorsBecomeLinesWithHints)
{
    QJsonObject once = TLConnectStandIn::FileReply(u"HotelReadReservationRQ", "errors.xml");
    once.insert(QStringLiteral("times"), 1);
    Service.SetReplies({once});
    TOrders orders;
    EXPECT_FALSE(Procs.GetUndeliveredOrders(orders));
    ASSERT_EQ(Procs.Errors().size(), 2);
    // A line is built as the name of the error type, a colon, the service's text, and then a hint
    // after a line break if the code has one.
    EXPECT_EQ(Procs.Errors()[0].Text,
              QStringLiteral("Authorization: Пользователь не авторизован\r\n"
                             "Возможно, неправильные имя пользователя или пароль для аккаунта TravelLine"));
    // Type 5 has no name, even after an error whose type had one.
    EXPECT_EQ(Procs.Errors()[1].Text,
              QStringLiteral("Превышен лимит запросов\r\nСлишком много обращений к TravelLine. "
                             "Допустимо не более 30 запросов новых броней в час"));
    for (const TTravelLineError &e : Procs.Errors())
        EXPECT_EQ(e.Tag, TravelLineServiceError);
    // The failed read must not log its End line, so the log shows that the operation broke off.
    EXPECT_FALSE(Log.Text().contains(u"TL.GetUndeliveredOrders.End"));
    // The next reply succeeds and empties the list.
    EXPECT_TRUE(Procs.GetUndeliveredOrders(orders));
    // A request that succeeds clears the errors of the one before. Callers that need them must
    // copy them before the next call.
    EXPECT_TRUE(Procs.Errors().isEmpty());

    // The stand-in's own refusal of another account.
    Connector.SetPassword(QStringLiteral("wrong"));
    EXPECT_FALSE(Procs.InformOrderCancelled(QStringLiteral("1")));
    EXPECT_TRUE(OnlyError().Text.startsWith(u"Authorization: Authorization failed\r\nВозможно"));
    // With the matching password back, the same cancellation succeeds, so the refusal above came
    // from the account and not from the request.
    Connector.SetPassword(QStringLiteral("secret"));
    EXPECT_TRUE(Procs.InformOrderCancelled(QStringLiteral("1")));
    EXPECT_TRUE(Procs.Errors().isEmpty());
}

// Calls TravelLineErrorLines directly, without a service, since the lines depend only on type,
// code and text. The account hint needs type 6 and code 450 together: 4/450 and 6/451 get none.
// The request-limit hints also appear for types without a name, as in 5/-101. Types are compared
// as text, so "06" is not taken for 6 and gives the bare text.
TEST(TravelLineErrors, TypeNamesAndHints)
{
    struct Case {
        const char *Type, *Code, *Line;
    };
    // Codes -102 to -105 share this one hint. The table writes it as {many}, which is filled in
    // just before the comparison.
    const QString many = QStringLiteral("Слишком много изменений, отправляемых к TravelLine в единицу времени");
    const Case cases[] = {
        {"1", "1", "Unknown: t"},
        {"2", "", "No implementation: t"},
        {"3", "", "Biz rule: t"},
        {"4", "450", "Authentication: t"},
        {"6", "450", "Authorization: t\r\nВозможно, неправильные имя пользователя или пароль для "
                     "аккаунта TravelLine"},
        {"7", "", "Protocol violation: t"},
        {"10", "", "Required field missing: t"},
        {"12", "-100", "Processing exception: t\r\nСлишком много обращений к TravelLine. Сервис "
                       "может обрабатывать не более 650 запросов в час от вас"},
        {"13", "", "Application error: t"},
        {"5", "-101", "t\r\nСлишком много обращений к TravelLine. Допустимо не более 30 запросов "
                      "новых броней в час"},
        {"", "-102", "t\r\n{many}"},
        {"8", "-103", "t\r\n{many}"},
        {"9", "-104", "t\r\n{many}"},
        {"11", "-105", "t\r\n{many}"},
        {"6", "451", "Authorization: t"},
        {"06", "-106", "t"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Type) + "/" + c.Code);
        const QStringList lines = TravelLineErrorLines(
            {{{QString::fromUtf8(c.Type), QString::fromUtf8(c.Code), QStringLiteral("t")}}});
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0], QString::fromUtf8(c.Line).replace(QStringLiteral("{many}"), many));
    }
}

// Each request equals its golden text as XML.
TEST_F(TravelLineTest, RequestsEqualTheirGoldenTexts)
{
    // The delivery report carries three kinds of order at once: one taken with a key and two
    // stays, this refused one with its reason, and one with neither key nor stays.
    TOrder refused;
    refused.TravelLineReservationID = QStringLiteral("20240430-5123-11112222");
    refused.LastModifyDateTime = QStringLiteral("2024-04-30T11:00:00");
    refused.Failed = true;
    refused.FailedText = QStringLiteral("Нет свободных номеров");
    TOrder withoutKey = TLProcsTakenOrder();
    withoutKey.TravelLineReservationID = QStringLiteral("20240430-5123-3");
    withoutKey.LocalKey.clear();
    withoutKey.RoomStays.clear();

    TRoomsAvailabilityData rooms;
    TRoomTypeInfo standard{QStringLiteral("101"), QStringLiteral("local-1"), EncodeDate(2024, 5, 1), {}};
    for (int limit : {2, 2, 2, 0, 0, -1, 3})
        standard.DayInfos.append(TRoomTypeOnDayInfo{limit});
    // Beside the ordinary room type come two edge cases: 102 has no days at all, and 103 has two
    // equal days from 31 May, so its run crosses into 1 June.
    rooms.RoomTypeInfos = {standard, {QStringLiteral("102"), {}, EncodeDate(2024, 5, 1), {}},
                           {QStringLiteral("103"), {}, EncodeDate(2024, 5, 31), {{5}, {5}}}};

    TTLPricesData prices;
    TTLPrice room;
    room.TravelLineTargetID = QStringLiteral("101");
    room.TravelLinePriceID = QStringLiteral("5005");
    room.MinPlaceCount = 0;
    room.MaxPlaceCount = 3;
    room.PricePerPerson = true;
    // Starts before the fixture's today, 1 May, and ends after it, while the other item of this
    // price ends on that very day. PricesStartToday spells out both cases.
    TTLPriceItem weekends = TravelLinePriceItem(EncodeDate(2024, 4, 20), EncodeDate(2024, 5, 31), TMoney::FromInt(1000));
    // The single day flags are set together with FullWeek switched off. WeekDays is used up to
    // index 7, so the days are not numbered from 0 to 6.
    weekends.FullWeek = false;
    weekends.WeekDays[6] = true;
    weekends.WeekDays[7] = true;
    room.PriceItems = {TravelLinePriceItem(EncodeDate(2024, 4, 1), EncodeDate(2024, 5, 1), TMoney::FromInt(900)), weekends};
    // A copy, so it keeps target 101 and the maximum of 3 places. With a minimum of 2 and no price
    // per person it covers 2 and 3 guests at the same amount.
    TTLPrice flat = room;
    flat.TravelLinePriceID = QStringLiteral("5006");
    flat.PricePerPerson = false;
    flat.MinPlaceCount = 2;
    flat.PriceItems = {TravelLinePriceItem(EncodeDate(2024, 6, 1), EncodeDate(2024, 6, 30), TMoney::FromDouble(1500.5))};
    TTLPrice service;
    service.Kind = pkService;
    service.TravelLineTargetID = QStringLiteral("77");
    // A text that would stand out in the request: the price ID is not expected to be sent for a
    // pkService price.
    service.TravelLinePriceID = QStringLiteral("not sent");
    service.PriceItems = {TravelLinePriceItem(EncodeDate(2024, 5, 2), EncodeDate(2024, 5, 2), TMoney::FromDouble(250.25))};
    prices.Prices = {room, flat, service};

    struct Case {
        const char *Golden;
        std::function<bool()> Call;
    };
    const Case cases[] = {
        {"read_request.xml", [&] { TOrders o; return Procs.GetUndeliveredOrders(o); }},
        {"delivered_request.xml",
         [&] { return Procs.InformOrdersDelivered({TLProcsTakenOrder(), refused, withoutKey}); }},
        {"cancel_request.xml", [&] { return Procs.InformOrderCancelled(QStringLiteral("20240430-5123-7")); }},
        {"availability_request.xml", [&] { return Procs.SetAvailability(rooms); }},
        {"prices_request.xml", [&] { return Procs.SetPrices(prices); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Golden);
        // OnlyCallBody() below must find just this case's request, so those of earlier cases are
        // dropped first.
        Service.ClearRequests();
        ASSERT_TRUE(c.Call()) << Procs.Errors().value(0).Text.toStdString();
        // Both sides are split into XML parts and joined by line breaks, so gtest can show a
        // mismatch as a difference of lines instead of two long texts.
        EXPECT_EQ(TravelLineXmlParts(OnlyCallBody()).join(u'\n').toStdString(),
                  TravelLineXmlParts(TLProcsGolden(c.Golden, Service.Host())).join(u'\n').toStdString());
    }
}

// Days in a row with the same limit go as one message whose Start and End are both inclusive. The
// seven limits from 1 May give 2 for 1 to 3 May, 0 for 4 to 5 May, -1 for 6 May and 3 for 7 May.
TEST_F(TravelLineTest, AvailabilityGoesInRunsOfEqualLimits)
{
    TRoomsAvailabilityData rooms;
    TRoomTypeInfo info{QStringLiteral("101"), {}, EncodeDate(2024, 5, 1), {}};
    for (int limit : {2, 2, 2, 0, 0, -1, 3})
        info.DayInfos.append(TRoomTypeOnDayInfo{limit});
    rooms.RoomTypeInfos = {info};
    ASSERT_TRUE(Procs.SetAvailability(rooms));
    const QByteArray body = OnlyCallBody();
    // The limit -1 is sent as 0 but keeps its own message: runs are formed from the limits as
    // given, so it does not join the two zero days before it.
    EXPECT_EQ(TravelLineXmlValues(body, u"AvailStatusMessage", u"BookingLimit"),
              (QStringList{"2", "0", "0", "3"}));
    EXPECT_EQ(TravelLineXmlValues(body, u"StatusApplicationControl", u"Start"),
              (QStringList{"2024-05-01", "2024-05-04", "2024-05-06", "2024-05-07"}));
    EXPECT_EQ(TravelLineXmlValues(body, u"StatusApplicationControl", u"End"),
              (QStringList{"2024-05-03", "2024-05-05", "2024-05-06", "2024-05-07"}));
    const QString log = Log.Text();
    EXPECT_TRUE(log.contains(u"TL.SetAvailability.Begin 1"));
    EXPECT_TRUE(log.contains(u"TL.SetAvailability.End"));
}

// Guest counts run from the minimum, but at least 1, to the maximum, but at most 100. Per person
// the amount is multiplied by the count, so 0..3 at 1000 gives 1000, 2000, 3000; otherwise each
// count gets the same amount, so 2..3 gives 1000 twice. An empty range such as 4..3 or 0..0 still
// sends a request, only without amounts.
TEST_F(TravelLineTest, PricesPerGuestCount)
{
    struct Case {
        int Min, Max;
        bool PerPerson;
        QStringList Amounts, Guests;
    };
    // Expected values for the range 1..250, which stops at 100 guests: 250 for one guest up to
    // 25000 for a hundred.
    QStringList hundred, hundredGuests;
    for (int n = 1; n <= 100; ++n) {
        hundred << QString::number(250 * n);
        hundredGuests << QString::number(n);
    }
    const Case cases[] = {
        {0, 3, true, {"1000", "2000", "3000"}, {"1", "2", "3"}},
        {2, 3, false, {"1000", "1000"}, {"2", "3"}},
        {1, 250, true, hundred, hundredGuests},
        {4, 3, true, {}, {}},
        {0, 0, true, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.Min) + ".." + std::to_string(c.Max));
        Service.ClearRequests();
        TTLPrice price;
        price.TravelLineTargetID = QStringLiteral("101");
        price.MinPlaceCount = c.Min;
        price.MaxPlaceCount = c.Max;
        price.PricePerPerson = c.PerPerson;
        // The 250-place case uses a price of 250 to match the amounts built above; the others use
        // 1000.
        const TMoney value = TMoney::FromInt(c.Max == 250 ? 250 : 1000);
        price.PriceItems = {TravelLinePriceItem(EncodeDate(2024, 5, 2), EncodeDate(2024, 5, 3), value)};
        ASSERT_TRUE(Procs.SetPrices({{price}}));
        const QByteArray body = OnlyCallBody();
        EXPECT_EQ(TravelLineXmlValues(body, u"BaseByGuestAmt", u"AmountAfterTax"), c.Amounts);
        EXPECT_EQ(TravelLineXmlValues(body, u"BaseByGuestAmt", u"NumberOfGuests"), c.Guests);
    }
}

TEST_F(TravelLineTest, PricesStartToday)
{
    // Today by the corrected clock is 1 May 2024.
    TTLPrice price;
    price.Kind = pkService;
    price.TravelLineTargetID = QStringLiteral("77");
    // The amounts 1 to 4 identify the items in the result. Those ending on 30 April and on 1 May
    // are left out, so an item must end after today to be sent. The third began in April and goes
    // with its start moved to 1 May; the fourth lies ahead and goes unchanged.
    price.PriceItems = {TravelLinePriceItem(EncodeDate(2024, 4, 1), EncodeDate(2024, 4, 30), TMoney::FromInt(1)),
                        TravelLinePriceItem(EncodeDate(2024, 4, 1), EncodeDate(2024, 5, 1), TMoney::FromInt(2)),
                        TravelLinePriceItem(EncodeDate(2024, 4, 1), EncodeDate(2024, 5, 2), TMoney::FromInt(3)),
                        TravelLinePriceItem(EncodeDate(2024, 5, 5), EncodeDate(2024, 5, 9), TMoney::FromInt(4))};
    ASSERT_TRUE(Procs.SetPrices({{price}}));
    const QByteArray body = OnlyCallBody();
    EXPECT_EQ(TravelLineXmlValues(body, u"BaseByGuestAmt", u"AmountAfterTax"), (QStringList{"3", "4"}));
    EXPECT_EQ(TravelLineXmlValues(body, u"Rate", u"Start"), (QStringList{"2024-05-01", "2024-05-05"}));
    EXPECT_EQ(TravelLineXmlValues(body, u"Rate", u"End"), (QStringList{"2024-05-02", "2024-05-09"}));
    // The corrected clock, not the computer's, tells the day.
    TDateTimeObject::Instance().SetInaccuracy(1);
    // With the clock a day ahead, today is 2 May. The third item now ends today and drops out too,
    // leaving only amount 4.
    Service.ClearRequests();
    ASSERT_TRUE(Procs.SetPrices({{price}}));
    // Put back before the check because the clock object is a shared instance that other tests
    // read as well.
    TDateTimeObject::Instance().SetInaccuracy(0);
    EXPECT_EQ(TravelLineXmlValues(OnlyCallBody(), u"BaseByGuestAmt", u"AmountAfterTax"),
              (QStringList{"4"}));
}

// A call with nothing to send returns true but is not a successful request: it contacts nobody and
// leaves the errors of the last real call in place.
TEST_F(TravelLineTest, NothingToSendKeepsTheErrors)
{
    Service.SetReplies({TLConnectStandIn::FileReply(u"CancelRQ", "fault.xml", 500)});
    ASSERT_FALSE(Procs.InformOrderCancelled(QStringLiteral("1")));
    const QList<TTravelLineError> errors = Procs.Errors();
    // Removes the failed cancellation, so that the final check sees only what the two empty calls
    // sent.
    Service.ClearRequests();
    EXPECT_TRUE(Procs.SetAvailability({}));
    EXPECT_TRUE(Procs.SetPrices({}));
    EXPECT_EQ(Procs.Errors().size(), errors.size());
    EXPECT_EQ(Procs.Errors().value(0).Text, errors.value(0).Text);
    EXPECT_TRUE(Service.Requests().isEmpty());
}

// Values that look like markup arrive as the values they are; amounts go
// with "." whatever the regional format.
TEST_F(TravelLineTest, ValuesArriveEscapedAndAmountsWithAPoint)
{
    const QString hotel = QStringLiteral("H&<\"1'>");
    const QString login = QStringLiteral("lo&g<\"in");
    const QString password = QStringLiteral("p&<\"w>d");
    // Ends with U+0001, a control character that XML 1.0 does not allow even as a character
    // reference. Escaping can't carry it, so it has to be dropped for the request to stay
    // well-formed.
    const QString reason = QStringLiteral("Нет мест & <скоро> \"да\"\u0001");
    TLConnectStandIn service(login, password);
    ASSERT_TRUE(service.Ready());
    Connector.SetHost(service.Host());
    Connector.SetUserName(login);
    Connector.SetPassword(password);
    Procs.SetHotelCode(hotel);
    // A default-constructed QLocale is a copy of the current default. Both it and the program's
    // own format settings are process-wide, so both are switched to a decimal comma for the calls
    // and restored before the checks.
    const QLocale savedLocale;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const TFormatSettings savedFormats = FormatSettings();
    SetFormatSettings(TFormatSettings()); // decimal comma

    TOrder order = TLProcsTakenOrder();
    order.Failed = true;
    order.FailedText = reason;
    ASSERT_TRUE(Procs.InformOrdersDelivered({order})) << Procs.Errors().value(0).Text.toStdString();
    TTLPrice price;
    price.Kind = pkService;
    price.TravelLineTargetID = QStringLiteral("77&<");
    price.PriceItems = {TravelLinePriceItem(EncodeDate(2024, 5, 2), EncodeDate(2024, 5, 3), TMoney::FromDouble(1500.5))};
    ASSERT_TRUE(Procs.SetPrices({{price}})) << Procs.Errors().value(0).Text.toStdString();
    QLocale::setDefault(savedLocale);
    SetFormatSettings(savedFormats);

    // In the order of sending: first the delivery report, then the prices.
    const QList<StandInRequest> calls = service.Calls();
    ASSERT_EQ(calls.size(), 2);
    for (const StandInRequest &call : calls) {
        EXPECT_EQ(TravelLineXmlValues(call.Body, u"Security", u"Username"), QStringList{login});
        EXPECT_EQ(TravelLineXmlValues(call.Body, u"Security", u"Password"), QStringList{password});
        // The header takes the raw login and password, joined by a colon and Base64-encoded as
        // UTF-8. XML escaping applies only to the body, so an escaped password here would not
        // match.
        EXPECT_EQ(call.Header(QStringLiteral("Authorization")),
                  QStringLiteral("Basic ") + QString::fromLatin1((login + u':' + password).toUtf8().toBase64()));
        EXPECT_FALSE(TravelLineXmlParts(call.Body).join(u'\n').contains(u"error:"));
    }
    EXPECT_EQ(TravelLineXmlValues(calls[0].Body, u"NotifDetails", u"HotelCode"), QStringList{hotel});
    const QStringList parts = TravelLineXmlParts(calls[0].Body);
    // The reason arrives whole except for its last character, the U+0001 that chopped(1) removes
    // from the expected text.
    EXPECT_TRUE(parts.contains(u"text: " + reason.chopped(1))) << parts.join(u'\n').toStdString();
    EXPECT_EQ(TravelLineXmlValues(calls[1].Body, u"RateAmountMessages", u"HotelCode"), QStringList{hotel});
    EXPECT_EQ(TravelLineXmlValues(calls[1].Body, u"StatusApplicationControl", u"InvTypeCode"),
              QStringList{"77&<"});
    EXPECT_EQ(TravelLineXmlValues(calls[1].Body, u"BaseByGuestAmt", u"AmountAfterTax"),
              QStringList{"1500.5"});
    // The log must not contain the password, although both requests carried it in the body.
    EXPECT_FALSE(Log.Text().contains(password));
}

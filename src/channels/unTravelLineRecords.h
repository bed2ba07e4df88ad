#pragma once
// The exchange records of the channel manager: what the operations
// (unTravelLineProcs) read from the service and what they send to it. They
// hold the service's own identifiers and codes; the synchroniser fills in the
// local ones (LocalKey, LocalID, …), which are never sent unless said.
#include "base/values/cuDateTime.h"
#include "base/values/cuMoney.h"
#include "base/values/cuPeriods.h"

#include <QList>
#include <QString>
#include <QStringList>

enum TOrderResStatus : quint8 { orsConfirmed, orsCancelled };
enum TOrderGuarantee : quint8 { ogPayOnArrival, ogCcDcVoucher, ogPrePay };
enum TOrderServicePricingType : quint8 {
    sptPerStay,
    sptPerPerson,
    sptPerNight,
    sptPerPersonPerNight,
    sptPerUse,
};
enum TTLPriceKind : quint8 { pkRoomType, pkService };

// A guest of a reservation.
struct TOrderClient {
    QString TravelLineID; // the guest's reference number within the reservation
    QString SurName;
    QString GivenName;
    QString MiddleName;
    QString Phone;
    QString Email;
    QString Country; // country code; "RU" arrives as "RUS"
    QString City;
    QString Address;
    QString LocalID; // the local client, set by the importer
};

struct TOrderRoomType {
    QString TravelLineRoomTypeID; // the room-type code at the channel manager
    int Count = 0;
};

struct TOrderRoomStay {
    QString IndexNumber;
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
    QList<TOrderRoomType> RoomTypes;
    QList<TMoney> PricePerDays; // one per rate of the stay, in the reply's order
    TMoney Summ;
    QString CurrencyCode;
    QStringList ClientTravelLineIDs; // the guests of the stay
    QString TravelLinePriceID;       // the rate plan
};

// A prepayment.
struct TDepositPayment {
    QString PaymentProvider;
    TMoney Summ;
    QString CurrencyCode;
};

// An extra service of a reservation.
struct TOrderService {
    QString TravelLineID;        // the service's reference number within the reservation
    QString TravelLineServiceID; // the service's code at the channel manager
    QString Name;
    TOrderServicePricingType PricingType = sptPerUse;
    int Count = 0;
    TMoney Summ;
    QString CurrencyCode;
    QString LocalID; // set by the importer
};

// One reservation.
struct TOrder {
    QString TravelLineReservationID;
    QString TravelLineReservationExternalID; // in the context "External"
    // As received; sent back unchanged on delivery.
    QString LastModifyDateTime;
    TOrderResStatus ResStatus = orsConfirmed;
    QList<TOrderClient> Clients;
    QList<TOrderRoomStay> RoomStays;
    TMoney Summ; // after tax
    QString CurrencyCode;
    TOrderGuarantee Guarantee = ogPayOnArrival;
    QList<TDepositPayment> DepositPayments;
    QList<TOrderService> Services;
    QString Notes; // the comments, joined by CR LF
    // Set by the reader: the values the reservation cannot be taken with
    // (a quantity, a date, an amount), each a reason naming the value as it
    // came; the importer refuses the reservation with them.
    QStringList Problems;
    // Set by the importer: the local order's key, reported on delivery; or
    // the refusal and its reason (the reader refuses a reservation without
    // its identifier).
    QString LocalKey;
    bool Failed = false;
    QString FailedText;
};
using TOrders = QList<TOrder>;

struct TRoomTypeOnDayInfo {
    int BookingLimit = 0; // rooms that may still be sold that day
};

struct TRoomTypeInfo {
    QString TravelLineRoomTypeID;
    QString LocalRoomTypeID; // not sent
    TDateTime DateFrom = 0;  // the first day
    QList<TRoomTypeOnDayInfo> DayInfos; // one per consecutive day from DateFrom
};

struct TRoomsAvailabilityData {
    QList<TRoomTypeInfo> RoomTypeInfos;
};

struct TTLPriceItem {
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
    TMoney Value;
    bool FullWeek = true; // valid on every weekday; otherwise on WeekDays
    TWeekDays WeekDays;
};

struct TTLPrice {
    TTLPriceKind Kind = pkRoomType;
    QString TravelLineTargetID; // the room-type or service code at the channel manager
    QString TravelLinePriceID;  // the rate plan code (room types only)
    QString LocalTargetID;      // not sent
    QList<TTLPriceItem> PriceItems;
    // The guest counts to quote; the value is per guest when PricePerPerson.
    int MinPlaceCount = 0;
    int MaxPlaceCount = 0;
    bool PricePerPerson = false;
};

struct TTLPricesData {
    QList<TTLPrice> Prices;
};

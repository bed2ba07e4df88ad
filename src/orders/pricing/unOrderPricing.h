#pragma once
// Pricing an order from the tariffs: the price rows of its locations (one per
// location and day, hour or month of the period, equal neighbours merged when
// asked) and the reader of tariffs one calculation uses.
//
// A calculation reads each priced field's tariff rows of a record once and
// parses each packed tariff text once, however many days it prices: the
// reader keeps both for its own life (one calculation).
#include "base/formulas/cuVariant.h"
#include "base/values/cuID.h"
#include "base/values/cuPeriods.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <memory>
#include <unordered_set>
#include <vector>

class TPricesTable;
class TPricesTableDateItem;
class TRoomsTable;
class TRoomTypesTable;
class TTlmFieldHostTable;
class TTlmPricesField;

// The rows of CalcPricing: parallel lists, one element per row.
struct TOrderPricingRows {
    TIDs DayLocations;
    QList<TDateTime> FromDates; // the date of the row's start
    QList<double> Counts;       // guests, or 1
    QList<double> Times;        // days, hours or months
    QList<TVariant> Prices;     // per unit; Null without a tariff

    int Count() const { return int(DayLocations.size()); }
    void Clear();
};

// Order time units.
enum TOrderTimeMode : int { otmDays = 0, otmHours = 1, otmMonths = 2 };

class TOrderTariffs
{
public:
    // The tariffs of ATable's database (none: every value Null, or the
    // fields' own answers when the database's tariff table is of another
    // kind).
    explicit TOrderTariffs(TTlmFieldHostTable *ATable);
    ~TOrderTariffs();
    TOrderTariffs(const TOrderTariffs &) = delete;
    TOrderTariffs &operator=(const TOrderTariffs &) = delete;

    // What the priced field answers for record AID.
    TVariant DaysValue(TTlmPricesField *AField, const TID &AID, TDateTime AFrom, TDateTime ATo,
                       TDateTime AOnDate);
    TVariant HoursValue(TTlmPricesField *AField, const TID &AID, const TDateTimePeriod &APeriod,
                        TDateTime AOnDateTime);
    TVariant MonthsValue(TTlmPricesField *AField, const TID &AID, TDateTime AFrom, TDateTime ATo,
                         TDateTime AOnDate);

    // The current room's prices as the rooms table answers them: its own,
    // else its room type's. The internet and channel-manager price lists are
    // asked of the rooms table itself.
    TVariant RoomDayPrice(TRoomsTable *ARooms, int APriceNumber, TDateTime AOnDate,
                          TDateTime AFrom, TDateTime ATo);
    TVariant RoomHourPrice(TRoomsTable *ARooms, int APriceNumber, TDateTime AOnDateTime,
                           const TDateTimePeriod &APeriod);
    TVariant RoomMonthPrice(TRoomsTable *ARooms, int APriceNumber, TDateTime AOnDate,
                            TDateTime AFrom, TDateTime ATo);

    // Makes the tariff table's index ready before the calculation asks (the
    // records' rows are found through it).
    void Prefetch(const TIDs &AIDs);

    // The number of tariffs used so far.
    int ParsedCount() const { return int(FUsed.size()); }

private:
    // The tariff valid on AOnDate, nullptr when there is none: the tariff
    // table's own answer, parsed once with its index.
    const TPricesTableDateItem *Find(TTlmPricesField *AField, const TID &AID, TDateTime AOnDate);
    TRoomTypesTable *RoomTypes(TRoomsTable *ARooms);

    TPricesTable *FPrices = nullptr;
    bool FOwnAnswers = false;
    TRoomTypesTable *FRoomTypes = nullptr;
    std::unordered_set<const TPricesTableDateItem *> FUsed;
    // Tariffs parsed while the tariff table was being changed.
    std::vector<std::unique_ptr<TPricesTableDateItem>> FParsed;
};

// Installs what the orders table asks of pricing: the stock of an order's
// goods sold by count, the names of an order's lines (JobNames, JobCount),
// and the pricing and recalculation that prolonging and splitting use.
// RegisterBookingTables runs it.
void InstallOrderPricingProcs();

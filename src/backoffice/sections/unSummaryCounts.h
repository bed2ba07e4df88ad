#pragma once
// The counting of the start page: today's orders by situation on five
// buttons, and the grid filters each button applies. Plain code over the
// orders table, so that the counts are tested with the clock set.
#include "base/values/cuDateTime.h"
#include "base/values/cuPeriods.h"

#include <QString>

#include <array>

class TGridFilters;
class TOrdersTable;

constexpr int SummaryButtonCount = 5;

// The buttons in their order.
enum TSummaryButton : int {
    sbCreated,   // created today
    sbReserved,  // bookings due to start
    sbInProcess, // staying now
    sbFinishing, // staying and due to end
    sbFinished,  // left today
};

struct TSummaryButtonTexts {
    QString Caption;
    QString Hint; // with the "(orders / places)" suffix
};
TSummaryButtonTexts SummaryButtonTexts(int AButton);

// The window of a booking or ending mode of the general settings (0 today,
// 1 today and tomorrow, 2 up to the day after tomorrow, 3 from today on,
// 4 any date, 5 the next ten days; another value as 0) and the relative
// period the grid filters by.
struct TSummaryWindow {
    TDateTime From = 0; // 0: open
    TDateTime To = 0;   // 0: open
    bool HasFilter = true;
    TPeriodKind FilterKind = 30;
    bool Contains(TDateTime ADate) const
    {
        return (From == 0 || ADate >= From) && (To == 0 || ADate <= To);
    }
};
TSummaryWindow SummaryWindow(int AMode, TDateTime AToday);

struct TSummaryCounts {
    std::array<int, SummaryButtonCount> Values{};
    std::array<int, SummaryButtonCount> Places{};
    bool operator==(const TSummaryCounts &) const = default;
};

// One walk over the orders (under a read lock): orders the user may not read
// and cancelled ones are skipped; every rule that holds counts the order and
// adds its places.
TSummaryCounts CountSummaryOrders(TOrdersTable *AOrders, TDateTime AToday, int AReservedMode,
                                  int AFinishingMode);

// Replaces AFilters by the internal filters of the button.
void FillSummaryFilters(TOrdersTable *AOrders, int AButton, int AReservedMode,
                        int AFinishingMode, TGridFilters &AFilters);

// What a button shows: "3" when the places equal the orders, else "3/7";
// empty for no orders (a dash is drawn then).
QString SummaryCountText(int AValue, int APlaces);

#pragma once
// What every report table shares (Qt Core; the report page that shows the
// tables lives in src/forms/reports):
// - the bounds a report period falls back to (ReportMinDate, ReportMaxDate);
// - IReportPage, what tables and sector calculators read of the page that
//   builds them (the values the last build copied from its rows);
// - the tests of orders the occupancy reports share (IsOrderCounted,
//   GetOrderPeriod, OrderIntersects) and SumPlaces;
// - TSectorCalculator, the sectors of a bar or pie chart item;
// - the two order-based bases of report sections: TCustomOrdersReportTable
//   (one row per order created and staying in the page's periods) and
//   TCustomOrdersTotalReportTable (rows that total orders by a key).
//
// A totals report of a later section derives its key and fills its rows:
//
//   class TPromoCodesReportTable : public TCustomOrdersTotalReportTable {
//   protected:
//       void CreateKeyFields() override { FCode = AddRefField("PromoCode", ...); }
//       void DoBuild() override
//       {
//           // for every order of the period, on its key's row:
//           if (!Locate1(FCode, code)) { Append(); FCode->SetValue(code); } else Edit();
//           AddCurrentOrder(orders);
//           Post();
//       }
//   };
//
// Money in report tables is summed as fixed-point currency; divisions go to
// the nearest 1/10,000 with halves to even (ReportMoneyDiv,
// ReportMoneyMulDiv), at each step in the order the reports give.
#include "base/values/cuColors.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "base/values/cuPeriods.h"
#include "engine/fields/unLookupFields.h"
#include "engine/tables/unTlmPeriodTables.h"
#include "model/settings/unItemsTree.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>

class QObject;
class TOrdersTable;
class TRoomsTable;
class TTlmBooleanField;
class TTlmCurrencyField;
class TTlmDateTimeFields;
class TTlmEnumField;
class TTlmFloatField;
class TTlmIntegerField;
class TTlmLookupArrField;
class TTlmMemoField;
class TTlmPercentField;
class TTlmRefField;
class TTlmRefsField;
class TTlmStringField;

// An empty or unreadable start of a report period becomes 2000-01-01, an
// empty or inverted end 2099-12-31.
constexpr TDateTime ReportMinDate = 36526;
constexpr TDateTime ReportMaxDate = 73050;

// What a report page offers the tables and calculators it builds: the
// values its last build copied from its rows. A table built without a page
// (a template's row block) reads its own FOn… values instead.
class IReportPage
{
public:
    virtual ~IReportPage() = default;
    virtual TDateTime BuiltOnDate() const = 0;
    virtual QString BuiltOnTime() const = 0;
    virtual TDatePeriod BuiltOnPeriod() const = 0;
    virtual TDatePeriod BuiltOnCreatePeriod() const = 0;
    virtual TDatePeriod BuiltOnExecutePeriod() const = 0;
    virtual TReportPeriodStep BuiltStep() const = 0;
};

// The page of a table or calculator as the interface I; nullptr without a
// page. A page of another kind stops the build with "Invalid class typecast".
template <class I> I *ReportPageAs(QObject *APage)
{
    if (!APage)
        return nullptr;
    I *page = dynamic_cast<I *>(APage);
    if (!page)
        throw Exception(QStringLiteral("Invalid class typecast"));
    return page;
}

// The walks of a report's build tell the progress window how far they are:
// APosition (from 0) of ACount under the status the page set for the table
// being built (SetReportBuildStatus; "Построение отчета..." without one),
// and a ping. The window is told at most every ProgressUpdateMs, so a walk
// may call it on every record. False once the build was cancelled.
bool ReportProgress(qint64 APosition, qint64 ACount);
void SetReportBuildStatus(const QString &AStatus);

// Money divided, to the nearest 1/10,000 with halves to even; a divisor
// below 1 counts as 1.
TMoney ReportMoneyDiv(TMoney AValue, qint64 ADivisor);
// AValue × ANumerator / ADenominator to the nearest 1/10,000, halves to even
// (exact: no float); 0 for a zero denominator.
TMoney ReportMoneyMulDiv(TMoney AValue, qint64 ANumerator, qint64 ADenominator);
// An integer quotient to the nearest, halves to even; 0 for a zero divisor.
qint64 ReportRoundDiv(qint64 ANumerator, qint64 ADenominator);

// ---- the orders as the occupancy reports count them (the current order of
// AOrders)

// Not a continuation part (BindFromOrderID) unless bound parts are wanted;
// then by state: living and departed count; bookings and unprocessed orders
// only with bookings; repairs, cancelled and temporary orders never.
bool IsOrderCounted(TOrdersTable *AOrders, bool AWithBookings, bool AWithBindedParts);
// DateFrom to DateTo; a missing DateTo, or one equal to DateFrom, ends a
// day after DateFrom.
TDateTimePeriod GetOrderPeriod(TOrdersTable *AOrders);
// The order's period starts on or before the period's finish and ends
// after its start (open ends unbounded).
bool OrderIntersects(const TDateTimePeriod &AOrderPeriod, const TDatePeriod &APeriod);
// The whole days of an order's period, at least 1.
int OrderPeriodDays(const TDateTimePeriod &AOrderPeriod);

// The booked days of every room of the open database from its orders (all
// but the cancelled ones): a report counts a room on the days its bookings
// widen its actual period to (RoomCountsOnDate), so that rooms entered after
// their first bookings count while they are occupied. Owners take their
// items' days.
TRoomBookedDays RoomBookedDays();

// The rooms counted at some time in the period (open ends unbounded): actual
// in it, their booked days widening their actual periods; with AFilial only
// those of the branch, with AReadable only those the user may read. In
// table order; none without the rooms.
TIDs RoomsCountedInPeriod(const TDatePeriod &APeriod, const TRoomBookedDays &ABooked,
                          bool AReadable, const TID &AFilial = {});
// The records of a table rooms refer to (categories, branches) that are
// actual at some time in the period, and those the rooms counted in it
// refer to (AKeyOf the current room), in table order: a category entered
// after its rooms' first bookings still has its row for those days.
TIDs RoomKeysInPeriod(TTlmTable *ATable, const TDatePeriod &APeriod, const TRoomBookedDays &ABooked,
                      const std::function<TID(TRoomsTable *ARooms)> &AKeyOf,
                      const TID &AFilial = {});
// The categories and the branches of rooms (RoomKeysInPeriod).
TIDs RoomTypesInPeriod(const TDatePeriod &APeriod, const TRoomBookedDays &ABooked,
                       const TID &AFilial = {});
TIDs RoomFilialsInPeriod(const TDatePeriod &APeriod, const TRoomBookedDays &ABooked);

// The Places of rooms (an empty value 0), read once per room.
class TRoomPlaces
{
public:
    int Sum(const TIDs &ARooms);

private:
    QHash<TID, int> FPlaces;
};
int SumPlaces(const TIDs &ARooms);

// ---- sectors of bar and pie chart items

// A sector's colour: the default colour lets the chart choose.
constexpr TColor SectorDefaultColor = 0x20000000;

// Computes the named values of a bar or pie item. A calculator is made with
// its page; Build clears the sectors and a descendant adds its own after
// calling the base.
class TSectorCalculator
{
public:
    explicit TSectorCalculator(QObject *AReportSubForm) : FReportSubForm(AReportSubForm) {}
    virtual ~TSectorCalculator() = default;
    TSectorCalculator(const TSectorCalculator &) = delete;
    TSectorCalculator &operator=(const TSectorCalculator &) = delete;

    QObject *ReportSubForm() const { return FReportSubForm; }
    const QStringList &Names() const { return FNames; }
    const QList<double> &Values() const { return FValues; }
    const QList<TColor> &Colors() const { return FColors; }
    int Count() const { return int(FNames.size()); }

    virtual void Build();
    void AddSector(const QString &AName, TColor AColor, double AValue);

private:
    QObject *FReportSubForm;
    QStringList FNames;
    QList<double> FValues;
    QList<TColor> FColors;
};

// A calculator class as a value (SectorCalculatorClassOf<T>()).
using TSectorCalculatorClass = TSectorCalculator *(*)(QObject *AReportSubForm);
template <class T> TSectorCalculator *CreateSectorCalculatorOfClass(QObject *AReportSubForm)
{
    return new T(AReportSubForm);
}
template <class T> constexpr TSectorCalculatorClass SectorCalculatorClassOf()
{
    return &CreateSectorCalculatorOfClass<T>;
}

// ---- identifiers gathered per row

// The identifiers a build gathers into references fields of its rows (the
// orders of a total, the calls of a day), held in memory while the build
// walks and written into each row's field once at its end (Write): a row of
// tens of thousands of identifiers is not rewritten per identifier, and the
// field's text store keeps one list per row, not one per identifier added.
class TReportRowRefs
{
public:
    // Adds AID to the list of AField for the current row of ATable (being
    // edited or appended); the list starts from what the field holds. With
    // AUnique an identifier the list holds already is not added again.
    // Whether it was added.
    bool Add(TTlmTable *ATable, TTlmRefsField *AField, const TID &AID, bool AUnique);
    // At the end of a build: when it finished (AFinished), writes every
    // gathered list into its row (the rows in the order first met; one edit
    // per row; rows gone since are passed); either way forgets them.
    void BuildEnded(TTlmTable *ATable, bool AFinished);

private:
    struct TList {
        TTlmRefsField *Field = nullptr;
        TIDs IDs;
        QSet<TID> Met; // with AUnique only
    };
    QHash<TID, QList<TList>> FRows;
    TIDs FRowOrder;
};

// ---- order-based report tables

// One row per order whose creation date is empty or lies in the creation
// period and whose stay overlaps the execution period (open ends
// unbounded); the row's identifier is the order's. Descendants add fields
// (CreateExtraFields) and values (SetCurrentOrderValues).
class TCustomOrdersReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomOrdersReportTable"); }

    TTlmStringField *OrderName() const { return FOrderName; }
    TTlmEnumField *OrderState() const { return FOrderState; }
    const TLookupArrOrRefs &OrderMarks() const { return FOrderMarks; }
    TTlmIntegerField *OrderColoring() const { return FOrderColoring; }
    TTlmIntegerField *OrderImageIndex() const { return FOrderImageIndex; }
    const TLookupArrOrRefs &OrderClients() const { return FClients; }
    TTlmCurrencyField *Price() const { return FPrice; }
    TTlmCurrencyField *PriceReceived() const { return FPriceReceived; }
    TTlmCurrencyField *PriceNeed() const { return FPriceNeed; }
    TTlmBooleanField *IsFirstPart() const { return FIsFirstPart; }
    TTlmMemoField *OrderNotes() const { return FOrderNotes; }
    TTlmDateTimeFields *OrderCreateDateTime() const { return FOrderCreateDateTime; }

    int CurrentImageIndex() override;
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    // The inherited attributes, then the style of the row's order marks.
    void CurrentColoringAttribs(TTlmField *AField, TTlmTableColoringAttribs &AAttribs) override;

protected:
    void Create() override;
    void CreateFields() override;
    void DoBuild() override;
    // Fields between PriceNeed and IsFirstPart; none here.
    virtual void CreateExtraFields() {}
    // The current order's PriceReceived.
    virtual void SetCurrentOrderPriceReceived(TOrdersTable *AOrders);
    // Every value of the current order (the row is being appended).
    virtual void SetCurrentOrderValues(TOrdersTable *AOrders);

private:
    TTlmStringField *FOrderName = nullptr;
    TTlmEnumField *FOrderState = nullptr;
    TLookupArrOrRefs FOrderMarks;
    TTlmIntegerField *FOrderColoring = nullptr;
    TTlmIntegerField *FOrderImageIndex = nullptr;
    TLookupArrOrRefs FClients;
    TTlmCurrencyField *FPrice = nullptr;
    TTlmCurrencyField *FPriceReceived = nullptr;
    TTlmCurrencyField *FPriceNeed = nullptr;
    TTlmBooleanField *FIsFirstPart = nullptr;
    TTlmMemoField *FOrderNotes = nullptr;
    TTlmDateTimeFields *FOrderCreateDateTime = nullptr;
};

// Rows that total orders by the key fields of a descendant: the orders
// (each once), their count, their prices and their payments.
class TCustomOrdersTotalReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomOrdersTotalReportTable"); }

    // The field "Orders".
    TTlmRefsField *OrderIDs() const { return FOrders; }
    TTlmIntegerField *OrderCount() const { return FOrderCount; }
    TTlmCurrencyField *OrdersPrice() const { return FOrdersPrice; }
    TTlmCurrencyField *OrdersPriceReceived() const { return FOrdersPriceReceived; }

    // On the row being edited or appended, for the current order of
    // AOrders: its identifier into the row's orders, and its Price and
    // PriceReceived into the sums when they are not zero, only when the
    // order is new to the row (an order met twice is summed once). The
    // sums are written at once; a row's orders are gathered in memory and
    // written into Orders (and so OrderCount) once, when the build ends:
    // a row of tens of thousands of orders is not rewritten per order.
    void AddCurrentOrder(TOrdersTable *AOrders);

protected:
    void CreateFields() override;
    // The key fields, first of all; none here.
    virtual void CreateKeyFields() {}
    // Writes the orders each row gathered (when the build finished) and
    // forgets them.
    void DoBuildEnd(bool AFinished) override;

private:
    TTlmRefsField *FOrders = nullptr;
    TReportRowRefs FRowOrders;
    TTlmIntegerField *FOrderCount = nullptr;
    TTlmCurrencyField *FOrdersPrice = nullptr;
    TTlmCurrencyField *FOrdersPriceReceived = nullptr;
};

// The shown names of a lookup of a table that may be missing (nullptr
// without the table), and its macro (nothing without the table).
TTlmStringField *LookupName(const TLookupOrRef &ALookup);
TTlmStringField *LookupNames(const TLookupArrOrRefs &ALookup);
void SetLookupMacro(const TLookupOrRef &ALookup, const QString &AMacro);
void SetLookupMacro(const TLookupArrOrRefs &ALookup, const QString &AMacro);
// The fields that are there, in order (the sort fields of a table whose
// lookups may lack their tables).
TTlmFieldDynArray PresentFields(std::initializer_list<TTlmField *> AFields);

// An integer field without bounds.
TTlmIntegerField *AddUnboundedIntegerField(TTlmTable *ATable, const QString &AName,
                                           const QString &ACaption, TTlmFieldOptions AOptions = {});
// The number of identifiers of a references field, summed in the footer and
// computed from it (empty while it holds none).
TTlmIntegerField *AddIDCountField(TTlmTable *ATable, const QString &AName, const QString &ACaption,
                                  TTlmRefsField *AIDs);

// The records of a table actual at some time in the period (open ends
// unbounded), in table order; with AReadable only those the user may read.
// None when the table is missing or off.
TIDs RecordsActualOnPeriod(TTlmTable *ATable, const TDatePeriod &APeriod, bool AReadable);
// Appends one row per identifier into ATable (under its update), the key
// field holding it; answers the row of each.
QHash<TID, qint32> AppendKeyRows(TTlmTable *ATable, TTlmRefField *AKey, const TIDs &AIDs);
// Makes the row the hash names for AKey current; false when there is none.
bool LocateKeyedRow(TTlmTable *ATable, const QHash<TID, qint32> &ARows, const TID &AKey);

// Adds AValue to a money field of the current row; a zero leaves it as it
// is (an empty field stays empty).
void AddReportMoney(TTlmCurrencyField *AField, TMoney AValue);
// Adds AValue to an integer field of the current row; 0 leaves it as it is.
void AddReportInteger(TTlmIntegerField *AField, qint64 AValue);

// The value of a field of the current record, empty when the field is
// missing or empty.
std::optional<TMoney> ReportOptionalMoney(TTlmCurrencyField *AField);
std::optional<double> ReportOptionalFloat(TTlmFloatField *AField);
std::optional<int> ReportOptionalPercent(TTlmPercentField *AField);

// Spreads an order's received money over its lines (each reached through
// ALine, with Kind, Summ and SummReceived): every refund (a negative
// amount) gets its amount and gives its size back to spread; then the lines
// in kind order (lines of one kind keep their order) take what is left, up
// to their amount, until nothing is left. Nothing without received money.
template <class TLines, class TLineOf>
void SpreadReceivedOverLines(std::optional<TMoney> AReceived, TLines &ALines, TLineOf ALine)
{
    TMoney left = AReceived.value_or(TMoney());
    if (left <= TMoney())
        return;
    std::stable_sort(ALines.begin(), ALines.end(), [&ALine](const auto &A, const auto &B) {
        return ALine(A).Kind < ALine(B).Kind;
    });
    for (auto &element : ALines) {
        auto &line = ALine(element);
        if (line.Summ && *line.Summ < TMoney()) {
            line.SummReceived = *line.Summ;
            left -= *line.Summ;
        }
    }
    for (auto &element : ALines) {
        if (left <= TMoney())
            break;
        auto &line = ALine(element);
        if (!line.Summ || *line.Summ < TMoney())
            continue;
        line.SummReceived = std::min(*line.Summ, left);
        left -= *line.Summ;
    }
}

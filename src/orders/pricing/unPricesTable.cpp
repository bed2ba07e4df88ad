/*
 * Finds the tariff row that prices a record's field on a date and works out the value of one piece
 * from it. A value call first gets a row number from FindPeriodRow, then passes it to ValueOnRow,
 * which evaluates the row's parsed tariff. Both steps use an index stamped with the table version
 * and record count. Nothing clears it on a change; the next lookup sees a different stamp and
 * rebuilds it. While the table is being changed, rows are found by walking the records and texts
 * are parsed for each call.
 */
#include "orders/pricing/unPricesTable.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "orders/pricing/unPrices.h"

#include <QHash>

#include <algorithm>
#include <vector>

TTlmTable *PricesTable = nullptr;

void TPricesTable::Create()
{
    SetTableCaption(QStringLiteral("Тарифы"));
    SetImageIndex(84);
    SetImageIndex40(4);
    TTlmTable::Create();
}

void TPricesTable::CreateFields()
{
    TTlmTable::CreateFields();
    FTableAndFieldName = AddStringField(QStringLiteral("TableAndFieldName"),
                                        QStringLiteral("Таблица и поле"), {foRequired});
    FValueActualFrom = AddDateField(QStringLiteral("ValueActualFrom"),
                                    QStringLiteral("Действует с даты"), {foRequired});
    // No target table is given, because the record may belong to any priced table; the text in
    // TableAndFieldName tells which one.
    FRefID = AddRefField(QStringLiteral("RefID"), QStringLiteral("Запись"), nullptr, {foRequired});
    FPeriodValues =
        AddStringField(QStringLiteral("PeriodValues"), QStringLiteral("Значение"), {foRequired});
    SetSortFieldsByDefault({FTableAndFieldName, FValueActualFrom});
}

// Table "Rooms" and field "Price" give "Rooms.Price". Stored rows are matched by this exact text,
// so another format, or a renamed table or field, would no longer find them.
QString TPricesTable::GetTableAndFieldName(TTlmFieldHostTable *ATable, TTlmField *AField)
{
    return ATable->TableName() + QLatin1Char('.') + AField->FieldName();
}

// The rows of one table, field and record: in record order, and sorted by
// date then record.
struct TPricesIndexRow {
    TDateTime Date;
    qint32 Row;
};
struct TPricesIndexKey {
    std::vector<TPricesIndexRow> InOrder;
    std::vector<TPricesIndexRow> ByDate;
    bool AnyWithoutDate = false; // a date of 0 or before
};

struct TPricesTable::TIndex {
    int Version = -1;
    // No table has -1 records, so a fresh index fails the stamp check and is built at its first
    // use.
    qint32 Count = -1;
    QHash<QString, TPricesIndexKey> Keys;
    // An empty slot means the row's text has not been parsed yet; ParsedRow fills it on demand.
    std::vector<std::unique_ptr<TPricesTableDateItem>> Parsed; // by row
};

// The constructor and destructor are defined here because the unique_ptr member needs the full
// TIndex, which the header only declares.
TPricesTable::TPricesTable() = default;
TPricesTable::~TPricesTable() = default;

namespace
{
// The line break keeps the two parts apart: without it "AB" with "C" and "A" with "BC" would share
// one key.
QString PricesIndexKey(const QString &ATableAndField, const TID &AID)
{
    return ATableAndField + QLatin1Char('\n') + AID;
}
} // namespace

// More notify locks than read locks means that something other than a reader holds the table. With
// 2 and 2 the index answers; with 3 and 2 the lookups walk the records instead.
bool TPricesTable::IndexServes() const
{
    return !IsEditing() && !IsInserting() && NotifyLockCount() <= ReadLockCount();
}

void TPricesTable::PrepareIndex()
{
    if (IndexServes())
        CurrentIndex();
}

// Call it only when IndexServes() holds, as both callers check. A rebuild frees the parsed
// tariffs, so pointers got earlier from TariffOnDate end here.
TPricesTable::TIndex &TPricesTable::CurrentIndex()
{
    if (!FIndex)
        FIndex = std::make_unique<TIndex>();
    TIndex &index = *FIndex;
    const qint32 count = RecordCount();
    if (index.Version == TableVersion() && index.Count == count)
        return index;
    TTableReadLock lock(this);
    TTlmField::PrepareWholePass({FTableAndFieldName, FValueActualFrom, FRefID});
    index.Keys.clear();
    // Clearing before the resize matters: resize alone would keep old parsed tariffs at row
    // numbers that may now hold other texts.
    index.Parsed.clear();
    index.Parsed.resize(size_t(count));
    for (qint32 row = 0; row < count; ++row) {
        TPricesIndexKey &key = index.Keys[PricesIndexKey(FTableAndFieldName->TextAt(row),
                                                           FRefID->TextAt(row))];
        const TDateTime date = FValueActualFrom->ValueAt(row);
        key.InOrder.push_back({date, row});
        // One row without a date sends every lookup of this key through the slower loop in
        // FindPeriodRow.
        key.AnyWithoutDate = key.AnyWithoutDate || date <= 0;
    }
    for (TPricesIndexKey &key : index.Keys) {
        key.ByDate = key.InOrder;
        // The sort must be stable: rows of equal date stay in record order, so the first of them
        // is the one the record walk would choose.
        std::stable_sort(key.ByDate.begin(), key.ByDate.end(),
                         [](const TPricesIndexRow &a, const TPricesIndexRow &b) {
                             return a.Date < b.Date;
                         });
    }
    // Stamped last, so a build cut short by an exception does not pass for a current index.
    index.Version = TableVersion();
    index.Count = count;
    return index;
}

qint32 TPricesTable::FindPeriodRow(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID,
                                   TDateTime AOnDate)
{
    const QString key = GetTableAndFieldName(ATable, AField);
    if (!IndexServes())
        return ScanPeriodRow(key, AID, AOnDate);
    const TIndex &index = CurrentIndex();
    const auto it = index.Keys.constFind(PricesIndexKey(key, AID));
    if (it == index.Keys.constEnd())
        return -1;
    const TPricesIndexKey &rows = *it;
    if (rows.AnyWithoutDate) {
        // The rule of the walk, rows without a date included: the latest date
        // not after the day, the first row of that date, except that a row
        // without a date gives way to any later one.
        qint32 result = -1;
        TDateTime bestDate = 0;
        // Dates 0, 10 and 10 asked for day 12: the first row is taken but bestDate stays 0, the
        // second replaces it, and the third is not later than 10, so the second row wins.
        for (const TPricesIndexRow &row : rows.InOrder)
            if (row.Date <= AOnDate && (bestDate == 0 || row.Date > bestDate)) {
                result = row.Row;
                bestDate = row.Date;
            }
        return result;
    }
    // Dates 10, 20, 20 and 30 asked for day 25: the upper bound stops at 30, the row before it
    // gives the date 20, and the lower bound goes back to the first row of that date.
    const auto after = std::upper_bound(
        rows.ByDate.begin(), rows.ByDate.end(), AOnDate,
        [](TDateTime ADate, const TPricesIndexRow &ARow) { return ADate < ARow.Date; });
    if (after == rows.ByDate.begin())
        return -1;
    const TDateTime date = (after - 1)->Date;
    const auto first = std::lower_bound(
        rows.ByDate.begin(), after, date,
        [](const TPricesIndexRow &ARow, TDateTime ADate) { return ARow.Date < ADate; });
    return first->Row;
}

// Applies the same date rule as the loop for rows without a date, but on the live field values. It
// starts at the record Locate2 finds, so it relies on that being the first match.
qint32 TPricesTable::ScanPeriodRow(const QString &AKey, const TID &AID, TDateTime AOnDate)
{
    qint32 result = -1;
    TDateTime bestDate = 0;
    TTableReadLock lock(this);
    if (!Locate2(FRefID, FTableAndFieldName, TVariant(AID), TVariant(AKey)))
        return result;
    for (qint32 row = CurrentRecordIndex(); row < RecordCount(); ++row) {
        SetCurrentRecordIndex(row);
        if (FRefID->Value() != AID || FTableAndFieldName->Value() != AKey)
            continue;
        const TDateTime date = FValueActualFrom->Value();
        if (date <= AOnDate && (bestDate == 0 || date > bestDate)) {
            result = row;
            bestDate = date;
        }
    }
    return result;
}

QString TPricesTable::FindPeriodValues(TTlmFieldHostTable *ATable, TTlmField *AField,
                                       const TID &AID, TDateTime AOnDate)
{
    const qint32 row = FindPeriodRow(ATable, AField, AID, AOnDate);
    if (row < 0)
        return QString();
    FPeriodValues->PrepareWholePass();
    return FPeriodValues->TextAt(row);
}

// Row -1 gives Null. The thing index -1 and count 0 are fillers, since the callers here price
// days, hours or months.
TVariant TPricesTable::ValueOnRow(qint32 ARow, const TDateTimePeriod &APeriod,
                                  TDateTime AOnDateTime, TPriceFieldMode AMode)
{
    if (ARow < 0)
        return TVariant();
    FPeriodValues->PrepareWholePass();
    // A parsed tariff is kept with the index, which goes when the table
    // changes; outside the index (while the table changes) it is parsed anew.
    if (const TPricesTableDateItem *parsed = ParsedRow(ARow))
        return parsed->ValueOn(APeriod, AOnDateTime, AMode, -1, 0);
    return ValueOnText(FPeriodValues->TextAt(ARow), APeriod, AOnDateTime, AMode);
}

// Does not build the index; FindPeriodRow has done so when it could. nullptr tells the caller to
// parse the text itself. ARow must be a valid row, and the index keeps ownership of the result.
const TPricesTableDateItem *TPricesTable::ParsedRow(qint32 ARow)
{
    if (!FIndex || FIndex->Version != TableVersion() || FIndex->Count != RecordCount() ||
        !IndexServes())
        return nullptr;
    std::unique_ptr<TPricesTableDateItem> &parsed = FIndex->Parsed[size_t(ARow)];
    if (!parsed) {
        FPeriodValues->PrepareWholePass();
        parsed = std::make_unique<TPricesTableDateItem>();
        parsed->SetAsPackedString(FPeriodValues->TextAt(ARow));
    }
    return parsed.get();
}

// The caller must keep AScratch alive as long as it uses the result, which may point into it.
const TPricesTableDateItem *
TPricesTable::TariffOnDate(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID,
                           TDateTime AOnDate, std::unique_ptr<TPricesTableDateItem> &AScratch)
{
    const qint32 row = FindPeriodRow(ATable, AField, AID, AOnDate);
    if (row < 0)
        return nullptr;
    FPeriodValues->PrepareWholePass();
    // An empty text counts as no tariff, just as ValueOnText answers Null for it.
    if (FPeriodValues->TextAt(row).isEmpty())
        return nullptr;
    if (const TPricesTableDateItem *parsed = ParsedRow(row))
        return parsed;
    AScratch = std::make_unique<TPricesTableDateItem>();
    AScratch->SetAsPackedString(FPeriodValues->TextAt(row));
    return AScratch.get();
}

TVariant TPricesTable::ValueOnText(const QString &AText, const TDateTimePeriod &APeriod,
                                   TDateTime AOnDateTime, TPriceFieldMode AMode)
{
    if (AText.isEmpty())
        return TVariant();
    TPricesTableDateItem item;
    item.SetAsPackedString(AText);
    return item.ValueOn(APeriod, AOnDateTime, AMode, -1, 0);
}

TVariant TPricesTable::ValueOnDate(TTlmFieldHostTable *ATable, TTlmField *AField, const TID &AID,
                                   TDateTime AOnDate)
{
    return ValueOnDateInDaysPeriod(ATable, AField, AID, AOnDate, AOnDate, AOnDate);
}

TVariant TPricesTable::ValueOnDateInDaysPeriod(TTlmFieldHostTable *ATable, TTlmField *AField,
                                               const TID &AID, TDateTime AFrom, TDateTime ATo,
                                               TDateTime AOnDate)
{
    return ValueOnRow(FindPeriodRow(ATable, AField, AID, AOnDate), {AFrom, ATo}, AOnDate, pfmDays);
}

// The row is chosen by the day alone, while the full moment goes on to the tariff, whose items can
// be bound to hours of the day.
TVariant TPricesTable::ValueOnDateInHoursPeriod(TTlmFieldHostTable *ATable, TTlmField *AField,
                                                const TID &AID, const TDateTimePeriod &APeriod,
                                                TDateTime AOnDateTime)
{
    return ValueOnRow(FindPeriodRow(ATable, AField, AID, DateOf(AOnDateTime)), APeriod,
                      AOnDateTime, pfmHours);
}

TVariant TPricesTable::ValueOnDateInMonthsPeriod(TTlmFieldHostTable *ATable, TTlmField *AField,
                                                 const TID &AID, TDateTime AFrom, TDateTime ATo,
                                                 TDateTime AOnDate)
{
    return ValueOnRow(FindPeriodRow(ATable, AField, AID, AOnDate), {AFrom, ATo}, AOnDate,
                      pfmMonths);
}

void RegisterPricesTable()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before Add, so a call made again from within it returns at once.
    registered = true;
    TableDescriptors().Add(&PricesTable, TableCreatorOf<TPricesTable>(), {},
                           QStringLiteral("Prices"), QStringLiteral("T"));
}

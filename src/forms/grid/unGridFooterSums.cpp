#include "forms/grid/unGridFooterSums.h"

#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTable.h"

#include <QSet>

#include <type_traits>

namespace
{

// Each row's value through the field's typed reader, handed to AAdd (false
// stops the walk: nothing is returned). Where a value is made on reading it
// (a calculated value not yet computed, a kept block not yet decoded) or a
// group must be asked, the row becomes the current record and the value is
// made as a read of it makes it; otherwise the values are read by row alone.
// Money a calculation tells how to make by row from its sources is not made
// at the record: a row not yet computed is summed as computing it would
// store it, and left as it was.
template <class TField, class TAdd>
bool GridFooterWalkTyped(TTlmTable *ATable, TField *AField, TGridFooterRows &ARows, int &ACount,
                         TAdd &&AAdd)
{
    const bool grouped = ATable->HasFooterGroups(AField);
    // Rows the table tells by row to be in no group are not asked; the
    // table is asked of each row once for all the footer's columns.
    if (grouped && !ARows.GroupsAsked) {
        ARows.GroupsAsked = true;
        ARows.GroupsByRow = ATable->PrepareFooterGroupRows();
        if (ARows.GroupsByRow) {
            ARows.MayGroup.resize(ARows.Rows.size());
            for (size_t i = 0; i < ARows.Rows.size(); ++i)
                ARows.MayGroup[i] = ATable->FooterGroupPossibleAt(ARows.Rows[i]);
        }
    }
    const bool groupRows = grouped && ARows.GroupsByRow;
    const TTlmCustomFieldCellCalc *calc = AField->Calc();
    const bool byRow = !AField->DeferredData() && !AField->HasUnreadableValues() &&
                       (!calc || calc->AllCalculated());
    const TTlmFieldCalcByEvent *fromSources = nullptr;
    if constexpr (std::is_same_v<TField, TTlmCurrencyField>)
        if (!byRow && AField->CalcByEvent() && AField->CalcByEvent()->MoneyByRowReady())
            fromSources = AField->CalcByEvent();
    QSet<TID> groups;
    for (size_t i = 0; i < ARows.Rows.size(); ++i) {
        const qint32 row = ARows.Rows[i];
        const bool askGroup = grouped && (!groupRows || ARows.MayGroup[i]);
        if ((!byRow && !fromSources) || askGroup) {
            ATable->SetCurrentRecordIndex(row);
            if (askGroup) {
                if (const TID group = ATable->CurrentFooterGroup(AField); !group.isEmpty()) {
                    if (groups.contains(group))
                        continue;
                    groups.insert(group);
                }
            }
            if (!fromSources)
                AField->BeforeValueAccess();
        }
        if constexpr (std::is_same_v<TField, TTlmCurrencyField>) {
            if (fromSources && !fromSources->Calculated(row)) {
                const std::optional<TMoney> value = fromSources->MoneyByRow(row);
                if (!value)
                    continue;
                ++ACount;
                if (!AAdd(*value))
                    return false;
                continue;
            }
        }
        if (!AField->HasValueAt(row))
            continue;
        ++ACount;
        if (!AAdd(AField->ValueAt(row)))
            return false;
    }
    return true;
}

} // namespace

std::optional<TGridFooterSum> GridFooterTypedSum(TTlmTable *ATable, TTlmField *AField,
                                                 TGridFooterRows &ARows)
{
    TGridFooterSum result;
    bool walked = false;
    if (auto *money = dynamic_cast<TTlmCurrencyField *>(AField)) {
        result.IsMoney = true;
        qint64 raw = 0;
        walked = GridFooterWalkTyped(ATable, money, ARows, result.Count, [&](TMoney AValue) {
            return !__builtin_add_overflow(raw, AValue.Raw(), &raw);
        });
        result.Money = TMoney::FromRaw(raw);
    } else if (auto *whole = dynamic_cast<TTlmCustomIntegerField *>(AField)) {
        qint64 sum = 0;
        walked = GridFooterWalkTyped(ATable, whole, ARows, result.Count, [&](qint32 AValue) {
            sum += AValue;
            return true;
        });
        result.Number = double(sum);
    } else if (auto *number = dynamic_cast<TTlmCustomFloatField *>(AField)) {
        walked = GridFooterWalkTyped(ATable, number, ARows, result.Count, [&](double AValue) {
            result.Number += AValue;
            return true;
        });
    }
    if (!walked)
        return std::nullopt;
    return result;
}

TMoney GridFooterMoneyAverage(TMoney ASum, int ACount)
{
    if (ACount <= 0)
        return {};
    const qint64 raw = ASum.Raw();
    qint64 quotient = raw / ACount;
    const qint64 rest = raw % ACount; // the sign of raw
    // Twice the rest against the count: past the half rounds away from zero,
    // the half itself to the even neighbour.
    const qint64 twice = 2 * (rest < 0 ? -rest : rest);
    if (twice > ACount || (twice == ACount && quotient % 2 != 0))
        quotient += raw < 0 ? -1 : 1;
    return TMoney::FromRaw(quotient);
}

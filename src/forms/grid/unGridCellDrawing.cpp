// The rules of drawing a data cell.
#include "forms/grid/unGridCellDrawing.h"

#include "base/values/cuPeriods.h"
#include "controls/paint/baColors.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmCustomTable.h"
#include "forms/grid/unGridHitTest.h"

#include <algorithm>

QColor GridDarker(const QColor &AColor, int ADelta)
{
    return QColor(std::max(0, AColor.red() - ADelta), std::max(0, AColor.green() - ADelta),
                  std::max(0, AColor.blue() - ADelta), AColor.alpha());
}

bool GridDarkSortApplies(bool AColumnSorted, bool ASettingOn, int AVisibleColumns)
{
    return AColumnSorted && ASettingOn && AVisibleColumns > 1;
}

bool GridIsGroupedSortField(TTlmField *AField)
{
    if (!AField)
        return false;
    const bool kind = dynamic_cast<TTlmCustomStringField *>(AField) ||
                      dynamic_cast<TTlmBooleanField *>(AField) ||
                      dynamic_cast<TTlmDateField *>(AField);
    if (!kind)
        return false;
    // Asked for every row and cell painted: the rule looks at the key only
    // when the table has one, so the walk stops at the second.
    QStringList keys;
    // No field made on first need is a key (see MadeFieldCount).
    if (auto *table = dynamic_cast<TTlmCustomTable *>(AField->Table()))
        for (int i = 0; i < table->MadeFieldCount() && keys.size() < 2; ++i)
            if (table->MadeFields(i)->Options().Contains(foKey))
                keys << table->MadeFields(i)->FieldName();
    return GridIsGroupingFieldName(AField->Caption(), AField->FieldName(), keys);
}

bool GridGroupedLinesApply(bool AGridAllows, bool ASettingOn, TTlmField *AFirstSortField)
{
    return AGridAllows && ASettingOn && GridIsGroupedSortField(AFirstSortField);
}

bool GridBlankRepeatedValue(bool ARequiredDateFirstSort, bool ATopRow, const QString &AValue,
                            const QString &APreviousValue)
{
    return ARequiredDateFirstSort && !ATopRow && AValue == APreviousValue;
}

QString GridWeekdayText(const QDate &ADate)
{
    return ShortDayNames().value(ADate.dayOfWeek() - 1);
}

QColor GridWeekdayColor(const QDate &ADate)
{
    const bool weekend = ADate.dayOfWeek() >= Qt::Saturday;
    // $00BBGGRR, as the program's colours are written.
    return ToQColor(TColor(weekend ? 0x8959DB : 0xC0C0C0));
}

QLine GridLinkUnderline(const QRect &ACell, int ABaselineY)
{
    return QLine(ACell.left() + 3, ABaselineY, ACell.left() + 14, ABaselineY);
}

#pragma once
// Price packets: the tariffs of one priced field of one record as they travel
// between the tariff table and the tariff dialog (one item per valid-from
// date, each with its packed tariff text), their text on the clipboard (the
// knot "Prices") and the short display text the priced field keeps.
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "engine/fields/unTlmPricesField.h"

#include <QList>
#include <QString>

class TTlmTable;
class TTlmField;
class TPricesTableDateItem;

struct TPricePackItem {
    TDateTime ActualFrom = 0;
    QString PeriodValues;
};
using TPricePacket = QList<TPricePackItem>;

// The rows of the tariff table for AField of record AID, in table order.
TPricePacket LoadPricePacket(TTlmTable *ATable, TTlmField *AField, const TID &AID);
// Replaces those rows by the packet's, in one transaction, and writes one
// user-action entry (code 5) for the whole change.
void SavePricePacket(TTlmTable *ATable, TTlmField *AField, const TID &AID,
                     const TPricePacket &APacket);

// Stores an accepted packet in one transaction: the rows of the tariff table,
// then the display text in record AID when it is still there.
void StorePricePacketForField(TTlmTable *ATable, TTlmPricesField *AField, const TID &AID,
                              const TPricePacket &APacket, const QString &AValueStr);

// The clipboard text of a packet: the knot "Prices" with one "Item" (Date,
// Values) per period.
QString PricePacketToKnotText(const TPricePacket &APacket);
// Reads a clipboard text; a text that is no knot "Prices", or whose tariffs
// do not read, raises "Буфер обмена не содержит данных в требуемом
// формате"; a tariff with a value no money amount holds raises "Буфер обмена
// содержит цену вне допустимого диапазона".
TPricePacket PricePacketFromKnotText(const QString &AText);
extern const QString PricesClipboardFormatMessage;
extern const QString PricesClipboardRangeMessage;

// One value as the dialogs show it: a number for percentage fields (with "%"
// when AWithUnit), else a money text (with the currency when AWithUnit; a
// value beyond money's range as a plain number); empty for an empty value.
QString PriceValueText(const TVariant &AValue, bool AIsPercent, bool AWithUnit);
// The display text of the dialog's periods: empty without periods, one "*"
// per period for two or more; for one period its value (the lowest and the
// highest weekday value joined by "-", the unit after the highest) and one
// "+" per special condition.
QString PricesDisplayText(const QList<const TPricesTableDateItem *> &AItems, bool AIsPercent);

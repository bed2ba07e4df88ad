/*
 * Builds the fields of a table of invoice lines, keeps the amounts of a line up to date and
 * rewrites lines when they are merged or when negative ones are spread. Price and Count feed
 * PreSumm, and PreSumm with both discounts feeds Summ, through calculation events rather than
 * direct calls. AddRecordUnited searches for a matching line with SameLine and falls back to
 * AddRecord. ExtractNegatives starts from the calculated Summ and writes its results back as new
 * prices. The helpers work on the table's current line, so the table must be positioned, and an
 * edit opened, before they write values.
 */
#include "model/money/unCustomInvoiceItemsTable.h"

#include "base/values/cuLocalization.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"

namespace
{

constexpr TLocalizedString sCustomInvoiceItemsName{u"Name", u"Наименование"};
constexpr TLocalizedString sMeasure{u"Measure", u"Единица измерения"};
constexpr TLocalizedString sCustomInvoiceItemsCount{u"Count", u"Количество"};

// Handed to NeedModule in CreateFields, one number each for the service, promo code, agent fee and
// balance top-up kinds.
constexpr int kCustomInvoiceItemsServices = 1073741824;
constexpr int kPromoCodes = 33;
constexpr int kAgents = 8388607;
constexpr int kClientBalance = 47;

// The payment-object attribute of fiscal receipts, values 1 to 26.
const char16_t *const ReceiptObjectTypes[] = {
    u"Товар",
    u"Подакцизный товар",
    u"Работа",
    u"Услуга",
    u"Ставка азартной игры",
    u"Выигрыш азартной игры",
    u"Лотерейный билет",
    u"Выигрыш лотереи",
    u"Предоставление РИД",
    u"Платеж",
    u"Агентское вознаграждение",
    u"Выплата",
    u"Иной предмет расчета",
    u"Имущественное право",
    u"Внереализационный доход",
    u"Иные платежи и взносы",
    u"Торговый сбор",
    u"Курортный сбор",
    u"Залог",
    u"Расход",
    u"Взносы на ОПС ИП",
    u"Взносы на ОПС",
    u"Взносы на ОМС ИП",
    u"Взносы на ОМС",
    u"Взносы на ОСС",
    u"Платеж казино",
};

// A Variant of a nullable field's value with Null for none, so that two
// lines compare equal exactly when both have no value or the same one.
TVariant ValueOf(TTlmField *AField)
{
    return AField->IsNull() ? TVariant() : AField->AsVariant();
}

} // namespace

TMoney MoneyOrZero(TTlmCurrencyField *AField)
{
    return AField->IsNull() ? TMoney() : AField->Value();
}

// The product is taken in 128 bits because a raw amount times a numerator can exceed 64. A raw
// unit is a hundredth of a cent, hence the extra 100 in the divisor and the final × 100.
// ADenominator must be positive: zero cannot divide, and the rounding expects the sign to sit in
// n.
TMoney MoneyMulDivToCents(TMoney AValue, qint64 ANumerator, qint64 ADenominator)
{
    // Cents = raw × num / (den × 100), rounded half away from zero.
    const __int128 n = __int128(AValue.Raw()) * ANumerator;
    const __int128 d = __int128(ADenominator) * 100;
    // Integer division cuts towards zero, so half the divisor is added with the sign of n: raw
    // 12350 at 1/1 gives (12350 + 50) / 100 = 124 cents, and raw −12350 gives −124.
    const __int128 cents = n >= 0 ? (n + d / 2) / d : (n - d / 2) / d;
    return TMoney::FromRaw(qint64(cents * 100));
}

void TCustomInvoiceItemsTable::Create()
{
    TTlmTable::Create();
    // The sort refers to fields that must already be created, so it is set after the base Create.
    SetSortFieldsByDefault({FKind, FSort, FItemName});
}

void TCustomInvoiceItemsTable::CreateFields()
{
    TTlmTable::CreateFields();
    FKey = AddStringField(QStringLiteral("Key"), QString(), {foHidden});
    FKind = AddEnumField(QStringLiteral("Kind"), QString(), {foHideByDefault});
    TEnum &kinds = FKind->Enum();
    kinds.Add(iikPrePayment, 107, QStringLiteral("Предоплата"));
    kinds.Add(iikMain, -1, QStringLiteral("Основная позиция"));
    kinds.Add(iikSpecial, -1, QStringLiteral("Особая запись"));
    kinds.Add(iikService, 45, QStringLiteral("Услуга или товар")).NeedModule(kCustomInvoiceItemsServices);
    kinds.Add(iikDiscount, 140, QStringLiteral("Скидка"));
    kinds.Add(iikPromoCode, 140, QStringLiteral("Промокод")).NeedModule(kPromoCodes);
    kinds.Add(iikAgentFee, 30, QStringLiteral("Агентское вознаграждение")).NeedModule(kAgents);
    kinds.Add(iikBalanceTopUp, 107, QStringLiteral("Пополнение баланса"))
        .NeedModule(kClientBalance);
    FReceiptObjectType = AddEnumField(QStringLiteral("ReceiptObjectType"),
                                      QStringLiteral("Признак предмета расчета"),
                                      {foHideByDefault});
    AddReceiptObjectTypeItems(FReceiptObjectType->Enum());
    FReceiptDepartment = AddIntegerField(QStringLiteral("ReceiptDepartment"),
                                         QStringLiteral("Номер отдела"), {foHideByDefault}, 0, 0);
    FSort = AddStringField(QStringLiteral("Sort"), QString(), {foHidden});
    CreateGeneralFields();
}

void TCustomInvoiceItemsTable::CreateGeneralFields()
{
    FUniteName = AddStringField(QStringLiteral("UniteName"), QString(), {foHidden});
    FItemName = AddStringField(QStringLiteral("Name"), LoadLocalizedString(sCustomInvoiceItemsName), {foWidthLonger});
    FItemName->SetMacro(QStringLiteral("NAME"));
    SetDisplayNameField(FItemName);
    FMeasure = AddStringField(QStringLiteral("Measure"), LoadLocalizedString(sMeasure),
                              {foWidthSmall, foAlignCenter});
    FMeasure->SetMacro(QStringLiteral("MEASURE"));
    FCount = AddFloatField(QStringLiteral("Count"), LoadLocalizedString(sCustomInvoiceItemsCount));
    FCount->SetMacro(QStringLiteral("COUNT"));
    FPrice = AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Цена"));
    FPrice->SetMacro(QStringLiteral("PRICE"));
    FDiscountPercent = AddPercentField(QStringLiteral("Discount"), QStringLiteral("Скидка"));
    FDiscountPercent->SetMacro(QStringLiteral("DISCOUNT"));
    FDiscountFixed = AddCurrencyField(QStringLiteral("DiscountFixed"),
                                      QStringLiteral("Скидка фиксированная"), {foWidthSmall});
    FDiscountFixed->SetMacro(QStringLiteral("DISCOUNTFIXED"));
    FPreSumm = AddCurrencyField(QStringLiteral("PreSumm"), QStringLiteral("Сумма без учета скидки"),
                                {foHideByDefault, foFooterSummary});
    FPreSumm->SetMacro(QStringLiteral("PRESUMM"));
    // The source list takes the field pointers as they are now, so Price and Count have to be
    // created above this line. The same holds for PreSumm and the discounts in the list of Summ
    // below.
    FPreSumm->InitCalcByEvent({FPrice, FCount}, [this] { CalcPreSumm(); });
    FSumm = AddCurrencyField(QStringLiteral("Summ"), QStringLiteral("Сумма"), {foFooterSummary});
    FSumm->SetMacro(QStringLiteral("SUMM"));
    FSumm->InitCalcByEvent({FPreSumm, FDiscountPercent, FDiscountFixed}, [this] { CalcSumm(); });
}

// Discounts are left to CalcSumm. When the calculation gives no value, PreSumm stays as it was.
void TCustomInvoiceItemsTable::CalcPreSumm()
{
    const TVariant amount = CalcDiscountedAmount(FPrice, FCount, nullptr, nullptr);
    if (!amount.IsNull())
        FPreSumm->SetAsVariant(amount);
}

// The percent comes off first, the fixed discount after it: 200.00 with 10 % and 5.00 fixed gives
// 200 × 90 / 100 = 180.00, then 175.00. A line with only a fixed discount of 5.00 ends at −5.00,
// which ExtractNegatives then treats as a negative line.
void TCustomInvoiceItemsTable::CalcSumm()
{
    const bool hasPre = !FPreSumm->IsNull();
    const bool hasFixed = !FDiscountFixed->IsNull();
    // With neither a base amount nor a fixed discount there is nothing to calculate, and Summ is
    // left alone instead of being set to zero.
    if (!hasPre && !hasFixed)
        return;
    TMoney summ = MoneyOrZero(FPreSumm);
    const int percent = FDiscountPercent->IsNull() ? 0 : FDiscountPercent->Value();
    if (summ != TMoney() && percent != 0)
        summ = MoneyMulDivToCents(summ, 100 - percent, 100);
    FSumm->SetValue(summ - MoneyOrZero(FDiscountFixed));
}

// Needs a line that is being appended or edited. PreSumm and Summ are left out because they are
// calculated from the copied values; the receipt object type and department are not carried over
// either.
void TCustomInvoiceItemsTable::CopyGeneralValues(TCustomInvoiceItemsTable *ASource)
{
    FKey->Copy(ASource->FKey);
    FKind->Copy(ASource->FKind);
    FSort->Copy(ASource->FSort);
    FUniteName->Copy(ASource->FUniteName);
    FItemName->Copy(ASource->FItemName);
    FMeasure->Copy(ASource->FMeasure);
    FCount->Copy(ASource->FCount);
    FPrice->Copy(ASource->FPrice);
    FDiscountPercent->Copy(ASource->FDiscountPercent);
    FDiscountFixed->Copy(ASource->FDiscountFixed);
}

void TCustomInvoiceItemsTable::AddRecord(TCustomInvoiceItemsTable *ASource)
{
    TTableUpdateLock lock(this, false);
    Append();
    CopyGeneralValues(ASource);
    Post();
}

// With AByUniteName the name of this line is compared with the source's UniteName, which finds a
// line that already bears the shared name. Count and fixed discount are not compared because
// AddCountAndDiscount adds them up.
bool TCustomInvoiceItemsTable::SameLine(TCustomInvoiceItemsTable *ASource, bool AByUniteName)
{
    if (AByUniteName) {
        if (FItemName->Value() != ASource->FUniteName->Value())
            return false;
    } else if (FItemName->Value() != ASource->FItemName->Value()) {
        return false;
    }
    return ValueOf(FKind) == ValueOf(ASource->FKind) &&
           FMeasure->Value() == ASource->FMeasure->Value() &&
           ValueOf(FPrice) == ValueOf(ASource->FPrice) &&
           ValueOf(FDiscountPercent) == ValueOf(ASource->FDiscountPercent);
}

// Needs the line in edit mode. 3 units with 10.00 off and 2 units with 5.00 off become 5 units
// with 15.00 off; a missing value counts as 0. The equal price and percent checked by SameLine are
// what allow the counts to be added.
void TCustomInvoiceItemsTable::AddCountAndDiscount(TCustomInvoiceItemsTable *ASource)
{
    const double count = (FCount->IsNull() ? 0 : FCount->Value()) +
                         (ASource->FCount->IsNull() ? 0 : ASource->FCount->Value());
    FCount->SetValue(count);
    FDiscountFixed->SetValue(MoneyOrZero(FDiscountFixed) + MoneyOrZero(ASource->FDiscountFixed));
}

void TCustomInvoiceItemsTable::AddRecordUnited(TCustomInvoiceItemsTable *ASource)
{
    const bool byUniteName = !ASource->FUniteName->Value().isEmpty();
    TID found;
    // The first pass looks for the source's own name, the second for its unite name, so a line
    // with the same name is preferred.
    for (bool unite : {false, true}) {
        // An empty unite name would match lines that have no name, so the second pass is left out.
        if (unite && !byUniteName)
            break;
        bool stop = false;
        ForEachRead(
            [&] {
                if (SameLine(ASource, unite)) {
                    found = Cur();
                    // Ends the walk at the first match; the edit itself waits until the walk is
                    // over.
                    stop = true;
                }
            },
            feoNoSetWaitCursor, stop);
        if (!found.isEmpty()) {
            TTableUpdateLock lock(this, false);
            Locate(found);
            Edit();
            if (unite)
                FItemName->SetValue(ASource->FUniteName->Value());
            AddCountAndDiscount(ASource);
            Post();
            return;
        }
    }
    AddRecord(ASource);
}

// Collects and deletes the negative lines, lowers the positive ones, appends split-off units and
// last the rest. Amounts of 100, 50 and −120 give a total of 120: the first line drops to 0 and
// leaves a rest of 20, the second drops to 30, and 120 is returned. With only 100 and −120 a line
// of −20 is added and 100 is returned.
TMoney TCustomInvoiceItemsTable::ExtractNegatives()
{
    TMoney total;
    TIDs negatives;
    bool stop = false;
    ForEachRead(
        [&] {
            const TMoney summ = MoneyOrZero(FSumm);
            if (summ < TMoney()) {
                // Summ is below zero here, so subtracting it builds up a positive amount to
                // spread.
                total -= summ;
                negatives.append(Cur());
            }
        },
        feoNoSetWaitCursor, stop);

    TTableUpdateLock lock(this, false);
    // The first negative line names a rest that nothing could take.
    const TTlmFieldDynArray restFields{FKey,  FKind,     FReceiptObjectType, FReceiptDepartment,
                                       FSort, FUniteName, FItemName,         FMeasure};
    // Read before DeleteRecords, since the line is gone by the time the rest needs its values.
    QList<TVariant> restValues;
    if (!negatives.isEmpty() && Locate(negatives.first()))
        for (TTlmField *field : restFields)
            restValues.append(field->AsVariant());
    DeleteRecords(negatives, feoNoSetWaitCursor);

    TMoney rest = total;
    // A line whose amount its whole count does not divide into kopecks keeps
    // all units but one at the rounded price; the last unit, a line of its
    // own, takes what is left, so the lines add up to the amount exactly.
    struct TLastUnit {
        TID Line;
        TMoney Price;
    };
    QList<TLastUnit> lastUnits;
    ForEach(CollectAll(), [&] {
        // Summ already contains both discounts, so they can be cleared below without being lost.
        // It has to be read before the edit changes the price.
        const TMoney summ = MoneyOrZero(FSumm);
        TMoney amount = summ;
        if (rest > TMoney() && summ > TMoney()) {
            if (rest >= summ) {
                amount = TMoney();
                rest -= summ;
            } else {
                amount = summ - rest;
                rest = TMoney();
            }
        }
        const double count = FCount->IsNull() ? 0 : FCount->Value();
        // A missing or zero count cannot divide, so the whole amount stands as the price.
        TMoney price = amount;
        if (count != 0)
            price = TMoney::FromDouble(amount.ToDouble() / count).RoundToCents();
        const qint64 units = qint64(count);
        // Only whole counts above one are split. 100.00 for 3 units gives a price of 33.33 and a
        // last unit of 100.00 − 2 × 33.33 = 33.34, so the line keeps 2 units. For 90.00 the last
        // unit equals the price and the line stays in one piece.
        const bool whole = count > 1 && double(units) == count;
        const TMoney last = amount - TMoney::FromRaw(price.Raw() * (units - 1));
        Edit();
        if (whole && last != price) {
            FCount->SetValue(double(units - 1));
            // Queued instead of appended, because the walk still stands on this line.
            lastUnits.append({Cur(), last});
        }
        FPrice->SetValue(price.RoundToCents());
        FDiscountPercent->Clear();
        FDiscountFixed->Clear();
        Post();
    });
    const TTlmFieldDynArray lineFields{FKey,  FKind,      FReceiptObjectType, FReceiptDepartment,
                                       FSort, FUniteName, FItemName,          FMeasure};
    for (const TLastUnit &unit : lastUnits) {
        if (!Locate(unit.Line))
            continue;
        // Append moves on to a new line, so the values are taken from the original first.
        QList<TVariant> values;
        for (TTlmField *field : lineFields)
            values.append(field->AsVariant());
        Append();
        for (int i = 0; i < values.size(); ++i)
            lineFields[i]->SetAsVariant(values[i]);
        FCount->SetValue(1);
        FPrice->SetValue(unit.Price);
        Post();
    }

    // Added after the walk, so that the negative rest is not itself repriced.
    if (rest > TMoney()) {
        Append();
        for (int i = 0; i < restValues.size(); ++i)
            restFields[i]->SetAsVariant(restValues[i]);
        FCount->SetValue(1);
        FPrice->SetValue(-rest);
        FDiscountPercent->Clear();
        FDiscountFixed->Clear();
        Post();
    }
    // Counts just what the positive lines absorbed, as the rest went back into the table.
    return total - rest;
}

// The value is the position in the array plus one, so inserting or moving a caption renumbers
// those after it and changes the meaning of stored values.
void AddReceiptObjectTypeItems(TEnum &AEnum)
{
    int value = 1;
    for (const char16_t *caption : ReceiptObjectTypes)
        AEnum.Add(value++, -1, QString::fromUtf16(caption));
}

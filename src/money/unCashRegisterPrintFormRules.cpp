/*
 * Prepares the data behind a receipt print form, checks what was entered and turns it into receipt
 * lines. CashRegisterPrintFormStart picks the opening mode and price, while the list functions
 * supply the choices and a preview of the order. The entered values travel as text in
 * TCashRegisterPrintFormData, and no state is kept here between calls. The check for exceeding the
 * amount left can end in the offer of a prepayment, which rewrites that data. Nothing reaches the
 * caller's table until CashRegisterPrintFormApply, so the checks belong before it.
 */
#include "money/unCashRegisterPrintFormRules.h"

#include "base/formulas/cuVariant.h"
#include "base/process/cuEnum.h"
#include "base/process/cuLog.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/settings/unGenTable.h"

#include <algorithm>

namespace
{

constexpr TLocalizedString sCrpfMinutes{u"min.", u"мин."};
constexpr TLocalizedString sCrpfHours{u"h.", u"ч."};
constexpr TLocalizedString sCrpfDays{u"d.", u"сут."};

QString CrpfFlag(bool AValue)
{
    return AValue ? QStringLiteral("1") : QStringLiteral("0");
}

// True for the modes whose receipt is one typed line. In other modes the price and count texts are
// neither parsed nor written to a table.
bool CrpfLineShown(TCashRegisterPrintMode AMode)
{
    return AMode == crpmSale || AMode == crpmBack;
}

// The lines of a separate sale or a return: the one typed.
class TCrpfLine : public TCustomInvoiceItemsTable
{
};

// Replaces the whole content of the table with one line. The old lines are cleared before the
// price and count texts are parsed, so the texts should have passed CashRegisterPrintFormCheck
// first.
void CrpfFillLine(const TCashRegisterPrintFormData &AData, TCustomInvoiceItemsTable *AItems)
{
    TTableUpdateLock lock(AItems, true);
    AItems->Clear();
    AItems->Append();
    AItems->ReceiptObjectType()->SetValue(AData.ObjectType);
    AItems->Name()->SetValue(AData.Name);
    AItems->Price()->SetValue(TextToCurr(AData.Price));
    AItems->Count()->SetValue(TextToFloat(AData.Count));
    AItems->Measure()->SetValue(AData.Measure);
    AItems->Post();
}

} // namespace

TCashRegisterPrintFormStart
CashRegisterPrintFormStart(bool AGivenSumm, bool AByCard, bool ABack, TMoney ASumm, bool AHasItems,
                           const std::optional<TCashRegisterReceiptRoom> &ARoom)
{
    TCashRegisterPrintFormStart start;
    start.AllItemsEnabled = AHasItems;
    start.ByCard = AByCard;
    // A sale offered for a payment covers no more than is left to receipt,
    // a return for a refund no more than the refund left receipted; with
    // nothing left (it was printed once) none is offered.
    if (AGivenSumm && ARoom) {
        // With 500 asked and 300 left to receipt, the form opens with 300.
        ASumm = std::min(ASumm, ABack ? ARoom->BackOwed() : ARoom->SaleLeft());
        // With nothing left the code goes on as if no sum had been given: an order with lines
        // keeps the default mode, and one without lines opens as a sale with no price filled in,
        // even if a return was asked for.
        AGivenSumm = ASumm > TMoney();
    }
    if (AGivenSumm) {
        start.Mode = ABack ? crpmBack : crpmSale;
        start.Price = CurrToDisplayStr(ASumm, false, false);
    } else if (!AHasItems) {
        start.Mode = crpmSale;
    }
    return start;
}

QList<TCashRegisterObjectType> CashRegisterObjectTypes()
{
    TEnum types;
    AddReceiptObjectTypeItems(types);
    // The entry with number 0 and no caption comes first, so the enum's item 0 stands at position
    // 1.
    QList<TCashRegisterObjectType> list{{0, QString()}};
    for (int i = 0; i < types.Count(); ++i)
        list.append({types.Items(i).ID(), types.Items(i).Caption()});
    return list;
}

QStringList CashRegisterReceiptUnits()
{
    // The first unit is also the measure of a prepayment line, so reordering the list changes that
    // receipt.
    return {QStringLiteral("шт."),
            QStringLiteral("упак."),
            QStringLiteral("кг."),
            QStringLiteral("м."),
            QStringLiteral("л."),
            QStringLiteral("пара"),
            LoadLocalizedString(sCrpfMinutes),
            LoadLocalizedString(sCrpfHours),
            LoadLocalizedString(sCrpfDays),
            QStringLiteral("посещ."),
            QStringLiteral("услуга")};
}

// The order's own names come first and unchanged, then the custom names, one per line of the
// setting, trimmed and without blanks. Duplicates are kept.
QStringList CashRegisterReceiptNames(TCustomInvoiceItemsTable *AItems)
{
    QStringList names;
    if (AItems)
        AItems->ForEachRead([&] { names.append(AItems->Name()->Value()); }, {});
    if (TGenTable *gen = Gen(); gen && gen->CashRegisterReceiptCustomNames()) {
        // Held over both the move to the settings record and the reading of its text.
        TTableReadLock lock(gen);
        if (gen->Locate(GenRecordID))
            for (const QString &line :
                 gen->CashRegisterReceiptCustomNames()->Value().split(u'\n'))
                if (const QString name = line.trimmed(); !name.isEmpty())
                    names.append(name);
    }
    return names;
}

QString CashRegisterReceiptLinesText(TCustomInvoiceItemsTable *AItems, int AMaxLines)
{
    if (!AItems)
        return {};
    QStringList lines;
    qint64 count = 0;
    TMoney total;
    AItems->ForEachRead(
        [&] {
            ++count;
            const TMoney price = MoneyOrZero(AItems->Price());
            const double number = AItems->Count()->IsNull() ? 0.0 : AItems->Count()->Value();
            // The sums the receipt itself adds up.
            const TMoney sum = MoneyOrZero(AItems->Summ());
            // Added before the limit is tested, so the heading covers the whole order: with 7
            // lines and a limit of 5, it tells of 7 positions and their full sum, and the last
            // line mentions the other 2.
            total += sum;
            // Leaves only this line's callback; the pass goes on counting.
            if (count > AMaxLines)
                return;
            lines << QStringLiteral("%1: %2 \u00D7 %3 = %4")
                         .arg(AItems->Name()->Value().simplified(),
                              FloatToGeneralText(number, FormatSettings().DecimalSeparator),
                              CurrToDisplayStr(price, true, true), CurrToDisplayStr(sum, true, true));
        },
        {});
    if (count == 0)
        return {};
    if (count > AMaxLines)
        lines << QStringLiteral("… и ещё ") +
                     PluralCountText(count - AMaxLines, QStringLiteral("позиция"),
                                     QStringLiteral("позиции"), QStringLiteral("позиций"));
    return QStringLiteral("В чек ") +
           GetPluralForm(count, QStringLiteral("войдёт"), QStringLiteral("войдут"),
                         QStringLiteral("войдут")) +
           u' ' +
           PluralCountText(count, QStringLiteral("позиция"), QStringLiteral("позиции"),
                           QStringLiteral("позиций")) +
           QStringLiteral(" заказа на сумму ") + CurrToDisplayStr(total, true, true) +
           QStringLiteral(":\n") + lines.join(u'\n');
}

void CashRegisterPrintFormCheck(const TCashRegisterPrintFormData &AData)
{
    if (!CrpfLineShown(AData.Mode))
        return;
    // The results are dropped: the conversions run only so that unreadable text fails here, before
    // any table is changed.
    TextToCurr(AData.Price);
    TextToFloat(AData.Count);
}

// Returns an empty text when there is no objection, which includes having no room to compare with
// or no order table in the all-lines mode.
QString CashRegisterPrintFormOverReceived(const TCashRegisterPrintFormData &AData,
                                          TCustomInvoiceItemsTable *AItems,
                                          const std::optional<TCashRegisterReceiptRoom> &ARoom,
                                          TMoney APayment)
{
    if (!ARoom || (AData.Mode == crpmAllItems && !AItems))
        return {};
    const bool allItems = AData.Mode == crpmAllItems;
    // The sum the receipt will record: its lines', or the one line's.
    TCrpfLine line;
    // The typed line is put into a scratch table, so its sum comes from the same Summ field as an
    // order's and the caller's lines stay untouched.
    if (!allItems) {
        line.CreateIndependent({});
        CrpfFillLine(AData, &line);
    }
    TCustomInvoiceItemsTable *lines = allItems ? AItems : &line;
    TMoney total;
    {
        TTableReadLock lock(lines);
        lines->ForEachRead(
            [&] {
                if (!lines->Summ()->IsNull())
                    total += lines->Summ()->Value();
            },
            feoNoSetWaitCursor);
    }
    QString text = CashRegisterReceiptOverRoom(*ARoom, total, AData.Mode == crpmBack, allItems);
    if (text.isEmpty())
        return text;
    const auto money = [](TMoney AValue) { return CurrToDisplayStr(AValue, true, true); };
    // Only an order with a positive payment gets the question; a typed line or a zero payment gets
    // the refusal.
    if (allItems && APayment > TMoney())
        text += QStringLiteral("\n\nНапечатать чек предоплаты на %1?").arg(money(APayment));
    else
        text += QStringLiteral("\n\nТакой чек не может быть напечатан.");
    return text;
}

// Turns the data into a sale of one piece at the payment's price. The choice of card or cash is
// kept.
void CashRegisterPrintFormPrepayment(TCashRegisterPrintFormData &AData, TMoney APayment)
{
    AData.Mode = crpmSale;
    AData.ObjectType = CashRegisterPaymentObjectType;
    AData.Name = QStringLiteral("Предоплата");
    AData.Price = CurrToDisplayStr(APayment, false, true);
    AData.Count = QStringLiteral("1");
    AData.Measure = CashRegisterReceiptUnits().first();
}

// In the typed modes AItems must exist and loses its previous lines; otherwise it is left as it is
// and the receipt is never a return.
void CashRegisterPrintFormApply(const TCashRegisterPrintFormData &AData,
                                TCustomInvoiceItemsTable *AItems, bool &AOutByCard,
                                bool &AOutBack)
{
    const bool line = CrpfLineShown(AData.Mode);
    if (line) {
        CrpfFillLine(AData, AItems);
        AOutBack = AData.Mode == crpmBack;
    } else {
        AOutBack = false;
    }
    AOutByCard = AData.ByCard;
    LogInfo(QStringLiteral("CashRegisterPrintForm.Data ") + CrpfFlag(AData.Mode == crpmSale) +
            u' ' + CrpfFlag(AData.Mode == crpmBack) + QStringLiteral(" \"") + AData.Name +
            QStringLiteral("\" ") + AData.Price + u' ' + AData.Count + u' ' +
            CrpfFlag(AData.ByCard) + u' ' + CrpfFlag(AOutBack));
}

/*
 * Prints one fiscal receipt through the register driver's entry points and, while the receipts
 * table is active, records it there once it has closed. PrintCashRegisterReceipt runs the steps of
 * TCashRegisterReceipt in a fixed order: connect, cashier, buyer tags, open, print, close,
 * disconnect; an error unwinds through Cancel and Disconnect. The opened and back flags, set by
 * Open and cleared by Close or Cancel, decide whether a cancel is still due and which money field
 * a record fills. Those records come back through CashRegisterReceiptsOfOrders as the room that
 * limits the next receipt of the same orders.
 */
#include "money/unCashRegisterReceipt.h"

#include "base/formulas/cuVariant.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/money/unCashRegisterTables.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "money/unCashRegister.h"

#include <cmath>
#include <initializer_list>

namespace
{

// Fiscal data tags of the buyer.
constexpr int CrrTagBuyerContact = 1008;
constexpr int CrrTagBuyerINN = 1228;
const QString CrrAccessItem = QStringLiteral("CashRegister");

// Spellings only refers to its array, which lives as long as the static table initialised with it
// below; a TCrrMeasure built in an expression and copied out would refer to a dead array.
struct TCrrMeasure {
    int Code;
    std::initializer_list<const char16_t *> Spellings;
};

// Tried in this order; the first group with the spelling gives the code.
const TCrrMeasure CrrMeasures[] = {
    {0, {u"ед.", u"шт.", u"шт", u"штук", u"штука"}},
    {10, {u"г", u"гр", u"г.", u"гр.", u"грамм"}},
    {11, {u"кг", u"кг.", u"килограмм"}},
    {12, {u"т", u"т.", u"тонн", u"тонна"}},
    {20, {u"см", u"см.", u"сантиметр", u"сантиметры"}},
    {21, {u"дц", u"дц.", u"дециметр", u"дециметры"}},
    {22, {u"м", u"м.", u"метр", u"метры"}},
    {30, {u"кв.см", u"кв.см.", u"кв. см.", u"кв. см", u"см2"}},
    {31, {u"кв.дц", u"кв.дц.", u"кв. дм.", u"кв. дц", u"дц2"}},
    {32, {u"кв.м", u"кв.м.", u"кв. м.", u"кв. м", u"м2", u"м.кв."}},
    {40, {u"мл", u"мл.", u"миллилитр", u"миллилитры"}},
    {41, {u"л", u"л.", u"литр", u"литры"}},
    {42, {u"куб.м", u"куб.м.", u"куб. м.", u"м3", u"м.куб."}},
    {50, {u"киловатт час"}},
    {51, {u"гигакалория"}},
    {70, {u"сут", u"сут.", u"сутки", u"дн.", u"дни", u"дней"}},
    {71, {u"час", u"час.", u"ч.", u"часы"}},
    {72, {u"мин", u"мин.", u"минуты", u"минута"}},
    {73, {u"сек", u"сек.", u"секунды", u"секунда"}},
    {80, {u"килобайт"}},
    {81, {u"мегабайт"}},
    {82, {u"гигабайт"}},
    {83, {u"терабайт"}},
};
constexpr int CrrMeasureOther = 255;

QString CrrQuoted(const QString &AText)
{
    return u'"' + AText + u'"';
}

QString CrrFlag(bool AValue)
{
    return AValue ? QStringLiteral("1") : QStringLiteral("0");
}

// Without a session this gives a default TID, which the callers pass on to OperatorLogin as it is.
TID CrrUserEmployee()
{
    ITlmUserSession *session = TableUserSession();
    return session ? session->UserEmployee() : TID();
}

// Runs ACleanup after a failure of the caller's; a failure of the cleanup
// itself is logged, and the first error passes on.
template <class F> void CrrCleanupLogged(const QString &AKey, F &&ACleanup)
{
    // Used inside a catch block: the error caught here is a second one, and once its handler ends
    // the first is current again, so the caller's bare throw passes the first on.
    try {
        ACleanup();
    } catch (const std::exception &E) {
        LogErrorEx(AKey, E);
    }
}

} // namespace

// Rates are told apart by their place in this list, so a new one goes at the end: inserting or
// reordering would give the numbers already stored in the settings another meaning.
QStringList CashRegisterTaxTypes()
{
    return {QStringLiteral("Привязано к секции товара"),
            QStringLiteral("НДС 18%"),
            QStringLiteral("НДС 10%"),
            QStringLiteral("НДС расчитанный 18/118"),
            QStringLiteral("НДС расчитанный 10/110"),
            QStringLiteral("НДС 0%"),
            QStringLiteral("Не облагается"),
            QStringLiteral("НДС 20%"),
            QStringLiteral("НДС расчитанный 20/120")};
}

int KKMMeasureCode(const QString &AMeasure)
{
    // Only Latin letters compare without regard to case.
    QString measure = AMeasure;
    // Written out instead of toLower(), which would fold Cyrillic too: "кг" gives 11, but "КГ"
    // matches no group and gives 255.
    for (QChar &c : measure)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    // Spaces and full stops count in the compare: "кв. м" is listed and gives 32, while "м" with a
    // space before it gives 255.
    for (const TCrrMeasure &group : CrrMeasures)
        for (const char16_t *spelling : group.Spellings)
            if (measure == QStringView(spelling))
                return group.Code;
    return CrrMeasureOther;
}

// Raw counts ten-thousandths of the unit, so dividing by 100 gives cents and multiplying by 100
// leads back. A price of 10.01 with count 0.5 is 100100 × 0.5 / 100 = 500.5 cents, which becomes
// 501, or 5.01.
TMoney CashRegisterLineSumm(TMoney APrice, double ACount)
{
    // In hundredths of the unit; the error of the product is far below a
    // hundredth of a kopeck, so that an exact half stays a half.
    const long double cents = static_cast<long double>(APrice.Raw()) * ACount / 100.0L;
    // Drops the binary error of the count before the real rounding. A count of 1.005 is held
    // slightly below that value, so at a price of 1.00 the product is just under 100.5 cents; this
    // step makes it 100.5 and the sum 1.01 instead of 1.00.
    const long double rounded = std::round(cents * 1e6L) / 1e6L;
    return TMoney::FromRaw(static_cast<qint64>(std::llround(rounded)) * 100);
}

// ---- the receipt

void TCashRegisterReceipt::CheckResult()
{
    // What the driver functions return is not looked at in this class; a failure shows only
    // through this check, so it follows each driver call directly.
    TCashRegister::CheckResult(QStringLiteral("CashRegisterReceipt OK"),
                               QStringLiteral("CashRegisterReceipt ("), QStringLiteral(") "));
}

void TCashRegisterReceipt::Connect()
{
    LogInfo(QStringLiteral("CashRegisterReceipt.Connect"));
    TCashRegister::Connect();
    // Set after the call, so a connect that raises leaves Connected false.
    FConnected = true;
}

void TCashRegisterReceipt::Disconnect()
{
    LogInfo(QStringLiteral("CashRegisterReceipt.Disconnect"));
    // Cleared before the call, so the object counts as disconnected even when disconnecting
    // raises.
    FConnected = false;
    TCashRegister::Disconnect();
}

void TCashRegisterReceipt::OperatorLogin(const TID &AEmployee)
{
    LogInfo(QStringLiteral("CashRegisterReceipt.OperatorLogin ") + AEmployee);
    TCashRegister::OperatorLogin(AEmployee);
}

// Writes no log line of its own, unlike the other steps: the buyer's contact and taxpayer number
// pass through here, and logging the value would put them in the log.
void TCashRegisterReceipt::SetParam(int AParam, const TVariant &AValue)
{
    TCashRegister::SetParam(AParam, AValue);
}

void TCashRegisterReceipt::Open(bool ABack)
{
    LogInfo(QStringLiteral("CashRegisterReceipt.Open ") + CrrFlag(ABack));
    const TellomarKKMCheckOpen open = TCashRegister::Entries().CheckOpen;
    if (!open)
        throw Exception(QStringLiteral("Драйвер кассового аппарата не загружен"));
    open(ABack ? 1 : 0);
    CheckResult();
    // Changed only after the check, so an open that the register refuses leaves no receipt marked
    // as open.
    FOpened = true;
    FBack = ABack;
}

void TCashRegisterReceipt::Print(int AObjectType, const TVariant &ADepartment,
                                 const QString &AName, TMoney APrice, double ACount,
                                 const QString &AMeasure)
{
    const QChar separator = FormatSettings().DecimalSeparator;
    LogInfo(QStringLiteral("CashRegisterReceipt.Print ") + CrrQuoted(AName) + u' ' +
            APrice.ToString(separator) + u' ' + FloatToGeneralText(ACount, separator));
    // One rate from the settings serves each line; the items bring none of their own.
    const int taxType = TCashRegisterOptions::Read().TaxType;
    LogInfo(QStringLiteral("CashRegisterReceipt.TaxType ") + QString::number(taxType));
    const int measure = KKMMeasureCode(AMeasure);
    const TCashRegisterEntries &e = TCashRegister::Entries();
    const QByteArray name = AName.toUtf8();
    const double price = APrice.ToDouble();
    // The driver is given plain pointers, so the UTF-8 name and this buffer for CashRegisterValue
    // are locals that outlive the call.
    QByteArray departmentText;
    const TellomarKKMValue department = CashRegisterValue(ADepartment, departmentText);
    // Each step down loses detail: 5 takes everything, 4 drops the measure, 3 the department as
    // well, and the last two take a line sum in place of price and count, CheckPrint without even
    // the tax rate.
    if (e.CheckPrint5) {
        e.CheckPrint5(AObjectType, &department, name.constData(), price, ACount, taxType, measure);
    } else if (e.CheckPrint4) {
        e.CheckPrint4(AObjectType, &department, name.constData(), price, ACount, taxType);
    } else if (e.CheckPrint3) {
        e.CheckPrint3(AObjectType, name.constData(), price, ACount, taxType);
    } else {
        // These entries know no count, so 3 pieces at 10.50 go to the register as one sum of
        // 31.50.
        const double summ = CashRegisterLineSumm(APrice, ACount).ToDouble();
        if (e.CheckPrint2)
            e.CheckPrint2(name.constData(), summ, taxType);
        else if (e.CheckPrint)
            e.CheckPrint(name.constData(), summ);
        else
            throw Exception(QStringLiteral("Драйвер кассового аппарата не загружен"));
    }
    CheckResult();
}

void TCashRegisterReceipt::PrintString(const QString &AItem)
{
    LogInfo(QStringLiteral("CashRegisterReceipt.PrintString ") + CrrQuoted(AItem));
    const TellomarKKMCheckPrintString print = TCashRegister::Entries().CheckPrintString;
    if (!print)
        throw Exception(QStringLiteral("Драйвер кассового аппарата не загружен"));
    print(AItem.toUtf8().constData());
    CheckResult();
}

void TCashRegisterReceipt::Close(const TID &AOrder, bool ACard, double ASumm)
{
    LogInfo(QStringLiteral("CashRegisterReceipt.Close ") + AOrder + u' ' +
            FloatToGeneralText(ASumm, FormatSettings().DecimalSeparator) + u' ' + CrrFlag(ACard));
    const TellomarKKMCheckClose close = TCashRegister::Entries().CheckClose;
    if (!close)
        throw Exception(QStringLiteral("Драйвер кассового аппарата не загружен"));
    close(ASumm, ACard ? 1 : 0);
    CheckResult();
    // Closed on the register: from here on nothing may cancel it, even when
    // recording it fails.
    const bool back = FBack;
    // The copy in back is taken first because clearing FBack would make a return be recorded as
    // MoneyIn. Both flags go before the recording, so an error in it finds Opened false in
    // PrintCashRegisterReceipt.
    FOpened = false;
    FBack = false;
    // With the table off the receipt stays printed but unrecorded, and
    // CashRegisterReceiptsOfOrders cannot count it later.
    auto *receipts = dynamic_cast<TCashRegisterReceiptsTable *>(CashRegisterReceiptsTable);
    if (!receipts || !receipts->Active())
        return;
    TTableReference reference(receipts);
    RunAtomicTransaction(receipts->DataBase(), receipts->TransactionsPriority(), [&] {
        TTableUpdateLock lock(receipts, true);
        receipts->Append();
        if (receipts->Order())
            receipts->Order()->SetValue(AOrder);
        (back ? receipts->MoneyOut() : receipts->MoneyIn())->SetValue(TMoney::FromDouble(ASumm));
        receipts->PayByCard()->SetValue(ACard);
        receipts->Post();
    });
}

void TCashRegisterReceipt::Cancel()
{
    LogInfo(QStringLiteral("CashRegisterReceipt.Cancel"));
    const TellomarKKMCheckCancel cancel = TCashRegister::Entries().CheckCancel;
    if (!cancel)
        throw Exception(QStringLiteral("Драйвер кассового аппарата не загружен"));
    cancel();
    CheckResult();
    // Reached only when the register accepted the cancel; a refused one raises above and leaves
    // the receipt marked as open.
    FOpened = false;
    FBack = false;
}

// ---- one receipt in the callers' order

TMoney PrintCashRegisterReceipt(const TCashRegisterReceiptJob &AJob)
{
    // A job without Room is not limited at all, and one without Items has no sum to compare.
    if (AJob.Room && AJob.Items) {
        // Adds up the same Summ fields as the print loop, so the sum checked here is the sum the
        // receipt closes with.
        TMoney lines;
        AJob.Items->ForEachRead([&] { lines += MoneyOrZero(AJob.Items->Summ()); },
                                feoNoSetWaitCursor);
        // The job does not say whether its lines are the whole order, so the message is asked for
        // without that phrase.
        const QString over = CashRegisterReceiptOverRoom(*AJob.Room, lines, AJob.Back, false);
        if (!over.isEmpty()) {
            LogInfo(QStringLiteral("CashRegisterReceipt.OverRoom"));
            throw Exception(over + QStringLiteral("\n\nТакой чек не может быть напечатан."));
        }
    }
    TCashRegisterReceipt receipt;
    receipt.Connect();
    TMoney total;
    try {
        if (TCashRegisterOptions::Read().PrintUser)
            receipt.OperatorLogin(CrrUserEmployee());
        if (!AJob.BuyerContact.isEmpty())
            receipt.SetParam(CrrTagBuyerContact, TVariant(AJob.BuyerContact));
        if (!AJob.BuyerINN.isEmpty())
            receipt.SetParam(CrrTagBuyerINN, TVariant(AJob.BuyerINN));
        // Stands outside the inner block: until it succeeds there is nothing to cancel, and a
        // failure only disconnects.
        receipt.Open(AJob.Back);
        try {
            for (const QString &line : AJob.HeadStrings)
                receipt.PrintString(line);
            if (TCustomInvoiceItemsTable *items = AJob.Items)
                items->ForEachRead(
                    [&] {
                        // Stays null for a line without a department, which keeps "none" apart
                        // from department 0.
                        TVariant department;
                        if (!items->ReceiptDepartment()->IsNull())
                            department = TVariant(int(items->ReceiptDepartment()->Value()));
                        receipt.Print(items->ReceiptObjectType()->Value(), department,
                                      items->Name()->Value(), MoneyOrZero(items->Price()),
                                      items->Count()->IsNull() ? 0.0 : items->Count()->Value(),
                                      items->Measure()->Value());
                        total += MoneyOrZero(items->Summ());
                    },
                    {});
            for (const QString &line : AJob.TailStrings)
                receipt.PrintString(line);
            receipt.Close(AJob.Order, AJob.ByCard, total.ToDouble());
        } catch (...) {
            // Tells the two kinds of failure apart: an error while printing finds the receipt open
            // and cancels it, an error while recording finds it closed and leaves it alone.
            if (receipt.Opened())
                CrrCleanupLogged(QStringLiteral("CashRegisterReceipt.Cancel"),
                                 [&] { receipt.Cancel(); });
            throw;
        }
    } catch (...) {
        // The inner block throws into this one, so the cancel is sent while the register is still
        // connected.
        CrrCleanupLogged(QStringLiteral("CashRegisterReceipt.Disconnect"),
                         [&] { receipt.Disconnect(); });
        throw;
    }
    // Outside the try, so an error raised here does not lead to a second disconnect.
    receipt.Disconnect();
    return total;
}

// Leaves Room unset, so no order's receipts limit the sum.
void CashRegisterPrintFreeReceipt(TCustomInvoiceItemsTable *AItems, bool ABack, bool AByCard)
{
    TProgress::Show(QStringLiteral("Печать чека..."));
    try {
        TCashRegisterReceiptJob job;
        job.Items = AItems;
        job.Back = ABack;
        job.ByCard = AByCard;
        PrintCashRegisterReceipt(job);
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
}

void CashRegisterSessionAction(TCashRegisterSessionAction AAction)
{
    // Before the try: a connect that fails has nothing to disconnect.
    TCashRegister::Connect();
    try {
        if (TCashRegisterOptions::Read().PrintUser)
            TCashRegister::OperatorLogin(CrrUserEmployee());
        switch (AAction) {
        case crsaOpenSession:
            TCashRegister::OpenSession();
            break;
        case crsaXReport:
            TCashRegister::PrintXReport();
            break;
        case crsaZReport:
            TCashRegister::PrintZReportAndCloseSession();
            break;
        }
    } catch (...) {
        CrrCleanupLogged(QStringLiteral("CashRegister.Disconnect"),
                         [] { TCashRegister::Disconnect(); });
        throw;
    }
    TCashRegister::Disconnect();
}

// With 1000 received and 700 receipted, a sale may take 300 and a return 700. When a refund brings
// the received sum down to 500, SaleLeft is 0 and BackOwed is 200.
TCashRegisterReceiptRoom CashRegisterReceiptRoom(const TIDs &AOrders, TMoney AReceived)
{
    return {AReceived, CashRegisterReceiptsOfOrders(AOrders)};
}

// A total equal to what is left still fits. Both limits are at least zero, so a total of zero or
// below passes whatever the room.
QString CashRegisterReceiptOverRoom(const TCashRegisterReceiptRoom &ARoom, TMoney ATotal,
                                    bool ABack, bool AAllItems)
{
    const auto money = [](TMoney AValue) { return CurrToDisplayStr(AValue, true, true); };
    if (ABack)
        return ATotal <= ARoom.BackLeft()
                   ? QString()
                   : QStringLiteral("Сумма чека возврата (%1) больше суммы, пробитой в чеках по "
                                    "заказу и еще не возвращенной (%2).")
                         .arg(money(ATotal), money(ARoom.BackLeft()));
    return ATotal <= ARoom.SaleLeft()
               ? QString()
               : QStringLiteral("Сумма чека%1 (%2) больше суммы, полученной по заказу и еще не "
                                "пробитой в чеках (%3).")
                     .arg(AAllItems ? QStringLiteral(" по всем позициям заказа") : QString(),
                          money(ATotal), money(ARoom.SaleLeft()));
}

// A recorded sale of 500 and a return of 200 for the listed orders give 300. An empty list or a
// table without the order field gives zero.
TMoney CashRegisterReceiptsOfOrders(const TIDs &AOrders)
{
    auto *receipts = dynamic_cast<TCashRegisterReceiptsTable *>(CashRegisterReceiptsTable);
    TMoney taken;
    if (!receipts || !receipts->Active() || !receipts->Order() || AOrders.isEmpty())
        return taken;
    TTableReference reference(receipts);
    TTableReadLock lock(receipts);
    receipts->ForEachRead(
        [&] {
            if (AOrders.contains(receipts->Order()->Value()))
                taken += MoneyOrZero(receipts->MoneyIn()) - MoneyOrZero(receipts->MoneyOut());
        },
        feoNoSetWaitCursor);
    return taken;
}

bool CashRegisterAvailable()
{
    if (!CashRegisterReceiptsTable || !CashRegisterReceiptsTable->Active())
        return false;
    ITlmUserSession *session = TableUserSession();
    // Without a session there are no rights to ask for, and the answer is yes.
    return !session || session->HasReadAccessItem(CrrAccessItem);
}

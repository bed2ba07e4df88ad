/*
 * Decides what the payment dialog offers, what it accepts and what it writes to the transaction,
 * without touching a control. Initialize turns the transaction, the options, the enabled modules
 * and the user's rights into flags and lists. Later changes of the button, the refund flag or the
 * operation run UpdatePanels, which selects the fitting subtypes anew. CheckOK validates the input
 * and keeps the parsed amount, and WriteBack copies the result out, so it must follow a CheckOK
 * that returned true. Table records are read under read locks or through ForEachRead.
 */
#include "forms/money/unPaymentFormRules.h"

#include "base/values/cuDateTime.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPeriods.h"
#include "base/process/cuSystemUtils.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/money/unCashboxDictionaries.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unLoyaltyCardsTables.h"
#include "model/money/unCashRegisterTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/settings/unGenTable.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace
{

// Position is the button index and value the cash mode, read in both directions by the two
// functions below. The captions, the hints and the literal indexes 3 (balance) and 4 (points) rely
// on the same order.
constexpr int kPfButtonModes[PaymentFormButtonCount] = {cmCash, cmCard, cmBankTransfer,
                                                        cmClientBalance, cmLoyaltyCard};
constexpr int kPfModuleCashRegisters = 17;
constexpr TLocalizedString sPfConfirmation{u"Confirmation", u"Подтверждение"};
constexpr TLocalizedString sPfAttention{u"Attention", u"Внимание"};
constexpr TLocalizedString sPfContinue{u"Continue?", u"Продолжить?"};

// Asks the table's own database and falls back to the active one when there is no table or it has
// no database. Without a database the module counts as off.
bool PfModuleOn(TTlmTable *ATable, int AModule)
{
    TTlmCustomDataBase *db = ATable ? ATable->DataBase() : nullptr;
    if (!db)
        db = ActiveDataBase();
    return db && db->EnabledModules().contains(AModule);
}

// Joins three tests in one pointer: the result is nullptr when the table is missing, of another
// type or not active.
template <class T> T *PfActive(TTlmTable *ATable)
{
    auto *table = dynamic_cast<T *>(ATable);
    return table && table->Active() ? table : nullptr;
}

// A number in the shortest general form with the regional decimal separator.
QString PfNumberText(double AValue)
{
    // Fifteen digits hide the rounding noise of doubles: 0.1 + 0.2 is shown as 0.3. With a comma
    // as separator 2.5 becomes "2,5".
    QString text = QString::number(AValue, 'g', 15);
    return text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
}

// Loyalty points with their noun: "1 балл", "3 балла", "5 баллов", and a
// part of a point as "2,5 балла".
QString PfPointsText(double AValue)
{
    // Fractions take a fixed noun form. So do values from 1e15 on, which keeps the conversion to
    // qint64 within its range.
    const double whole = std::floor(AValue);
    const QString noun = whole != AValue || std::abs(AValue) >= 1e15
                             ? QStringLiteral("балла")
                             : GetPluralForm(qint64(whole), QStringLiteral("балл"),
                                             QStringLiteral("балла"), QStringLiteral("баллов"));
    return PfNumberText(AValue) + u' ' + noun;
}

} // namespace

// An index outside the bar gives cash instead of reading past the table.
int PaymentFormButtonCashMode(int AButton)
{
    return AButton >= 0 && AButton < PaymentFormButtonCount ? kPfButtonModes[AButton] : cmCash;
}

// A cash mode without a button gives 0, so the dialog then opens with cash checked.
int PaymentFormButtonOfCashMode(int ACashMode)
{
    for (int i = 0; i < PaymentFormButtonCount; ++i)
        if (kPfButtonModes[i] == ACashMode)
            return i;
    return 0;
}

QString PaymentFormButtonCaption(int AButton)
{
    static const char16_t *const captions[] = {u"Наличные", u"Карта", u"Расч. счет", u"Баланс",
                                               u"Баллы"};
    return AButton >= 0 && AButton < PaymentFormButtonCount ? QString::fromUtf16(captions[AButton])
                                                             : QString();
}

QString PaymentFormButtonHint(int AButton)
{
    static const char16_t *const hints[] = {
        u"Способ оплаты: наличные", u"Способ оплаты: банковская карта",
        u"Способ оплаты: на расчетный счет", u"Способ оплаты: личный баланс клиента",
        u"Способ оплаты: накопленные баллы на карте лояльности"};
    return AButton >= 0 && AButton < PaymentFormButtonCount ? QString::fromUtf16(hints[AButton])
                                                             : QString();
}

QString PaymentFormTrimNotes(const QString &ANotes)
{
    // Strips characters with codes below 33 from both ends, that is spaces, tabs, line breaks and
    // other control characters, and leaves those inside. A text made up of them alone ends with
    // from equal to to and gives an empty string.
    qsizetype from = 0;
    qsizetype to = ANotes.size();
    while (from < to && ANotes[from].unicode() < 33)
        ++from;
    while (to > from && ANotes[to - 1].unicode() < 33)
        --to;
    return ANotes.mid(from, to - from);
}

TPaymentFormSettings TPaymentFormSettings::Load()
{
    // The defaults stay in force when the settings table is missing or closed, or its record is
    // not found.
    TPaymentFormSettings s;
    TGenTable *gen = Gen();
    if (!gen || !gen->Active())
        return s;
    // Held until the return, so the fields below are read from the record that Locate found.
    TTableReadLock lock(gen);
    if (!gen->Locate(GenRecordID))
        return s;
    // A field that does not exist counts as false.
    s.LockCashMode = gen->LockCashMode() && gen->LockCashMode()->Value();
    s.AllowNegativeBalance = gen->AllowNegativeBalance() && gen->AllowNegativeBalance()->Value();
    // A null value keeps the default of CheckOnPay.
    if (TTlmEnumField *check = gen->OrdersCashRegisterCheckOnPay(); check && !check->IsNull())
        s.CheckOnPay = check->Value();
    return s;
}

// The settings are read once, when the model is created; a change made while the dialog is open
// does not reach it.
TPaymentFormModel::TPaymentFormModel() : Settings(TPaymentFormSettings::Load()) {}

void TPaymentFormModel::Initialize(const QString &ACaption, TCustomCashboxTable *ATarget,
                                   const TMoneyTransaction &ATransaction, const TIDs *AClients,
                                   TPaymentFormOptions AOptions, TPaymentFormMode AMode,
                                   TTlmBooleanField *AFilterField)
{
    // These members come first because the steps below use them: FillOperations, for one, selects
    // its field by Mode.
    Caption = ACaption;
    Target = ATarget;
    Mode = AMode;
    Options = AOptions;
    // "Возврат": checked for an expense, shown only for a payment.
    BackChecked = AMode == pfmDeletion;
    BackVisible = AMode == pfmPayment;
    if (AOptions & pfoBackAsDeletion) {
        BackCaption = QStringLiteral("Расход");
        BackHint.clear();
    } else {
        BackCaption = QStringLiteral("Возврат");
        BackHint = QStringLiteral("Возврат средств клиенту");
    }
    // The way of payment.
    CheckedButton = PaymentFormButtonOfCashMode(ATransaction.CashMode);
    // The balance and points buttons exist for payments alone, and each needs its module. The
    // points button also needs its option, and it is enabled only if the transaction names a card.
    ButtonVisible[3] = AMode == pfmPayment && PfModuleOn(ATarget, ModuleClientBalance);
    ButtonVisible[4] = AMode == pfmPayment && PfModuleOn(ATarget, ModuleLoyaltyCards) &&
                       (AOptions & pfoUseLoyaltyCard);
    ButtonEnabled[4] = ButtonVisible[4] && !ATransaction.LoyaltyCard.isEmpty();
    BarEnabled = !Settings.LockCashMode;
    FillOperations(AFilterField, ATransaction.Operation);
    // The amount.
    if (ATransaction.Money < TMoney()) {
        // The dialog shows the amount without its sign and keeps the direction in the refund flag.
        // A payment of -150 opens as 150 with the flag set, and WriteBack makes it -150 again.
        AmountText = CurrToDisplayStr(-ATransaction.Money, false, false);
        if (AMode == pfmPayment)
            BackChecked = true;
    } else {
        AmountText = CurrToDisplayStr(ATransaction.Money, false, false);
    }
    AmountReadOnly = AOptions & pfoSummReadOnly;
    // A fixed amount fixes its direction too, as the flag would otherwise still turn the sign.
    BackEnabled = !AmountReadOnly;
    InvoiceDateText = QDateFromDate(LocalDateToday()).toString(QStringLiteral("dd.MM.yyyy"));
    CashboxOn = PfModuleOn(ATarget, ModuleCashbox);
    LoyaltyCard = ATransaction.LoyaltyCard;
    Employee = ATransaction.UserEmployee;
    if (CashboxOn) {
        if (AMode == pfmPayment && PfModuleOn(ATarget, ModuleClientBalance)) {
            HasClientRow = true;
            FillClients(AClients);
        }
        HasPointsLabel = PfActive<TLoyaltyCardsTable>(LoyaltyCardsTable) &&
                         (AOptions & pfoUseLoyaltyCard);
        // The list begins with a blank entry, so more than one entry means at least one real
        // operation.
        HasOperationRow = Operations.size() > 1;
        HasSubtypesRow = true;
        ITlmUserSession *session = TableUserSession();
        FillEmployees();
        // The employee list has no blank entry, so here more than one means there is a real
        // choice. Without a user session the right is taken as given.
        HasEmployeeRow = (!session || session->HasWriteAccessItem(QStringLiteral(
                                          "Cashbox.FullEditing"))) &&
                         Employees.size() > 1;
        HasInvoiceRow = true;
        HasPrintCheck = (AOptions & pfoUsePrintCheck) &&
                        PfModuleOn(ATarget, kPfModuleCashRegisters) &&
                        (!session || session->HasReadAccessItem(QStringLiteral("CashRegister")));
        if (HasPrintCheck) {
            // With CheckOnPay 0 the box starts unticked and can be changed, with 1 it starts
            // ticked and can be changed, and with 2 it is ticked and locked.
            PrintCheck = Settings.CheckOnPay != 0;
            PrintCheckEnabled = Settings.CheckOnPay != 2;
        }
        HasNotes = true;
        // The caption follows the notes field of the target table, so the dialog names it as the
        // table does; the fixed text serves when there is no such field.
        NotesCaption = ATarget && ATarget->Notes() ? ATarget->Notes()->Caption()
                                                   : QStringLiteral("Комментарий");
    } else {
        // Without the cash box module the way of payment is shown but cannot be changed.
        BarEnabled = false;
        HasOperationRow = false;
        HasInvoiceRow = false;
    }
    // No target table or no write access means the dialog can be looked at but not confirmed.
    OKEnabled = ATarget && ATarget->UserHasWriteAccess();
    // Must stay last, since it reads the row flags, the checked button and the operation set
    // above.
    UpdatePanels();
}

void TPaymentFormModel::FillOperations(TTlmBooleanField *AFilterField, const TID &AOperation)
{
    Operations.clear();
    auto *ops = PfActive<TCashboxOperationsTable>(CashboxOperationsTable);
    if (ops) {
        // The mode selects which flag of an operation makes it appear.
        TTlmBooleanField *own = Mode == pfmAddition   ? ops->ShowInAddition()
                                : Mode == pfmDeletion ? ops->ShowInDeletion()
                                                      : ops->ShowInPayment();
        bool stop = false;
        ops->ForEachRead(
            [&] {
                // An operation must pass both tests, the caller's extra field and the flag for the
                // mode. If the flag's field does not exist, no operation is listed.
                if (AFilterField && !AFilterField->Value())
                    return;
                if (!own || !own->Value())
                    return;
                Operations << TPaymentFormEntry{ops->CurrentDisplayName(), ops->Cur()};
            },
            {}, stop, LocalDateToday());
        // The stable sort keeps operations with equal captions in the order the table gave them.
        std::stable_sort(Operations.begin(), Operations.end(),
                         [](const TPaymentFormEntry &A, const TPaymentFormEntry &B) {
                             return A.Caption.localeAwareCompare(B.Caption) < 0;
                         });
    }
    // Added after sorting so that it stays at index 0, which the rest of the code reads as no
    // operation.
    Operations.prepend(TPaymentFormEntry{});
    OperationIndex = 0;
    // The search starts behind the blank entry. An operation that the filters left out is not
    // found, and the blank entry stays selected.
    if (!AOperation.isEmpty())
        for (int i = 1; i < Operations.size(); ++i)
            if (Operations[i].ID == AOperation)
                OperationIndex = i;
}

// Reports through AFound whether the client exists, because the caption alone cannot tell a
// missing client from a failed read.
QString TPaymentFormModel::ClientEntryCaption(const TID &AClient, bool &AFound) const
{
    AFound = false;
    TClientsTable *clients = ::Clients();
    if (!clients || !clients->Active())
        return QString();
    TTableReadLock lock(clients);
    if (!clients->Locate(AClient))
        return QString();
    AFound = true;
    const TMoney balance = clients->Balance() ? clients->Balance()->Value() : TMoney();
    // The two-argument form of arg replaces both places in one pass, so a percent sign with a
    // digit inside a client's name is not taken for a place.
    return QStringLiteral("%1 (%2)").arg(clients->CurrentDisplayName(),
                                         CurrToDisplayStr(balance, true, false));
}

// Clients that cannot be found are left out. The picker entry is always the last one, and
// ChooseClient recognises it by that position.
void TPaymentFormModel::FillClients(const TIDs *AClients)
{
    Clients.clear();
    if (AClients)
        for (const TID &id : *AClients) {
            bool found = false;
            const QString caption = ClientEntryCaption(id, found);
            if (found)
                Clients << TPaymentFormEntry{caption, id};
        }
    Clients << TPaymentFormEntry{QStringLiteral("Выбрать..."), TID()};
    ClientIndex = -1;
    SelectedBalanceClient.clear();
    // Two found clients make three entries and the first is selected. With none found only the
    // picker entry is left, so the index stays -1 and no client is set.
    if (Clients.size() >= 2) {
        ClientIndex = 0;
        SelectedBalanceClient = Clients.first().ID;
    }
}

// Returns true when a client was selected. False means an index out of range, no picker, a
// cancelled picker or an empty pick, and SelectedBalanceClient then keeps its value.
bool TPaymentFormModel::ChooseClient(int AIndex, const std::function<bool(TID &)> &APicker)
{
    if (AIndex < 0 || AIndex >= Clients.size())
        return false;
    ClientIndex = AIndex;
    if (AIndex < Clients.size() - 1) {
        SelectedBalanceClient = Clients[AIndex].ID;
        return true;
    }
    // The picker works on a copy that starts with the current client, so cancelling it cannot
    // disturb the selection.
    TID picked = SelectedBalanceClient;
    if (!APicker || !APicker(picked) || picked.isEmpty())
        return false;
    bool found = false;
    const QString caption = ClientEntryCaption(picked, found);
    SelectedBalanceClient = picked;
    // The picked client replaces the picker entry but stays last, so choosing it again calls the
    // picker once more. If its record cannot be read, the ID serves as the caption.
    Clients.last() = TPaymentFormEntry{found ? caption : picked, picked};
    return true;
}

void TPaymentFormModel::FillEmployees()
{
    // No blank entry is added here, unlike in the list of operations. A missing or closed table
    // leaves the list empty.
    Employees.clear();
    TEmployeesTable *employees = ::Employees();
    if (!employees || !employees->Active())
        return;
    bool stop = false;
    employees->ForEachRead(
        [&] { Employees << TPaymentFormEntry{employees->CurrentDisplayName(), employees->Cur()}; },
        {}, stop);
    std::stable_sort(Employees.begin(), Employees.end(),
                     [](const TPaymentFormEntry &A, const TPaymentFormEntry &B) {
                         return A.Caption.localeAwareCompare(B.Caption) < 0;
                     });
}

void TPaymentFormModel::SetCheckedButton(int AButton)
{
    // An index outside the bar is ignored and leaves the panels as they are.
    if (AButton < 0 || AButton >= PaymentFormButtonCount)
        return;
    CheckedButton = AButton;
    UpdatePanels();
}

void TPaymentFormModel::SetBackChecked(bool AValue)
{
    BackChecked = AValue;
    UpdatePanels();
}

void TPaymentFormModel::SetOperationIndex(int AIndex)
{
    // An index out of range selects the blank entry.
    OperationIndex = AIndex >= 0 && AIndex < Operations.size() ? AIndex : 0;
    UpdatePanels();
}

TID TPaymentFormModel::ChosenOperation() const
{
    // Gives an empty ID for the blank entry and also when the operation row is not offered.
    if (!HasOperationRow || OperationIndex <= 0 || OperationIndex >= Operations.size())
        return TID();
    return Operations[OperationIndex].ID;
}

void TPaymentFormModel::UpdatePanels()
{
    // The list is emptied before the tests, so the early returns below leave no subtypes from an
    // earlier state.
    Subtypes.clear();
    auto *subtypes = PfActive<TCashboxSubtypesTable>(CashboxSubtypesTable);
    if (!subtypes || !HasSubtypesRow)
        return;
    // Cash, card and invoice have a field each that marks their subtypes. Balance (3) and points
    // (4) have none, so the list stays empty for them.
    TTlmBooleanField *fits = CheckedButton == 0   ? subtypes->ShowForCash()
                             : CheckedButton == 1 ? subtypes->ShowForCard()
                             : CheckedButton == 2 ? subtypes->ShowForInvoice()
                                                  : nullptr;
    if (!fits)
        return;
    const TID operation = ChosenOperation();
    bool stop = false;
    subtypes->ForEachRead(
        [&] {
            if (!fits->Value())
                return;
            // A subtype without a stored mode fits whatever operation is chosen.
            const int mode = subtypes->OperationsMode()->IsNull()
                                 ? somAny
                                 : subtypes->OperationsMode()->Value();
            // With no operation chosen nothing counts as listed: a somListed subtype is dropped
            // and a somExcept one is kept. If the chosen operation is in the subtype's list, it is
            // the other way round.
            const bool listed =
                !operation.isEmpty() && subtypes->Operations()->Value().contains(operation);
            if ((mode == somListed && !listed) || (mode == somExcept && listed))
                return;
            Subtypes << TPaymentFormSubtype{subtypes->CurrentDisplayName(), subtypes->Cur(),
                                            false};
        },
        {}, stop, LocalDateToday());
    std::stable_sort(Subtypes.begin(), Subtypes.end(),
                     [](const TPaymentFormSubtype &A, const TPaymentFormSubtype &B) {
                         return A.Caption.localeAwareCompare(B.Caption) < 0;
                     });
}

QString TPaymentFormModel::MoneyWordsText() const
{
    TMoney amount;
    // Unfinished input and a zero amount both give an empty text, so the line under the field is
    // blank and shows no error.
    if (!TryTextToCurr(AmountText, amount) || amount == TMoney())
        return QString();
    return CurrToWords(amount) + u'.';
}

QString TPaymentFormModel::AmountDisplayText() const
{
    TMoney amount;
    if (!TryTextToCurr(AmountText, amount))
        return AmountText;
    return CurrToDisplayStr(amount, false, false);
}

QString TPaymentFormModel::PointsText() const
{
    // Chooses between two texts: the card's total when the user pays with points, or the points
    // this payment would add.
    if (!HasPointsLabel)
        return QString();
    if (LoyaltyCard.isEmpty())
        return QStringLiteral("Карта лояльности не указана.");
    auto *cards = PfActive<TLoyaltyCardsTable>(LoyaltyCardsTable);
    if (!cards)
        return QString();
    double scores = 0;
    TID cardType;
    {
        // The inner block releases the cards table before the chargers table is locked, so the two
        // locks are never held together. A card that is not found counts as 0 points.
        TTableReadLock lock(cards);
        if (cards->Locate(LoyaltyCard)) {
            scores = cards->Scores()->IsNull() ? 0.0 : cards->Scores()->Value();
            cardType = cards->LoyaltyCardType()->Value();
        }
    }
    if (CheckedButton == 4)
        return QStringLiteral("Всего на карте лояльности: ") + PfPointsText(scores) + u'.';
    TMoney points;
    const int cashMode = CashMode();
    auto *chargers = PfActive<TLoyaltyCardChargersTable>(LoyaltyCardChargersTable);
    TMoney amount;
    // The comparison relies on the numeric order of the cash modes: a mode above cmCard earns no
    // points, and the text then shows zero.
    if (chargers && cashMode <= cmCard && TryTextToCurr(AmountText, amount)) {
        // For a refund both the search for the charger and the calculation get the negative
        // amount.
        if (BackChecked)
            amount = -amount;
        TTableReadLock lock(chargers);
        if (chargers->LocateChargerFor(cardType, cashMode, amount, LocalDateToday()))
            points = chargers->CalcScoresByCurrent(amount);
    }
    return QStringLiteral("К зачислению на карту лояльности: ") + PfPointsText(points.ToDouble()) +
           u'.';
}

bool TPaymentFormModel::CheckOK()
{
    // 1. The amount.
    const TMoney amount = TextToCurr(AmountText);
    // The direction comes from the refund flag, so a typed minus is refused; with the flag set it
    // would turn the sign twice.
    if (amount < TMoney())
        throw Exception(QStringLiteral("Сумма не должна быть отрицательной"));
    // 2. A zero amount is asked.
    if (amount == TMoney() &&
        ShowMessageBox(QStringLiteral("Действительно добавить запись с нулевой суммой?"),
                       LoadLocalizedString(sPfConfirmation),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return false;
    // 3. The client's balance.
    if (ClientRowVisible()) {
        if (SelectedBalanceClient.isEmpty())
            throw Exception(QStringLiteral("Выберите клиента"));
        TClientsTable *clients = ::Clients();
        TMoney balance;
        {
            // This block ends the read lock before a message box can open; otherwise the clients
            // table would stay locked while the user thinks.
            if (!clients || !clients->Active())
                throw Exception(QStringLiteral("Клиент не найден"));
            TTableReadLock lock(clients);
            if (!clients->Locate(SelectedBalanceClient))
                throw Exception(QStringLiteral("Клиент не найден"));
            balance = clients->Balance() ? clients->Balance()->Value() : TMoney();
        }
        // Refunds skip this test, and a balance equal to the amount passes. With 300 on the
        // balance and 500 to pay, the user is refused, or asked to confirm if negative balances
        // are allowed.
        if (balance < amount && !BackChecked) {
            const QString text =
                QStringLiteral("У клиента недостаточно денег на балансе для оплаты указанной суммы");
            if (!Settings.AllowNegativeBalance) {
                ShowMessageBox(text, LoadLocalizedString(sPfAttention), MB_OK | MB_ICONWARNING);
                return false;
            }
            if (ShowMessageBox(text + QStringLiteral(".\r\n\r\n") + LoadLocalizedString(sPfContinue),
                               LoadLocalizedString(sPfAttention),
                               MB_YESNO | MB_ICONWARNING) != IDYES)
                return false;
        }
    }
    // 4. The points of the loyalty card.
    if (!LoyaltyCard.isEmpty() && CheckedButton == 4) {
        auto *cards = PfActive<TLoyaltyCardsTable>(LoyaltyCardsTable);
        double scores = 0;
        {
            if (!cards)
                throw Exception(QStringLiteral("Карта лояльности не найдена"));
            TTableReadLock lock(cards);
            if (!cards->Locate(LoyaltyCard))
                throw Exception(QStringLiteral("Карта лояльности не найдена"));
            scores = cards->Scores()->IsNull() ? 0.0 : cards->Scores()->Value();
        }
        // The small tolerance absorbs rounding in the stored double: 99.9999999999 points still
        // pay for 100. Unlike the balance, a shortage of points cannot be confirmed away.
        if (amount.ToDouble() > scores + 1e-9 && !BackChecked) {
            ShowMessageBox(
                QStringLiteral("На карте лояльности недостаточно баллов для оплаты указанной суммы"),
                LoadLocalizedString(sPfAttention), MB_OK | MB_ICONWARNING);
            return false;
        }
    }
    // 5. The payment date.
    LogInfo(QStringLiteral("PaymentForm.OK"));
    // The parsed date is dropped here, and WriteBack parses the same text again.
    if (InvoiceRowVisible())
        TextToDate(InvoiceDateText);
    // Stored after the last check, so a refused attempt does not change the amount WriteBack would
    // use.
    FAmount = amount;
    return true;
}

void TPaymentFormModel::WriteBack(TMoneyTransaction &ATransaction) const
{
    // An accepted 150 is written as -150 when the refund flag is set, which covers expenses too,
    // as their mode sets it from the start.
    ATransaction.Money = BackChecked ? -FAmount : FAmount;
    ATransaction.CashMode = CashMode();
    ATransaction.Operation = ChosenOperation();
    // The ticked subtypes replace the old list. Without the row the transaction keeps the subtypes
    // it came with.
    if (HasSubtypesRow) {
        ATransaction.Subtypes.clear();
        for (const TPaymentFormSubtype &s : Subtypes)
            if (s.Checked)
                ATransaction.Subtypes << s.ID;
    }
    // For other ways of payment the transaction's balance client is left as the caller set it.
    if (CheckedButton == 3)
        ATransaction.BalanceClient = SelectedBalanceClient;
    if (HasEmployeeRow)
        ATransaction.UserEmployee = Employee;
    if (InvoiceRowVisible()) {
        // The dialog asks for a day only, so the current time of day is added: confirmed at 14:30,
        // the record gets the chosen day at 14:30.
        const TDateTime now = LocalDateTimeNow();
        ATransaction.DateTime = TextToDate(InvoiceDateText) + TimeOf(now);
    }
    if (HasNotes)
        ATransaction.Notes = PaymentFormTrimNotes(Notes);
}

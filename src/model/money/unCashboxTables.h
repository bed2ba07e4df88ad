#pragma once
// The cash box: every movement of money through the establishment's cash
// (payments for orders and invoices, top-ups and debits of clients' personal
// accounts, expenses and settlements paid out, cash counts) as one record of
// the table "Cashbox". The live cash box of every database is the booking
// variant, which also ties a payment to a resource order.
//
// Recording a payment for an order paid from the client's personal account
// is two records in one update cycle of the caller:
//
//   cashbox->BeginUpdate();
//   cashbox->AddBalancePopForPayment(t);              // the account is debited
//   cashbox->AddOrderPayment(t, order, TID(), TID()); // the order is paid
//   cashbox->EndUpdate();
#include "model/money/unCustomCashboxTable.h"

class TTlmFloatField;

class TCashboxTable : public TCustomCashboxTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCashboxTable"); }

    // The money tables' ways of payment followed by the personal account
    // (module 47) and the loyalty points (module 50); the order and invoice
    // tables fill their way-of-payment fields with it too.
    static void FillCashModeEnum(TEnum &AEnum);

    // ---- adding (each one update cycle; errors pass on after it closed)
    // A payment of an order (or of a resource order); AParkingExecution is
    // accepted and not kept.
    TID AddOrderPayment(const TMoneyTransaction &ATransaction, const TID &AOrder,
                        const TID &AResourceExecution, const TID &AParkingExecution);
    // The debit of the client's personal account (BalanceClient) that goes
    // with a payment made from it: the transaction's amount negated. No
    // balance is checked here.
    TID AddBalancePopForPayment(const TMoneyTransaction &ATransaction);
    // A cash count: the computed and the counted amount, way of payment cash,
    // no Money.
    void AddExam(const TID &AUserEmployee, const TID &AUserPartner, TMoney ACalc, TMoney AReal,
                 const QString &ANotes);

    // ---- queries
    // The cash in hand: everything ever taken in and paid out in cash, the
    // last cash count's counted amount plus what moved since, and only what
    // moved since (records created strictly after the count). With a
    // building (AFilial not null and not empty) only the payments of orders
    // whose items lie in that building count; a cash count covers the whole
    // cash box and belongs to no building, so a building's three totals have
    // no count to start from.
    void TotalCash(const TID *AFilial, TMoney &ACash, TMoney &ACashFromLastExam,
                   TMoney &ADiffFromLastExam);
    // Makes the latest payment of any of the orders (of the invoice, of the
    // resource order) current; of payments at one moment the one recorded
    // later (a refund entered in the minute of its payment is the last).
    // False when there is none.
    bool LocateLastPayByOrder(const TIDs &AOrders);
    bool LocateLastPayByInvoice(const TID &AInvoice);
    bool LocateLastPayByResourceOrder(const TID &AOrder);

    // ---- fields
    TTlmRefField *Invoice() const { return FInvoice; }
    TTlmRefField *CashRegisterReceiptID() const { return FCashRegisterReceiptID; }
    TTlmRefField *CPOSCheckID() const { return FCPOSCheckID; }
    TTlmRefField *BSOID() const { return FBSOID; }
    TTlmRefField *EmployeeID() const { return FEmployeeID; }
    TTlmRefField *Client() const { return FClient; }
    TTlmRefField *Order() const { return FOrder; }
    // The resource order of the booking variant, nullptr in this class.
    TTlmRefField *ResourceExecutionID() const { return FResourceExecutionID; }
    TTlmBooleanField *Exam() const { return FExam; }
    TTlmCurrencyField *ExamCalc() const { return FExamCalc; }
    TTlmCurrencyField *ExamReal() const { return FExamReal; }
    TTlmCurrencyField *ExamDiff() const { return FExamDiff; }
    TTlmRefField *LoyaltyCard() const { return FLoyaltyCard; }
    TTlmFloatField *LoyaltyScores() const { return FLoyaltyScores; }
    TTlmRefField *PromoEmployeeID() const { return FPromoEmployeeID; }
    TTlmRefField *PromoPartnerID() const { return FPromoPartnerID; }
    TTlmRefField *PromoClientID() const { return FPromoClientID; }
    TTlmRefField *PromoAdvertisingCampaignID() const { return FPromoAdvertisingCampaignID; }
    TTlmStringField *PromoName() const { return FPromoName; }
    TTlmCurrencyField *OrderSummBefore() const { return FOrderSummBefore; }
    TTlmCurrencyField *OrderLiving() const { return FOrderLiving; }
    TTlmCurrencyField *OrderLivingPaymentPart() const { return FOrderLivingPaymentPart; }
    TTlmDateTimeFields *ReceiveDateTime() const { return FReceiveDateTime; }

    // ---- the current record
    void CurrentFillByTransaction(const TMoneyTransaction &ATransaction) override;
    int CurrentSourceKind() override;
    int CurrentImageIndex() override;
    // The payments of the current record's order group made strictly before
    // it: one record's value, read over the whole table.
    TMoney CurrentOrderSummBefore(bool &AHasValue);
    // The references to orders of any kind (an order, a resource order).
    QList<TTlmRefField *> OrderRefs() const;
    // Whether the current record moves money of its client's personal
    // account: it carries the client and pays no order of any kind (the
    // record that pays an order from the account is the order's, the
    // account's part is the take-out beside it).
    bool CurrentInClientBalance() const;

protected:
    void Create() override;
    void CreateFields() override;
    void CreateSourceFields() override;
    void CreateMoneyFields() override;
    void InitKindField() override;
    void InitFullNameField() override;
    void InitCashModeEnum(TEnum &AEnum) override { FillCashModeEnum(AEnum); }
    // Marks stale what other tables compute from the cash box.
    void DataChanged() override;

    // The order's group: the order and its bound orders; empty when the
    // order is not found. Under a read lock of Orders held by the caller.
    TIDs OrderGroup(TTlmTable *AOrders, const TID &AOrder);
    // Fills the whole OrderSummBefore column in one pass.
    void CalcOrderSummBeforeColumn();
    // Makes the latest record that matches current (ties: the later one).
    bool LocateLastPay(const std::function<bool()> &AMatches);
    // Points for the record's loyalty card (CurrentFillByTransaction).
    void FillLoyaltyScores(const TMoneyTransaction &ATransaction);

    TTlmRefField *FInvoice = nullptr;
    TTlmRefField *FCashRegisterReceiptID = nullptr;
    TTlmRefField *FCPOSCheckID = nullptr;
    TTlmRefField *FBSOID = nullptr;
    TTlmRefField *FEmployeeID = nullptr;
    TTlmRefField *FClient = nullptr;
    TTlmRefField *FOrder = nullptr;
    TTlmRefField *FResourceExecutionID = nullptr;
    TTlmBooleanField *FExam = nullptr;
    TTlmCurrencyField *FExamCalc = nullptr;
    TTlmCurrencyField *FExamReal = nullptr;
    TTlmCurrencyField *FExamDiff = nullptr;
    TTlmRefField *FLoyaltyCard = nullptr;
    TTlmFloatField *FLoyaltyScores = nullptr;
    TTlmRefField *FPromoEmployeeID = nullptr;
    TTlmRefField *FPromoPartnerID = nullptr;
    TTlmRefField *FPromoClientID = nullptr;
    TTlmRefField *FPromoAdvertisingCampaignID = nullptr;
    TTlmStringField *FPromoName = nullptr;
    TTlmCurrencyField *FOrderSummBefore = nullptr;
    TTlmCurrencyField *FOrderLiving = nullptr;
    TTlmCurrencyField *FOrderLivingPaymentPart = nullptr;
    TTlmDateTimeFields *FReceiveDateTime = nullptr;
};

// The cash box of every database: it also ties a payment to a resource order.
class TBookingCashboxTable : public TCashboxTable
{
public:
    QString ClassName() const override { return QStringLiteral("TBookingCashboxTable"); }
    int CurrentSourceKind() override;

protected:
    void CreateSourceFields() override;
};

// Working nodes of the whole-column OrderSummBefore: one group of bound
// orders owning its payments in date-time order.
class TPaymentSB : public TNode
{
public:
    TID Payment;
    TDateTime DateTime = 0;
    TMoney Money;
    qint32 Row = -1;
};

class TOrderSB : public TNode
{
public:
    TIDs Orders;
    // After the last payment whose moment is not later than its own, so that
    // payments of one moment keep table order.
    void InsertPayment(TPaymentSB *APayment);
};

// The table variables of the cash box and its dictionaries, and their
// registration (the cash box's class replaced by the booking variant).
extern TTlmTable *CashboxTable;
extern TTlmTable *CashboxOperationsTable;
extern TTlmTable *CashboxSubtypesTable;
void RegisterCashboxTables();

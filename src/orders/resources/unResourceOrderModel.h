#pragma once
// The rules of the resource-use order dialog without its window: the length
// of the interval and the count of the main line per hour, day or month, the
// dialog's calculation (the main line priced by the resource, service and
// goods lines), the checks, and the save — the record's values, the service
// lines, the payments and the charge moved between accommodation orders —
// whose effects on the dialog's own state wait for the commit, so that a
// failed save leaves the dialog as it was and a retried one writes each
// payment and moves a charge once.
//
//   ResourceOrder::TItemOrderModel model(resources, executions, lines);
//   model.Item = resource; model.DateFrom = …; model.NewRecord();
//   RunAtomicTransaction(db, etpNormal, [&] { …; model.AfterApply(id); });
//   model.Committed();
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "engine/tables/unTlmTable.h"
#include "model/money/unMoneyTransaction.h"

#include <QList>
#include <QString>

class TCustomServiceJobsTable;
class TResourceExecutionsTable;
class TResourcesTable;
class TTlmBooleanField;
class TTlmCurrencyField;
class TTlmFloatField;
class TTlmIntegerField;
class TTlmPercentField;
class TTlmRefField;
class TTlmStringField;

namespace ResourceOrder
{

enum TPriceMode { rpmHour = 0, rpmDay = 1, rpmMonth = 2 };
enum TLineMode { rlmMain = 1, rlmService = 2 };

// The hours from start to end (dates plus "hh:nn" times); false without a
// length (a time that is no time, an end not after the start, less than a
// minute). AText is the length as the caption shows it.
bool GetLength(TDateTime ADateFrom, const QString &ATimeFrom, TDateTime ADateTo,
               const QString &ATimeTo, double &AHours, QString &AText);
// One-month steps from the start date, each from the date the previous one
// reached, until a step reaches or passes the end date; at least 1.
int MonthSteps(TDateTime AFromDate, TDateTime AToDate);
// The main line's count: months stepped, days begun, or the hours.
double MainLineCount(int APriceMode, double AHours, TDateTime AFromDate, TDateTime AToDate);
// Two intervals overlap when each starts before the other ends.
bool IntervalsOverlap(TDateTime AStart1, TDateTime AEnd1, TDateTime AStart2, TDateTime AEnd2);

// The dialog's calculation: the main line and the service and goods lines.
class TOrderCalcFormTable : public TTlmTable
{
public:
    explicit TOrderCalcFormTable(TCustomServiceJobsTable *AServiceLines);
    QString ClassName() const override { return QStringLiteral("TResourceOrderCalcFormTable"); }

    TTlmIntegerField *Mode() const { return FMode; }
    TTlmRefField *ServiceID() const { return FServiceID; }
    TTlmBooleanField *UseInDepot() const { return FUseInDepot; }
    TTlmBooleanField *DepotInstances() const { return FDepotInstances; }
    TTlmStringField *Name() const { return FName; }
    TTlmCurrencyField *Price() const { return FPrice; }
    TTlmFloatField *Count() const { return FCount; }
    TTlmPercentField *Discount() const { return FDiscount; }
    TTlmCurrencyField *Summ() const { return FSumm; }
    TTlmRefField *ExistingServicesID() const { return FExistingServicesID; }

protected:
    void CreateFields() override;

private:
    TCustomServiceJobsTable *FServiceLines;
    TTlmIntegerField *FMode = nullptr;
    TTlmRefField *FServiceID = nullptr;
    TTlmBooleanField *FUseInDepot = nullptr;
    TTlmBooleanField *FDepotInstances = nullptr;
    TTlmStringField *FName = nullptr;
    TTlmCurrencyField *FPrice = nullptr;
    TTlmFloatField *FCount = nullptr;
    TTlmPercentField *FDiscount = nullptr;
    TTlmCurrencyField *FSumm = nullptr;
    TTlmRefField *FExistingServicesID = nullptr;
};

// The questions of the checks (Yes answers true); the window asks with
// message boxes.
struct TItemOrderQuestions {
    std::function<bool(const QString &AText)> Confirm;
};

class TItemOrderModel
{
public:
    TItemOrderModel(TResourcesTable *AItems, TResourceExecutionsTable *AOrders,
                    TCustomServiceJobsTable *AServiceLines);
    ~TItemOrderModel();
    TItemOrderModel(const TItemOrderModel &) = delete;
    TItemOrderModel &operator=(const TItemOrderModel &) = delete;

    TResourcesTable *Items() const { return FItems; }
    TResourceExecutionsTable *Orders() const { return FOrders; }
    TCustomServiceJobsTable *ServiceLines() const { return FServiceLines; }
    TOrderCalcFormTable *Calc() const { return FCalc.get(); }

    // The main line's names per tariffing.
    QString HoursMainName = QStringLiteral("Заказ ресурса, ч.");
    QString DaysMainName = QStringLiteral("Заказ ресурса, сут.");
    QString MonthsMainName = QStringLiteral("Заказ ресурса, мес.");

    // ---- the head as the window last set it
    TID Item;
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
    QString TimeFrom;
    QString TimeTo;
    int PriceMode = rpmHour;
    bool ChargeToOrder = false;
    TID Client;
    TID AttachToOrder;
    bool Appending = false;

    // ---- the state of the dialog
    int CalcLockCount = 1;
    TMoney Price;
    TMoney PriceReceivedPrev;
    TMoney PriceReceivedNow;
    QList<TMoneyTransaction> MoneyTransactions;
    TID WasAttachedToOrder;
    TMoney WasAttachedToOrderSumm;
    TIDs DeletedExistingServices;
    TIDs DeletedExistingServicesDepotInstances;
    std::function<void()> OnChanged;
    std::function<void()> OnPriceChanged;

    // The caption: "Заказ, продолжительность " + the length, or "???".
    QString Caption() const;
    bool Length(double &AHours, QString &AText) const;

    // A new record: the tariffing per day over 23 hours, the main line.
    void NewRecord();
    // The use-orders table's current record into the dialog.
    void ShowValues();
    // Rebuilds the main line (unless locked).
    void UpdateMainLine();
    void UpdatePrice();
    TMoney PriceNeed() const { return Price - PriceReceivedPrev - PriceReceivedNow; }

    // Cell editing of the current calculation line.
    bool CanEditCell(TTlmField *AField, bool APricesRight);
    // Lines of the chosen services; a fixed-price service priced on the
    // start date.
    void AddServices(const TIDs &AServices);
    // Deletes a service line; false for any other line (it stays).
    bool DeleteLine(const TID &ALine);

    // The checks in their order; raises or aborts silently.
    void CheckValues(const TID &AEditedRecord, const TItemOrderQuestions &AQuestions);
    // The dialog's values into the use-orders table's current record.
    void ApplyValues(const TID &AUserEmployee, const TID &AUserPartner);
    // Inside the transaction after the record was posted.
    void AfterApply(const TID &ARecord);
    // After the commit: the payments recorded, the baseline moved, the new
    // lines' records kept. Without it (a failed save) nothing of the dialog
    // changed.
    void Committed();

    // The defaults of a new invoice from the invoices tab: the paying client
    // as the payer's candidate (none when charged to an order) and, for a
    // prepayment invoice, its item text naming the resource and the
    // interval.
    struct TInvoiceDefaults {
        TIDs Clients;
        QString PrePriceItem;
    };
    TInvoiceDefaults InvoiceDefaults(bool AIsPrePrice, const QString &AItemText) const;

    // A payment taken in the dialog (recorded at the next save).
    TMoneyTransaction NewPayment(int ADefaultCashMode) const;
    void AddPayment(const TMoneyTransaction &ATransaction);

private:
    void Changed();
    bool LocateItem();

    TResourcesTable *FItems;
    TResourceExecutionsTable *FOrders;
    TCustomServiceJobsTable *FServiceLines;
    std::unique_ptr<TOrderCalcFormTable> FCalc;
    // What a save wrote, taken over at the commit.
    struct TPending {
        bool Saved = false;
        QList<QPair<TID, TID>> NewLines; // calculation line, its new record
        TID AttachedTo;
        TMoney AttachedSumm;
        int PaymentsRecorded = 0;
    } FPending;
};

} // namespace ResourceOrder

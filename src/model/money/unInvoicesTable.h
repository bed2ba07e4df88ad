#pragma once
// Invoices issued for payment and their lines. A cash record may pay one
// invoice (its Invoice). An invoice names its payer (a client or a partner),
// the orders it is issued for (one reference list per order-like table, added
// by the booking variant), its sum and what was received; its lines live in
// the invoice items table. New numbers come from the general settings' mask.
//
//   auto *invoices = static_cast<TInvoicesTable *>(InvoicesTable);
//   const QString number = invoices->GenerateNextInvoiceNumber(payer, orderKey);
#include "base/values/cuMoney.h"
#include "engine/tables/unAddFormParams.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/persons/unOrderFigures.h"
#include "model/persons/unOrderRowsIndex.h"

#include <QHash>

#include <functional>
#include <vector>

class TTlmBooleanField;
class TTlmCurrencyField;
class TTlmCustomRefField;
class TTlmDateField;
class TTlmDateTimeFields;
class TTlmEnumField;
class TTlmIntegerField;
class TTlmRefField;
class TTlmStringField;
class TMacros;

constexpr int ModuleInvoices = 16384;

class TInvoicesTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TInvoicesTable"); }

    TTlmRefField *Agreement() const { return FAgreement; }
    TTlmDateField *Date() const { return FDate; }
    TTlmStringField *Number() const { return FNumber; }
    // The reference lists to order-like records, one per order table.
    const QList<TTlmCustomRefField *> &Orders() const { return FOrders; }
    TTlmRefField *FirstOrder() const { return FFirstOrder; }
    TTlmStringField *Order() const { return FOrder; }
    TTlmRefField *ClientID() const { return FClientID; }
    TTlmRefField *PartnerID() const { return FPartnerID; }
    TTlmBooleanField *IsClient() const { return FIsClient; }
    TTlmStringField *Payer() const { return FPayer; }
    TTlmCurrencyField *Price() const { return FPrice; }
    TTlmCurrencyField *PriceReceived() const { return FPriceReceived; }
    TTlmCurrencyField *PriceNeed() const { return FPriceNeed; }
    TTlmBooleanField *FullPriceReceived() const { return FFullPriceReceived; }
    TTlmCurrencyField *LastPaySumm() const { return FLastPaySumm; }
    TTlmEnumField *LastPayCashMode() const { return FLastPayCashMode; }
    TTlmDateTimeFields *LastPayDateTime() const { return FLastPayDateTime; }
    TTlmCurrencyField *CashboxPayments() const { return FCashboxPayments; }
    TTlmStringField *ItemNames() const { return FItemNames; }
    TTlmIntegerField *ItemCount() const { return FItemCount; }
    TTlmBooleanField *UnitedView() const { return FUnitedView; }

    // The number proposed for a new invoice of the payer (a client or a
    // partner) for the order of that key.
    QString GenerateNextInvoiceNumber(const TID &APayer, const QString &AOrderKey);
    // "Invoice" + the number made a file name + ".doc".
    static QString GenerateInvoiceFileName(const QString &AInvoiceNumber);
    // The invoice's lines as HTML table rows (the template gives the table).
    QString GetCalcHTMLTableContent(const TID &AInvoice, bool ADiscountColumn);
    // The payment QR text of the current invoice with the set's own company
    // and payer; empty when nothing is to be paid.
    QString GetPayQRCodeText(TMacros *AMacros);
    // The picture of that text (empty without a text or a painter).
    QString GetPayQRCodeFileName(TMacros *AMacros, int AModuleSize);
    // The invoices' sum of Price over those (but AExceptInvoice) whose list
    // AOrdersField holds AOrder.
    TMoney GetPrevInvoicesSumm(TTlmCustomRefField *AOrdersField, const TID &AOrder,
                               const TID &AExceptInvoice);

    QString CurrentDisplayName() override;
    TTlmTableColoring CurrentColoring(TTlmField *AField) override;
    TDateTime CurrentDataFileDate() override;
    void CurrentFillMacros(TMacros *AMacros) override;
    void DataChanged() override;

protected:
    void Create() override;
    void CreateFields() override;
    // Where the booking variant adds its order reference lists (to Orders);
    // empty here.
    virtual void CreateOrderFields() {}

    QList<TTlmCustomRefField *> FOrders;

private:
    void CalcOrder();
    void CalcLastPay();
    void CalcCashboxPayments();
    void CalcItems();
    // The current invoice's order rows (all lists joined), for ORDERS.
    TIDs CurrentOrderIDs();

    TTlmRefField *FAgreement = nullptr;
    TTlmDateField *FDate = nullptr;
    TTlmStringField *FNumber = nullptr;
    TTlmRefField *FFirstOrder = nullptr;
    TTlmStringField *FOrder = nullptr;
    TTlmRefField *FClientID = nullptr;
    TTlmRefField *FPartnerID = nullptr;
    TTlmBooleanField *FIsClient = nullptr;
    TTlmStringField *FPayer = nullptr;
    TTlmCurrencyField *FPrice = nullptr;
    TTlmCurrencyField *FPriceReceived = nullptr;
    TTlmCurrencyField *FPriceNeed = nullptr;
    TTlmBooleanField *FFullPriceReceived = nullptr;
    TTlmCurrencyField *FLastPaySumm = nullptr;
    TTlmEnumField *FLastPayCashMode = nullptr;
    TTlmDateTimeFields *FLastPayDateTime = nullptr;
    TTlmCurrencyField *FCashboxPayments = nullptr;
    TTlmStringField *FItemNames = nullptr;
    TTlmIntegerField *FItemCount = nullptr;
    TTlmBooleanField *FUnitedView = nullptr;
};

// The lines of invoices: the invoice, the line's order (one reference per
// order list of the invoices) and the general line fields.
class TInvoiceItemsTable : public TCustomInvoiceItemsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TInvoiceItemsTable"); }

    TTlmRefField *InvoiceID() const { return FInvoiceID; }
    // The line's order, one field per order list of the invoices (same index).
    const QList<TTlmRefField *> &Orders() const { return FOrders; }
    // The lines of an invoice in the default order (an index by invoice,
    // rebuilt when the table changes).
    TIDs ItemsOfInvoice(const TID &AInvoice);
    // The rows of the lines by their order in the order list AIndex, in
    // table order; one pass kept until the table changes, so that every
    // invoice window opened meanwhile shares it. Read the rows under the
    // table's read lock.
    const QHash<TID, QList<qint32>> &RowsByOrder(int AIndex);
    void DataChanged() override;

protected:
    void Create() override;
    void CreateGeneralFields() override;

private:
    TTlmRefField *FInvoiceID = nullptr;
    QList<TTlmRefField *> FOrders;
    QHash<TID, TIDs> FIndex;
    TSourcePass FIndexPass;
    std::vector<TOrderRowsIndex> FByOrder;
};

extern TTlmTable *InvoicesTable;
extern TTlmTable *InvoiceItemsTable;
inline TInvoicesTable *Invoices()
{
    return static_cast<TInvoicesTable *>(InvoicesTable);
}
inline TInvoiceItemsTable *InvoiceItems()
{
    return static_cast<TInvoiceItemsTable *>(InvoiceItemsTable);
}
void RegisterInvoicesTable();
// The invoice dialog, given to every invoices table when it is made.
void SetInvoiceFormExecutors(TAddFormExecute AAdd, TEditFormExecute AEdit);

// The payment QR text of GOST R 56042 ("ST00012|Name=…|Sum=…"). Every value
// is cut to its key's length and loses "|", so that no value adds or changes
// a key; KPP only when given. Empty when nothing is to be paid (APriceNeed 0
// or less).
struct TPayQRCodeData {
    QString Name, PersonalAcc, BankName, BIC, CorrespAcc, PayeeINN, KPP;
    QString LastName, FirstName, PayerAddress, Purpose;
    TMoney PriceNeed;
};
QString PayQRCodeText(const TPayQRCodeData &AData);

// The picture of a QR text in a temporary image file; the widgets install
// the painter (no picture without one).
using TInvoiceQRCodeImageProc = std::function<QString(const QString &AText, int AModuleSize)>;
void SetInvoiceQRCodeImageProc(TInvoiceQRCodeImageProc AProc);

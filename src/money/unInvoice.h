#pragma once
// Printing an invoice: what a template needs beyond the invoice record (the
// payer, the orders' keys, period, clients and sums, earlier invoices of the
// same orders, the lines) and the lines as a real table at a marked place of
// a text document. The table is planned as plain rows first
// (PlanInvoicePrintTable), then written (PrintInvoiceTable).
//
//   TInvoice invoice;
//   invoice.FillByCurrentInvoice();      // the invoices table's current record
//   invoice.Print(id, false, QString());
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "base/values/cuPeriods.h"
#include "engine/tables/unTemplates.h"

#include <QFlags>
#include <QList>
#include <QString>

#include <memory>

class TCustomInvoiceItemsTable;
class TMacros;
class TTlmTable;
class TWordWriter;
struct TOfficeWriterTextFormatting;

enum TInvoiceOption : quint32 { ioEmptyTimeFrom = 1u << 0, ioEmptyTimeTo = 1u << 1 };
Q_DECLARE_FLAGS(TInvoiceOptions, TInvoiceOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TInvoiceOptions)

enum TInvoicePrintTableOption : quint32 {
    iptoNoTotals = 1u << 0,
    iptoShowNDS = 1u << 1,
    iptoTotalDiscount = 1u << 2,
    iptoTotalPromoSalary = 1u << 3,
};
Q_DECLARE_FLAGS(TInvoicePrintTableOptions, TInvoicePrintTableOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TInvoicePrintTableOptions)

// One cell of the printed table: 0 left, 1 centred, 2 right.
struct TInvoicePrintCell {
    QString Text;
    int Align = 0;
};
// A row under the lines: its label stands before the last column.
struct TInvoicePrintTotal {
    QString Label;
    QString Value;
};
struct TInvoicePrintTable {
    bool DiscountColumn = false;
    QList<TInvoicePrintCell> Header;
    QList<QList<TInvoicePrintCell>> Rows;
    QList<TInvoicePrintTotal> Totals;
    TMoney Total;
    TMoney ToPay;
    int ColCount() const { return int(Header.size()); }
};

// The table of the lines in the items' default order. AVATRate is the
// general value "16" (the VAT rate of invoices); ALanguage "RU" or "UA".
TInvoicePrintTable PlanInvoicePrintTable(TCustomInvoiceItemsTable *AItems, TMoney APrePrice,
                                         TInvoicePrintTableOptions AOptions, const QString &ALanguage,
                                         const QString &AVATRate);
// The money text of invoice printing: no currency, kopecks as the settings
// say.
QString InvoiceMoneyText(TMoney AValue);

class TInvoice
{
public:
    TInvoice();
    ~TInvoice();

    const QString &InvoiceNumber() const { return FInvoiceNumber; }
    void SetInvoiceNumber(const QString &AValue) { FInvoiceNumber = AValue; }
    TDateTime InvoiceDate() const { return FInvoiceDate; }
    void SetInvoiceDate(TDateTime AValue) { FInvoiceDate = AValue; }
    TInvoiceOptions Options() const { return FOptions; }
    TTlmTable *Persons() const { return FPersons; }
    const TID &Person() const { return FPerson; }
    void SetPayer(TTlmTable *APersons, const TID &APerson)
    {
        FPersons = APersons;
        FPerson = APerson;
    }
    const QString &OrderKey() const { return FOrderKey; }
    const TDateTimePeriod &OrderPeriod() const { return FOrderPeriod; }
    const QString &OrderClientNames() const { return FOrderClientNames; }
    const QString &OrderItem() const { return FOrderItem; }
    TMoney PrePrice() const { return FPrePrice; }
    void SetPrePrice(TMoney AValue) { FPrePrice = AValue; }
    TCustomInvoiceItemsTable *Items() const { return FItems.get(); }
    TMoney LivingSumm() const { return FLivingSumm; }
    TMoney TotalSumm() const { return FTotalSumm; }
    TMoney PrevInvoicesSumm() const { return FPrevInvoicesSumm; }
    // The document stays open for the user after printing (the default).
    void SetShowAtFinish(bool AValue) { FShowAtFinish = AValue; }
    // The lines' sum less the prepayment.
    TMoney SummToPay() const;

    // From the invoices table's current record.
    void FillByCurrentInvoice();
    // The invoice's own macros (number, date, payer, orders, sums).
    void FillMacros(TMacros *AMacros);
    // Asks the group "Invoice" for the template, fills and replaces its
    // macros, writes the tables of the lines where a text template marks
    // them; prints without showing when AForcePrint, saves a text document
    // to ASaveToFile when given. False when no template was chosen or the
    // progress window was cancelled.
    bool Print(const TID &AInvoice, bool AForcePrint, const QString &ASaveToFile);
    // The same on a given template file (no picker).
    bool PrintWithTemplate(const QString &ATemplateFile, const TID &AInvoice, bool AForcePrint,
                           const QString &ASaveToFile);

    // The lines as a table at the writer's place; the amount to pay.
    static TMoney PrintInvoiceTable(TWordWriter *AWord, TCustomInvoiceItemsTable *AItems,
                                    TMoney APrePrice, TInvoicePrintTableOptions AOptions,
                                    const TOfficeWriterTextFormatting *ATextFormatting,
                                    const QString &ALanguage);

private:
    QString FInvoiceNumber;
    TDateTime FInvoiceDate = 0;
    TInvoiceOptions FOptions;
    TTlmTable *FPersons = nullptr;
    TID FPerson;
    QString FOrderKey;
    TDateTimePeriod FOrderPeriod;
    QString FOrderClientNames;
    QString FOrderItem;
    TMoney FPrePrice;
    std::unique_ptr<TCustomInvoiceItemsTable> FItems;
    TMoney FLivingSumm;
    TMoney FTotalSumm;
    TMoney FPrevInvoicesSumm;
    bool FShowAtFinish = true;
};

// Declares the invoice's print macros for the macro lists of the group.
class TInvoiceMacrosFiller : public TMacrosFiller
{
public:
    using TMacrosFiller::TMacrosFiller;
    void FillMacros(TMacros *AMacros) override;
};

// The group's filler and the invoice's QR picture through the given painter;
// called at start.
void RegisterInvoicePrinting();

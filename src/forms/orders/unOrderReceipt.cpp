/*
 * Prints what an order's model holds, as a fiscal receipt on the cash register or as a document
 * from a template. Both ways use FillInvoiceItemsFromCalc, which turns the calculation's lines
 * into an item table made for one printout. For a receipt the table goes through the print dialog
 * and then OrderReceiptJob, which takes the negative items off the others. For a document
 * OrderWriteDocument gathers the macros, switches the writer to immediate replacement and then
 * lets the installed procedures fill the item and payment tables. A stored order is first read
 * into a temporary model and then takes the same way.
 */
#include "forms/orders/unOrderReceipt.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPhoneText.h"
#include "controls/images/baImageList.h"
#include "documents/unOfficeWriter.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/money/unCashRegisterPrintForm.h"
#include "forms/print/unPrintByTemplate.h"
#include "forms/print/unPrintForm.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unRoomsTables.h"
#include "money/unCashRegister.h"
#include "money/unCashRegisterReceipt.h"
#include "orders/form/unOrderFormModel.h"
#include "orders/pricing/unOrderCalcTable.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"
#include "shell/unGlobal.h"

#include <QFileInfo>

namespace
{

constexpr int kOrcProgressImage = 149;

// The item list of one printout.
class TOrcItems : public TCustomInvoiceItemsTable
{
};

QString OrcMoneyText(TMoney AValue)
{
    return CurrToDisplayStr(AValue, true, false);
}

// The static lives inside the function, so it is built on first use and a procedure can be
// installed at any point of start-up. It is empty until then, and the caller tests it before the
// call.
TOrderPrintItemsTable &OrcItemsTable()
{
    static TOrderPrintItemsTable proc;
    return proc;
}

TOrderPrintPaymentsTable &OrcPaymentsTable()
{
    static TOrderPrintPaymentsTable proc;
    return proc;
}

// The edge of a detailed line's period: the date, and with the hourly module
// the time when it is not the default one.
QString OrcEdge(TDateTime AValue, TDateTime ADefaultTime)
{
    QString text = DateToStr(AValue);
    // Times are fractions of a day, so the comparison allows half a second for rounding. With a
    // default of 14:00, a line from 14:00 shows the date alone and one from 16:30 shows the date
    // and "16:30".
    if (OrderModuleOn(ModuleHourlyOrders) &&
        qAbs(TimeOf(AValue) - TimeOf(ADefaultTime)) > 1.0 / 86400 / 2)
        text += u' ' + QTimeFromDateTime(AValue).toString(QStringLiteral("hh:mm"));
    return text;
}

// The period of an accommodation line: from its date (the full period's
// start on the first day) for its times in its measure.
TDateTimePeriod OrcLinePeriod(TOrderCalcTable *ACalc, const TDateTimePeriod &AFull)
{
    const TDateTime from = ACalc->FromDate()->Value();
    TDateTimePeriod p;
    // Only a line that begins on the stay's first day takes the stay's real start time; a later
    // line begins at the default arrival time.
    p.Start = DateOf(from) != DateOf(AFull.Start) ? DateOf(from) + TimeOf(OrdersDefaultArrivalTime())
                                                   : AFull.Start;
    // Months lose their fraction, hours are cut to whole minutes, and any other measure counts as
    // days cut to whole hours: 1.5 "ч." is 90 minutes, 2.5 days are 60 hours. Null times add
    // nothing to the start.
    const double times = ACalc->Times()->IsNull() ? 0 : ACalc->Times()->Value();
    const QString measure = ACalc->Measure()->Value();
    if (measure == QLatin1String("мес."))
        p.Finish = IncMonths(p.Start, int(times));
    else if (measure == QLatin1String("ч."))
        p.Finish = p.Start + double(qint64(times * 60)) / (24 * 60);
    else
        p.Finish = p.Start + double(qint64(times * 24)) / 24;
    // Of the computed finish only the date is kept. Two days from 1 June 14:00 reach 3 June 14:00:
    // if the stay ends on 3 June, its own finish is taken, otherwise 3 June at the default
    // departure time.
    if (DateOf(p.Finish) != DateOf(AFull.Finish))
        p.Finish = DateOf(p.Finish) + TimeOf(OrdersDefaultDepartureTime());
    else
        p.Finish = AFull.Finish;
    return p;
}

QString OrcRoomDetails(const TID &ARoom)
{
    auto *rooms = dynamic_cast<TRoomsTable *>(RoomsTable);
    // An inactive table, an empty identifier and an unknown room all give an empty text, so
    // callers append the result without a test.
    if (!rooms || !rooms->Active() || ARoom.isEmpty())
        return {};
    TTableReadLock lock(rooms);
    if (!rooms->Locate(ARoom))
        return {};
    QString text;
    // The fields are looked up by name and may be absent. Each part brings its own leading space,
    // which lets the result follow a name directly.
    if (TTlmField *type = rooms->FieldByName(QStringLiteral("RoomType")))
        if (!type->AsDisplayText().isEmpty())
            text += u' ' + type->AsDisplayText();
    if (TTlmField *building = rooms->FieldByName(QStringLiteral("Building")))
        if (building->Active() && !building->AsDisplayText().isEmpty())
            text += u' ' + building->AsDisplayText();
    return text;
}

// The room type and building after a location's name in documents, with
// "PrintInvoiceItemsDetailed".
QString OrcRoomDetailsIfDetailed(const TID &ARoom)
{
    return GlobalSettings().PrintInvoiceItemsDetailed ? OrcRoomDetails(ARoom) : QString();
}

} // namespace

void FillInvoiceItemsFromCalc(TOrderFormModel &AModel, TCustomInvoiceItemsTable *AItems,
                              bool ADetailed)
{
    LogInfo(QStringLiteral("FillInvoiceItemsFromCalc.Begin"));
    TOrderCalcTable *calc = AModel.Calc();
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    const TDateTimePeriod full = AModel.FullPeriod();
    TTableReadLock calcLock(calc);
    // The identifiers are collected first and each line is then located by its own, so the loop
    // does not depend on where the table's current record stands.
    const TIDs lines = calc->CollectAll();
    TTableUpdateLock itemsLock(AItems, false);
    for (const TID &line : lines) {
        if (!calc->Locate(line))
            continue;
        const int mode = calc->Mode()->IsNull() ? 0 : calc->Mode()->Value();
        QString serviceName;
        // Mode 2 is a service line. The services table is asked first, both for the hidden flag
        // and for the present name; if the service is not found there, the line is kept under the
        // name stored in it.
        if (mode == 2 && services && services->Active()) {
            TTableReadLock lock(services);
            if (services->Locate(calc->Service()->Value())) {
                // The line is dropped before Append, so a hidden service leaves no half-filled
                // item behind.
                if (services->Hidden()->Value())
                    continue;
                serviceName = services->CurrentDisplayName();
            }
        }
        QString name;
        switch (mode) {
        case 1: {
            name = calc->ViewName()->Value();
            // The measure goes into a field of its own, so it is cut from the end of the name:
            // "Номер 5, мес." with the measure "мес." becomes "Номер 5". A name that ends
            // otherwise stays whole.
            const QString tail = QStringLiteral(", ") + calc->Measure()->Value();
            if (name.endsWith(tail))
                name.chop(tail.size());
            if (ADetailed) {
                name += OrcRoomDetails(calc->LocationID()->Value());
                // A line without a start date gets the room's details but no period.
                if (calc->FromDate()->HasValue()) {
                    const TDateTimePeriod p = OrcLinePeriod(calc, full);
                    name += QStringLiteral(" с ") + OrcEdge(p.Start, OrdersDefaultArrivalTime()) +
                            QStringLiteral(" по ") + OrcEdge(p.Finish, OrdersDefaultDepartureTime());
                }
            }
            break;
        }
        case 2: name = serviceName.isEmpty() ? calc->ServiceName()->Value() : serviceName; break;
        case 3: name = calc->CustomName()->Value(); break;
        default: name = calc->ViewName()->Value(); break;
        }
        AItems->Append();
        if (calc->ReceiptObjectType()->IsNull())
            AItems->ReceiptObjectType()->SetValue(4);
        else
            AItems->ReceiptObjectType()->SetValue(calc->ReceiptObjectType()->Value());
        if (!calc->ReceiptDepartment()->IsNull())
            AItems->ReceiptDepartment()->SetValue(calc->ReceiptDepartment()->Value());
        AItems->Sort()->SetValue(QString::number(mode));
        AItems->Name()->SetValue(name);
        AItems->Measure()->SetValue(calc->Measure()->Value());
        // Missing times count as one, a missing count as zero: 3 times with count 2 give 6, null
        // times with count 2 give 2, and a null count gives 0 whatever the times are.
        const double times = calc->Times()->IsNull() ? 1 : calc->Times()->Value();
        AItems->Count()->SetValue(times * (calc->Count()->IsNull() ? 0 : calc->Count()->Value()));
        AItems->Price()->SetAsVariant(calc->Price()->AsVariant());
        AItems->DiscountPercent()->SetAsVariant(calc->Discount()->AsVariant());
        AItems->Post();
    }
    LogInfo(QStringLiteral("FillInvoiceItemsFromCalc.End"));
}

QString CalcLeftRightText(TCustomInvoiceItemsTable *AItems)
{
    QString text;
    TTableReadLock lock(AItems);
    AItems->ForEachRead(
        [&] {
            if (!text.isEmpty())
                text += u'\r';
            // Two items make four lines, name, sum, name, sum, parted by three carriage returns. A
            // sum of 8 characters gets 23 spaces in front.
            text += AItems->Name()->Value() + u'\r' +
                    OrcMoneyText(MoneyOrZero(AItems->Summ())).rightJustified(31, u' ');
        },
        feoNoSetWaitCursor);
    return text;
}

TOrderLastPayment OrderLastPayment(TOrderFormModel &AModel, bool AInvoiceAsCard)
{
    TOrderLastPayment result;
    int cashMode = 0;
    // Payments not saved yet take precedence, since the cash box cannot know them; the last in the
    // list counts as the latest.
    if (!AModel.MoneyTransactions.isEmpty()) {
        result.Found = true;
        result.Money = AModel.MoneyTransactions.last().Money;
        cashMode = AModel.MoneyTransactions.last().CashMode;
    } else if (auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
               cashbox && cashbox->Active() && !AModel.Appending && !AModel.OrderID.isEmpty()) {
        // The whole chain of bound orders is searched, so the payment found may belong to another
        // order of the chain. A new order or one without an identifier never gets here.
        TTableReadLock lock(cashbox);
        if (cashbox->LocateLastPayByOrder(AModel.GetBindedOrdersWith(AModel.OrderID))) {
            result.Found = true;
            result.Money = MoneyOrZero(cashbox->Money());
            cashMode = cashbox->CashMode()->IsNull() ? 0 : cashbox->CashMode()->Value();
        }
    }
    if (!result.Found)
        return result;
    result.Card = cashMode == 2 || (cashMode == 1 && AInvoiceAsCard);
    // The sign carries the direction: -500 comes back as Money 500 with Back set, so callers
    // always receive an amount that is not negative.
    if (result.Money < TMoney()) {
        result.Back = true;
        result.Money = -result.Money;
    }
    return result;
}

void OrderReceiptBuyer(TOrderFormModel &AModel, bool APrintContact, bool APrintINN,
                       QString &AContact, QString &AINN)
{
    // Cleared before the early returns, so that a caller never keeps an earlier buyer's data when
    // there is no client or neither tag is wanted.
    AContact.clear();
    AINN.clear();
    auto *clients = dynamic_cast<TClientsTable *>(ClientsTable);
    const TIDs ids = AModel.ClientIDs();
    if (!clients || !clients->Active() || ids.isEmpty() || (!APrintContact && !APrintINN))
        return;
    TTableReadLock lock(clients);
    if (!clients->Locate(ids.first()))
        return;
    if (APrintContact) {
        QString phone;
        // Anything but digits that the normalized number still holds is dropped.
        for (const QChar c : NormalizePhoneNumber(clients->Phone()->Value()))
            if (c.isDigit())
                phone += c;
        if (!clients->Phone()->Value().trimmed().isEmpty())
            AContact = phone;
        else if (!clients->Email()->Value().trimmed().isEmpty())
            AContact = clients->Email()->Value().trimmed();
    }
    // A person's INN is not put on the receipt even when the option is on.
    if (APrintINN && clients->IsCompany()->Value())
        AINN = clients->INN()->Value().trimmed();
}

TMoney OrderReceiptExtractNegatives(TCustomInvoiceItemsTable *AItems)
{
    // This changes the items in place. Sums of 1000 and -200 return 200 and leave nothing
    // negative; 100 and -200 cannot be balanced and end in the exception below. By then the table
    // is already changed, so after a raise it should not be printed or reused.
    const TMoney total = AItems->ExtractNegatives();
    bool negative = false;
    AItems->ForEachRead([&] { negative = negative || MoneyOrZero(AItems->Summ()) < TMoney(); },
                        feoNoSetWaitCursor);
    if (negative)
        throw Exception(QStringLiteral("Скидки превышают стоимость позиций заказа: чек не может "
                                       "быть напечатан"));
    return total;
}

bool OrderPrintCashRegisterCheck(TOrderFormModel &AModel)
{
    const TCashRegisterOptions options = TCashRegisterOptions::Read();
    const TOrderLastPayment last = OrderLastPayment(AModel, options.InvoiceAsCard);
    TOrcItems items;
    items.CreateIndependent({});
    FillInvoiceItemsFromCalc(AModel, &items, false);
    bool byCard = false, back = false;
    // One line for the payment is offered when it is a refund or does not equal the order's price:
    // with a price of 1000, a last payment of 400 offers it and one of 1000 does not.
    const bool oneLine = last.Found && (last.Back || last.Money != AModel.Price);
    // A receipt keeps to the room of the stay (the receipts of any part of
    // it count): a sale, of every line or the one offered for the last
    // payment, no more than it received and no receipt took yet; a return no
    // more than receipts took and none gave back yet.
    const TCashRegisterReceiptRoom room =
        CashRegisterReceiptRoom(AModel.GetBindedOrdersWith(AModel.OrderID), AModel.Paid());
    if (!CashRegisterPrintFormExecute(oneLine, last.Card, last.Back, last.Money, &items, byCard,
                                      back, room))
        return false;
    TMoney total;
    {
        // The session ends with this block, so the progress is over before the closing message
        // appears.
        TProgressSession progress;
        TProgress::SetProgress(QStringLiteral("Печать чека..."));
        TCashRegisterReceiptJob job;
        // The direction and the kind of payment come from the dialog's answer; those of the last
        // payment were only passed into it.
        job.Back = back;
        job.ByCard = byCard;
        OrderReceiptJob(AModel, &items, options.PrintOrderKey, options.PrintContact,
                        options.PrintINN, job);
        // OrderReceiptJob does not fill the room, so it has to be set here, before printing.
        job.Room = room;
        total = PrintCashRegisterReceipt(job);
    }
    ShowCashRegisterDone(CashRegisterReceiptDoneText(total, back));
    return true;
}

void OrderReceiptJob(TOrderFormModel &AModel, TCustomInvoiceItemsTable *AItems, bool APrintOrderKey,
                     bool APrintContact, bool APrintINN, TCashRegisterReceiptJob &AJob)
{
    // The job keeps only a pointer, so the items must live until the receipt is printed.
    AJob.Items = AItems;
    AJob.Order = AModel.OrderID;
    OrderReceiptBuyer(AModel, APrintContact, APrintINN, AJob.BuyerContact, AJob.BuyerINN);
    if (APrintOrderKey)
        AJob.HeadStrings << QStringLiteral("Заказ ") + AModel.Key;
    // Has to run before the job is printed, because it rewrites the items the job points to. If it
    // raises, the job is left partly filled.
    const TMoney discount = OrderReceiptExtractNegatives(AItems);
    if (discount > TMoney())
        AJob.TailStrings << QStringLiteral("Применена скидка ") + OrcMoneyText(discount);
}

void SetOrderPrintItemsTable(TOrderPrintItemsTable AProc)
{
    // Replaces the procedure installed before; an empty one switches the "ITEMS" tables off, since
    // OrderWriteDocument tests it first.
    OrcItemsTable() = std::move(AProc);
}

void SetOrderPrintPaymentsTable(TOrderPrintPaymentsTable AProc)
{
    // An empty procedure switches the payments table off in the same way.
    OrcPaymentsTable() = std::move(AProc);
}

void OrderDocumentMacros(TOrderFormModel &AModel, TOfficeWriter *AWriter, const TID &AClient,
                         int AFirst)
{
    TMacros *macros = AWriter->Macros();
    // Only the first macro of each name the order gave takes the order's
    // prefix.
    for (int n = 1; n <= 24; ++n) {
        const QString name = QStringLiteral("INFO") + QString::number(n);
        // The search starts at AFirst, which leaves the caller's own macros their names. It also
        // runs before the clients' macros are added below, so none of those can be mistaken for
        // the order's.
        for (int i = AFirst; i < macros->Count(); ++i)
            if (macros->Macros(i)->Name() == name) {
                macros->Macros(i)->SetName(QStringLiteral("ORDER") + name);
                break;
            }
    }
    QString locations;
    if (auto *rooms = dynamic_cast<TTlmTable *>(RoomsTable); rooms && rooms->Active()) {
        // The order's items come first, then those bound locations not yet listed: items A, B with
        // locations B, C give A, B, C.
        TIDs ids = AModel.Items;
        for (const TID &id : AModel.BindedLocations)
            if (!ids.contains(id))
                ids.append(id);
        TTableReadLock lock(rooms);
        QStringList names;
        for (const TID &id : std::as_const(ids))
            names << rooms->DisplayNameByID(id) + OrcRoomDetailsIfDetailed(id);
        locations = names.join(QStringLiteral(", "));
    }
    // Both names carry the same text. They are added even when the rooms table is inactive, then
    // with an empty text.
    macros->Add(QStringLiteral("PLACEMENT"), locations);
    macros->Add(QStringLiteral("ROOM"), locations);
    QString company;
    const TIDs clientIDs = AModel.ClientIDs();
    if (auto *clients = dynamic_cast<TClientsTable *>(ClientsTable); clients && clients->Active()) {
        TTableReadLock lock(clients);
        // The first company in the order of the client list gives the name; with persons only, the
        // text stays empty.
        for (const TID &id : clientIDs)
            if (clients->Locate(id) && clients->IsCompany()->Value()) {
                company = clients->CurrentDisplayName();
                break;
            }
    }
    macros->Add(QStringLiteral("COMPANYNAME"), company);
    {
        TOrcItems items;
        items.CreateIndependent({});
        // Never detailed here, whatever the setting for the items tables says.
        FillInvoiceItemsFromCalc(AModel, &items, false);
        macros->Add(QStringLiteral("CALCLR"), CalcLeftRightText(&items));
    }
    if (ClientsTable && ClientsTable->Active()) {
        if (!AClient.isEmpty())
            FillTableMacrosByID(macros, ClientsTable, AClient);
        else
            FillClientsMacros(macros, clientIDs);
        // The order's own macros come first ("NAME" is the order's): the
        // chosen client's, else the first client's, stand under "CLIENT."
        // too, so that a client's template prints from the order's menu.
        macros->BeginLevel(QStringLiteral("CLIENT."), QStringLiteral("Клиент"));
        // value(0) gives an empty identifier for an order without clients, where first() would
        // need a list that is not empty.
        FillTableMacrosByID(macros, ClientsTable,
                            !AClient.isEmpty() ? AClient : clientIDs.value(0));
        macros->EndLevel();
    }
}

bool OrderWriteDocument(TOrderFormModel &AModel, TOfficeWriter *AWriter, const TID &AClient)
{
    TOrdersTable *orders = Orders();
    // The macros already in the set are the caller's (a card's client, the
    // general ones): the order's come after them and are replaced with them.
    AWriter->SetMacroMode(owmmReplaceByCommand);
    // Must be read before the order's record fills the set: it is the index at which the order's
    // own macros begin.
    const int first = AWriter->Macros()->Count();
    {
        TTableReadLock lock(orders);
        // Raises when the orders table does not hold the order, so an order must be saved before
        // its document is written.
        orders->Locate(AModel.OrderID, etloRaiseException);
        orders->CurrentFillMacros(AWriter->Macros());
    }
    // A false result stops the work between steps; what the writer has received so far stays as it
    // is, and the caller learns of it from the return value.
    if (!TProgress::Ping())
        return false;
    OrderDocumentMacros(AModel, AWriter, AClient, first);
    AWriter->SetMacroMode(owmmReplaceImmediately);
    // The tables of the items and payments: only text documents have them.
    const bool text = AWriter->Target() == mtWord;
    if (!TProgress::Ping())
        return false;
    if (text) {
        LogInfo(QStringLiteral("PrintItems"));
        if (const TOrderPrintItemsTable &items = OrcItemsTable())
            for (const QString &suffix : {QString(), QStringLiteral("UA")})
                for (int i = 0; i < 100 && AWriter->GoToMacro(QStringLiteral("ITEMS") + suffix); ++i) {
                    // Every table gets a fresh list, so changes the procedure makes to one do not
                    // carry over to the next.
                    TOrcItems list;
                    list.CreateIndependent({});
                    FillInvoiceItemsFromCalc(AModel, &list, GlobalSettings().PrintInvoiceItemsDetailed);
                    items(AWriter, suffix, &list, AModel.Paid());
                    // Added after the switch to immediate replacement, and only once an items
                    // table has been filled; a document without one gets no count from here.
                    AWriter->Macros()->Add(QStringLiteral("ITEMCOUNT"), list.RecordCount());
                }
    }
    if (!TProgress::Ping())
        return false;
    if (text && CashboxTable && CashboxTable->Active()) {
        LogInfo(QStringLiteral("PrintPayments"));
        if (const TOrderPrintPaymentsTable &payments = OrcPaymentsTable())
            for (int i = 0; i < 100 && AWriter->GoToMacro(QStringLiteral("PAYMENTSTABLE")); ++i)
                payments(AWriter, AModel.GetBindedOrdersWith(AModel.OrderID), AModel.PriceReceivedPrev);
    }
    return TProgress::Ping();
}

bool OrderWriteStoredDocument(const TID &AOrder, TOfficeWriter *AWriter, const TID &AClient)
{
    TOrdersTable *orders = Orders();
    // The model's constructor needs the kind, so the record is read once for it before the model
    // exists.
    int kind = okItems;
    {
        TTableReadLock lock(orders);
        orders->Locate(AOrder, etloRaiseException);
        kind = orders->CurrentOrderKind();
    }
    // The order as its dialog shows it: its lines, clients, bound orders and
    // payments.
    TOrderFormModel model(kind);
    {
        TTableReadLock lock(orders);
        // Located again because the first lock has been released and the current record may have
        // moved since; ShowValues reads whichever record is current.
        orders->Locate(AOrder, etloRaiseException);
        model.ShowValues(orders, false);
    }
    return OrderWriteDocument(model, AWriter, AClient);
}

void OrderPrintDocument(TOrderFormModel &AModel, const QString &ATemplateFile, const TID &AClient)
{
    const QString caption = QFileInfo(ATemplateFile).completeBaseName();
    const QString file = Templates().DecodeUserTemplateFile(ATemplateFile);
    bool forcePrint = false;
    if (!PrintFormExecute(QStringLiteral("Печать ") + caption, false, forcePrint))
        return;
    LogInfo(QStringLiteral("PrintOrder"));
    // Shown by hand rather than through a session object, so every way out below has to hide it,
    // the exception's included.
    TProgress::Show(QString(), TProgressOptions(poAllowCancel | poShowImmediately),
                    Global() ? Global()->iml16() : nullptr, kOrcProgressImage);
    try {
        TProgress::SetProgress(caption + QStringLiteral("..."));
        std::unique_ptr<TOfficeWriter> writer = CreateOfficeWriter(file);
        LogInfo(QStringLiteral("PrintOrder.WriterCreated"));
        // A cancelled document is never sent to the printer. Without forcePrint the writer keeps
        // its own way of showing the result.
        if (OrderWriteDocument(AModel, writer.get(), AClient) && forcePrint) {
            LogInfo(QStringLiteral("ForcePrint"));
            writer->SetShowAtFinish(false);
            writer->SendToPrinter();
        }
        LogInfo(QStringLiteral("PrintOrder.Finished"));
        // Released while the progress window is still up, so that whatever the writer does on
        // closing runs under it and not after Hide.
        writer.reset();
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
}

namespace
{

// "ClientOrder": the orders table's current record (its first when only
// defining).
class TClientOrderFormMacrosFiller : public TMacrosFiller
{
public:
    TClientOrderFormMacrosFiller() : TMacrosFiller(Orders()) {}
};

// "Order": declares the orders table for the macro lists; the dialog fills
// the macros itself.
class TGeneralOrderFormMacrosFiller : public TMacrosFiller
{
public:
    TGeneralOrderFormMacrosFiller() : TMacrosFiller(Orders()) {}
    // OrderWriteDocument takes the record's macros itself, so filling them here as well would put
    // them in the set twice.
    void FillMacros(TMacros *) override {}
};

} // namespace

void RegisterOrderTemplateFillers()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the registering, so a second call returns at once and each group gets its filler
    // from here only once.
    registered = true;
    // The groups receive factories rather than fillers, so Orders() is asked when a filler is made
    // and not at registration.
    Templates()
        .NeedGroup(QStringLiteral("ClientOrder"))
        ->RegisterMacrosFiller([]() -> std::unique_ptr<TMacrosFiller> {
            return std::make_unique<TClientOrderFormMacrosFiller>();
        });
    Templates()
        .NeedGroup(QStringLiteral("Order"))
        ->RegisterMacrosFiller([]() -> std::unique_ptr<TMacrosFiller> {
            return std::make_unique<TGeneralOrderFormMacrosFiller>();
        });
    // Printed from the orders' grids too, an order's document is the one its
    // dialog prints.
    SetTemplateRecordWriter(QStringLiteral("Order"), [](TOfficeWriter *AWriter, const TID &AOrder) {
        // No client is chosen from a grid, so the macros cover all the order's clients, with the
        // first one under "CLIENT.". The result passes a cancellation on to the caller.
        return OrderWriteStoredDocument(AOrder, AWriter, {});
    });
}

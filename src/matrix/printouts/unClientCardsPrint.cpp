/*
 * Prints two documents for a period of orders: a card for each guest, and a table of orders by
 * room. Both take the same path: the user chooses a template or columns, plain value lists are
 * gathered from the orders and clients tables under read locks, and a TWordWriter turns those
 * lists into the document. The chosen columns travel from the dialog to the gathering and the
 * table as one bit mask. Gathering moves the tables' current records, so field values are read
 * only after SetCurrentRecordIndex or a successful Locate. The progress window spans gathering and
 * writing, carries the user's cancel, and is hidden on failure too.
 */
#include "matrix/printouts/unClientCardsPrint.h"

#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuTextUtils.h"
#include "documents/office/unOpenOfficeTables.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/orders/unOrderReceipt.h"
#include "forms/print/unPrintForm.h"
#include "matrix/printouts/unMatrixPrintouts.h"
#include "model/persons/unClientsTable.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/unGlobal.h"

#include <QHash>

#include <algorithm>

namespace
{

constexpr TLocalizedString sCcpMatrix{u"Matrix", u"Сводка"};
constexpr TLocalizedString sCcpClients{u"Clients", u"Клиенты"};
constexpr TLocalizedString sCcpNotFound{u"(record not found)", u"(запись не найдена)"};

// Accepts nullptr, so callers test for a missing and a closed table in one call.
bool CcpActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

void CcpShowProgress(const QString &AText)
{
    TProgress::Show(QString(), TProgressOptions(poShowImmediately) | poAllowCancel,
                    Global() ? Global()->iml16() : nullptr, 149);
    TProgress::SetProgress(AText);
}

bool CcpTicked(int AColumns, TMatrixOrdersColumn AColumn)
{
    return (AColumns & MatrixOrdersColumnBit(AColumn)) != 0;
}

// A null field gives an empty caption, which lets PrintMatrixOrders pass fields of tables that may
// not be there.
QString CcpCaption(TTlmField *AField)
{
    return AField ? AField->Caption() : QString();
}

} // namespace

// Compares whole days, so a period from 10:00 to 18:00 of one day reads "на" with that date, while
// one reaching the next day reads "с ... по ...".
QString MatrixPrintPeriodText(const TDatePeriod &APeriod)
{
    if (DateOf(APeriod.Start) != DateOf(APeriod.Finish))
        return QStringLiteral("с ") + DateToText(APeriod.Start) + QStringLiteral(" по ") +
               DateToText(APeriod.Finish);
    return QStringLiteral("на ") + DateToText(APeriod.Start);
}

// ------------------------------------------------------------ client cards

QList<TClientInOrders> ClientOrderCardGuests(const TDatePeriod &APeriod)
{
    QList<TClientInOrders> guests;
    TOrdersTable *orders = Orders();
    TClientsTable *clients = Clients();
    if (!CcpActive(orders) || !CcpActive(clients))
        return guests;
    const TDateTime start = DateOf(APeriod.Start);
    const TDateTime finish = DateOf(APeriod.Finish);
    // Maps a client to its position in the list, so a guest named in three orders gets one entry
    // holding three order ids.
    QHash<TID, int> index;
    // Orders are locked before clients here and in MatrixOrdersRows; keep the same order wherever
    // both are held.
    TTableReadLock ordersLock(orders);
    TTableReadLock clientsLock(clients);
    for (qint32 row = 0; row < orders->RecordCount(); ++row) {
        orders->SetCurrentRecordIndex(row);
        const int state = orders->State()->Value();
        const TDateTime from = DateOf(orders->DateFrom()->Value());
        // Only the first day of an order counts here: for a period of the 5th to the 10th, an
        // order from the 3rd to the 7th is left out and one starting on the 10th is taken. The
        // access check works on the current record, so it depends on the SetCurrentRecordIndex
        // above.
        if (state == osRepair || state == osCancelled || from < start || from > finish ||
            !CurrentCheckReadAccess(orders, false))
            continue;
        const TID order = orders->Cur();
        for (const TID &client : orders->Clients()->Value()) {
            // Locate also makes the client current, which the name read below relies on. Companies
            // and ids that are not found get no entry.
            if (!clients->Locate(client) || clients->IsCompany()->Value())
                continue;
            auto found = index.constFind(client);
            if (found == index.cend()) {
                // The size before the append is the index the new entry will get.
                found = index.insert(client, int(guests.size()));
                guests.append({client, clients->NameField()->Value(), {}});
            }
            // Ids gather in record order, and WriteClientOrderCards uses the first one for the
            // card.
            guests[found.value()].Orders << order;
        }
    }
    // Guests with equal names stay in the order they were found. The positions held in the index
    // no longer match after this, so it must not be used below.
    std::stable_sort(guests.begin(), guests.end(), [](const TClientInOrders &A, const TClientInOrders &B) {
        return A.Name.compare(B.Name, Qt::CaseInsensitive) < 0;
    });
    return guests;
}

// Writes a heading, then one card after another at the end of the document. The writer must
// already have a document, otherwise nothing is written.
void WriteClientOrderCards(TWordWriter *AWord, const QString &ATemplateFile, const TDatePeriod &APeriod,
                           const QList<TClientInOrders> &AGuests)
{
    if (!AWord || !AWord->HasDocument())
        return;
    WriteMatrixPrintHeading(AWord, QStringLiteral("Клиенты ") + MatrixPrintPeriodText(APeriod));
    if (TProgress::Cancelled())
        return;
    TOrdersTable *orders = Orders();
    TClientsTable *clients = Clients();
    if (!CcpActive(clients))
        return;
    for (int i = 0; i < AGuests.size(); ++i) {
        if (AGuests.size() > 1)
            TProgress::SetProgress(i, int(AGuests.size()));
        AWord->SetMacroMode(owmmReplaceByCommand);
        {
            // The lock covers only the lookup and the filling of the client's values; it is
            // released before the order's part is written. A client that can no longer be found is
            // skipped before anything of its card is written.
            TTableReadLock clientsLock(clients);
            if (!clients->Locate(AGuests[i].Client))
                continue;
            AWord->MoveEndOfDocumentContent();
            AWord->WriteDocument(ATemplateFile);
            clients->CurrentFillMacros(AWord->Macros());
        }
        // The guest's order as every print of an order gives it (a cancel
        // is seen below).
        if (CcpActive(orders) && !AGuests[i].Orders.isEmpty())
            OrderWriteStoredDocument(AGuests[i].Orders.first(), AWord, AGuests[i].Client);
        // Runs after both the template and the order's part are in the document. The values are
        // then cleared so that the next guest starts without this one's.
        AWord->ReplaceMacros(false);
        AWord->ClearMacros();
        // Asked once a card is finished, so a cancel leaves whole cards behind.
        if (!TProgress::Ping())
            break;
    }
}

void PrintClientOrderCards(const TDatePeriod &APeriod)
{
    // The template is chosen before the progress window opens, and declining the choice ends the
    // print with nothing shown.
    TTemplateGroup *group = Templates().NeedGroup(QStringLiteral("ClientOrderCard"));
    QString file;
    if (!group->AskUserTemplateFile(QString(), file))
        return;
    file = Templates().DecodeUserTemplateFile(file);
    CcpShowProgress(QStringLiteral("Данные по клиентам..."));
    try {
        const QList<TClientInOrders> guests = ClientOrderCardGuests(APeriod);
        // The writer lives inside the try block, so it is destroyed before the progress window is
        // hidden, on success and on failure alike.
        TWordWriter word(DefaultWordWriterMode(), QString(), QString());
        WriteClientOrderCards(&word, file, APeriod, guests);
    } catch (...) {
        // Hides the window, then passes the error on to the caller.
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
}

// ------------------------------------------------------------ orders list

QString MatrixOrdersClientsText(const TIDs &AClients, int AColumns)
{
    // Moves the clients table's current record and takes no lock itself; MatrixOrdersRows calls it
    // while holding one.
    TClientsTable *clients = Clients();
    QStringList lines;
    for (const TID &id : AClients) {
        // An unknown client still takes a line, so the text has as many lines as there are ids.
        // With the clients table closed, every line is this notice.
        if (!CcpActive(clients) || !clients->Locate(id)) {
            lines << LoadLocalizedString(sCcpNotFound);
            continue;
        }
        QString line;
        if (CcpTicked(AColumns, mocClientNames))
            line = clients->NameField()->Value();
        // Empty parts add no separator: a name N with country X, no city and address Y gives "N,
        // X, Y".
        const auto add = [&](const QString &APart) {
            if (!APart.isEmpty())
                line += QStringLiteral(", ") + APart;
        };
        if (CcpTicked(AColumns, mocAddress) && clients->LAddr()) {
            add(clients->LAddr()->Country()->Value());
            add(clients->LAddr()->City()->Value());
            add(clients->LAddr()->Address()->Value());
        }
        if (CcpTicked(AColumns, mocPhone))
            add(clients->Phone()->AsDisplayText());
        if (CcpTicked(AColumns, mocEmail))
            add(clients->Email()->Value());
        if (CcpTicked(AColumns, mocPassport))
            add(clients->PassportNumber()->Value());
        lines << line;
    }
    return lines.join(QStringLiteral("\r\n"));
}

QList<MatrixOrders::TPrintRow> MatrixOrdersRows(const TDatePeriod &APeriod, int AColumns)
{
    QList<MatrixOrders::TPrintRow> rows;
    TOrdersTable *orders = Orders();
    if (!CcpActive(orders))
        return rows;
    const TDateTime start = DateOf(APeriod.Start);
    const TDateTime finish = DateOf(APeriod.Finish);
    // The clients are looked up only when at least one column needs them, which spares the work
    // for each order otherwise.
    const bool clientsWanted = (AColumns & (MatrixOrdersColumnBit(mocClientNames) |
                                            MatrixOrdersColumnBit(mocAddress) |
                                            MatrixOrdersColumnBit(mocPhone) |
                                            MatrixOrdersColumnBit(mocEmail) |
                                            MatrixOrdersColumnBit(mocPassport))) != 0;
    TClientsTable *clients = Clients();
    TTableReadLock ordersLock(orders);
    // Optional because the orders can be listed without an open clients table.
    std::optional<TTableReadLock> clientsLock;
    if (CcpActive(clients))
        clientsLock.emplace(clients);
    for (qint32 row = 0; row < orders->RecordCount(); ++row) {
        orders->SetCurrentRecordIndex(row);
        const int state = orders->State()->Value();
        // Takes orders that have a room and touch the period on at least one day: for the 5th to
        // the 10th, an order from the 3rd to the 5th is in, and one starting on the 11th is out.
        // This is wider than the test for client cards, which looks at the start day alone.
        if (orders->Locations()->IsNull() || state == osRepair || state == osCancelled ||
            DateOf(orders->DateFrom()->Value()) > finish || DateOf(orders->DateTo()->Value()) < start ||
            !CurrentCheckReadAccess(orders, false))
            continue;
        MatrixOrders::TPrintRow print;
        print.RoomName = orders->LocationNames()->Value();
        print.Period = orders->CurrentPeriod();
        print.Places = orders->Places()->AsDisplayText();
        if (clientsWanted)
            print.Clients = MatrixOrdersClientsText(orders->Clients()->Value(), AColumns);
        rows << print;
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MatrixOrders::TPrintRow &A, const MatrixOrders::TPrintRow &B) {
                         const int byName = CompareTextNumeric(A.RoomName, B.RoomName);
                         if (byName != 0)
                             return byName < 0;
                         // Within one room the order with the later start comes first.
                         return A.Period.Start > B.Period.Start;
                     });
    return rows;
}

// Gives a heading row and one row per order, always four cells wide. A column that is not ticked
// leaves its cells empty instead of dropping out, because WriteMatrixOrders counts on four
// columns.
QList<QStringList> MatrixOrdersTable(const QList<MatrixOrders::TPrintRow> &ARows, int AColumns)
{
    QList<QStringList> texts;
    texts << QStringList{QStringLiteral("Апартаменты"), QStringLiteral("Период"),
                         QStringLiteral("Число мест"), LoadLocalizedString(sCcpClients)};
    const bool clients = (AColumns & (MatrixOrdersColumnBit(mocClientNames) | MatrixOrdersColumnBit(mocAddress) |
                                      MatrixOrdersColumnBit(mocPhone) | MatrixOrdersColumnBit(mocEmail) |
                                      MatrixOrdersColumnBit(mocPassport))) != 0;
    for (const MatrixOrders::TPrintRow &row : ARows) {
        QString period;
        // With both dates ticked the cell reads "start – finish"; with the start alone, just that
        // date.
        if (CcpTicked(AColumns, mocDateFrom)) {
            period = DateToText(DateOf(row.Period.Start));
            if (CcpTicked(AColumns, mocDateTo))
                period += QStringLiteral(" – ") + DateToText(DateOf(row.Period.Finish));
        }
        texts << QStringList{row.RoomName, period,
                             CcpTicked(AColumns, mocPlaces) ? row.Places : QString(),
                             clients ? row.Clients : QString()};
    }
    return texts;
}

void WriteMatrixOrders(TWordWriter *AWord, const TDatePeriod &APeriod,
                       const QList<MatrixOrders::TPrintRow> &ARows, int AColumns)
{
    if (!AWord || !AWord->HasDocument())
        return;
    WriteMatrixPrintHeading(AWord, LoadLocalizedString(sCcpMatrix) + QLatin1Char(' ') +
                                       MatrixPrintPeriodText(APeriod));
    QList<QStringList> texts = MatrixOrdersTable(ARows, AColumns);
    // A cancel ends the table where it stands.
    for (int i = 1; i < texts.size(); ++i)
        if (!TProgress::Ping()) {
            // Keeps the heading and the rows already passed: a cancel at i = 3 leaves the heading
            // and two orders.
            texts.resize(i);
            break;
        }
    // Created only after a cancel has cut the texts, so the table has exactly as many rows as
    // there are texts to set.
    AWord->WriteTable(4, int(texts.size()), false, true);
    TOOTable *table = AWord->OpenOfficeTable();
    MatrixPrintSetTexts(table, texts, 4);
    // The heading row goes bold across its four cells, then the room column below it.
    MatrixPrintBold(table, 0, 0, 3, 0);
    MatrixPrintBold(table, 0, 1, 0, int(texts.size()) - 1);
    AWord->TableAutoFit();
    AWord->ExitTable();
}

void PrintMatrixOrders(const TDatePeriod &APeriod)
{
    TOrdersTable *orders = Orders();
    TClientsTable *clients = Clients();
    if (!CcpActive(orders))
        return;
    // Without an open clients table the caption is empty, and the item stays in the list.
    const auto clientCaption = [&](TTlmField *AField) { return CcpActive(clients) ? CcpCaption(AField) : QString(); };
    // Each item pairs a caption with its TMatrixOrdersColumn value, which comes back in the ticked
    // items and is turned into a mask bit below.
    TPrintItems items{
        {CcpCaption(orders->DateFrom()), mocDateFrom},
        {CcpCaption(orders->DateTo()), mocDateTo},
        {QStringLiteral("Число мест"), mocPlaces},
        {CcpCaption(orders->ClientNames()), mocClientNames},
        {clientCaption(clients && clients->LAddr() ? clients->LAddr()->Address() : nullptr), mocAddress},
        {clientCaption(clients ? clients->Phone() : nullptr), mocPhone},
        {clientCaption(clients ? clients->Email() : nullptr), mocEmail},
        {QStringLiteral("Паспорт"), mocPassport},
    };
    // Passed to the form with all columns in it, and read afterwards as the user's choice.
    TPrintItems ticked = items;
    bool forcePrint = false;
    if (!ItemsPrintFormExecute(QStringLiteral("MatrixPrintOrders"), QStringLiteral("Печать заказов"),
                               QStringLiteral("Столбцы"), false, true, items, ticked, forcePrint))
        return;
    int columns = 0;
    for (const TPrintItem &item : ticked)
        columns |= MatrixOrdersColumnBit(TMatrixOrdersColumn(item.Value));
    CcpShowProgress(QStringLiteral("Печать заказов..."));
    try {
        // The rows are complete and the table locks released before the writer is made.
        const QList<MatrixOrders::TPrintRow> rows = MatrixOrdersRows(APeriod, columns);
        TWordWriter word(DefaultWordWriterMode(), QString(), QString());
        WriteMatrixOrders(&word, APeriod, rows, columns);
        // A direct print goes to the printer without being shown. After a cancel neither call is
        // made, so a partly filled document is not sent to the printer from here.
        if (forcePrint && !TProgress::Cancelled()) {
            word.SetShowAtFinish(false);
            word.SendToPrinter();
        }
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
}

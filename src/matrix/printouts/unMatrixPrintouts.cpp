/*
 * Builds two word-processor documents, services per room on a day and item orders in a period,
 * each split into gathering texts, writing them into a table and a dialog-driven entry. For
 * services, Build groups orders into stays and attaches the chosen service lines, Count answers
 * for one room and service, and MatrixServicesTable asks it for each cell of the grid. Build has
 * to run before Count, which reads only the stays and room index Build left. Tables are read
 * through a current-record cursor, so each pass holds a read lock while moving it. The entries
 * hide the progress window after success and after an exception.
 */
#include "matrix/printouts/unMatrixPrintouts.h"

#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/files/cuIniFile.h"
#include "base/process/cuProgress.h"
#include "base/values/cuTextUtils.h"
#include "controls/widgets/baPlatform.h"
#include "documents/office/unOpenOfficeTables.h"
#include "documents/office/unOpenOfficeProperties.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/print/unPrintForm.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unItemOrdersTable.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"
#include "shell/unDateForms.h"
#include "shell/unGlobal.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kMpProgressImage = 149;
const QString kMpSection = QStringLiteral("Settings");
const QString kMpPrintServices = QStringLiteral("PrintServices");

// A null pointer counts as not active, so the result of a failed dynamic_cast can be passed
// straight in.
bool MpActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

// The names of a table in natural order.
TTlmRecordNames MpNamesInOrder(TTlmTable *ATable)
{
    TTlmRecordNames names;
    if (!MpActive(ATable))
        return names;
    {
        // The lock covers only the copying of the names; the sort below works on the copy, with
        // the table already released.
        TTableReadLock lock(ATable);
        names = ATable->NamesAll();
    }
    // Natural order puts "2" before "10", and the stable sort leaves records with equal names in
    // table order.
    std::stable_sort(names.begin(), names.end(), [](const TTlmRecordName &A, const TTlmRecordName &B) {
        return CompareTextNumeric(A.Name, B.Name) < 0;
    });
    return names;
}

void MpShowProgress(const QString &AText, bool ACancel)
{
    TProgressOptions options(poShowImmediately);
    if (ACancel)
        options |= poAllowCancel;
    // The window opens with no icon list when there is no Global() object yet, instead of
    // dereferencing null.
    TProgress::Show(QString(), options, Global() ? Global()->iml16() : nullptr, kMpProgressImage);
    TProgress::SetProgress(AText);
}

void MpHeading(TWordWriter *AWord, const QString &AText)
{
    WriteMatrixPrintHeading(AWord, AText);
}

} // namespace

void WriteMatrixPrintHeading(TWordWriter *AWord, const QString &AText)
{
    const QString font = GlobalSettings().PrintFontName;
    if (!font.isEmpty())
        AWord->SetFontName(font);
    AWord->SetSize(float(ScaleByPrintFontSize(20)));
    AWord->Writeln(AText);
    // The size stays in force in the writer, so it is set back after the heading line; otherwise
    // the table that follows would come out in heading size.
    AWord->SetSize(float(ScaleByPrintFontSize(12)));
}

void MatrixPrintBold(TOOTable *ATable, int ACol1, int ARow1, int ACol2, int ARow2)
{
    // Callers compute their ranges from the table size and rely on this check for empty ones. A
    // document with only a header row asks for rows 1 to 0, and a grid with no services asks for
    // columns 1 to 0.
    if (ACol2 < ACol1 || ARow2 < ARow1)
        return;
    ATable->GetCellRange(ACol1, ARow1, ACol2, ARow2)->Font()->SetWeight(150);
}

// Fills the whole table with one array assignment instead of a call per cell. ARows needs at least
// one row, because the range ends at row size - 1; both writers here pass a header row at least.
void MatrixPrintSetTexts(TOOTable *ATable, const QList<QStringList> &ARows, int ACols)
{
    TOOValue::TSequence data;
    data.reserve(size_t(ARows.size()));
    for (const QStringList &row : ARows) {
        TOOValue::TSequence cells;
        cells.reserve(size_t(ACols));
        // The array must have exactly the shape of the range, so short rows are padded with empty
        // texts and cells beyond ACols are dropped.
        for (int col = 0; col < ACols; ++col)
            cells.push_back(TOOValue(col < row.size() ? row[col] : QString()));
        data.push_back(TOOValue(std::move(cells)));
    }
    ATable->GetCellRange(0, 0, ACols - 1, int(ARows.size()) - 1)->SetAsArray(TOOValue(std::move(data)));
}

// ------------------------------------------------------------ the counting

bool MatrixServiceLineCounts(int ABindMode, TDateTime AStayFrom, TDateTime AStayTo,
                             TDateTime ALineDate, double ATimes, TDateTime ADate)
{
    const TDateTime day = DateOf(ADate);
    // A line with its own date ignores both the binding mode and ATimes. Zero stands for no date,
    // which is what Build stores for a null field.
    if (ALineDate != 0)
        return DateOf(ALineDate) == day;
    // Whole days since the start of the stay, 0 on the arrival day; the small addition keeps a
    // difference like 2.9999999999 from being floored to 2. For a stay from the 10th to the 13th
    // with ATimes 3, the every-day-but-last mode gives the 10th to 12th, every-day-but-first the
    // 11th to 13th, and the default the 10th to 13th. Days before the stay are not rejected in
    // every mode, so Count checks the stay's dates first.
    const double n = std::floor(day - DateOf(AStayFrom) + 1e-9);
    switch (ABindMode) {
    case sbmEveryDayButLast:
        return n < ATimes;
    case sbmLastDay:
        return day == DateOf(AStayTo);
    case sbmEveryDayButFirst:
        return n >= 1 && n <= ATimes;
    default:
        return n <= ATimes;
    }
}

void TMatrixServicesCounter::Build(TOrdersTable *AOrders, TCustomServiceJobsTable *ALines,
                                   const TIDs &AServices)
{
    FStays.clear();
    FStaysOfRoom.clear();
    if (!MpActive(AOrders))
        return;
    // Maps an order to its index in FStays. Indexes are used rather than pointers because the
    // vector may move its elements as it grows.
    QHash<TID, int> stayOfOrder;
    {
        TTableReadLock lock(AOrders);
        const qint32 count = AOrders->RecordCount();
        stayOfOrder.reserve(count);
        for (qint32 row = 0; row < count; ++row) {
            AOrders->SetCurrentRecordIndex(row);
            if (AOrders->State()->Value() == osCancelled)
                continue;
            const TID id = AOrders->Cur();
            const TIDs locations = AOrders->Locations()->Value();
            // An order already mapped was bound to an earlier row's order, so it opens no stay of
            // its own and only adds its rooms below.
            int stay = stayOfOrder.value(id, -1);
            if (stay < 0) {
                stay = int(FStays.size());
                TMatrixStay data;
                data.IDs << id;
                data.DateFrom = DateOf(AOrders->DateFrom()->Value());
                data.DateTo = DateOf(AOrders->DateTo()->Value());
                stayOfOrder.insert(id, stay);
                if (!AOrders->BindFromOrderID()->IsNull() || !AOrders->BindToOrderID()->IsNull()) {
                    TDateTimePeriod bound;
                    const TIDs others = AOrders->GetBindedOrdersForCurrentEx(&bound, nullptr, false);
                    // The search for bound orders may move the table's cursor, so it is put back
                    // on this row before anything else is read from it.
                    AOrders->SetCurrentRecordIndex(row);
                    for (const TID &other : others) {
                        data.IDs << other;
                        // Mapping the bound orders now makes their own rows, met later in the
                        // loop, and their service lines join this stay.
                        stayOfOrder.insert(other, stay);
                    }
                    if (!others.isEmpty()) {
                        // The stay grows to cover the bound orders, and a zero bound is ignored.
                        // An order from the 10th to the 12th bound to one from the 12th to the
                        // 15th gives a stay from the 10th to the 15th, and the days of a service
                        // are counted from the 10th.
                        if (bound.Start != 0)
                            data.DateFrom = std::min(data.DateFrom, DateOf(bound.Start));
                        if (bound.Finish != 0)
                            data.DateTo = std::max(data.DateTo, DateOf(bound.Finish));
                    }
                }
                FStays.push_back(std::move(data));
            }
            TMatrixStay &data = FStays[size_t(stay)];
            // Rooms are kept once each in the order they are met. The order matters: Count shows
            // the figures of a stay in its first room and makes the others refer to it.
            for (const TID &location : locations)
                if (!data.Locations.contains(location))
                    data.Locations << location;
        }
    }
    if (MpActive(ALines) && !AServices.isEmpty()) {
        const QSet<TID> ticked(AServices.cbegin(), AServices.cend());
        TTableReadLock lock(ALines);
        const qint32 count = ALines->RecordCount();
        for (qint32 row = 0; row < count; ++row) {
            ALines->SetCurrentRecordIndex(row);
            const TID service = ALines->Service()->Value();
            if (!ticked.contains(service))
                continue;
            // Lines whose order was not mapped to a stay are dropped here.
            const int stay = stayOfOrder.value(ALines->Order()->Value(), -1);
            if (stay < 0)
                continue;
            TMatrixStay &data = FStays[size_t(stay)];
            // The four lists are parallel and read by one index in Count, so each line must append
            // to all of them, including a zero for a missing date.
            data.Services << service;
            data.ServiceDates << (ALines->Date()->IsNull() ? 0 : ALines->Date()->Value());
            data.ServiceCounts << ALines->Count()->Value();
            data.ServiceTimes << ALines->Times()->Value();
        }
    }
    // The room index is built last, because a later order may still add rooms to an earlier stay.
    // As a room occurs once in a stay, Count visits each stay once per room.
    for (int i = 0; i < int(FStays.size()); ++i)
        for (const TID &location : FStays[size_t(i)].Locations)
            FStaysOfRoom[location] << i;
}

// Adds up the lines of every stay that covers the day in this room, with both the first and the
// last day included. A room without stays gives an empty cell. Both fields can be set when two
// stays meet on one day, for example one leaving and one arriving.
TMatrixServicesCounter::TCell TMatrixServicesCounter::Count(const TID &ARoom, const TID &AService,
                                                            int ABindMode, TDateTime ADate) const
{
    TCell cell;
    const TDateTime day = DateOf(ADate);
    const auto stays = FStaysOfRoom.constFind(ARoom);
    if (stays == FStaysOfRoom.cend())
        return cell;
    for (const int index : stays.value()) {
        const TMatrixStay &stay = FStays[size_t(index)];
        if (stay.DateFrom > day || day > stay.DateTo)
            continue;
        for (int i = 0; i < stay.Services.size(); ++i) {
            if (stay.Services[i] != AService ||
                !MatrixServiceLineCounts(ABindMode, stay.DateFrom, stay.DateTo, stay.ServiceDates[i],
                                         stay.ServiceTimes[i], day))
                continue;
            // Only the first room of a stay carries the count, so a service for a stay in rooms
            // 101 and 102 is not added twice to the total. The list cannot be empty, since the
            // stay was found through one of its rooms.
            if (stay.Locations.first() == ARoom)
                cell.Count += stay.ServiceCounts[i];
            else
                cell.CountedIn = stay.Locations.first();
        }
    }
    return cell;
}

// Sums within 1e-9 of a whole number print without decimals. Others use 15 significant digits,
// which hides binary noise: 0.1 + 0.2 prints as "0,3".
QString MatrixServicesCountText(double ACount)
{
    if (std::fabs(ACount - std::round(ACount)) < 1e-9)
        return QString::number(qint64(std::llround(ACount)));
    return QString::number(ACount, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
}

TMatrixServicesTable MatrixServicesTable(TDateTime ADate, const TIDs &ATicked,
                                         const std::function<bool()> &APing)
{
    TMatrixServicesTable result;
    const TTlmRecordNames rooms = MpNamesInOrder(RoomsTable);
    // The size is fixed before any counting, one column per ticked service plus the room names.
    // The table therefore has its full shape even when the function returns early, and a ticked
    // service that is not found leaves an empty column at the right.
    result.ColCount = int(ATicked.size()) + 1;
    const QStringList empty = [&] {
        QStringList row;
        for (int i = 0; i < result.ColCount; ++i)
            row << QString();
        return row;
    }();
    for (int i = 0; i < rooms.size() + 2; ++i)
        result.Rows << empty;
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    if (!MpActive(services))
        return result;
    TMatrixServicesCounter counter;
    counter.Build(Orders(), dynamic_cast<TCustomServiceJobsTable *>(OrderServicesTable), ATicked);
    QHash<TID, int> roomRow;
    // Holds the row in the printout, one more than the index in rooms because row 0 is the header.
    for (int i = 0; i < rooms.size(); ++i)
        roomRow.insert(rooms[i].ID, i + 1);
    // The names list carries no binding modes, so they are collected once under the lock and
    // looked up per service afterwards.
    QHash<TID, int> bindModes;
    {
        TTableReadLock lock(services);
        services->ForEachRead([&] { bindModes.insert(services->Cur(), services->BindMode()->Value()); },
                              {});
    }
    int col = 1;
    for (const TTlmRecordName &service : MpNamesInOrder(services)) {
        if (!ATicked.contains(service.ID) || col >= result.ColCount)
            continue;
        result.Rows[0][col] = service.Name;
        result.CenteredCols << col;
        const int mode = bindModes.value(service.ID);
        double total = 0;
        for (int i = 0; i < rooms.size(); ++i) {
            QStringList &row = result.Rows[i + 1];
            // Room names are written along with the first counted column, so they appear only if
            // at least one ticked service is found.
            if (col == 1)
                row[0] = rooms[i].Name;
            // Asked before every cell, so a cancel takes effect within a column; that column then
            // has no total.
            if (APing && !APing())
                return result;
            const TMatrixServicesCounter::TCell cell = counter.Count(rooms[i].ID, service.ID, mode, ADate);
            // A count in this room wins over a reference to another one. With 2 breakfasts for a
            // stay in 101 and 102, 101 shows "2", 102 shows "см. 101", and the total adds only the
            // 2.
            if (cell.Count > 0) {
                row[col] = MatrixServicesCountText(cell.Count);
                total += cell.Count;
            } else if (!cell.CountedIn.isEmpty()) {
                const int other = roomRow.value(cell.CountedIn, -1);
                const QString name = other > 0 ? rooms[other - 1].Name
                                               : (MpActive(RoomsTable) ? RoomsTable->DisplayNameByID(cell.CountedIn)
                                                                       : cell.CountedIn);
                row[col] = QStringLiteral("см. ") + name;
            }
        }
        if (APing && !APing())
            return result;
        result.Rows.last()[col] = MatrixServicesCountText(total);
        ++col;
    }
    return result;
}

void WriteMatrixServices(TWordWriter *AWord, TDateTime ADate, const TMatrixServicesTable &ATable)
{
    if (!AWord || !AWord->HasDocument())
        return;
    MpHeading(AWord, QStringLiteral("Услуги и товары на ") + DateToText(ADate));
    const int rows = int(ATable.Rows.size());
    AWord->WriteTable(ATable.ColCount, rows, true, true);
    TOOTable *table = AWord->OpenOfficeTable();
    MatrixPrintSetTexts(table, ATable.Rows, ATable.ColCount);
    for (const int col : ATable.CenteredCols)
        table->GetCellRange(col, 0, col, rows - 1)->Para()->SetHoriAlignment(ophCenter);
    // Bold goes to the service names, the room names and the totals. The room range stops at rows
    // - 2 to leave out the totals row.
    MatrixPrintBold(table, 1, 0, ATable.ColCount - 1, 0);
    MatrixPrintBold(table, 0, 1, 0, rows - 2);
    MatrixPrintBold(table, 1, rows - 1, ATable.ColCount - 1, rows - 1);
    AWord->ExitTable();
}

void PrintMatrixServices(TDateTime ADate)
{
    const TDateTime day = DateOf(ADate);
    TIniFile *ini = ItemsPrintIniFile();
    TIDs ticked = ini ? CommaTextToIDs(ini->ReadString(kMpSection, kMpPrintServices, QString())) : TIDs();
    bool forcePrint = false;
    const QString title = QStringLiteral("Печать услуг и товаров на ") + DateToText(day);
    // Leaving the dialog without confirming returns before the remember step, so the stored choice
    // stays as it was.
    if (!MpActive(ServicesTable) ||
        !ItemsPrintFormExecuteTable(QStringLiteral("MatrixPrintServices"), title,
                                    QStringLiteral("Услуги и товары"), false, true, ServicesTable,
                                    day, ticked, forcePrint))
        return;
    // Called on both the normal and the failing path, so the ticked services are kept even when
    // the document could not be produced.
    const auto remember = [&] {
        if (TIniFile *file = ItemsPrintIniFile()) {
            file->WriteString(kMpSection, kMpPrintServices, IDsToCommaText(ticked));
            file->UpdateFile();
        }
    };
    MpShowProgress(title + QStringLiteral("..."), true);
    try {
        // MatrixServicesTable locks the same table again inside this scope, so the read lock has
        // to allow nesting in one thread.
        TTableReadLock lock(ServicesTable);
        const TMatrixServicesTable table =
            MatrixServicesTable(day, ticked, [] { return TProgress::Ping(); });
        // A cancel does not stop the document: it is still written with the cells counted so far.
        // It only prevents an incomplete table from going to the printer, and is checked again
        // after the writing.
        const bool cancelled = TProgress::Cancelled();
        // The writer lives inside the try block, so it is destroyed before the progress window is
        // hidden.
        TWordWriter word(DefaultWordWriterMode(), QString(), QString());
        WriteMatrixServices(&word, day, table);
        if (forcePrint && !cancelled && !TProgress::Cancelled()) {
            word.SetShowAtFinish(false);
            word.SendToPrinter();
        }
    } catch (...) {
        TProgress::Hide();
        remember();
        throw;
    }
    TProgress::Hide();
    remember();
}

// ------------------------------------------------------------ item orders

QString ItemOrderDateText(TDateTime AValue, bool AWithTime)
{
    QString text = DateToText(DateOf(AValue));
    if (AWithTime) {
        // Rounding to the nearest minute keeps a time stored slightly below 14:00 from printing as
        // 13:59. A day fraction of 0.4375 gives 630 minutes, printed as 10:30.
        const int minutes = int(std::lround(TimeOf(AValue) * 24 * 60)) % (24 * 60);
        text += QString::asprintf(" %02d:%02d", minutes / 60, minutes % 60);
    }
    return text;
}

bool ItemOrderPrintTimes(const TDateTimePeriod &APeriod)
{
    const auto atNoon = [](TDateTime AValue) {
        // Compared in rounded minutes, as in ItemOrderDateText, so a noon with a tiny
        // floating-point error still counts as 12:00.
        return std::lround(TimeOf(AValue) * 24 * 60) == 12 * 60;
    };
    return !(atNoon(APeriod.Start) && atNoon(APeriod.Finish));
}

QList<TPrintRow> ItemOrderPrintRows(TCustomItemOrdersTable *AItemOrders, const TDatePeriod &APeriod)
{
    QList<TPrintRow> rows;
    if (!MpActive(AItemOrders))
        return rows;
    TTlmField *orderOrClient = AItemOrders->FieldByName(QStringLiteral("OrderOrClient"));
    TTableReadLock lock(AItemOrders);
    const qint32 count = AItemOrders->RecordCount();
    for (qint32 row = 0; row < count; ++row) {
        AItemOrders->SetCurrentRecordIndex(row);
        // Both bounds are inclusive: an order ending on the period's first day or starting on its
        // last is kept.
        if (AItemOrders->DateFrom()->Value() > APeriod.Finish ||
            AItemOrders->DateTo()->Value() < APeriod.Start)
            continue;
        TPrintRow print;
        print.Name = AItemOrders->CurrentItemName();
        print.Period = AItemOrders->CurrentPeriod();
        // The field is looked up by name and may be absent, as may the notes; the text is then
        // empty and the row still has its place.
        print.OrderOrClient = orderOrClient ? orderOrClient->AsDisplayText() : QString();
        print.Notes = AItemOrders->Notes() ? AItemOrders->Notes()->Value() : QString();
        rows << print;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TPrintRow &A, const TPrintRow &B) {
        const int byName = CompareTextNumeric(A.Name, B.Name);
        if (byName != 0)
            return byName < 0;
        return A.Period.Start > B.Period.Start;
    });
    return rows;
}

// Writes the rows as given, without filtering or sorting, so ARows should come from
// ItemOrderPrintRows for the same period. With AIsPeriod false only the period's start appears in
// the heading.
void WriteItemOrders(TWordWriter *AWord, const QString &ATitle, const QString &AItemCaption,
                     TCustomItemOrdersTable *AItemOrders, const TDatePeriod &APeriod,
                     bool AIsPeriod, const QList<TPrintRow> &ARows)
{
    if (!AWord || !AWord->HasDocument())
        return;
    const QString when = AIsPeriod ? QString(QStringLiteral("с ") + DateToText(APeriod.Start) +
                                             QStringLiteral(" по ") + DateToText(APeriod.Finish))
                                   : QString(QStringLiteral("на ") + DateToText(APeriod.Start));
    MpHeading(AWord, ATitle + QLatin1Char(' ') + when);
    const auto caption = [&](const QString &AName) {
        TTlmField *field = AItemOrders ? AItemOrders->FieldByName(AName) : nullptr;
        return field ? field->Caption() : QString();
    };
    QList<QStringList> texts;
    // The header row is always present, so the table has at least one row even when no order
    // matches. AItemOrders serves only for captions here, and a null leaves them empty.
    texts << QStringList{AItemCaption, QStringLiteral("С"), QStringLiteral("По"),
                         caption(QStringLiteral("OrderOrClient")),
                         AItemOrders && AItemOrders->Notes() ? AItemOrders->Notes()->Caption()
                                                             : QString()};
    for (const TPrintRow &row : ARows) {
        // Decided per row for both dates together: a start at 12:00 with a finish at 15:00 prints
        // both times.
        const bool times = ItemOrderPrintTimes(row.Period);
        texts << QStringList{row.Name, ItemOrderDateText(row.Period.Start, times),
                             ItemOrderDateText(row.Period.Finish, times), row.OrderOrClient,
                             row.Notes};
    }
    AWord->WriteTable(5, int(texts.size()), false, true);
    TOOTable *table = AWord->OpenOfficeTable();
    MatrixPrintSetTexts(table, texts, 5);
    MatrixPrintBold(table, 0, 0, 4, 0);
    MatrixPrintBold(table, 0, 1, 0, int(texts.size()) - 1);
    AWord->TableAutoFit();
    AWord->ExitTable();
}

void PrintItemOrders(const QString &ATitle, const QString &AItemCaption, TTlmTable *AItems,
                     TTlmTable *AItemOrders)
{
    Q_UNUSED(AItems);
    auto *orders = dynamic_cast<TCustomItemOrdersTable *>(AItemOrders);
    if (!MpActive(orders))
        return;
    const TDateTime today = LocalDateToday();
    TDatePeriod period{today, today};
    bool isPeriod = false;
    if (!DatePeriodFormExecute(QStringLiteral("Печать заказов"), isPeriod, period))
        return;
    // No cancel button is offered, because neither the gathering nor the writing of the rows asks
    // for a cancel.
    MpShowProgress(QStringLiteral("Печать заказов..."), false);
    try {
        const QList<TPrintRow> rows = ItemOrderPrintRows(orders, period);
        TWordWriter word(DefaultWordWriterMode(), QString(), QString());
        WriteItemOrders(&word, ATitle, AItemCaption, orders, period, isPeriod, rows);
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
}

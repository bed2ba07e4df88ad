#pragma once
// Two word-processor printouts of the chessboard for a period: a card per
// guest arriving in it (the user's template of the group "ClientOrderCard",
// filled with the guest and the first order), and the list of orders
// touching it with the columns the user ticks. The rows are plain code; the
// Print… functions add the dialogs, the progress window and the writer.
#include "base/values/cuID.h"
#include "base/values/cuPeriods.h"

#include <QList>
#include <QString>
#include <QStringList>

class TWordWriter;

// "с " + start + " по " + finish, or "на " + start for one day.
QString MatrixPrintPeriodText(const TDatePeriod &APeriod);

// A guest arriving in the period, with the orders in which he arrives.
struct TClientInOrders {
    TID Client;
    QString Name;
    TIDs Orders;
};
// Orders not in repair nor cancelled, starting in the period (both ends
// included) and readable by the user; persons only, by name.
QList<TClientInOrders> ClientOrderCardGuests(const TDatePeriod &APeriod);
// The heading, then a copy of the template per guest filled with the guest's
// macros, the first order's and "PLACEMENT"/"ROOM" (its rooms).
void WriteClientOrderCards(TWordWriter *AWord, const QString &ATemplateFile, const TDatePeriod &APeriod,
                           const QList<TClientInOrders> &AGuests);
void PrintClientOrderCards(const TDatePeriod &APeriod);

// The columns of the orders list, as bits 1 << number.
enum TMatrixOrdersColumn {
    mocDateFrom = 1,
    mocDateTo = 2,
    mocPlaces = 3,
    mocClientNames = 4,
    mocAddress = 5,
    mocPhone = 6,
    mocEmail = 7,
    mocPassport = 8
};
constexpr int MatrixOrdersColumnBit(TMatrixOrdersColumn AColumn)
{
    return 1 << AColumn;
}
constexpr int MatrixOrdersAllColumns = 0x1FE;

namespace MatrixOrders {
// One order of the list.
struct TPrintRow {
    QString RoomName;
    TDateTimePeriod Period;
    QString Places;
    QString Clients;
};
} // namespace MatrixOrders

// The clients of an order as the ticked columns show them, a line each.
QString MatrixOrdersClientsText(const TIDs &AClients, int AColumns);
// Orders with a room, neither in repair nor cancelled, touching the period,
// readable by the user; by room name in natural order, the later start first.
QList<MatrixOrders::TPrintRow> MatrixOrdersRows(const TDatePeriod &APeriod, int AColumns);
// The table's texts: the header, then a row per order.
QList<QStringList> MatrixOrdersTable(const QList<MatrixOrders::TPrintRow> &ARows, int AColumns);
void WriteMatrixOrders(TWordWriter *AWord, const TDatePeriod &APeriod,
                       const QList<MatrixOrders::TPrintRow> &ARows, int AColumns);
// The column choice (remembered as "MatrixPrintOrders"), then the document;
// printed without being shown when the user ticked direct printing.
void PrintMatrixOrders(const TDatePeriod &APeriod);

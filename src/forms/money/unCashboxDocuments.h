#pragma once
// The cash box in text documents: the table of a source's payments that an
// order's template asks for with "PAYMENTSTABLE", and the printed shift
// totals (template group "CashboxTotals") with their macros and their
// tables "OPERATIONSTABLE", "SUBTYPESTABLE", "DETAILSTABLE" and
// "DETAILSSOURCETABLE".
//
//   if (word.GoToMacro("PAYMENTSTABLE")) {
//       word.SetAutoMoveCursor(false);          // write where the macro stood
//       PrintCashboxPaymentsTable(&word, cashbox->Order(), orders, received);
//       word.SetAutoMoveCursor(true);
//   }
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"

#include <QList>
#include <QStringList>

class TCashboxTotals;
class TTlmCustomRefField;
class TTlmField;
class TTlmTable;
class TWordWriter;

// A table of texts: a header row of captions and the rows.
struct TCashboxTextTable {
    QStringList Header;
    QList<QStringList> Rows;
};

// Writes the table at the writer's write position, as wide as the page and
// with borders, all cells in one call to the suite, in points of AFontSize
// when given; the writer leaves the table. Nothing without a document.
void WriteCashboxTextTable(TWordWriter *AWord, const TCashboxTextTable &ATable,
                           float AFontSize = 0);

// The records of an in-memory list as its grid shows them: the active
// fields that are not hidden, in field order, less AOmit; each cell as the
// field displays it.
TCashboxTextTable CashboxListTexts(TTlmTable *ATable, const QList<TTlmField *> &AOmit = {});

// The cash box's payments of the sources (AFindField of the cash box holds
// one of AIDs) as a table at the writer's write position: the captions of
// the creation date, time, amount and way of payment; a first row for the
// part of ASumm the payments do not cover (the amount right-aligned with the
// currency and "(в кассе отсутствует запись об оплате)"); then one row per
// payment in date and time order. Nothing without an active cash box.
void PrintCashboxPaymentsTable(TWordWriter *AWord, TTlmCustomRefField *AFindField,
                               const TIDs &AIDs, TMoney ASumm);

// Fills a document opened on a totals template: the totals' macros
// replaced, then each table whose macro the document holds, written where
// the macro stood (the payments list without and with its source column).
// The progress session, when one runs, is asked before each of the first
// three tables; false when it was cancelled (the document stays as far as
// it was filled).
bool FillCashboxTotalsDocument(TWordWriter *AWord, const TCashboxTotals &ATotals);

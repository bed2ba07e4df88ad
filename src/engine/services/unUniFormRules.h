#pragma once
// What the generic record window of a table shows. Tables with
// etoEditByUniForm have no window of their own: their records are added and
// edited in a window built from their fields. These rules choose the fields,
// the layout each row asks for and the window's height; the window (in the
// record forms) only renders them.
//
//   const QList<TUniFormRow> rows = UniFormRows(table);
//   const bool small = UniFormHeightSmall(table, rows.size());
#include <QList>

class TTlmField;
class TTlmTable;

// One row of the generic window and the layout its field options ask for.
struct TUniFormRow {
    TTlmField *Field = nullptr;
    bool ContinuesRow = false; // foUniFormContinuesRow: beside the previous row
    bool WidthFull = false;    // foUniFormWidthFull
    bool WidthHalf = false;    // foUniFormWidthHalf
    bool HeightFull = false;   // foUniFormHeightFull
};

// The table's data fields in order that are active, readable by the user,
// neither hidden by default nor low-level, and not user-data cells (those
// have tabs of their own).
QList<TUniFormRow> UniFormRows(TTlmTable *ATable);

// The window opens in its small height when the table asks for it or fewer
// than three fields were kept.
bool UniFormHeightSmall(TTlmTable *ATable, int AKeptFieldCount);

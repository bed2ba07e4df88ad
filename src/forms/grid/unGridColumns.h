#pragma once
// The columns of a grid: the field each one shows, how its cells are written
// (durations, file sizes, grouped integers, percents, money, phones, memos on
// one line), which in-place editor its field takes, its default width, header
// text, glyph and hint, and its footer summary. Qt Core only: the grid's
// widgets read what is set here.
//
//   TGridColumn c;
//   c.Data.Field = clients->Visits;
//   InitColumn(c, true, context);       // editor, formats, footer, width
//   QString text = ColumnCellText(c, nullptr);   // the current record's cell
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "engine/fields/unTlmTypes.h"

#include <QString>
#include <QStringList>

#include <memory>

class TTlmField;

// The in-place editor a column's field takes.
enum TGridEditorKind {
    gekNone,       // the grid control's default display, no editor of its own
    gekText,       // a line of text (with validation by the display kind)
    gekLookup,     // a reference chosen from the referenced table's list
    gekSpin,       // a number with spin buttons
    gekImageCombo, // the items of an enumeration with their images
    gekLabel,      // nothing to edit (colours, drawn by the grid)
    gekButton,     // a button that opens the tariff editor
    gekCombo,      // a text with the field's predefined values
    gekMemo,       // several lines
    gekCurrency,   // money
    gekDate,       // "dd.mm.yyyy"
    gekTime,       // hours and minutes (and seconds)
    gekCheckBox,   // a Boolean
};

// How the text of a cell is made from the field.
enum TGridDisplayKind {
    gdkField,    // the field's own display text
    gdkPercent,  // the field's number followed by "%"
    gdkDuration, // seconds as "m:ss" or "h:mm:ss"
    gdkFileSize, // a byte count as a file size
    gdkInteger,  // digit groups
    gdkMoney,    // money with the currency text
    gdkPhone,    // the phone field's formatting
    gdkMemo,     // a memo on one line, long read-only texts cut
};

// What typed text is checked for before it is written.
enum TGridValidateKind { gvkNone, gvkFloat, gvkInteger };

enum TGridSummaryKind { gskNone, gskSum, gskCount, gskAverage };

// The footer summary of a column.
struct TGridSummaryItem {
    TGridSummaryKind Kind = gskNone;
    // "Записей: " or "Ср. " before the number; empty for a plain sum.
    QString Prefix;
    // Cents are shown (currency fields).
    bool ShowCents = false;
    // -1 the default, else a TAlignment.
    int Alignment = -1;
};

// What a column stands for: the field, the tuned-field record of a saved view
// (empty for a table field) and its footer summary (nullptr for none).
struct TColumnData {
    TTlmField *Field = nullptr;
    TID TunedField;
    std::unique_ptr<TGridSummaryItem> SummaryItem;
};

struct TGridColumn {
    TColumnData Data;
    bool Visible = true;
    int Width = 100;
    // The width is the user's (dragged, or a saved view's own): the grid
    // shows it as it is. Otherwise the column is widened where its footer's
    // text needs more.
    bool WidthByUser = false;
    // Band 1 is fixed at the left edge.
    int Band = 0;
    // Place in the sort, -1 for none; the order when sorted.
    int SortIndex = -1;
    bool SortDescending = false;
    QString Header;
    QString Hint;
    int GlyphIndex = -1;
    TGridEditorKind Editor = gekNone;
    TGridDisplayKind Display = gdkField;
    TGridValidateKind Validate = gvkNone;
    bool ReadOnly = false;
    TAlignment Alignment = taLeftJustify;
    bool PasswordEcho = false;
    // 1 upper case, -1 lower case, 0 as typed.
    int LetterCase = 0;
    // Cents in money cells; the other column that holds the row's currency.
    bool ForceCents = false;
    TGridColumn *CurrencyNameColumn = nullptr;
    // The editor's items (predefined values of a text field).
    QStringList Items;
    // Spin limits; unset when the field has none.
    bool HasMinimum = false, HasMaximum = false;
    qint32 Minimum = 0, Maximum = 0;
    bool Sorted() const { return SortIndex >= 0; }
};

// What a column's set-up needs of its grid.
struct TGridColumnContext {
    bool GridReadOnly = false;
    bool HideFooter = false;
    // A saved view's name and macro for the column (empty for none).
    QString TunedName;
    QString TunedMacro;
};

// The width a field's column gets when first shown.
int DefaultColumnWidth(TTlmField *AField);
// The display format of money: ",0.00 %s;-,0.00 %s" with cents (forced or by
// the session's setting), ",0 %s;-,0 %s" without; the currency text is the
// given one or the session's with every "." quoted.
QString GetCurrencyDisplayFormat(bool AForceCents, const QString &ACurrencyText = {});
// Seconds as "59:59" below an hour, "1:00:00" and "25:00:00" above.
QString SecondsColumnText(qint64 ASeconds);
// The message for typed text that is not a number, or empty when it is (an
// empty text is allowed).
QString FloatColumnValidate(const QString &AText);
QString IntegerColumnValidate(const QString &AText);
// A memo put on one line (CR LF, then CR and LF each become a blank); a
// read-only text past 2,048 characters keeps 2,047 and gets "...". A
// multi-line memo keeps its text.
QString GridMemoText(const QString &AText, bool AMultiline, bool AReadOnly);
// A lookup field that shows the referenced table's display-name field stands
// for its own key field; any other field for itself.
TTlmField *ResolveLookupKeyField(TTlmField *AField);
// The header hint: the caption (with its measure), the description and the
// macro.
QString ColumnHint(TTlmField *AField, const QString &ATunedMacro);
// Sets the column's editor, display and validation up for its field: a
// lookup and a list of values are chosen from only where the grid is not
// read-only.
void SetColumnEditor(TGridColumn &AColumn, bool AGridReadOnly);
// Sets the column up for its field: header, glyph, hint, editor, display,
// validation, read-only rule, alignment, footer and, with ASetWidth, the
// default width.
void InitColumn(TGridColumn &AColumn, bool ASetWidth, const TGridColumnContext &AContext);
// The text of the column's cell for the table's current record.
QString ColumnCellText(const TGridColumn &AColumn);
// The footer text of a summary over the values (null values skipped).
QString FooterSummaryText(const TGridColumn &AColumn, double ASum, int ACount);
// The same for a money column's exact sum (an average rounded half to even
// to 1/10,000 of the unit).
QString FooterMoneyText(const TGridColumn &AColumn, TMoney ASum, int ACount);
// A cell hint past 255 characters keeps 255 and gets "...".
QString GridCellHint(const QString &AHint);

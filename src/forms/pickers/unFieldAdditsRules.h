#pragma once
// The extras of a field: besides its main value, further values with a
// comment each (a person's other phones), kept as the knot "Addits" in the
// field's additional-values field:
//
//   <Addits Notes="main comment"><Item Value="+7(912)000-00-00" Notes="work"/></Addits>
//
// "Notes" of the root is the main value's comment (only when not empty);
// every further value is an "Item" with "Value" and "Notes" (also empty). A
// document without params and children is the empty text; a reader takes
// children of any name.
#include "base/values/cuPhoneText.h"

#include <QList>
#include <QString>

enum TFieldAdditsKind { fakOther, fakPhone };

struct TFieldAdditsRow {
    QString Value;
    QString Notes;
};

struct TFieldAdditsDocument {
    QString MainNotes;
    QList<TFieldAdditsRow> Items;
};

// A text that is no knot gives no items.
TFieldAdditsDocument ReadFieldAdditsText(const QString &AText);
// The text of the main comment and the further rows; empty when both are.
QString FieldAdditsText(const QString &AMainNotes, const QList<TFieldAdditsRow> &AItems);
// The main value a row's text gives: for the short Russian format only its
// digits and "+", otherwise the text when it holds a digit, else nothing.
QString FieldAdditsMainValue(const QString &AText, TPhoneFormat AFormat);
// The text a row's edit shows for a value: the short Russian format laid
// out as (ddd)ddd-dd-dd, any other as it is.
QString FieldAdditsShownValue(const QString &AValue, TPhoneFormat AFormat);

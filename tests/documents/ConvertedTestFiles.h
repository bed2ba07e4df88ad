#pragma once
// The test inputs in the formats of other programs (".doc", ".docx", ".xls",
// ".xlsx"), made once for the whole test program by a second suite with a
// profile of its own: one conversion per format for every file that needs
// it, run on a thread from the program's start, beside the other tests.
#include <QList>
#include <QString>
#include <QStringList>

// The text template of the printing test: an order's macros, a condition, a
// block of rows over the guests and the QR code.
extern const QString ConvertedOrderText;
// The spreadsheet template of the printing test, row by row.
extern const QList<QStringList> ConvertedOrderSheet;

// The folder holding "order.fodt" with "order.doc" and "order.docx",
// "order.fods" with "order.xls" and "order.xlsx", "three.xlsx" (three sheets,
// the first a header and two guests) and "two.xls" (two sheets). Empty when
// a conversion failed. Waits for the conversions.
QString ConvertedTestFiles();

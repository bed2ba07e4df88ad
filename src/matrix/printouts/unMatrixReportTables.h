#pragma once
// The reports' tables in the day summary: the row blocks of the report
// tables ("DAYREPORT", "ITEMSREPORT", ...) in MatrixReportRows() and the
// horizontal category table of spreadsheet templates in
// ItemTypesOnDateHook(), both from src/reports.
//
//   RegisterMatrixReportTables();   // once, with the chessboard's commands

// Fills both hooks (a second call changes nothing).
void RegisterMatrixReportTables();

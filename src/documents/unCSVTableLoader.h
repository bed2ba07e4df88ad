#pragma once
// Tables the user picks as files, read for the importers: comma- or
// semicolon-separated text, or workbooks (".xls", ".xlsx", ".ods"), which the
// office suite converts sheet by sheet into temporary CSV files first. One
// table per sheet, one record per line (the header too), every value a text.
//
//   std::unique_ptr<TCSVTable> table = TCSVTableLoader::Load(file);
//   if (!table)
//       return; // cancelled
#include "base/files/cuCSVTable.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

using TCSVTableArray = std::vector<std::unique_ptr<TCSVTable>>;

class TCSVTableLoader
{
public:
    // The open dialog "All supported formats (*.xls, *.xlsx, *.csv)"; true
    // with the chosen file.
    static bool AskFileName(QString &AFileName);
    // The dialog, then Load; nullptr when the dialog was cancelled.
    static std::unique_ptr<TCSVTable> AskAndLoad();
    // The first sheet's table; nullptr after a cancel.
    static std::unique_ptr<TCSVTable> Load(const QString &AFileName);
    // A ".csv" file (any letter case) is read as it is; any other is
    // converted, at most AMaxSheetCount sheets. Raises the localised
    // "Microsoft Excel, OpenOffice или LibreOffice не установлен…" when no
    // converter works. The temporary files go in every case; a cancel in the
    // progress window gives the tables read so far.
    static TCSVTableArray LoadFromSheets(const QString &AFileName, int AMaxSheetCount);

    // Microsoft Excel is not here: always false.
    static bool SheetsToCSVFilesByExcel(const QString &AFileName, int AMaxSheetCount, QStringList &AFileNames);
    // The first sheets of the workbook as temporary CSV files (UTF-8, ","), in
    // sheet order; false when the suite is missing or fails, or on a cancel
    // (the files written by then are deleted).
    static bool SheetsToCSVFilesByCalc(const QString &AFileName, int AMaxSheetCount, QStringList &AFileNames);

    // The message when no converter works.
    static QString ConversionErrorText();
};

// The open dialog, installed by the windows; without one AskFileName is false.
using TCSVTableLoaderAskFileProc = std::function<bool(QString &AFileName)>;
void SetCSVTableLoaderAskFileProc(TCSVTableLoaderAskFileProc AProc);

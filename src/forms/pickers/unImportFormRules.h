#pragma once
// The import wizard's work without its window: its parameters, reading CSV
// lines into a temporary table of the destination's class with remarks, the
// sample file, and copying the temporary records into the destination.
//
//   TImportFormParams params = TImportFormParams::Create(clients);
//   QStringList remarks;
//   ImportDefaultGetRecords(params, temp, lines, remarks, ask);
//   TIDs added;
//   ImportDefaultAddRecords(clients, temp, added);
#include "base/values/cuID.h"

#include <QString>
#include <QStringList>

#include <functional>

class TTlmField;
class TTlmTable;

using TImportGetFileContentProc = std::function<void(QStringList &ALines)>;
using TImportGetRecordsProc =
    std::function<void(const QStringList &AFileLines, QStringList &ARemarks)>;
using TImportAddRecordsProc = std::function<void(TIDs &AAddedRecords)>;

struct TImportFormParams {
    TTlmTable *DestTable = nullptr;
    QString WizardCaption;
    QString WizardSubCaption;
    QString WizardDescription;
    bool HideSaveExample = false;
    TImportGetFileContentProc GetFileContentProc;
    bool NoCheckDuplicatedRecords = false;
    TTlmTable *TempTable = nullptr;
    TImportGetRecordsProc GetRecordsProc;
    TImportAddRecordsProc AddRecordsProc;

    static TImportFormParams Create(TTlmTable *ADestTable)
    {
        TImportFormParams result;
        result.DestTable = ADestTable;
        return result;
    }
};

// A field a file must hold: required, neither yes/no nor an enumeration, and
// without a default for new records.
bool IsImportRequiredField(TTlmField *AField);
// The captions of the destination's import-required data fields (from the
// second on).
QStringList ImportRequiredFieldCaptions(TTlmTable *ATable);
// The first page's description: the designed text with the table's caption
// and, when it has import-required fields, the sentence naming them.
QString ImportDescriptionText(TTlmTable *ATable);

// The question about a column the parser cannot use (caption "Внимание",
// Yes and No): true continues without the column, false aborts silently.
using TImportAskProc = std::function<bool(const QString &AText)>;

// Reads the lines of a CSV file into ATempTable (emptied first), adding one
// remark per problem ("Строка %d: …" for a problem of one line). Raises
// "Данные в этом файле не обнаружены" and the missing-column message;
// EAbort when a question is answered No. The progress session may cancel.
void ImportDefaultGetRecords(const TImportFormParams &AParams, TTlmTable *ATempTable,
                             const QStringList &AFileLines, QStringList &ARemarks,
                             const TImportAskProc &AAsk);

// Copies every record of ATempTable into ADestTable under the same
// identifier and lists the identifiers. A temporary record whose identifier
// the destination already holds (a copy interrupted before) is not added
// again, only listed.
void ImportDefaultAddRecords(TTlmTable *ADestTable, TTlmTable *ATempTable, TIDs &AAddedRecords);

// The sample file's two lines: the captions of the importable fields and an
// example value for each.
void ImportSampleValues(TTlmTable *ATable, QStringList &ACaptions, QStringList &AValues);
// "Импорт " + the table's caption.
QString ImportSampleFileName(TTlmTable *ATable);
// Writes the sample as a ";"-separated CSV file (UTF-8 with its mark),
// replacing the file atomically.
void ImportSaveSampleFile(TTlmTable *ATable, const QString &AFileName);

// The temporary table the wizard makes when the caller gives none: an
// independent table of the destination's registered class, or nullptr when
// the class is not registered under the destination's name.
TTlmTable *ImportCreateTempTable(TTlmTable *ADestTable);

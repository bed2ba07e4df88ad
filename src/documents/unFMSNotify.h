#pragma once
// The migration-service notices filled from a person's record into their
// spreadsheet forms, one character per box: a foreign guest's arrival (six
// editions of its form, told apart by marker cells), the departure, and the
// conclusion and termination of an employment contract. The filled workbook
// stays open in the spreadsheet program; nothing is stored.
//
// Each routine works on the persons table's current record, which the caller
// positioned and holds under a read lock:
//
//   PrintFMSNotify(orderEnd);          // the clients table's current record
//   PrintFMSHireNotify(employees);
//
// The fillers take a writer already open on a form, so that tests fill
// their own small workbooks.
#include "base/values/cuDateTime.h"

#include <functional>

class TCustomPersonsTable;
class TExcelWriter;
class TTlmTable;

// The module of the two employment notices.
constexpr int ModuleFMSStaff = 257;
void RegisterFMSNotifyModule();

// Arrival: ADate stands in for the stay-until date of the tear-off part
// when the person's VisitTo is empty (an order's end; 0 from the card).
void PrintFMSNotify(TDateTime ADate);
// Departure: ADate is the departure date (0 leaves its boxes empty).
void PrintFMSOutNotify(TDateTime ADate);
void PrintFMSHireNotify(TTlmTable *ATable);
void PrintFMSDismissNotify(TTlmTable *ATable);

// Whether to go on (the progress window not cancelled).
using TFMSContinue = std::function<bool()>;

// The edition of an arrival form, from its marker cells: 5 (DP5 "ФОРМА"), 4
// (DP4 "ФОРМА"), 3 (BN93 "Корпус"), 2 (one sheet), 0 (AH93 "Корпус"), else 1.
int FMSNotifyEdition(TExcelWriter &AWriter);
void FillFMSNotify(TExcelWriter &AWriter, TCustomPersonsTable *APersons, TDateTime ADate,
                   const TFMSContinue &AContinue = {});
void FillFMSOutNotify(TExcelWriter &AWriter, TCustomPersonsTable *APersons, TDateTime ADate,
                      const TFMSContinue &AContinue = {});
// AToday: the termination's contract date and both notices' own date.
void FillFMSHireNotify(TExcelWriter &AWriter, TCustomPersonsTable *APersons, TDateTime AToday,
                       const TFMSContinue &AContinue = {});
void FillFMSDismissNotify(TExcelWriter &AWriter, TCustomPersonsTable *APersons, TDateTime AToday,
                          const TFMSContinue &AContinue = {});

// The ten phone boxes: digits only; an eleven-digit number beginning with 7
// or 8 loses that first digit (the national number).
QString FMSPhoneDigits(const QString &APhone);

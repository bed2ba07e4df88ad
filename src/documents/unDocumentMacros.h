#pragma once
// The macro set every document starts from: the general values (the
// database's account, today, yesterday and tomorrow, the current time, the
// general settings), the own company the document is printed for, and the
// current user.
//
//   auto macros = CreateMacrosEx(db, mtHTML, mfmAll, TID());
//   const QString html = macros->ReplaceMacrosInHTML(text);
#include "base/values/cuID.h"
#include "engine/tables/unMacros.h"

#include <memory>

class ITlmFieldsDataBase;

// Fills an empty set (the writers' sets derive from TMacros). The own company
// is AOwnCompany, else the user's, else the general settings' one, else the
// only one actual today; without the own-companies table the general values
// give its macros.
void FillMacrosEx(TMacros *AMacros, ITlmFieldsDataBase *ADataBase, const TID &AOwnCompany);
std::unique_ptr<TMacros> CreateMacrosEx(ITlmFieldsDataBase *ADataBase, TMacrosTarget ATarget,
                                        TMacrosFillMode AFillMode, const TID &AOwnCompany);

// The general macros formulas name as "GLOBAL." + name: those of the set of
// the general target that are neither deprecated nor objects, with their
// values when asked. RegisterDocuments installs them for every database.
QList<TFormulaGlobalMacro> GeneralFormulaMacros(ITlmFieldsDataBase *ADataBase, bool AValues);
// Once, at start; also installs the office suite's writers.
void RegisterDocuments();

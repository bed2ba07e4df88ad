/*
 * Builds a record window at run time from the row descriptions that UniFormRows gives for a table.
 * Build works out the rows and the window height first, then initializes the form and fills its
 * main tab, and last adds the user-data tabs. The two execute functions create a form on the heap,
 * call Build before running it, and differ in the caption and in how they answer.
 */
#include "forms/records/unUniForm.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "engine/services/unUniFormRules.h"
#include "engine/tables/unTlmTable.h"

namespace
{

constexpr TLocalizedString sUniFormAdd{u"Adding record", u"Добавление записи"};
constexpr TLocalizedString sUniFormEdit{u"Editing record", u"Редактирование записи"};
constexpr TLocalizedString sUniFormMain{u"Main", u"Основное"};

TWrapOptions UniFormWrapOptions(const TUniFormRow &ARow)
{
    TWrapOptions options;
    if (ARow.ContinuesRow)
        options |= woContinuesRow;
    if (ARow.WidthFull)
        options |= woWidthFull;
    if (ARow.WidthHalf)
        options |= woWidthHalf;
    if (ARow.HeightFull)
        options |= woHeightFull;
    return options;
}

} // namespace

void TUniForm::Build(TTlmTable *ATable)
{
    TWaitCursor wait;
    const QList<TUniFormRow> rows = UniFormRows(ATable);
    // The row count takes part in the choice of height, so the rows must be worked out before
    // Initialize receives the options.
    const TEditFormOptions options =
        UniFormHeightSmall(ATable, int(rows.size())) ? TEditFormOptions(efoHeightSmall) : 0u;
    Initialize(ATable, TEditFormViewParams::Create(options));
    TWrapperDB *wrapper =
        AddWrapper(LoadLocalizedString(sUniFormMain), -1, 0, true)->Wrapper;
    for (const TUniFormRow &row : rows)
        AddField(wrapper, row.Field, UniFormWrapOptions(row));
    // These tabs are added after the main one, and just for a table that has user-data fields.
    if (ATable->UserDataFields())
        AddUserDataFieldsTabs();
}

bool UniFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("UniFormExecuteAdd"));
    auto *form = new TUniForm();
    try {
        form->Build(AParams.Table);
        return form->ExecuteAdd(AParams, LoadLocalizedString(sUniFormAdd));
    } catch (...) {
        delete form;
        throw;
    }
}

bool UniFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("UniFormExecuteEdit"));
    auto *form = new TUniForm();
    try {
        form->Build(AParams.Table);
        form->ExecuteEdit(AParams, LoadLocalizedString(sUniFormEdit));
    } catch (...) {
        delete form;
        throw;
    }
    // The answer is false however the edit went; an error leaves by the rethrow above instead.
    return false;
}

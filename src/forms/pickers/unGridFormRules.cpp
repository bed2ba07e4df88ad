/*
 * Works out the picker's behaviour from plain values, with no window involved: option sets, counts
 * and pixel widths go in, and a button's state, a size or an action comes out. The two factories
 * build the option set that the other functions and the window read later. Only
 * AddRecordFormExecute acts on anything: it collects initial values for a new record and hands
 * them to an add form.
 */
#include "forms/pickers/unGridFormRules.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTable.h"
#include "model/persons/unCustomPersonsTable.h"

namespace {

constexpr TLocalizedString sGridFormMultiSelect{
    u"You can select several records by pressing Ctrl or Shift.",
    u"Можно выбрать несколько записей, удерживая Ctrl или Shift."};

} // namespace

TGridFormData TGridFormData::CreateForGridForm(TGridFormOptions AOptions)
{
    TGridFormData result;
    result.Options = AOptions;
    return result;
}

TGridFormData TGridFormData::CreateForSelectForm(bool AMultiSelect, TGridFormOptions AInclude,
                                                 TGridFormOptions AExclude)
{
    TGridFormData result;
    // AInclude is added before AExclude is taken away, so an option present in both ends up
    // absent.
    result.Options = (TGridFormOptions{gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton,
                                       gfoHideMoreCommandsButton, gfoHideShowMinorFieldsButton,
                                       gfoHideFooter, gfoColumnAutoWidth, gfoSelectForm,
                                       gfoAutoHideMarksColumn, gfoAutoHideNotesColumn} +
                      AInclude) -
                     AExclude;
    // Settled after AExclude, so a single choice has gfoNoMultiSelect even when the caller
    // excluded it.
    if (AMultiSelect)
        result.Info = LoadLocalizedString(sGridFormMultiSelect);
    else
        result.Options.Include(gfoNoMultiSelect);
    return result;
}

bool GridFormShowsAddNew(const TGridFormData &AData, TTlmTable *ATable)
{
    // The bool() only tests that the table has an add form; nothing opens here. A form in AData
    // counts for an independent table too.
    return !AData.Options.Contains(gfoSelectFormWithoutCreateRecords) &&
           ATable->UserHasWriteAccess() &&
           (AData.AddFormExecute ||
            (!ATable->GetIsIndependent() && bool(ATable->AddFormExecute())));
}

int GridFormHeight(int ARecordCount, bool ATopPanelVisible)
{
    // Without the top panel, 8 records still give 420 and 9 give 560.
    return ARecordCount > 8 || ATopPanelVisible ? 560 : 420;
}

int GridFormWidth(int AColumnsWidth, int AInfoCaptionWidth, int AToolsWidth, int AMinWidth,
                  int AMaxWidth, int AScreenWidth)
{
    // Columns of 500, an info caption of 600 and tools of 200 give 530, then 680, and 3 * 200 =
    // 600 changes nothing.
    int width = 30 + AColumnsWidth;
    if (AInfoCaptionWidth > 0)
        width = qMax(width, AInfoCaptionWidth + 80);
    if (AToolsWidth > 0)
        width = qMax(width, 3 * AToolsWidth);
    // The minimum comes after the maximum and wins a conflict: AMaxWidth 300 with AMinWidth 0
    // gives 460.
    width = qMin(width, AMaxWidth > 0 ? AMaxWidth : AScreenWidth * 5 / 6);
    return qMax(width, AMinWidth > 0 ? AMinWidth : GridFormDefaultMinWidth);
}

bool GridFormOKEnabled(TGridFormOptions AOptions, int ASelectedCount)
{
    return AOptions.Contains(gfoAllowNoselected) || ASelectedCount > 0;
}

TGridFormEscapeAction GridFormEscapeAction(bool ATableEditing, bool ASearchFocusedWithText)
{
    if (ATableEditing)
        return gfeCancelEdit;
    return ASearchFocusedWithText ? gfeClearSearch : gfeClose;
}

bool AddRecordFormExecute(const TGridFormData &AData, TTlmTable *ATable, const QString &AText,
                          bool AAsCompany)
{
    LogInfo(QStringLiteral("AddRecordFormExecute.Begin"));
    TAddFormParams params(ATable);
    // For a table that is not a persons table, or has no company field, the flag has no effect and
    // the form still opens.
    if (AAsCompany)
        if (auto *persons = dynamic_cast<TCustomExtPersonsTable *>(ATable))
            if (persons->IsCompany())
                params.AddInitialValue(persons->IsCompany(), TVariant(true));
    if (!AText.isEmpty())
        for (int i = 0; i < ATable->DataFieldCount(); ++i)
            if (ATable->DataFields(i)->Options().Contains(foIsMajorName))
                params.AddInitialValue(ATable->DataFields(i), TVariant(AText));
    params.ModalMode = true;
    bool result = false;
    // The data's form takes precedence over the table's; with neither, nothing opens and the
    // result stays false.
    if (AData.AddFormExecute)
        result = AData.AddFormExecute(params);
    else if (ATable->AddFormExecute())
        result = ATable->AddFormExecute()(params);
    LogInfo(QStringLiteral("AddRecordFormExecute.End %1").arg(result ? 1 : 0));
    return result;
}

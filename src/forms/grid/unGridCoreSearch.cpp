// The grid's search box and the reset of the user's filters: the text filter
// over the shown columns, the delayed refill while the user types, and the
// reset bar's question.
#include "forms/grid/unGridCore.h"
#include "base/process/cuApplicationSession.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "engine/fields/unTlmField.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmTable.h"
#include "forms/grid/unGridColumns.h"

#include <QTimer>

namespace {

constexpr TLocalizedString sGridSearchResetQuestion{u"Reset filters?",
                                                    u"Действительно сбросить фильтры?"};
constexpr TLocalizedString sGridSearchConfirmation{u"Confirmation", u"Подтверждение"};

} // namespace

bool ConfirmResetFilter()
{
    // With the confirmation switched off in the settings the answer is yes without a question.
    if (!GlobalSettings().GridFiltersResetConfirm)
        return true;
    return ShowMessageBox(LoadLocalizedString(sGridSearchResetQuestion),
                          LoadLocalizedString(sGridSearchConfirmation),
                          MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TGridCore::SetFilterTimerInterval(int AMilliseconds)
{
    FFilterTimer->setInterval(AMilliseconds);
}

void TGridCore::SetSearchText(const QString &AText)
{
    // Setting the same text again must not start another refill.
    if (AText == FSearchText)
        return;
    FSearchText = AText;
    // A delayed refill is always a full one.
    if (FDelayedFilterApplying == 0)
        FMoreStrictFilterCondition = false;
    // Stays raised while the filter changes, which marks the refill caused by it as a delayed one;
    // it drops again on return, also after an exception.
    TGridCounterLock delay(FDelayedFilterApplying);
    UpdateTextFilter(false);
}

void TGridCore::UpdateTextFilter(bool ARebuild)
{
    if (!FTable)
        return;
    LogInfo(FTable->TableName() + QStringLiteral(".UpdateTextFilter"));
    if (FSearchText.isEmpty()) {
        // The collection reports the removal; the pointer is cleared by its
        // removal event.
        delete FTextGridFilter;
        FTextGridFilter = nullptr;
        return;
    }
    // An existing filter keeps its list of fields while only the text changes, so after a change
    // of the columns ARebuild has to be true for the search to follow them.
    if (ARebuild || !FTextGridFilter) {
        // First come the fields of the visible columns, except those that opt out, then readable
        // fields that are searched even when hidden. Two columns over one field add it only once.
        TTlmFieldDynArray fields;
        for (int i = 0; i < FModel->ColumnCount(); ++i) {
            TGridColumn *c = FModel->Columns(i);
            TTlmField *f = c->Data.Field;
            if (c->Visible && f && !f->Options().Contains(foNoSearchInVisibleField) &&
                !fields.contains(f))
                fields.append(f);
        }
        for (int i = 0; i < FTable->FieldCount(); ++i) {
            TTlmField *f = FTable->Fields(i);
            if (f->Options().Contains(foForceSearchInHiddenField) && FieldReadable(f) &&
                !fields.contains(f))
                fields.append(f);
        }
        if (!FTextGridFilter) {
            auto *filter = new TStringGridFilter(gfkUser);
            filter->SetFields(fields);
            filter->SetText(FSearchText);
            // The filter is complete and the member is set before AddFilter, so whatever the
            // collection triggers on adding sees the final state.
            FTextGridFilter = filter;
            FGridFilters->AddFilter(filter);
            return;
        }
        FTextGridFilter->SetFields(fields);
    }
    FTextGridFilter->SetText(FSearchText);
}

void TGridCore::ResetUserFilters()
{
    if (!FResetFilterShown || !FTable)
        return;
    LogInfo(QStringLiteral("GridSubForm.") + FTable->TableName() +
            QStringLiteral(".ResetUserFilters"));
    // Groups the removals into one update. Each BeginUpdate needs its EndUpdate, hence the catch
    // that ends it and throws on.
    FGridFilters->BeginUpdate();
    try {
        // Cleared directly and not through SetSearchText, which would start a text filter update
        // of its own. The search box learns of it from OnSearchTextChange at the end.
        FSearchText.clear();
        FPeriodGridFilter = nullptr;
        FGridFilters->DeleteUserFilters();
        // The user filters are deleted with the collection's call above, so the pointers kept to
        // them must not outlive it.
        FTextGridFilter = nullptr;
    } catch (...) {
        FGridFilters->EndUpdate();
        throw;
    }
    FGridFilters->EndUpdate();
    if (OnSearchTextChange)
        OnSearchTextChange(this);
}

void TGridCore::ResetFilterClick()
{
    if (ConfirmResetFilter())
        ResetUserFilters();
}

TTlmField *TGridCore::ColumnDataField(TGridColumn *AColumn)
{
    // For a lookup column this is the key field behind it, so a filter works on the stored key. A
    // missing column or one without a field gives nullptr.
    return AColumn && AColumn->Data.Field ? ResolveLookupKeyField(AColumn->Data.Field) : nullptr;
}

void TGridCore::ReplaceColumnFilter(TTlmField *AField, TGridFilter *AFilter)
{
    // Takes over AFilter at once, so it is freed also when there is no field or something throws.
    // A null AFilter just removes the field's present user filter.
    std::unique_ptr<TGridFilter> filter(AFilter);
    if (!AField)
        return;
    FMoreStrictFilterCondition = false;
    ++FDelayedFilterApplying;
    FGridFilters->BeginUpdate();
    try {
        // The old filter goes before the new one is added, so that the two are not combined;
        // deleting a null result is harmless.
        delete FGridFilters->Find(AField, {gfkUser});
        if (filter) {
            filter->SetFields({AField});
            FGridFilters->AddFilter(filter.release());
        }
    } catch (...) {
        FGridFilters->EndUpdate();
        --FDelayedFilterApplying;
        throw;
    }
    FGridFilters->EndUpdate();
    // Lowered only after EndUpdate, so the work released there still counts as delayed.
    --FDelayedFilterApplying;
}

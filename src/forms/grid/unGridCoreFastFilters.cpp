// The grid's quick filters: the bar's items built from the fields that get
// one (a period from a start and a finish field side by side, adjacent
// references with one grouping caption as one item), the filters the bar
// hands over hung into the grid's filters, and the items kept in step with
// them.
#include "forms/grid/unGridCore.h"
#include "base/process/cuUpdateScope.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unGridFilters.h"
#include "forms/grid/unFastFiltersBar.h"
#include "forms/grid/unGridColumns.h"

namespace {

constexpr TLocalizedString sGridFastPeriod{u"Period", u"Период"};

TTlmCustomRefField *GridFastRef(TTlmField *AField)
{
    return dynamic_cast<TTlmCustomRefField *>(AField);
}

// Filters are stored under the resolved key fields, so setting one in OnFilter and finding it in
// SyncFastFilterItems must both go through here, or an item would lose sight of its filter.
TTlmFieldDynArray GridFastResolved(const TTlmFieldDynArray &AFields)
{
    TTlmFieldDynArray result;
    for (TTlmField *f : AFields)
        result << ResolveLookupKeyField(f);
    return result;
}

} // namespace

// The handlers capture this, so the bar must not call them once the grid is gone.
void TGridCore::BindFastFiltersBar()
{
    TFastFiltersBar &bar = *FFastFiltersBar;
    bar.OnFiltering = [this](TFastFiltersBar *) {
        Post();
        // While the count is above zero, GridFiltersChange starts FFilterTimer instead of
        // refilling at once. OnFiltered takes it down again, so the two calls must come in pairs.
        ++FDelayedFilterApplying;
    };
    bar.OnFilter = [this](TFastFiltersBar *, TPopItem *AItem, TGridFilter *AFilter) {
        // An item that is not a TFieldPopItem is the period item; its filter spans both date
        // fields and is remembered, since AttachFiltersToTable also hands it to the table.
        if (auto *field = dynamic_cast<TFieldPopItem *>(AItem))
            AFilter->SetFields(GridFastResolved(field->Fields()));
        else if (FPeriodStartField && FPeriodFinishField) {
            AFilter->SetFields({FPeriodStartField, FPeriodFinishField});
            FPeriodGridFilter = AFilter;
        }
        // The fields are set before the filter is added, so the grid's filters receive it
        // complete.
        FGridFilters->AddFilter(AFilter);
    };
    bar.OnFiltered = [this](TFastFiltersBar *) { --FDelayedFilterApplying; };
    bar.OnReset = [this](TFastFiltersBar *, TPopItem *AItem, TGridFilter *AFilter) {
        // Forgets the period filter only if it is the one being reset, so that neither the bar nor
        // the table is given it afterwards.
        if (!dynamic_cast<TFieldPopItem *>(AItem) && AFilter == FPeriodGridFilter)
            FPeriodGridFilter = nullptr;
    };
}

// Rebuilds the bar from FFastFilterFields, where neighbours matter. A reference, a period start
// and a period finish give two items: the start is passed over and the finish adds the pair.
void TGridCore::BuildFastFilters()
{
    TFastFiltersBar &bar = *FFastFiltersBar;
    FPeriodStartField = nullptr;
    FPeriodFinishField = nullptr;
    bar.BeginUpdate();
    try {
        bar.Clear();
        const TTlmFieldDynArray &list = FFastFilterFields;
        for (int i = 0; i < list.size(); ++i) {
            TTlmField *f = list[i];
            TTlmField *previous = i > 0 ? list[i - 1] : nullptr;
            TTlmField *next = i + 1 < list.size() ? list[i + 1] : nullptr;
            const TTlmFieldOptions &o = f->Options();
            if (previous && o.Contains(foDateIsPeriodFinish) &&
                previous->Options().Contains(foDateIsPeriodStart)) {
                bar.AddDate(LoadLocalizedString(sGridFastPeriod), !o.Contains(foDateNotPast),
                            o.Contains(foDateFuture), !o.Contains(foRequired));
                FPeriodStartField = previous;
                FPeriodFinishField = f;
            } else if (o.Contains(foDateIsPeriodStart) && next &&
                       next->Options().Contains(foDateIsPeriodFinish)) {
                // The pair is added with its finish field.
            } else if (previous && GridFastRef(f) && GridFastRef(previous) &&
                       !GridFastRef(f)->GroupingCaption().isEmpty() &&
                       GridFastRef(f)->GroupingCaption() ==
                           GridFastRef(previous)->GroupingCaption() &&
                       bar.Count() > 0) {
                // Joins the item made for the previous reference. References A, B and C with
                // grouping captions X, X and Y give two items, one for A and B and one for C.
                if (auto *last = dynamic_cast<TFieldPopItem *>(bar.Items(bar.Count() - 1))) {
                    TTlmFieldDynArray fields = last->Fields();
                    fields << f;
                    last->SetFields(fields);
                }
            } else {
                TFieldPopItem *item = bar.Add({f});
                if (GridFastRef(f) && !GridFastRef(f)->GroupingCaption().isEmpty())
                    item->SetCaption(GridFastRef(f)->GroupingCaption());
            }
        }
    } catch (...) {
        // The bar's update must be closed on failure too, or it would stay open after the
        // exception.
        bar.EndUpdate();
        throw;
    }
    bar.EndUpdate();
    // The new items carry no filters yet; this ties them to those still active in the grid,
    // including the period filter, which the rebuild does not clear.
    SyncFastFilterItems();
}

// Also called by GridFiltersChange, so the bar follows filters changed elsewhere in the grid. Only
// user filters are looked up, so an internal filter on the same fields does not appear in the bar.
void TGridCore::SyncFastFilterItems()
{
    TFastFiltersBar &bar = *FFastFiltersBar;
    if (bar.Count() == 0)
        return;
    {
        // The scope closes before RefreshButtons, so the buttons are refreshed once, after all
        // items have their filters.
        const TUpdateScope update(bar);
        for (int i = 0; i < bar.Count(); ++i) {
            TPopItem *item = bar.Items(i);
            if (auto *field = dynamic_cast<TFieldPopItem *>(item))
                item->SetGridFilter(FGridFilters->Find(GridFastResolved(field->Fields()), {gfkUser}));
            else
                item->SetGridFilter(FPeriodGridFilter);
        }
    }
    bar.RefreshButtons();
}

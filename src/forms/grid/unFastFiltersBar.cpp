/*
 * Keeps a list of filter items and derives from it a flat list of buttons, which is then copied
 * onto the button control when there is one. A change to an item's filter runs between OnFiltering
 * and OnFiltered and ends with RefreshButtons, which rebuilds the list. Clicks travel the other
 * way, from a button's index through that list to its item, which is either reset or handed to the
 * pop-up hook. Between BeginUpdate and EndUpdate rebuilding is put off, so many changes cost one
 * refresh.
 */
#include "forms/grid/unFastFiltersBar.h"
#include "base/values/cuLocalization.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/paint/baStyledPainter.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmTable.h"
#include "shell/unGlobal.h"

#include <QWidget>

namespace {

constexpr TLocalizedString sFastFiltersReset{u"Reset filter ", u"Сбросить фильтр "};
constexpr int FastFiltersResetImage = 157;
constexpr int FastFiltersMaxWidth = 140;
constexpr int FastFiltersResetWidth = 24;

} // namespace

// ---- items

TPopItem::~TPopItem()
{
    // A filter with an owner is left for that owner to free.
    if (FGridFilter && !FGridFilter->Owner())
        delete FGridFilter;
}

TFastFiltersBar *TPopItem::Bar() const
{
    // The cast is unchecked: an item may be placed under a bar and no other kind of node. Without
    // an owner the result is null, and the callers then skip the events.
    return static_cast<TFastFiltersBar *>(Owner());
}

void TPopItem::DropFilter()
{
    TFastFiltersBar *bar = Bar();
    // Told first, while the filter still exists, so the listener can look at what is being
    // removed.
    if (bar && bar->OnReset)
        bar->OnReset(bar, this, FGridFilter);
    TGridFilter *old = FGridFilter;
    // Forgotten before it is deleted, so FilterActive is already false while the filter is being
    // destroyed.
    FGridFilter = nullptr;
    delete old;
}

void TPopItem::ApplyFilter(TGridFilter *AFilter)
{
    if (!FGridFilter && !AFilter)
        return;
    TFastFiltersBar *bar = Bar();
    if (bar)
        bar->DoFiltering();
    // The same filter may be passed again after being edited in place; it is then kept and
    // announced once more. A different one replaces the old, and the item takes charge of it. Null
    // removes the old filter without raising OnReset, unlike DropFilter.
    if (FGridFilter != AFilter) {
        TGridFilter *old = FGridFilter;
        FGridFilter = nullptr;
        delete old;
    }
    if (AFilter) {
        FGridFilter = AFilter;
        if (bar && bar->OnFilter)
            bar->OnFilter(bar, this, AFilter);
    }
    if (bar) {
        bar->DoFiltered();
        bar->RefreshButtons();
    }
}

// Resets a single item with its own pair of events. To clear several at once, the bar's Reset
// calls DropFilter directly and raises the pair once.
void TPopItem::Reset()
{
    TFastFiltersBar *bar = Bar();
    if (bar)
        bar->DoFiltering();
    DropFilter();
    if (bar) {
        bar->DoFiltered();
        bar->RefreshButtons();
    }
}

TFieldPopItem::TFieldPopItem(const TTlmFieldDynArray &AFields)
    : TPopItem(AFields.isEmpty() ? QString() : AFields.first()->Caption()), FFields(AFields)
{
}

bool TFieldPopItem::Visible() const
{
    // An item over several fields, or over none, is shown without looking at any table.
    if (FFields.size() != 1)
        return true;
    auto *ref = dynamic_cast<TTlmCustomRefField *>(FFields.first());
    auto *table = ref ? dynamic_cast<TTlmTable *>(ref->RefTo()) : nullptr;
    if (!table)
        return true;
    // Counting the records of a table nobody holds needs a reference of our own.
    table->IncRefCount();
    bool empty = false;
    try {
        empty = table->IsEmpty();
    } catch (...) {
        // The reference must be given back on failure too, or the table would stay held.
        table->DecRefCount();
        throw;
    }
    table->DecRefCount();
    return !empty;
}

// ---- the bar

TFastFiltersBar::TPopupHook &TFastFiltersBar::PopupHook()
{
    // One hook serves all bars. Being local to the function, it is created on first use, so it can
    // be installed before any bar exists.
    static TPopupHook hook;
    return hook;
}

TFastFiltersBar::TFastFiltersBar(QWidget *AContainer)
{
    SetContainer(AContainer);
    RefreshButtons();
}

void TFastFiltersBar::SetContainer(QWidget *AContainer)
{
    // The first container stays for good; later calls and null change nothing.
    if (FContainer || !AContainer)
        return;
    FContainer = AContainer;
    {
        FButtonsControl = new TButtonsControl(FContainer);
        FButtonsControl->SetDirection(bdHorzAutoStretched);
        FButtonsControl->SetOptions(bcoAutoHeight | bcoAllowHintsFromCaptions |
                                    bcoButtonsAlignRight);
        if (TGlobal *global = Global())
            FButtonsControl->SetPainter(global->spFastFilter);
        FButtonsControl->OnButtonClick = [this](QObject *, TDifButton *AButton) {
            ButtonClick(AButton->Index());
        };
    }
    // Items may have been added before there was a container, so the list already built is shown
    // now.
    ShowButtons();
}

TFastFiltersBar::~TFastFiltersBar()
{
    // Set before clearing, so that SubChanged doesn't rebuild the buttons of a bar that is going
    // away.
    FDestroying = true;
    Clear();
    // The pointer becomes null by itself if the container has already destroyed the control, and
    // deleting null does nothing.
    delete FButtonsControl;
}

bool TFastFiltersBar::AnyFilterActive() const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FilterActive())
            return true;
    return false;
}

TFieldPopItem *TFastFiltersBar::Add(const TTlmFieldDynArray &AFields)
{
    auto *item = new TFieldPopItem(AFields);
    item->SetLocation(this, nullptr);
    return item;
}

TSpecialPopItem *TFastFiltersBar::AddEnum(const QString &ACaption, TEnum *AEnum,
                                          bool AAcceptEmptyValues)
{
    auto *item = new TSpecialPopItem(ACaption, fkEnum);
    // The settings are filled in before SetLocation, so the item is complete when the bar learns
    // of it.
    item->FEnum = AEnum;
    item->FAcceptEmptyValues = AAcceptEmptyValues;
    item->SetLocation(this, nullptr);
    return item;
}

TSpecialPopItem *TFastFiltersBar::AddDate(const QString &ACaption, bool APast, bool AFuture,
                                          bool AAcceptEmptyValues)
{
    auto *item = new TSpecialPopItem(ACaption, fkDate);
    item->FDatePast = APast;
    item->FDateFuture = AFuture;
    item->FAcceptEmptyValues = AAcceptEmptyValues;
    item->SetLocation(this, nullptr);
    return item;
}

TSpecialPopItem *TFastFiltersBar::AddNumber(const QString &ACaption, bool AAcceptEmptyValues)
{
    auto *item = new TSpecialPopItem(ACaption, fkNumber);
    item->FAcceptEmptyValues = AAcceptEmptyValues;
    item->SetLocation(this, nullptr);
    return item;
}

TSpecialPopItem *TFastFiltersBar::AddRef(const QString &ACaption, TTlmCustomRefField *ARefField,
                                         bool AAcceptEmptyValues, bool AAcceptArrayMode)
{
    auto *item = new TSpecialPopItem(ACaption, fkRef);
    item->FRefField = ARefField;
    item->FAcceptEmptyValues = AAcceptEmptyValues;
    item->FAcceptArrayMode = AAcceptArrayMode;
    item->SetLocation(this, nullptr);
    return item;
}

void TFastFiltersBar::EndUpdate()
{
    // Locks nest: the rebuild waits for the outermost call, and happens only if one was asked for
    // meanwhile. Each call must match a BeginUpdate.
    if (--FLockCount == 0 && FNeedRefreshButtons)
        RefreshButtons();
}

void TFastFiltersBar::Clear()
{
    BeginUpdate();
    ClearSub();
    EndUpdate();
}

void TFastFiltersBar::SubChanged(TNode *AAdded, TNode *ARemoved)
{
    TNode::SubChanged(AAdded, ARemoved);
    if (!FDestroying)
        RefreshButtons();
}

void TFastFiltersBar::DoFiltering()
{
    if (OnFiltering)
        OnFiltering(this);
}

void TFastFiltersBar::DoFiltered()
{
    if (OnFiltered)
        OnFiltered(this);
}

// Button positions are not item positions. With City active and Date inactive the list is City,
// reset of City, Date, so Date is item 1 but button 2. Hidden items get no button, even with a
// filter set. Visibility is asked for here, so a table that fills up later shows its item at the
// next refresh.
void TFastFiltersBar::RefreshButtons()
{
    if (FLockCount > 0) {
        FNeedRefreshButtons = true;
        return;
    }
    FNeedRefreshButtons = false;
    FButtons.clear();
    for (int i = 0; i < Count(); ++i) {
        TPopItem *item = Items(i);
        if (!item->Visible())
            continue;
        TFastFilterButton filter;
        filter.Item = item;
        filter.Caption = item->Caption();
        filter.Active = item->FilterActive();
        FButtons.append(filter);
        if (item->FilterActive()) {
            TFastFilterButton reset;
            reset.Item = item;
            reset.Reset = true;
            reset.ImageIndex = FastFiltersResetImage;
            reset.Hint = LoadLocalizedString(sFastFiltersReset) + item->Caption();
            FButtons.append(reset);
        }
    }
    ShowButtons();
}

void TFastFiltersBar::ShowButtons()
{
    if (!FButtonsControl)
        return;
    TGlobal *global = Global();
    TDifButtons &buttons = FButtonsControl->Buttons();
    // Existing buttons are reused by position, and one that was a filter button may now be a reset
    // button. Caption, image, hint and both widths are therefore written each time.
    buttons.SetCount(int(FButtons.size()));
    for (int i = 0; i < FButtons.size(); ++i) {
        const TFastFilterButton &b = FButtons[i];
        TDifButton *button = buttons.Items(i);
        button->SetCaption(b.Caption);
        button->SetImageIndex(b.ImageIndex);
        button->SetHint(b.Hint);
        button->SetTag(NativeInt(b.Item));
        if (b.Reset) {
            button->SetWidth(FastFiltersResetWidth);
            button->SetMaxWidth(0);
            if (global)
                button->SetPainter(global->spFastFilterReset);
        } else {
            button->SetWidth(0);
            button->SetMaxWidth(FastFiltersMaxWidth);
            button->SetPainter(b.Active && global ? global->spFastFilterActive : nullptr);
        }
    }
    FButtonsControl->setVisible(!FButtons.isEmpty());
    RefreshBounds();
}

void TFastFiltersBar::RefreshBounds()
{
    // Also covers a container that has gone: its child control went with it, so FContainer is not
    // touched after that.
    if (!FButtonsControl || FButtons.isEmpty())
        return;
    int left = 16;
    QWidget *beside = FContainer->findChild<QWidget *>(QStringLiteral("bc1"));
    if (!beside || !beside->isVisibleTo(FContainer))
        beside = FContainer->findChild<QWidget *>(QStringLiteral("tbr1"));
    // right() is the last pixel inside, hence the 1. A neighbour at 0 with width 100 and a right
    // margin of 4 gives 99 + 1 + 4 + 8 = 112. With no visible neighbour the buttons start at 16.
    if (beside && beside->isVisibleTo(FContainer))
        left = beside->geometry().right() + 1 + beside->contentsMargins().right() + 8;
    // A container narrower than the left edge gives width 0 instead of a negative one.
    FButtonsControl->setGeometry(left, FBottom - FButtonsControl->height(),
                                 qMax(0, FContainer->width() - left), FButtonsControl->height());
    // The automatic height follows the width: the bottom stays where asked.
    FButtonsControl->move(left, FBottom - FButtonsControl->height());
}

void TFastFiltersBar::SetBottom(int AValue)
{
    // Also when the bottom stays: the container's width may have changed.
    FBottom = AValue;
    RefreshBounds();
}

void TFastFiltersBar::Reset()
{
    if (!AnyFilterActive())
        return;
    DoFiltering();
    // Goes over the items, not the buttons, so the filter of a hidden item is dropped as well.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FilterActive())
            Items(i)->DropFilter();
    DoFiltered();
    RefreshButtons();
}

void TFastFiltersBar::ButtonClick(int AIndex)
{
    if (AIndex < 0 || AIndex >= FButtons.size())
        return;
    // A copy, because resetting the item rebuilds FButtons and a reference into it would dangle.
    const TFastFilterButton b = FButtons[AIndex];
    if (b.Reset) {
        b.Item->Reset();
        return;
    }
    if (!PopupHook())
        return;
    // Stays null for a bar without a control; the hook is then called with no button and the point
    // 0, 0.
    TDifButton *button =
        FButtonsControl && AIndex < FButtonsControl->Buttons().Count()
            ? FButtonsControl->Buttons().Items(AIndex)
            : nullptr;
    QPoint at;
    if (button && FButtonsControl)
        at = FButtonsControl->mapToGlobal(button->BoundsRect().bottomLeft());
    PopupHook()(b.Item, button, at.x(), at.y());
}

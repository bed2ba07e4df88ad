#pragma once
// The quick-filter bar: one button per filter item above a grid or a matrix.
// An item stands for a field (or several) of the table or for a special kind
// of value; the user sets its filter in the column filter pop-up and the item
// keeps it, its button painted active with a reset button beside it. The bar
// filters nothing itself: its owner hears OnFiltering, OnFilter, OnFiltered
// and OnReset and narrows its data.
//
//   TFastFiltersBar bar(container);   // nullptr: items and buttons only
//   bar.BeginUpdate(); bar.Add({clients->City}); bar.EndUpdate();
//   bar.Items(0)->ApplyFilter(filter);  // OnFiltering, OnFilter, OnFiltered
#include "base/knots/cuNode.h"
#include "engine/fields/unTlmFieldsContainer.h"
#include "forms/grid/unFilterKinds.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;
class TButtonsControl;
class TDifButton;
class TEnum;
class TGridFilter;
class TTlmCustomRefField;
class TFastFiltersBar;

class TPopItem : public TNode
{
public:
    explicit TPopItem(const QString &ACaption = {}) : FCaption(ACaption) {}
    // Frees the filter unless something else owns it.
    ~TPopItem() override;

    TFastFiltersBar *Bar() const;
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &AValue) { FCaption = AValue; }
    TGridFilter *GridFilter() const { return FGridFilter; }
    // Points the item at a filter it does not own (the owner syncing it).
    void SetGridFilter(TGridFilter *AFilter) { FGridFilter = AFilter; }
    bool FilterActive() const { return FGridFilter != nullptr; }
    virtual bool Visible() const { return true; }

    // OnReset, then the filter is freed and forgotten.
    virtual void DropFilter();
    // Nothing without a filter and with a nullptr; otherwise OnFiltering, the
    // old filter goes, a new one is kept and announced (OnFilter), then
    // OnFiltered and the buttons are refreshed.
    void ApplyFilter(TGridFilter *AFilter);
    // OnFiltering, DropFilter, OnFiltered, RefreshButtons.
    void Reset();

private:
    QString FCaption;
    TGridFilter *FGridFilter = nullptr;
};

class TFieldPopItem : public TPopItem
{
public:
    explicit TFieldPopItem(const TTlmFieldDynArray &AFields);
    const TTlmFieldDynArray &Fields() const { return FFields; }
    void SetFields(const TTlmFieldDynArray &AFields) { FFields = AFields; }
    // Hidden over one reference field whose table is there and empty.
    bool Visible() const override;

private:
    TTlmFieldDynArray FFields;
};

class TSpecialPopItem : public TPopItem
{
public:
    TSpecialPopItem(const QString &ACaption, TFilterKind AKind) : TPopItem(ACaption), FKind(AKind) {}
    TFilterKind Kind() const { return FKind; }
    TEnum *Enum() const { return FEnum; }
    bool DatePast() const { return FDatePast; }
    bool DateFuture() const { return FDateFuture; }
    TTlmCustomRefField *RefField() const { return FRefField; }
    bool AcceptEmptyValues() const { return FAcceptEmptyValues; }
    bool AcceptArrayMode() const { return FAcceptArrayMode; }

private:
    friend class TFastFiltersBar;
    TFilterKind FKind;
    TEnum *FEnum = nullptr;
    bool FDatePast = false;
    bool FDateFuture = false;
    TTlmCustomRefField *FRefField = nullptr;
    bool FAcceptEmptyValues = false;
    bool FAcceptArrayMode = false;
};

// One button of the bar: an item's filter button or its reset button.
struct TFastFilterButton {
    TPopItem *Item = nullptr;
    bool Reset = false;
    QString Caption;
    QString Hint;
    int ImageIndex = -1;
    bool Active = false; // painted as an active filter
};

class TFastFiltersBar : public TNode
{
public:
    using TFilterEvent =
        std::function<void(TFastFiltersBar *ASender, TPopItem *AItem, TGridFilter *AFilter)>;
    using TNotify = std::function<void(TFastFiltersBar *ASender)>;
    // Opens the column filter pop-up for an item under its button; installed
    // by the pop-up's unit. Without it the filter buttons do nothing.
    using TPopupHook = std::function<void(TPopItem *AItem, TDifButton *AButton, int AX, int AY)>;
    static TPopupHook &PopupHook();

    // AContainer: the panel the buttons live in; nullptr keeps only the
    // items and the button list.
    explicit TFastFiltersBar(QWidget *AContainer = nullptr);
    ~TFastFiltersBar() override;
    // Puts the buttons into a container (once; a bar made without one).
    void SetContainer(QWidget *AContainer);
    QWidget *Container() const { return FContainer; }

    int Count() const { return int(SubCount()); }
    TPopItem *Items(int AIndex) const { return static_cast<TPopItem *>(GetSub(AIndex)); }
    bool AnyFilterActive() const;

    TFieldPopItem *Add(const TTlmFieldDynArray &AFields);
    TSpecialPopItem *AddEnum(const QString &ACaption, TEnum *AEnum, bool AAcceptEmptyValues);
    TSpecialPopItem *AddDate(const QString &ACaption, bool APast, bool AFuture,
                             bool AAcceptEmptyValues);
    TSpecialPopItem *AddNumber(const QString &ACaption, bool AAcceptEmptyValues);
    TSpecialPopItem *AddRef(const QString &ACaption, TTlmCustomRefField *ARefField,
                            bool AAcceptEmptyValues, bool AAcceptArrayMode);

    void BeginUpdate() { ++FLockCount; }
    void EndUpdate();
    void Clear();
    // The buttons follow the items (only marked while locked).
    void RefreshButtons();
    // One OnFiltering, every active item's DropFilter, one OnFiltered.
    void Reset();
    // The buttons after the last refresh, in order.
    const QList<TFastFilterButton> &Buttons() const { return FButtons; }
    bool BarVisible() const { return !FButtons.isEmpty(); }
    // A click on the i-th button: a reset button resets its item, a filter
    // button opens the item's pop-up.
    void ButtonClick(int AIndex);
    int Bottom() const { return FBottom; }
    // Places the buttons for the container's present width with their bottom at
    // AValue.
    void SetBottom(int AValue);

    TNotify OnFiltering;
    TNotify OnFiltered;
    TFilterEvent OnFilter;
    TFilterEvent OnReset;

protected:
    void SubChanged(TNode *AAdded, TNode *ARemoved) override;

private:
    friend class TPopItem;
    void DoFiltering();
    void DoFiltered();
    void RefreshBounds();
    void ShowButtons();

    QWidget *FContainer = nullptr;
    // A child of the container, which may go first.
    QPointer<TButtonsControl> FButtonsControl;
    int FLockCount = 0;
    bool FNeedRefreshButtons = false;
    bool FDestroying = false;
    int FBottom = 0;
    QList<TFastFilterButton> FButtons;
};

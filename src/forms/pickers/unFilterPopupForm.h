#pragma once
// The small borderless window that drops down from a column header and edits
// one condition on the column's fields. Its inputs follow a
// TFilterPopupModel; every change the user makes is reported at once, and
// ApplyFilterValues builds the new filter the caller adds to the grid.
//
//   auto *p = new TFilterPopupForm(header);   // frees itself on close
//   p->Initialize({field});
//   p->ShowFilterValues(oldFilter);
//   p->OnFilterChange = [&] { replace(p->ApplyFilterValues()); };
//   p->Popup(x, y);
#include "forms/pickers/unFilterPopupRules.h"
#include "shell/unPopupForms.h"

#include <functional>
#include <memory>

class QCheckBox;
class TButtonsControl;
class TComEdit;
class TDifButton;
class TGridSubForm;
class TAggregatedRefsTable;
class TTableNamesTable;
struct TGridColumn;
class TGridCore;
class TPopItem;
class TStyledPainter;

class TFilterPopupForm : public TCustomPopupForm
{
    Q_OBJECT
public:
    explicit TFilterPopupForm(QWidget *AOwner);
    ~TFilterPopupForm() override;

    // The layout of the first field (empty values accepted when it is not
    // required).
    void Initialize(const TTlmFieldDynArray &AFields);
    void InitializeAsString(bool AAcceptEmptyValues);
    void InitializeAsBoolean();
    void InitializeAsEnum(const TEnum &AEnum, bool AAcceptEmptyValues);
    void InitializeAsNumber(bool AAcceptEmptyValues);
    void InitializeAsRef(const TTlmFieldDynArray &ARefFields, bool AAcceptEmptyValues,
                         bool AAcceptArrayMode);
    void InitializeAsDate(bool APast, bool AFuture, bool ADateOverYears, bool AAcceptEmptyValues);
    void InitializeAsTime(bool AAcceptEmptyValues);
    // The tables of the open database, of ARootTableClass when given.
    void InitializeAsTableName(bool AAcceptEmptyValues, TTlmTableClass ARootTableClass = nullptr);

    void ShowFilterValues(const TGridFilter *AFilter);
    // A new user filter (the caller owns it), nullptr without a condition.
    TGridFilter *ApplyFilterValues() const { return FModel.ApplyFilterValues(); }
    void Popup(int X, int Y) override;

    std::function<void()> OnFilterChange;
    std::function<void()> OnHiding;

    TFilterKind Kind() const { return FModel.Kind(); }
    const TFilterPopupModel &Model() const { return FModel; }
    TComEdit *TextEdit() const { return FText; }
    TComEdit *FromEdit() const { return FFrom; }
    TComEdit *ToEdit() const { return FTo; }
    QCheckBox *CaseSensitiveBox() const { return FCaseSensitive; }
    TButtonsControl *ItemButtons() const { return FItems; }
    TButtonsControl *ArrayModeButtons() const { return FArrayMode; }
    TButtonsControl *EmptyButtons() const { return FEmptyNotEmpty; }
    TButtonsControl *StringModeButtons() const { return FStringMode; }
    QWidget *RefPanel() const { return FRefPanel; }
    // The embedded list of the reference and table-name layouts.
    TGridSubForm *GridSubForm() const { return FGridSubForm; }

    // A click on an item button as the user makes it (ACtrl: Ctrl held).
    void ClickItem(int AIndex, bool ACtrl);

protected:
    void closeEvent(QCloseEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;

private:
    void StartLayout();
    void EndLayout();
    void Place(QWidget *AControl, int AHeight);
    void FillItemButtons();
    void SyncControls();
    void UserAction(const std::function<void()> &AAction);
    // The embedded list on ATable, showing its names; AInUse narrows it.
    void CreateRefGrid(TTlmTable *ATable, const TIDs *AInUse);
    void FreeRefGrid();
    // The list shows the model's choice.
    void SyncRefGrid();
    // The list's choice went into the model.
    void RefGridSelected();

    TFilterPopupModel FModel;
    int FTotalHeight = 0;
    int FMaxWidth = 0;
    int FLockCount = 0;
    TStyledPainter *FItemPainter = nullptr;
    TComEdit *FText = nullptr;
    QWidget *FInterval = nullptr;
    TComEdit *FFrom = nullptr;
    TComEdit *FTo = nullptr;
    QWidget *FRefPanel = nullptr;
    TButtonsControl *FItems = nullptr;
    TButtonsControl *FArrayMode = nullptr;
    TButtonsControl *FEmptyNotEmpty = nullptr;
    QWidget *FTextOptions = nullptr;
    QCheckBox *FCaseSensitive = nullptr;
    TButtonsControl *FStringMode = nullptr;
    std::unique_ptr<TTableNamesTable> FTableNamesTable;
    std::unique_ptr<TAggregatedRefsTable> FAggregatedRefsTable;
    TGridSubForm *FGridSubForm = nullptr;
};

// Opens the pop-up laid out for a quick-filter item at a screen point: the
// item's filter shown, every change applied to the item at once. nullptr
// for an item without a layout of its own.
TFilterPopupForm *PopupFastFilterItem(TPopItem *AItem, int AX, int AY);
// Opens the pop-up of a grid column at a screen point: the column's user
// filter shown, every change replacing it at once (the refill waits for the
// grid's filter timer); AOnHiding runs when the pop-up closes.
TFilterPopupForm *PopupColumnFilter(TGridCore &AGrid, TGridColumn *AColumn, QWidget *AOwner,
                                    const QPoint &AGlobal, const std::function<void()> &AOnHiding);
// Lets every quick-filter bar open the pop-up from its buttons.
void InstallFastFiltersPopup();

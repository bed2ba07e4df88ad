#pragma once
// The resources attached to a booking: the resource-use orders charged to
// an accommodation order and its bound parts, listed in a dialog that also
// attaches more of them for the whole stay, for a chosen period or by
// selecting a period on the resource matrix.
//
//   const auto result = AttachmentsFormExecute(order);
//   if (result.Changed) matrix->FillLayers();
#include "base/values/cuMoney.h"
#include "base/values/cuPeriods.h"
#include "engine/tables/unTlmTable.h"
#include "forms/pickers/unGridForm.h"

#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class TGridSubForm;
class TTlmBooleanField;
class TTlmCurrencyField;
class TTlmDateField;
class TTlmRefField;
class TTlmStringField;
class TTlmTimeField;

namespace ResourceMatrix
{

// The rows of the dialog: a table of its own, outside any database.
class TAttachmentsTable : public TTlmTable
{
public:
    TAttachmentsTable();
    ~TAttachmentsTable() override;
    QString ClassName() const override { return QStringLiteral("TAttachmentsTable"); }

    TTlmBooleanField *IsResource() const { return FIsResource; }
    TTlmRefField *ItemOrderID() const { return FItemOrderID; }
    TTlmStringField *ItemName() const { return FItemName; }
    TTlmDateField *DateFrom() const { return FDateFrom; }
    TTlmTimeField *TimeFrom() const { return FTimeFrom; }
    TTlmDateField *DateTo() const { return FDateTo; }
    TTlmTimeField *TimeTo() const { return FTimeTo; }
    TTlmCurrencyField *Summ() const { return FSumm; }

    int CurrentImageIndex() override;

protected:
    void CreateFields() override;

private:
    TTlmBooleanField *FIsResource = nullptr;
    TTlmRefField *FItemOrderID = nullptr;
    TTlmStringField *FItemName = nullptr;
    TTlmDateField *FDateFrom = nullptr;
    TTlmTimeField *FTimeFrom = nullptr;
    TTlmDateField *FDateTo = nullptr;
    TTlmTimeField *FTimeTo = nullptr;
    TTlmCurrencyField *FSumm = nullptr;
};

// The resources of the resources table actual over the period (dates) that
// no order of the item-order table overlaps (start before the period's
// finish and end after its start); one pass over each table.
TIDs FreeResources(TTlmTable *AItems, TTlmTable *AItemOrders, const TDateTimePeriod &APeriod);

// Deletes an item order, in one transaction with the price of the booking
// it is charged to (and of the booking's bound parts), which then costs what
// its lines do; false when the item order is not found.
bool DeleteAttachedItemOrder(const TID &AItemOrder);
// Deletes the item orders with ADelete and prices the bookings they were
// charged to (and their bound parts) by what their lines then are; the
// caller holds the transaction.
void DeleteItemOrdersOfBookings(const TIDs &AItemOrders, const std::function<void()> &ADelete);

class TAttachmentsForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TAttachmentsForm(const TID &AOrder, QWidget *AParent = nullptr);
    ~TAttachmentsForm() override;

    // Reads the order, its bound parts and the stay, and fills the list.
    void Prepare();
    void FillList();
    // The pick of a resource for the period (busy ones in the important
    // style), then the new order; true when one was saved.
    bool AttachItem(const TDateTimePeriod &APeriod);
    bool SelectItemFormExecute(TID &AItem);

    void AddResourceClick();
    void AddResourcePeriodClick();
    void AddResourceMatrixClick();
    void EditClick();
    void DeleteClick();
    void ShowInTableClick();
    void UpdateMenu();

    bool HasChanges() const { return FHasChanges; }
    bool ResourceShowInTable() const { return FResourceShowInTable; }
    const TDateTimePeriod &Period() const { return FPeriod; }
    const TIDs &BindedOrders() const { return FBindedOrders; }
    const TIDs &FreeItems() const { return FFreeItems; }
    TAttachmentsTable *Table() const { return FTable.get(); }
    TGridSubForm *Grid() const { return FGridSubForm; }
    bool TimeColumnsShown() const { return FShowTimes; }
    QPushButton *AddResourceButton() const { return btAddResource; }
    QPushButton *AddResourcePeriodButton() const { return btAddResourcePeriod; }
    QPushButton *AddResourceMatrixButton() const { return btAddResourceMatrix; }
    QAction *EditAction() const { return miEdit; }
    QAction *DeleteAction() const { return miDelete; }
    QAction *ShowInTableAction() const { return miShowInTable; }
    QMenu *Menu() const { return pm1; }
    // The focused row's item order (empty when there is none).
    TID FocusedItemOrder() const;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    TID FOrder;
    TIDs FBindedOrders;
    TDateTimePeriod FPeriod;
    bool FOrderFound = false;
    std::unique_ptr<TAttachmentsTable> FTable;
    TGridSubForm *FGridSubForm = nullptr;
    bool FHasChanges = false;
    bool FResourceShowInTable = false;
    bool FShowTimes = false;
    TIDs FFreeItems;

    QWidget *pn1 = nullptr;
    QLineEdit *ed1 = nullptr;
    QPushButton *btAddResource = nullptr;
    QPushButton *btAddResourcePeriod = nullptr;
    QPushButton *btAddResourceMatrix = nullptr;
    QPushButton *btClose = nullptr;
    QMenu *pm1 = nullptr;
    QAction *miEdit = nullptr;
    QAction *miDelete = nullptr;
    QAction *miShowInTable = nullptr;
};

struct TAttachmentsResult {
    bool HasChanges = false;
    bool ShowInTable = false; // the resource-use orders table stands on the order to show
};
TAttachmentsResult AttachmentsFormExecute(const TID &AOrder);

} // namespace ResourceMatrix

// Registers the resource matrix's pieces with the chessboard and the
// sections (once): the attachments of a booking.
void RegisterResourceMatrix();

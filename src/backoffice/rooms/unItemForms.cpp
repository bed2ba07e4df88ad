/*
 * Builds and runs the edit dialogs of room categories and rooms, which share one price grid. An
 * executor passes the table to RunPreparedEditForm; Prepare lays out the tabs by enabled modules
 * and active fields, and the base form then moves values between record and rows through binds.
 * DoShowValues opens price parts that start hidden when they hold prices. In the room dialog a
 * change of the parent room copies its category, building, floor and cleaning zone, except while a
 * record is being shown, which FShowingValues marks.
 */
#include "backoffice/rooms/unItemForms.h"

#include "backoffice/sections/unBackOfficeForms.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unDialogBinds.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "model/money/unExpensesTables.h"
#include "model/money/unSalaryTables.h"
#include "model/persons/unTasksTables.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unInventoryTables.h"
#include "orders/tables/unServicesTables.h"
#include "shell/unGlobal.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>

namespace
{

constexpr int kIfListWidth = 110;
constexpr int kIfRowLabelWidth = 120;
// The caption column plus five price columns with their 8 pixel margins: 120 + 5 * 118 = 710. The
// 8 has to match the right margins set in Build.
constexpr int kIfGridWidth = kIfRowLabelWidth + 5 * (kIfListWidth + 8);
constexpr int kIfImageWidth = 210;
constexpr int kIfServicesTabImage = 69;
constexpr int kIfTasksTabImage = 201;
constexpr int kIfMoreTabImage = 32;
constexpr int kIfPositionsModule = 7;

// Price list numbers by column. Number 1 is not among them, so column and number differ after the
// first column: column 1 shows list 2 and column 4 shows list 5.
const int kIfLists[5] = {0, 2, 3, 4, 5};

// A missing table, or one without a database, counts as the module being off.
bool IfModuleOn(TTlmTable *ATable, int AModule)
{
    TTlmCustomDataBase *db = ATable ? ATable->DataBase() : nullptr;
    return db && db->EnabledModules().contains(AModule);
}

bool IfActive(TTlmField *AField)
{
    return AField && AField->Active();
}

bool IfReadable(TTlmTable *ATable)
{
    return ATable && ATable->Active() && ATable->UserHasReadAccess();
}

// Gives nullptr for a row that was not created, so callers can treat optional rows and rows
// without a bind alike.
TBind *IfBind(TEditForm *AForm, TCustomWrap *AWrap)
{
    return AWrap ? AForm->Binds()->Get(AWrap) : nullptr;
}

// A fixed-width label standing as one cell of the price grid.
TCustomWrap *IfCell(TCustomWrapContainer *AParent, const QString &ACaption, int AWidth,
                    TWrapOptions AOptions)
{
    auto *label = new QLabel(ACaption, AParent->GetParentControl());
    label->setFixedWidth(AWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(false);
    return AParent->AddControl(label, AOptions);
}

// A price row holds a value: its text, or a tariff in the prices table.
bool IfPriceFilled(TBinds *binds, TCustomWrap *AWrap)
{
    if (!AWrap)
        return false;
    // The packet is looked at before the text, so a row with a tariff counts as filled even if its
    // text is empty. Without binds just the text decides.
    auto *bind = binds ? dynamic_cast<TPriceInEditBind *>(binds->Get(AWrap)) : nullptr;
    return (bind && !bind->PricePacket().isEmpty()) || WrapDBHasValue(AWrap);
}

} // namespace

// ---------------------------------------------------------------- the price grid

void TItemPriceGrid::Build(TCustomWrapContainer *AParent, const TItemPriceLists &ALists,
                           bool AHourly, bool AMonthly)
{
    FBinds = WrapBinds(AParent);
    // The blank cell is as wide as the row captions, so the list names that continue this row
    // stand above their price columns.
    AParent->AddSpace(kIfRowLabelWidth, 1);
    for (int list = 0; list < 5; ++list) {
        FListLabels[size_t(list)] =
            IfCell(AParent, GetPriceListName(kIfLists[list], QString()), kIfListWidth, woContinuesRow);
        FListLabels[size_t(list)]->SetMarginRight(8);
    }
    const struct {
        TItemPriceLists::TFamily Family;
        const char16_t *Caption;
        bool On;
    } rows[] = {{TItemPriceLists::plHour, u"Цена за час", AHourly},
                {TItemPriceLists::plDay, u"Цена за сутки", true},
                {TItemPriceLists::plMonth, u"Цена за месяц", AMonthly}};
    for (const auto &row : rows) {
        // A family that is switched off gets neither caption nor edits. Its null entry in
        // FRowLabels is what Rows uses to leave it out.
        if (!row.On)
            continue;
        TCustomWrap *label = IfCell(AParent, QString::fromUtf16(row.Caption), kIfRowLabelWidth, {});
        FRowLabels[row.Family] = label;
        for (int list = 0; list < 5; ++list) {
            TTlmPricesField *field = ALists.Field(row.Family, kIfLists[list]);
            if (!field)
                continue;
            TCustomWrap *edit =
                AddFieldAsPrices(AParent, field, TWrapOptions(woContinuesRow) | woNoPreLabel);
            if (!edit)
                continue;
            edit->SetMarginRight(8);
            if (auto *e = dynamic_cast<TEditWrap *>(edit))
                e->SetWidth(kIfListWidth);
            FEdits[row.Family][size_t(list)] = edit;
            // The caption is centred vertically in its label, so giving the label the height of
            // the edit puts both on one line. The lower bound of 1 covers an edit that reports no
            // height.
            if (auto *control = dynamic_cast<TControlWrap *>(label))
                control->Control()->setFixedHeight(std::max(edit->GetHeight(), 1));
        }
    }
}

// Lists the rows that were built, in display order. With hourly prices off and monthly on, the
// result is day and month, so index 0 means the day row.
QList<TItemPriceLists::TFamily> TItemPriceGrid::Rows() const
{
    QList<TItemPriceLists::TFamily> rows;
    for (TItemPriceLists::TFamily f :
         {TItemPriceLists::plHour, TItemPriceLists::plDay, TItemPriceLists::plMonth})
        if (FRowLabels[f])
            rows << f;
    return rows;
}

QString TItemPriceGrid::RowCaption(int AIndex) const
{
    // The index counts built rows, not families, and one out of range gives an empty string.
    const QList<TItemPriceLists::TFamily> rows = Rows();
    if (AIndex < 0 || AIndex >= rows.size())
        return {};
    auto *control = dynamic_cast<TControlWrap *>(FRowLabels[rows[AIndex]]);
    auto *label = control ? qobject_cast<QLabel *>(control->Control()) : nullptr;
    return label ? label->text() : QString();
}

// Shows or hides the columns after the first. The first column's prices stay visible in both
// cases, but its caption goes with the others, since a single price column needs no list name.
void TItemPriceGrid::ShowAdditional(bool AShow)
{
    FAdditionalShown = AShow;
    if (FListLabels[0])
        FListLabels[0]->SetCustomVisible(AShow);
    for (int list = 1; list < 5; ++list) {
        if (FListLabels[size_t(list)])
            FListLabels[size_t(list)]->SetCustomVisible(AShow);
        for (auto &row : FEdits)
            if (row[size_t(list)])
                row[size_t(list)]->SetCustomVisible(AShow);
    }
}

// Looks for a price in lists numbered AFromList or higher. With 2 the basic list 0 is left out and
// columns 1 to 4 are checked; with 0 the whole grid counts.
bool TItemPriceGrid::AnyFilled(int AFromList) const
{
    for (const auto &row : FEdits)
        for (int list = 0; list < 5; ++list)
            if (kIfLists[list] >= AFromList && IfPriceFilled(FBinds, row[size_t(list)]))
                return true;
    return false;
}

// Takes a price list number, not a column: 3 leads to column 2, while 1 or 6 gives nullptr. The
// result is also nullptr where the row or its field was not built.
TCustomWrap *TItemPriceGrid::Edit(TItemPriceLists::TFamily AFamily, int AList) const
{
    for (int list = 0; list < 5; ++list)
        if (kIfLists[list] == AList)
            return FEdits[AFamily][size_t(list)];
    return nullptr;
}

// ---------------------------------------------------------------- the category

TItemTypeForm::TItemTypeForm(QWidget *AParent) : TSimpleEditForm(AParent) {}

void TItemTypeForm::Prepare(TRoomTypesTable *ATable)
{
    TWaitCursor wait;
    FTable = ATable;
    Initialize(ATable);
    const bool hourly = IfModuleOn(ATable, ModuleHourOrders);
    const bool monthly = IfModuleOn(ATable, ModuleMonthOrders);

    // The width leaves 40 pixels beyond the grid, 750 in total, so the five columns fit once they
    // are shown.
    TWrapperDB *main = AddWrapper(QStringLiteral("Основное"), -1, kIfGridWidth + 40, true)->Wrapper;
    AddField(main, ATable->NameField(), woWidthFull);
    AddField(main, ATable->Description(), woWidthFull);
    TWrapContainer *pnMain = main->AddContainer(0, woWidthFull);
    FGrid.Build(pnMain, ATable->PriceLists(), hourly, monthly);
    pnMorePrices = main->AddContainer(0, woWidthFull);
    pnMorePrices->AddLabel(QStringLiteral("Если прайсов несколько, например, в зависимости от "
                                          "категорий клиентов, то можно задать дополнительные прайсы."),
                           woWidthFull);
    pnMorePrices->AddStdButton(QStringLiteral("Задать дополнительные прайсы"),
                               [this](TCustomWrap *) { MorePricesClick(); });
    // Has to follow Build, which creates the labels and edits being hidden. DoShowValues shows
    // them again for a category that already uses further lists.
    FGrid.ShowAdditional(false);
    AddField(main, ATable->PricePerClient());
    AddFieldAsMemo(main, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);

    // The rows of this tab refer to services, so it is left out without an active services table.
    if (ServicesTable && ServicesTable->Active()) {
        TWrapperDB *services = AddWrapper(QStringLiteral("Услуги"), kIfServicesTabImage, 420, true)->Wrapper;
        services->AddLabel(
            QStringLiteral("Если заказ начинается раньше или заканчивается позже стандартного "
                           "времени (время, которое в Администрировании установлено как время по "
                           "умолчанию начала и окончания заказа), то следующие настройки позволяют "
                           "автоматически добавлять в заказы определенные услуги. Предварительно "
                           "создайте услуги вида \"Раннее начало заказа\" и \"Позднее окончание "
                           "заказа\"."),
            woWidthFull);
        services->AddTitle(QStringLiteral("Если заказ начинается раньше стандартного времени"));
        // The hours and the service they lead to share one row; the service without hours of its
        // own follows on a separate row.
        AddField(services, ATable->BeforeStart1Hours());
        AddFieldAsRef(services, ATable->BeforeStart1ServiceID(), TWrapOptions(woContinuesRow) | woWidthFull);
        AddField(services, ATable->BeforeStart2Hours());
        AddFieldAsRef(services, ATable->BeforeStart2ServiceID(), TWrapOptions(woContinuesRow) | woWidthFull);
        AddFieldAsRef(services, ATable->BeforeStartElseServiceID(), woWidthFull);
        services->AddTitle(QStringLiteral("Если заказ заканчивается позже стандартного времени"));
        AddField(services, ATable->AfterEnd1Hours());
        AddFieldAsRef(services, ATable->AfterEnd1ServiceID(), TWrapOptions(woContinuesRow) | woWidthFull);
        AddField(services, ATable->AfterEnd2Hours());
        AddFieldAsRef(services, ATable->AfterEnd2ServiceID(), TWrapOptions(woContinuesRow) | woWidthFull);
        AddFieldAsRef(services, ATable->AfterEndElseServiceID(), woWidthFull);
    }
}

// Replaces the hint and its button with the additional columns. The layout is rendered again
// because the visibility of rows has changed. The dialog offers no way back to the short form.
void TItemTypeForm::MorePricesClick()
{
    pnMorePrices->SetCustomVisible(false);
    FGrid.ShowAdditional(true);
    if (Wrapper())
        Wrapper()->Render();
}

void TItemTypeForm::DoShowValues(bool AIsRecordCopy)
{
    TSimpleEditForm::DoShowValues(AIsRecordCopy);
    // List 0 is left out of the test because its column is visible anyway; one price in lists 2 to
    // 5 is enough to open the rest.
    if (FGrid.AnyFilled(2))
        MorePricesClick();
}

// ---------------------------------------------------------------- the room

TItemForm::TItemForm(QWidget *AParent) : TSimpleEditForm(AParent) {}

TItemForm::~TItemForm() = default;

void TItemForm::Prepare(TRoomsTable *ATable)
{
    TWaitCursor wait;
    LogInfo(QStringLiteral("ItemForm.Initialize.Begin"));
    FTable = ATable;
    Initialize(ATable);
    const bool hourly = IfModuleOn(ATable, ModuleHourOrders);
    const bool monthly = IfModuleOn(ATable, ModuleMonthOrders);

    // Image column, gap, grid and reserve add up to 210 + 16 + 710 + 40 = 976.
    TWrapperDB *main =
        AddWrapper(QStringLiteral("Основное"), -1, kIfImageWidth + 16 + kIfGridWidth + 40, true)->Wrapper;
    if (IfActive(ATable->Image())) {
        TWrapContainer *image = main->AddContainer(kIfImageWidth);
        image->SetMarginRight(16);
        AddFieldAsImage(image, ATable->Image(), TWrapOptions(woNoPreLabel) | woWidthFull);
    }
    TWrapContainer *right = main->AddContainer(0, TWrapOptions(woContinuesRow) | woWidthFull);
    AddField(right, ATable->NameField(), woWidthFull);
    FOwnerItem = AddLookupField(right, ATable->OwnerItem(), woWidthFull);
    // The building row needs both the active field and the module. When it is shown, the category
    // gives up half of the line to it.
    const bool buildings = IfActive(ATable->Filial()) && IfModuleOn(ATable, 128);
    FItemType = AddLookupField(right, ATable->RoomType(), buildings ? woWidthHalf : woWidthFull);
    if (buildings)
        FFilial = AddFieldAsRef(right, ATable->Filial(), TWrapOptions(woWidthFull) | woContinuesRow);
    right->AddTitle(QStringLiteral("Прайсы"));
    pnPrices = right->AddContainer(0, woWidthFull);
    FGrid.Build(pnPrices, ATable->PriceLists(), hourly, monthly);
    pnPrices->AddLabel(QStringLiteral("Если прайсы не заданы, то используются прайсы из выбранной "
                                      "категории."),
                       woWidthFull);
    // A room normally takes its prices from the category, so the whole grid is hidden here, not
    // just the further lists. It appears through MorePricesClick, by the button or from
    // DoShowValues, and then with all five columns.
    pnPrices->SetCustomVisible(false);
    pnMorePrices = right->AddContainer(0, woWidthFull);
    pnMorePrices->AddLabel(QStringLiteral("Обычно, прайсы задаются в категории, чтобы их легко можно "
                                          "было править в одном месте. Однако, если для данной "
                                          "позиции нужны особые прайсы, то их можно задать."),
                           woWidthFull);
    pnMorePrices->AddStdButton(QStringLiteral("Задать особые прайсы"),
                               [this](TCustomWrap *) { MorePricesClick(); });
    AddMarksAndNotesRows(main, ATable);

    TWrapperDB *info = AddWrapper(QStringLiteral("Сведения"), -1, 0, true)->Wrapper;
    FGenderMode = AddField(info, ATable->GenderMode());
    if (IfActive(ATable->DepositPrice()))
        AddField(info, ATable->DepositPrice());
    AddField(info, ATable->Address(), woWidthFull);
    FFloorEdit = AddField(info, ATable->Floor());
    AddField(info, ATable->RoomCount());
    AddField(info, ATable->Square(), woContinuesRow);
    FPlaces = AddField(info, ATable->Places());
    if (IfActive(ATable->Barcode()))
        if (TCustomWrap *barcode = AddField(info, ATable->Barcode()))
            SetBarcodeControl(barcode->GetControl());
    AddField(info, ATable->HideInMatrix());
    if (IfActive(ATable->CleaningZone()))
        FCleaningZoneControl = AddFieldAsRef(info, ATable->CleaningZone(), woWidthFull);
    if (IfActive(ATable->HideForChannelManager()))
        AddField(info, ATable->HideForChannelManager());
    AddField(info, ATable->AlwaysFree(), woDescription);
    AddField(info, ATable->UseCount(), woDescription);
    if (IfModuleOn(ATable, kIfPositionsModule)) {
        info->AddLabel(QStringLiteral("Расположение"));
        AddField(info, ATable->PositionLeft());
        AddField(info, ATable->PositionTop(), woContinuesRow);
        AddField(info, ATable->PositionWidth(), woContinuesRow);
        AddField(info, ATable->PositionHeight(), woContinuesRow);
    }

    auto *inventory = dynamic_cast<TItemInventoryTable *>(RoomInventoryTable);
    if (IfModuleOn(ATable, ModuleInventory) && IfReadable(inventory)) {
        AddSubTableTab(QStringLiteral("Инвентарь"), -1, inventory->Room(), {});
        // The tab just added is the last one, so this must directly follow AddSubTableTab. The
        // room column is hidden because the tab is already bound to this room.
        SubTables(SubTableCount() - 1)->HiddenFields = {inventory->Room()};
    }
    auto *tasks = dynamic_cast<TTasksTable *>(TasksTable);
    if (IfReadable(tasks)) {
        AddSubTableTab(QString(), kIfTasksTabImage, tasks->Item(), [tasks](TGridSubForm *AGrid) {
            TGridFilters &filters = AGrid->Core().GridFilters();
            // Clears user filters on the finished flag before adding one, so the grid opens on
            // unfinished tasks with a single such filter. The loop relies on a deleted filter
            // leaving the list; otherwise Find would return it again.
            while (TGridFilter *old = filters.Find(tasks->Finished(), {gfkUser}))
                delete old;
            filters.Add(tasks->Finished(), false, gfkUser);
        });
        TEditFormSubTable *sub = SubTables(SubTableCount() - 1);
        sub->HiddenFields = {tasks->Target(), tasks->Item()};
        sub->ViewItem = EditFormSectionItem(tasks);
    }
    auto *expenses = dynamic_cast<TItemExpensesTable *>(ItemExpensesTable);
    if (IfReadable(expenses)) {
        AddSubTableTab(QStringLiteral("Расходы"), -1, expenses->Item(), {});
        SubTables(SubTableCount() - 1)->HiddenFields = {expenses->Item()};
    }

    // The field alone is not enough for this tab; the partners module must be on as well.
    if (IfModuleOn(ATable, ModulePartners) && IfActive(ATable->Partner())) {
        TWrapperDB *partner = AddWrapper(QStringLiteral("Партнер"), -1, 0, true)->Wrapper;
        AddField(partner, ATable->Partner(), woWidthFull);
        partner->AddTitle(QStringLiteral("Оплата партнеру"));
        partner->AddLabel(QStringLiteral("Здесь можно указать, какую сумму нужно вернуть партнеру за "
                                         "каждые сутки."),
                          woWidthFull);
        AddField(partner, ATable->PartnerDaySalary());
        partner->AddLabel(QStringLiteral("Здесь можно указать, какую сумму нужно вернуть партнеру за "
                                         "каждое использование позиции в заказах."),
                          woWidthFull);
        AddField(partner, ATable->PartnerOrderSalaryPercent());
        AddField(partner, ATable->PartnerOrderSalary(), woContinuesRow);
    }

    TWrapperDB *more = AddWrapper(QStringLiteral("Дополнительно"), kIfMoreTabImage, 0, true)->Wrapper;
    AddField(more, ATable->ActualFrom());
    AddField(more, ATable->ActualTo(), woContinuesRow);
    AddField(more, ATable->SortWeight());
    AddUserDataFieldsTabs();

    // Registered after the rows exist, since ParentChanged writes to several of them.
    if (TBind *owner = IfBind(this, FOwnerItem))
        owner->RegisterListener(TItfNotifyEvent::Make(
            this, 1, [this](TItfObject *, NativeInt ANotify, NativeInt, NativeInt) {
                // Showing a stored record also fills the parent row. Without the flag that would
                // replace the room's own category, building, floor and zone with those of its
                // parent.
                if (ANotify == TBind::BindChangedNotify && !FShowingValues)
                    ParentChanged();
            }));
    UpdateIcon();
    LogInfo(QStringLiteral("ItemForm.Initialize.End"));
}

// Runs once when the dialog is built and again after values are shown. Without the global object
// or a table the window keeps the icon it has.
void TItemForm::UpdateIcon()
{
    if (Global() && FTable)
        setWindowIcon(QIcon(QPixmap::fromImage(Global()->iml16()->Image(FTable->ImageIndex()))));
}

// Swaps the hint for the price grid. Besides the button, DoShowValues calls it for rooms that have
// prices of their own.
void TItemForm::MorePricesClick()
{
    pnMorePrices->SetCustomVisible(false);
    pnPrices->SetCustomVisible(true);
    if (Wrapper())
        Wrapper()->Render();
}

void TItemForm::ParentChanged()
{
    TBind *owner = IfBind(this, FOwnerItem);
    if (!owner || !FTable)
        return;
    const TVariant value = owner->AsVariant();
    // Clearing the parent leaves the rows as they are; there is nothing to copy from.
    if (value.IsNull())
        return;
    const TID parent(value.ToText());
    TVariant type, filial, floor, zone;
    {
        // The four values are copied out while the lock holds the table on the parent's record.
        // The lock is released before the binds change, so their listeners do not run under it.
        TTableReadLock lock(FTable);
        if (parent.isEmpty() || !FTable->Locate(parent))
            return;
        type = FTable->RoomType()->ID()->AsVariant();
        filial = FTable->Filial()->AsVariant();
        floor = FTable->Floor()->AsVariant();
        // A table without this field gives an empty value instead of a null dereference.
        zone = FTable->CleaningZone() ? FTable->CleaningZone()->AsVariant() : TVariant();
    }
    // The parent's values replace what the rows hold, including something typed before. A building
    // or zone row that was not created is skipped through IfBind.
    if (TBind *bind = IfBind(this, FItemType))
        bind->SetAsVariant(type);
    if (TBind *bind = IfBind(this, FFilial))
        bind->SetAsVariant(filial);
    if (TBind *bind = IfBind(this, FFloorEdit))
        bind->SetAsVariant(floor);
    if (TBind *bind = IfBind(this, FCleaningZoneControl))
        bind->SetAsVariant(zone);
}

void TItemForm::DoNewRecord()
{
    TSimpleEditForm::DoNewRecord();
    // A new room is mixed and has one place unless told otherwise.
    for (const auto &[row, value] : {std::pair{FGenderMode, 0}, std::pair{FPlaces, 1}})
        if (TBind *bind = IfBind(this, row); bind && bind->AsVariant().IsNull())
            bind->SetAsVariant(TVariant(value));
}

void TItemForm::DoApplyValues()
{
    LogInfo(QStringLiteral("ItemForm.ApplyValues"));
    TSimpleEditForm::DoApplyValues();
}

void TItemForm::DoCheckValues()
{
    TSimpleEditForm::DoCheckValues();
    // A record still being added cannot be the parent of another one, so no cycle is possible yet.
    if (Appending())
        return;
    TBind *owner = IfBind(this, FOwnerItem);
    const TVariant value = owner ? owner->AsVariant() : TVariant();
    if (value.IsNull())
        return;
    TTableReadLock lock(FTable);
    // An example of what is checked here: room A is the parent of B, and the user picks B as the
    // parent of A. The lock covers the table reads this check needs.
    FTable->CheckCycleParent(RecordID(), TID(value.ToText()));
}

void TItemForm::DoShowValues(bool AIsRecordCopy)
{
    LogInfo(QStringLiteral("ItemForm.ShowValues.Begin"));
    // Silences the parent listener while the rows are filled. It is reset on an error too, because
    // a flag left on would make the dialog ignore later changes of the parent.
    FShowingValues = true;
    try {
        TSimpleEditForm::DoShowValues(AIsRecordCopy);
    } catch (...) {
        FShowingValues = false;
        throw;
    }
    FShowingValues = false;
    // The test starts from list 0, unlike in the category dialog, because here the basic prices
    // are hidden as well. A room with just a day price in list 0 already opens the grid.
    if (FGrid.AnyFilled(0))
        MorePricesClick();
    UpdateIcon();
    LogInfo(QStringLiteral("ItemForm.ShowValues.End"));
}

// ---------------------------------------------------------------- executors

bool ItemTypeFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("ItemTypeFormExecuteAdd"));
    // The table named by the caller is preferred, with the global one as the fallback. The result
    // of ExecuteAdd is what the lambda hands to RunPreparedEditForm.
    return RunPreparedEditForm<TItemTypeForm, TRoomTypesTable>(
        AParams.Table ? AParams.Table : RoomTypesTable,
        [&](TItemTypeForm *AForm) { return AForm->ExecuteAdd(AParams, QStringLiteral("Добавление категории")); });
}

bool ItemTypeFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("ItemTypeFormExecuteEdit"));
    RunPreparedEditForm<TItemTypeForm, TRoomTypesTable>(AParams.Table ? AParams.Table : RoomTypesTable,
                                           [&](TItemTypeForm *AForm) {
                                               AForm->ExecuteEdit(AParams, QStringLiteral("Категория"));
                                               return false;
                                           });
    // The result is false after saving and after cancelling alike, so it does not tell the caller
    // whether the category changed.
    return false;
}

bool ItemFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("ItemFormExecuteAdd"));
    return RunPreparedEditForm<TItemForm, TRoomsTable>(
        AParams.Table ? AParams.Table : RoomsTable,
        [&](TItemForm *AForm) { return AForm->ExecuteAdd(AParams, QStringLiteral("Добавление апартаментов")); });
}

bool ItemFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("ItemFormExecuteEdit"));
    // The lambda has to return a bool for RunPreparedEditForm, but the value is dropped here, and
    // the function answers false in either case.
    RunPreparedEditForm<TItemForm, TRoomsTable>(AParams.Table ? AParams.Table : RoomsTable, [&](TItemForm *AForm) {
        AForm->ExecuteEdit(AParams, QStringLiteral("Апартаменты"));
        return false;
    });
    return false;
}

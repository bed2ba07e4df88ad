/*
 * Adds the cleaning tables to the section tree and runs the dialog that adds or edits a cleaning
 * rule. CreateNodes builds the nodes and the icon menu and hooks the two rule executors into the
 * rules table; a menu choice goes through SetKindImage to SetCleaningTypeImage, which writes it to
 * the kind's record. The executors find the rule's zone before the dialog is built, because
 * Prepare lays out the rows by that zone. The form then keeps the step row enabled or disabled to
 * match its check boxes, and CheckStep relies on that state.
 */
#include "backoffice/rooms/unCleaningView.h"

#include "base/formulas/cuVariant.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unGridForm.h"
#include "model/persons/unCleaningTables.h"
#include "model/rights/unAccessItems.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>

namespace
{

constexpr int kCvViewOrder = 500;
constexpr TLocalizedString sCvMain{u"Main", u"Основное"};

// The function-local static is constructed on first use, so the picker can be set or read whatever
// the order in which other globals are initialized. While it is empty, CleaningRuleFormExecuteAdd
// uses the standard record selection.
TCleaningZonePicker &CvZonePicker()
{
    static TCleaningZonePicker picker;
    return picker;
}

bool CvActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

} // namespace

void SetCleaningRuleZonePicker(TCleaningZonePicker APicker)
{
    CvZonePicker() = std::move(APicker);
}

void SetCleaningTypeImage(const TID &AKind, int AImage)
{
    auto *types = static_cast<TCleaningTypesTable *>(CleaningTypesTable);
    if (!types || AKind.isEmpty())
        return;
    RunAtomicTransaction(types->DataBase(), etpNormal, [&] {
        // The lock is created inside the transaction's function, so it is released when that
        // function returns or throws, before RunAtomicTransaction itself finishes.
        TTableUpdateLock lock(types, true);
        // Edit works on the current record, so the search is asked to raise for an unknown kind;
        // otherwise the icon could land on whatever record was current before.
        types->Locate(AKind, TTlmTableLocateOptions(etloRaiseException));
        types->Edit();
        if (AImage == 0)
            types->Image()->Clear();
        else
            types->Image()->SetValue(AImage);
        types->Post();
    });
}

// ---------------------------------------------------------------- the section

TCleaningView::~TCleaningView()
{
    // The menu has no parent widget to delete it, and its actions capture this view, so it must
    // not outlive the view.
    delete FCleaningTypesMenu;
}

void TCleaningView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    // The cleaners are listed beneath the cleanings item, so with an inactive cleaning table
    // neither is added.
    TAccessItem *item = CvActive(CleaningTable) ? AItems.Add(CleaningTable) : nullptr;
    if (item && CvActive(CleanersTable))
        AItems.Add(CleanersTable, item);
}

void TCleaningView::SetKindImage(int AImage)
{
    // The grid remembered when the command opened the menu comes first, since the focus may have
    // moved by the time an action fires. The pointer serves one choice and is then cleared;
    // without it the grid is found from the focused widget.
    TGridSubForm *grid = FMenuGrid ? FMenuGrid : GridSubFormFromSender(QApplication::focusWidget());
    FMenuGrid = nullptr;
    if (!grid)
        return;
    const TIDs ids = grid->Core().SelectedIDs();
    if (ids.size() != 1)
        return;
    SetCleaningTypeImage(ids.first(), AImage);
    // Puts the selection back on the same kind after the write, so another icon can be tried on it
    // at once.
    grid->Core().SetSelectedIDs(ids);
}

void TCleaningView::CreateNodes()
{
    TView::CreateNodes();
    if (!CvActive(CleaningTable))
        return;
    TViewCell *cell = Container()->Columns(0)->AddCell();
    TViewNode *node = AddNode(cell->Add(CleaningTable));
    if (CvActive(CleanersTable))
        AddNode(cell->Add(CleanersTable), node);
    TViewItem *types = nullptr;
    if (CvActive(CleaningTypesTable)) {
        types = cell->Add(CleaningTypesTable);
        AddNode(types, node);
        // A repeated call would otherwise leak the previous menu, as the pointer is about to be
        // overwritten.
        delete FCleaningTypesMenu;
        FCleaningTypesMenu = new QMenu();
        TImageList *images = Global() ? Global()->iml16() : nullptr;
        // The numbers are the stored icon values, not positions in the image list;
        // ImageToImageIndex translates them for the picture. 0 is the default entry, which clears
        // the field.
        for (const int image : {0, 1, 2, 3, 4}) {
            const int index = TCleaningTypesTable::ImageToImageIndex(image);
            QAction *action = FCleaningTypesMenu->addAction(
                images ? QIcon(QPixmap::fromImage(images->Image(index))) : QIcon(),
                image == 0 ? QStringLiteral("По умолчанию") : QStringLiteral("Значок %1").arg(image));
            // Each action captures its own copy of the number. Errors are handled inside the slot,
            // because Qt does not support exceptions that leave a slot. With the menu as context
            // object, the connection ends when the menu is deleted.
            QObject::connect(action, &QAction::triggered, FCleaningTypesMenu,
                             [this, image] { RunHandlingExceptions([&] { SetKindImage(image); }); });
        }
        types->AddCommand(
            QStringLiteral("Значок"),
            QStringLiteral("Указать значок для выбранного типа уборки (отображается в Сводке)"),
            CleaningTable->ImageIndex40(),
            [this](QObject *ASender) {
                FMenuGrid = GridSubFormFromSender(ASender);
                FCleaningTypesMenu->popup(QCursor::pos());
            },
            cpAfterMore, TCommandOptions(coNeedSingleSelected) | coNeedWriteAccess,
            FCleaningTypesMenu);
    }
    // Holds the item the next one is tied to: the rules follow the zones, or the kinds directly
    // when the zones table is inactive.
    TViewItem *previous = types;
    if (CvActive(CleaningZonesTable)) {
        TViewItem *zones = cell->Add(CleaningZonesTable);
        zones->SetSiblingTo(previous);
        AddNode(zones, node);
        previous = zones;
    }
    if (CvActive(CleaningRulesTable)) {
        // From here on, adding or editing a record of the rules table opens the rule dialog of
        // this unit.
        CleaningRulesTable->SetAddFormExecute(&CleaningRuleFormExecuteAdd);
        CleaningRulesTable->SetEditFormExecute(&CleaningRuleFormExecuteEdit);
        TViewItem *rules = cell->Add(CleaningRulesTable);
        rules->SetSiblingTo(previous);
        AddNode(rules, node);
    }
}

void RegisterCleaningView()
{
    RegisterView(kCvViewOrder, ViewClassOf<TCleaningView>());
}

// ---------------------------------------------------------------- the rule dialog

void TCleaningRuleForm::Prepare(TCleaningRulesTable *ATable, const TID &AZone)
{
    TWaitCursor wait;
    FRules = ATable;
    auto *zones = static_cast<TCleaningZonesTable *>(CleaningZonesTable);
    // Must be known before the rows are built, as it decides whether the event rows exist at all.
    // Without a zones table the zone counts as dependent and gets them.
    FIndependent = zones && zones->IsIndependentZone(AZone);
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sCvMain), -1, 0, true)->Wrapper;
    AddField(main, ATable->CleaningType(), woWidthFull);
    if (!FIndependent) {
        main->AddLabel(QStringLiteral("Назначать при событиях"), woWidthFull);
        AddField(main, ATable->AddBeforeStart());
        AddField(main, ATable->AddOnStart(), woContinuesRow);
        AddField(main, ATable->AddOnLeave(), woContinuesRow);
        FAddForEmpty = dynamic_cast<TCheckBoxWrap *>(AddField(main, ATable->AddForEmpty()));
        FAddOnLiving = dynamic_cast<TCheckBoxWrap *>(AddField(main, ATable->AddOnLiving()));
        TCustomWrap *fromNextDay = AddField(main, ATable->FromNextDay(), woContinuesRow);
        for (TCheckBoxWrap *box : {FAddForEmpty, FAddOnLiving})
            if (box) {
                // The handler already on the box is kept and runs first, so the step row's update
                // is added to its work and does not replace it.
                TWrapEvent previous = box->OnClick;
                box->OnClick = [this, previous](TCustomWrap *AWrap) {
                    if (previous)
                        previous(AWrap);
                    UpdateStepEnabled();
                };
            }
        if (fromNextDay && FAddOnLiving)
            fromNextDay->SetEnabledDependent(FAddOnLiving, true);
        main->AddStdButton(
            QStringLiteral("Дополнительно"),
            [this, main](TCustomWrap *) {
                // Both rows start hidden, and each press flips them, so a second press hides them
                // again.
                for (TCustomWrap *wrap : {FOwnerEvents, FChildEvents})
                    if (wrap)
                        wrap->SetCustomVisible(!wrap->CustomVisible());
                main->Render(true);
            });
        FOwnerEvents = AddField(main, ATable->OwnerEvents());
        FChildEvents = AddField(main, ATable->ChildEvents());
        for (TCustomWrap *wrap : {FOwnerEvents, FChildEvents})
            if (wrap)
                wrap->SetCustomVisible(false);
    }
    main->AddLabel(QStringLiteral("Регулярная уборка"), woWidthFull);
    FStep = dynamic_cast<TEditWrap *>(AddField(main, ATable->Step(), woDescription));
    if (TTlmField *notes = ATable->FieldByName(QStringLiteral("Notes")))
        AddField(main, notes, TWrapOptions(woWidthFull) | woHeightFull);
    // Runs last because it needs FStep as well as the two boxes; for an independent zone the boxes
    // were never created.
    UpdateStepEnabled();
}

// A regular step applies to an independent zone, or when one of the two boxes is ticked. In a
// dependent zone with both boxes clear the row is disabled, and CheckStep then accepts whatever it
// holds.
void TCleaningRuleForm::UpdateStepEnabled()
{
    if (!FStep)
        return;
    FStep->SetCustomEnabled(FIndependent || (FAddForEmpty && FAddForEmpty->Checked()) ||
                            (FAddOnLiving && FAddOnLiving->Checked()));
}

void TCleaningRuleForm::DoNewRecord()
{
    TSimpleEditForm::DoNewRecord();
    // Follows the base call, because the boxes must already hold the new record's values when they
    // are read.
    UpdateStepEnabled();
}

void TCleaningRuleForm::DoShowValues(bool AIsRecordCopy)
{
    TSimpleEditForm::DoShowValues(AIsRecordCopy);
    UpdateStepEnabled();
}

void TCleaningRuleForm::CheckStep()
{
    // A disabled step is not used, so an empty one must not block saving.
    if (!FStep || !FStep->CustomEnabled())
        return;
    const QString text = FStep->Value().trimmed();
    if (text.isEmpty())
        throw Exception(QStringLiteral("Значение нужно задать: %1").arg(FRules->Step()->Caption()));
    const qint64 step = TVariant(text).ToInteger();
    // The smallest accepted step is 1; 0 and -3 are both refused.
    if (step <= 0)
        throw Exception(QStringLiteral("Шаг должен быть больше нуля"));
}

void TCleaningRuleForm::DoCheckValues()
{
    TSimpleEditForm::DoCheckValues();
    CheckStep();
}

namespace
{

// Builds the dialog for the zone and runs it; a dialog that fails while
// built or run is freed and the error passes on.
template <class TRun> bool CvRunRuleForm(TTlmTable *ATable, const TID &AZone, TRun &&ARun)
{
    auto *rules = dynamic_cast<TCleaningRulesTable *>(ATable);
    if (!rules)
        return false;
    auto *form = new TCleaningRuleForm();
    try {
        form->Prepare(rules, AZone);
        return ARun(form);
    } catch (...) {
        delete form;
        throw;
    }
}

} // namespace

bool CleaningRuleFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("CleaningRuleFormExecuteAdd"));
    auto *rules = dynamic_cast<TCleaningRulesTable *>(AParams.Table);
    if (!rules)
        return false;
    // The zone is asked for before the dialog opens, since it determines the rows. Cancelling the
    // choice, or confirming it without a zone, ends the command with false.
    TID zone;
    const TCleaningZonePicker &picker = CvZonePicker();
    if (!(picker ? picker(zone)
                 : SelectRecordFormExecute(QStringLiteral("Выберите зону уборки"), CleaningZonesTable,
                                           zone, nullptr)) ||
        zone.isEmpty())
        return false;
    // The dialog has no row for the zone, so the new record receives it as an initial value.
    AParams.AddInitialValue(rules->CleaningZone(), TVariant(zone));
    return CvRunRuleForm(rules, zone, [&](TCleaningRuleForm *AForm) {
        return AForm->ExecuteAdd(AParams, QStringLiteral("Добавление правила уборки"));
    });
}

bool CleaningRuleFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("CleaningRuleFormExecuteEdit"));
    auto *rules = dynamic_cast<TCleaningRulesTable *>(AParams.Table);
    if (!rules)
        return false;
    TID zone;
    {
        // The lock covers just the reading of the zone and is gone before the dialog opens, so it
        // is not held while the user edits. A missing record or a rule without a zone leaves the
        // ID empty.
        TTableReadLock lock(rules);
        if (rules->Locate(AParams.RecordID) && !rules->CleaningZone()->IsNull())
            zone = rules->CleaningZone()->Value();
    }
    return CvRunRuleForm(rules, zone, [&](TCleaningRuleForm *AForm) {
        AForm->ExecuteEdit(AParams, QStringLiteral("Правило уборки"));
        // The answer is false whether or not the user saved, so a caller cannot learn from it that
        // the rule changed.
        return false;
    });
}

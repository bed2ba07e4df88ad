/*
 * Puts the administration entries into the navigation and supplies the plan progress for the
 * status bar. RegisterGenViews registers both views and installs the progress source, and the
 * views add their commands when their nodes are created. TGenView caches the plan position and
 * three limits: the timer refreshes them when the database version has changed, and the source
 * reads them back, recomputing first if asked. The module and self-check commands are free
 * functions that work through the main window and the general values.
 */
#include "forms/setup/unGenView.h"

#include "base/formulas/cuFormula.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/setup/unGenForm.h"
#include "forms/setup/unGenFormRules.h"
#include "forms/setup/unModulesForm.h"
#include "model/persons/unEmployeesTables.h"
#include "model/rights/unAccessItems.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "shell/chrome/unMainStatusBar.h"
#include "shell/main/unMainForm.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unPostProc.h"

namespace
{

constexpr TLocalizedString sGenViewAdministration{u"Administration", u"Администрирование"};
constexpr TLocalizedString sGenViewAdministrationHint{u"Data Base Administration",
                                                      u"Администрирование базы данных"};
constexpr TLocalizedString sGenViewModules{u"Modules", u"Модули"};
constexpr TLocalizedString sGenViewModulesHint{u"Enable or disable program modules",
                                               u"Включение или выключение модулей программы"};
constexpr TLocalizedString sGenViewRestart{
    u"Modules was changed. Restart the program now?",
    u"Набор модулей был изменен. Перезапустить программу прямо сейчас?"};
constexpr TLocalizedString sGenViewConfirmation{u"Confirmation", u"Подтверждение"};
constexpr TLocalizedString sGenViewSelfCheck{u"Security and stability",
                                             u"Безопасность и стабильность"};
constexpr TLocalizedString sGenViewSelfCheckHint{
    u"Check information security and operation stability",
    u"Проверить безопасность информации и стабильность работы"};
constexpr TLocalizedString sGenViewDemo{u"This function does not work for the demo database",
                                        u"Эта функция не действует для демонстрационной базы "
                                        u"данных"};
constexpr int kGenViewAdminImage = 18;
// The small pictures of the administration's entries.
constexpr int kGenViewAdminImage16 = 22;
constexpr int kGenViewModulesImage16 = 14;
constexpr int kGenViewRequisitesImage16 = 18;
constexpr int kGenViewSelfCheckImage16 = 19;
constexpr int kGenViewAccessImage = 50;
constexpr int kGenViewOwnCompaniesModule = 40;

// Without a session or without the table nothing can deny access, so the answer is true; only a
// session that refuses the table gives false.
bool GenViewReadable()
{
    ITlmUserSession *session = TableUserSession();
    return !session || !GenTable || session->HasReadAccess(GenTable);
}

// Gives null when the active database is not a TTlmDataBase, so callers test the result before
// use.
TTlmDataBase *GenViewDataBase()
{
    return dynamic_cast<TTlmDataBase *>(ActiveDataBase());
}

// A plan formula's value on the located employee: 0 for a formula that does
// not parse or raises a formula error (logged); other errors pass on.
double GenViewFormulaValue(TTlmFormulaField *AField, TTlmTable *APersons)
{
    // An empty formula counts as 0, which NextPlanLimit in turn takes as a limit that is not set.
    if (!AField || AField->Value().trimmed().isEmpty())
        return 0;
    TTlmTableFormula *formula = AField->GetFormulaObject(APersons);
    if (!formula || !formula->ParseError().isEmpty())
        return 0;
    try {
        return VarToFloatOrZero(formula->CalcValue());
    } catch (const EFormula &E) {
        LogErrorEx(QStringLiteral("Gen.UpdatePlanProgress"), E);
        return 0;
    }
}

} // namespace

// The hooks are created on the first call and shared by all callers. Requisites has to be set
// before TGenView creates its nodes, because its entry is decided there and not looked at again.
TGenViewHooks &GenViewHooks()
{
    static TGenViewHooks hooks;
    return hooks;
}

void TGenView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    // Without the table there is no access item, just as CreateNodes adds no entries without it.
    if (GenTable)
        AItems.Add(GenTable->TableUserAccessItemName(),
                   LoadLocalizedString(sGenViewAdministrationHint), kGenViewAccessImage);
}

void TGenView::CreateNodes()
{
    TView::CreateNodes();
    if (!GenTable)
        return;
    GenTable->SetEditFormExecute(&GenFormExecuteEdit);
    TViewCell *cell = Container()->AdminCell();
    // Read once for all the entries below; a later change of rights does not reach them until the
    // nodes are created again.
    const bool readable = GenViewReadable();
    TViewItem *admin = cell->Add(
        [](bool, bool) {
            ExecuteEditFormOnce(&GenFormExecuteEdit, TEditFormParams(GenTable, GenRecordID));
        },
        LoadLocalizedString(sGenViewAdministration), kGenViewAdminImage, readable);
    admin->SetImageIndex16(kGenViewAdminImage16);
    admin->SetHint(LoadLocalizedString(sGenViewAdministrationHint));
    TViewItem *modules = cell->Add([](bool, bool) { GenModulesExecute(); },
                                   LoadLocalizedString(sGenViewModules), -1, readable);
    modules->SetImageIndex16(kGenViewModulesImage16);
    modules->SetHint(LoadLocalizedString(sGenViewModulesHint));
    TTlmDataBase *db = GenViewDataBase();
    // The entry needs the hook and a disabled own companies module. With no TTlmDataBase the
    // module counts as disabled, so the hook alone decides. The command calls the hook without
    // testing it, so it must stay set as long as the entry exists.
    if (GenViewHooks().Requisites && !(db && db->ModuleEnabled(kGenViewOwnCompaniesModule))) {
        TViewItem *requisites = cell->Add([](bool, bool) { GenViewHooks().Requisites(); },
                                          QStringLiteral("Реквизиты"), -1, readable);
        requisites->SetImageIndex16(kGenViewRequisitesImage16);
        requisites->SetHint(QStringLiteral("Редактирование реквизитов организации"));
    }
}

void TGenView::OftenTimer()
{
    TView::OftenTimer();
    // An error in a plan formula or a table is handled here and does not leave the timer call.
    try {
        UpdatePlanProgress();
    } catch (...) {
        ApplicationHandleException();
    }
}

// Recomputes the cached plan numbers and returns true only if one of them differs from before.
// Unless forced, it does nothing while the database version equals the one of the last completed
// run, which keeps the frequent timer calls cheap.
bool TGenView::UpdatePlanProgress(bool AForce)
{
    TTlmDataBase *db = GenViewDataBase();
    if (!db || (!AForce && FPlanVersion == db->DataBaseVersion()))
        return false;
    LogInfo(QStringLiteral("Gen.UpdatePlanProgress"));
    // Index 0 is the position, 1 to 3 are the limits. They stay 0 when the progress is switched
    // off, or the session, its employee or a table is absent, so old numbers are cleared rather
    // than kept.
    double values[4] = {0, 0, 0, 0};
    TGenTable *gen = Gen();
    ITlmUserSession *session = TableUserSession();
    if (gen && PersonsTable && session) {
        // Held until the formulas are calculated, because their texts are read from the record
        // located under this lock.
        TTableReadLock genLock(gen);
        gen->Locate(GenRecordID);
        if (gen->ShowPlanProgress()->Value() && !session->UserEmployee().isEmpty()) {
            // Declared before the lock, so it is destroyed after the lock is released.
            TTableReference reference(PersonsTable);
            TTableReadLock lock(PersonsTable);
            // The formulas are calculated on this table's current record, so it has to stand on
            // the session's employee first.
            if (PersonsTable->Locate(session->UserEmployee())) {
                TTlmFormulaField *formulas[4] = {gen->PlanPositionFormula(),
                                                 gen->PlanLimit1Formula(),
                                                 gen->PlanLimit2Formula(),
                                                 gen->PlanLimit3Formula()};
                for (int i = 0; i < 4; ++i)
                    values[i] = GenViewFormulaValue(formulas[i], PersonsTable);
            }
        }
    }
    bool changed = values[0] != FPlanPosition;
    // Limit i is kept in values[i + 1]. If only the second limit goes from 20 to 25, i = 1 finds
    // it and all four numbers are stored again.
    for (int i = 0; i < 3; ++i)
        changed |= values[i + 1] != FPlanLimits[i];
    if (changed) {
        LogInfo(QStringLiteral("Gen.UpdatePlanProgress.Set"));
        // The cache is filled before the bar is told to update, so a repaint finds the new
        // numbers.
        FPlanPosition = values[0];
        for (int i = 0; i < 3; ++i)
            FPlanLimits[i] = values[i + 1];
        if (TMainForm *main = MainForm())
            if (TMainStatusBar *bar = main->MainStatusBar())
                bar->update();
        LogInfo(QStringLiteral("Gen.UpdatePlanProgress.Changed"));
    }
    // Recorded last: an exception that passes on from above leaves the old version in place, and
    // the next timer call tries again.
    FPlanVersion = db->DataBaseVersion();
    return changed;
}

void TSelfCheckView::CreateNodes()
{
    TView::CreateNodes();
    // The self-check sheet comes with its own unit.
    if (!FacadePageInstalled(fpkSelfCheck))
        return;
    TViewItem *item = Container()->AdminCell()->Add([](bool, bool) { SelfCheckExecute(); },
                                                    LoadLocalizedString(sGenViewSelfCheck), -1,
                                                    true);
    item->SetImageIndex16(kGenViewSelfCheckImage16);
    item->SetHint(LoadLocalizedString(sGenViewSelfCheckHint));
}

// Lets the user choose the modules and stores the choice. Nothing is written and no restart is
// offered when the dialog is declined or the choice names the same modules in another order.
void GenModulesExecute()
{
    LogInfo(QStringLiteral("GenModulesExecute"));
    TGeneralValuesTable *values = GeneralValues();
    if (!values)
        return;
    const QString stored = values->GetValues(GenKeyModules);
    TIntegerDynArray modules = GenModulesShown(stored);
    if (!ModulesFormExecute(modules) || !GenModulesChanged(stored, modules))
        return;
    // Logging is locked only around the write. Both the normal and the failing path must unlock
    // it, and the error is then passed on.
    values->LockLogging();
    try {
        values->SetValues(GenKeyModules, GenModulesStored(modules));
    } catch (...) {
        values->UnlockLogging();
        throw;
    }
    values->UnlockLogging();
    if (ShowMessageBox(LoadLocalizedString(sGenViewRestart),
                       LoadLocalizedString(sGenViewConfirmation),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The restart is handed to PostProc rather than called from here. The procedure looks the main
    // window up again instead of keeping the pointer, since the window may be gone by the time it
    // runs.
    if (TMainForm *main = MainForm())
        PostProc(main, 55, QByteArrayLiteral("TMainForm.lbModulesChangedClick"), [](QObject *) {
            if (TMainForm *window = MainForm())
                RunHandlingExceptions([&] { window->lbModulesChangedClick(); });
        });
}

void SelfCheckExecute()
{
    LogInfo(QStringLiteral("MainForm.SelfCheckExecute"));
    TMainForm *main = MainForm();
    if (!main)
        return;
    // A missing account is treated as not being a demo, so the check goes ahead.
    if (main->Account() && main->Account()->IsDemo()) {
        ShowMessageBox(LoadLocalizedString(sGenViewDemo), {}, MB_OK | MB_ICONINFORMATION);
        return;
    }
    main->AddTabSheet(true, true)->NavigateSelfCheck();
}

void RegisterGenViews()
{
    RegisterView(0, ViewClassOf<TGenView>());
    RegisterView(1000000, ViewClassOf<TSelfCheckView>());
    // Returns no progress when the main window, the view or the table is missing or the progress
    // is switched off.
    SetPlanProgressSource([](bool ARecompute) -> std::optional<TPlanProgress> {
        TMainForm *main = MainForm();
        TViewsContainer *views = main ? main->ViewsContainer() : nullptr;
        auto *view = views ? dynamic_cast<TGenView *>(views->FindView(ViewClassOf<TGenView>()))
                           : nullptr;
        TGenTable *gen = Gen();
        if (!view || !gen)
            return std::nullopt;
        // Done before the lock below is taken; UpdatePlanProgress takes its own locks.
        if (ARecompute)
            view->UpdatePlanProgress(true);
        TPlanProgress plan;
        {
            // The lock covers only the fields read from the record; the position and limits come
            // from the view's cache afterwards.
            TTableReadLock lock(gen);
            gen->Locate(GenRecordID);
            if (!gen->ShowPlanProgress()->Value())
                return std::nullopt;
            plan.Description = gen->PlanDescription()->Value();
            plan.DataType = gen->PlanDataType()->Value();
        }
        plan.Position = view->PlanPosition();
        for (int i = 0; i < 3; ++i)
            plan.Limits[i] = view->PlanLimit(i);
        plan.NextLimit = NextPlanLimit(plan.Position, plan.Limits[0], plan.Limits[1],
                                       plan.Limits[2]);
        return plan;
    });
}

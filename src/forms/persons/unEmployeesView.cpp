/*
 * Sets up the employees section: its rights, its tree of tables and the commands that add schedule
 * records from a grid. Creating the nodes also installs the add and edit dialogs on the schedule
 * and pay-rate tables, and the commands for one record rely on that, since they open whatever add
 * dialog the table holds. Commands reach their grid through a wrapper that finds it from the
 * event's sender and reports errors. Inactive tables are left out of the tree, and without the
 * employees table no nodes are added here at all.
 */
#include "forms/persons/unEmployeesView.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLayerImageIndexes.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/persons/unEmployeeWorkScheduleForms.h"
#include "forms/persons/unSalaryTaxForms.h"
#include "model/persons/unEmployeesTables.h"
#include "model/rights/unAccessItems.h"
#include "orders/tables/unOrderCreateTaxTable.h"

namespace
{

constexpr int EvOrder = 1000;
constexpr int EvSickLeaveImage = 208;
constexpr int EvVacationImage = 206;
constexpr int EvAddImage = 0;

// Turns a procedure on a grid into an event handler. The procedure is moved into the closure,
// which outlives this call. A sender with no grid does nothing, and exceptions are handled here
// instead of passing into the code that fired the event.
TNotifyEvent EvOnGrid(std::function<void(TGridCore &)> AProc)
{
    return [AProc = std::move(AProc)](QObject *ASender) {
        try {
            if (TGridSubForm *grid = GridSubFormFromSender(ASender))
                AProc(grid->Core());
        } catch (...) {
            ApplicationHandleException();
        }
    };
}

// Accepts null, so the table globals and the result of a failed cast can be tested without a
// separate check.
bool EvActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

// With no user session there are no rights to ask about, and reading is allowed.
bool EvMayRead(TTlmTable *ATable)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasReadAccess(ATable);
}

// The employee among the grid's initial values; empty when none.
TID EvGridEmployee(TGridCore &AGrid, TEmployeeWorkScheduleTable *ATable)
{
    // Fields and their values are two parallel lists matched by index. The bound on the second
    // list covers a field that has no value yet, and the first match wins.
    TTlmField *field = ATable->Employee()->ID();
    for (qsizetype i = 0; i < AGrid.AddingInitialValuesFields.size(); ++i)
        if (AGrid.AddingInitialValuesFields[i] == field && i < AGrid.AddingInitialValues.size())
            return AGrid.AddingInitialValues[i].ToText();
    return {};
}

} // namespace

// Holds null until a page class is assigned. CreateNodes reads it once as it runs, so the
// assignment has to come before that for the page to appear.
TFormClass &EmployeeWorkSchedulePageClass()
{
    static TFormClass pageClass = nullptr;
    return pageClass;
}

void EmployeeWorkScheduleAddOfKind(TGridCore &AGrid, int AKind)
{
    auto *table = dynamic_cast<TEmployeeWorkScheduleTable *>(AGrid.Table());
    if (!table)
        return;
    TAddFormParams params(table);
    // Carries over what the grid would give a new record, skipping fields without a matching
    // value.
    for (qsizetype i = 0; i < AGrid.AddingInitialValuesFields.size(); ++i)
        if (i < AGrid.AddingInitialValues.size())
            params.AddInitialValue(AGrid.AddingInitialValuesFields[i], AGrid.AddingInitialValues[i]);
    // The grid may already supply a kind of its own. It is removed first, so the kind of the
    // chosen command is the only one the add dialog finds.
    params.RemoveInitialValue(table->Kind());
    params.AddInitialValue(table->Kind(), TVariant(AKind));
    // The table may have no add dialog installed, in which case the command does nothing.
    if (const TAddFormExecute &add = table->AddFormExecute())
        add(params);
}

void EmployeeWorkScheduleAddForPeriod(TGridCore &AGrid)
{
    auto *table = dynamic_cast<TEmployeeWorkScheduleTable *>(AGrid.Table());
    if (!table)
        return;
    // Nothing is written until both questions are answered: a cancel in the employee picker or in
    // the period dialog returns before the table is touched.
    TEmployeeWorkScheduleFill fill = TEmployeeWorkScheduleFill::Defaults(
        LocalDateToday(), TEmployeeWorkScheduleTimes::Load());
    TID employee = EvGridEmployee(AGrid, table);
    if (employee.isEmpty()) {
        const auto &picker = EmployeeWorkScheduleEmployeePicker();
        if (!picker || !picker(employee) || employee.isEmpty())
            return;
    }
    if (!FillEmployeeWorkScheduleFormExecute(QStringLiteral("Добавление смен на период"), fill))
        return;
    // The call takes a list of employees and gets a list of one. It returns the IDs of the written
    // records, which then become the grid's selection.
    const TIDs written = table->SetValuesForPeriod({employee}, fill.Period, fill.WeekDays,
                                                   fill.StartTime, fill.FinishTime);
    AGrid.SetSelectedIDs(written);
}

void TEmployeesView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    // Stays null when the employees table is inactive. The items below are still added then, only
    // without an owner.
    TAccessItem *employees = EvActive(PersonsTable) ? AItems.Add(PersonsTable) : nullptr;
    if (EvActive(EmployeeWorkScheduleTable))
        AItems.Add(EmployeeWorkScheduleTable, employees, nullptr, aioNoDependentByOwner);
    // The three rate tables share a single item, "Tax", which appears when at least one of them is
    // active. The first active one is picked only to lend its icon.
    TTlmTable *anyRates = EvActive(SalaryTaxTable)         ? SalaryTaxTable
                          : EvActive(SalaryShiftTaxTable)  ? SalaryShiftTaxTable
                          : EvActive(OrderCreateTaxTable) ? OrderCreateTaxTable
                                                           : nullptr;
    if (anyRates) {
        TAccessItem *tax =
            AItems.Add(QStringLiteral("Tax"), QStringLiteral("Тарифы оплат"), anyRates->ImageIndex());
        if (employees)
            tax->SetOwner(employees);
    }
}

void TEmployeesView::CreateNodes()
{
    TView::CreateNodes();
    if (!EvActive(PersonsTable))
        return;
    TViewCell *cell = Container()->Columns(3)->AddCell();
    TViewItem *employees = cell->Add(PersonsTable);
    TViewNode *employeesNode = AddNode(employees);

    TViewItem *page = nullptr;
    TViewNode *pageNode = nullptr;
    // The cast gives null for a missing table or one of another type, and both the page and the
    // table item below allow for that.
    auto *schedule = dynamic_cast<TEmployeeWorkScheduleTable *>(EmployeeWorkScheduleTable);
    // The page needs a registered class and a schedule table, but not an active one; the table
    // item further down does need it active.
    if (EmployeeWorkSchedulePageClass() && schedule) {
        page = cell->Add(EmployeeWorkSchedulePageClass(), QStringLiteral("График работы"),
                         EmployeeWorkScheduleTable->ImageIndex(), -1, EvMayRead(schedule));
        page->ModuleDepending().NeedModule(ModuleEmployeeWorkSchedule);
        pageNode = AddNode(page, employeesNode);
    }
    if (EvActive(schedule)) {
        // Installed before the commands are added, because the sick-leave and vacation commands
        // open the dialog through the table's add executor.
        schedule->SetAddFormExecute(&EmployeeWorkScheduleFormExecuteAdd);
        schedule->SetEditFormExecute(&EmployeeWorkScheduleFormExecuteEdit);
        TViewItem *item = cell->Add(schedule);
        item->SetSiblingTo(page);
        // The three commands share the place after the add command and the need for write access.
        // This one asks for a period and writes shifts directly, while the next two open the
        // record window with the kind preset.
        item->AddCommand(QStringLiteral("Добавить множество"),
                         QStringLiteral("Добавить множество смен на период..."), 55,
                         EvOnGrid(&EmployeeWorkScheduleAddForPeriod), cpAfterAdd,
                         coNeedWriteAccess);
        item->AddCommand(QStringLiteral("Добавить больничный"), QStringLiteral("Добавить больничный..."),
                         ImageIndexWithOver16(EvAddImage, EvSickLeaveImage, locBottomRight),
                         EvOnGrid([](TGridCore &AGrid) {
                             EmployeeWorkScheduleAddOfKind(AGrid, ewkSickLeave);
                         }),
                         cpAfterAdd, coNeedWriteAccess);
        item->AddCommand(QStringLiteral("Добавить отпуск"), QStringLiteral("Добавить отпуск..."),
                         ImageIndexWithOver16(EvAddImage, EvVacationImage, locBottomRight),
                         EvOnGrid([](TGridCore &AGrid) {
                             EmployeeWorkScheduleAddOfKind(AGrid, ewkVacation);
                         }),
                         cpAfterAdd, coNeedWriteAccess);
        // The table hangs under the page when there is one, otherwise directly under the
        // employees.
        AddNode(item, pageNode ? pageNode : employeesNode);
    }

    // Pairs each rate table with its own dialogs, so one loop can install them and add the nodes.
    // A new rate table needs a row here and a place in the choice of icon in FillAccessItems.
    const struct {
        TTlmTable *Table;
        TAddFormExecute Add;
        TEditFormExecute Edit;
    } rates[] = {
        {SalaryTaxTable, &SalaryTaxFormExecuteAdd, &SalaryTaxFormExecuteEdit},
        {SalaryShiftTaxTable, &SalaryShiftTaxFormExecuteAdd, &SalaryShiftTaxFormExecuteEdit},
        {OrderCreateTaxTable, &OrderCreateTaxFormExecuteAdd, &OrderCreateTaxFormExecuteEdit},
    };
    for (const auto &rate : rates) {
        if (!EvActive(rate.Table))
            continue;
        rate.Table->SetAddFormExecute(rate.Add);
        rate.Table->SetEditFormExecute(rate.Edit);
        AddNode(cell->Add(rate.Table), employeesNode);
    }
}

void RegisterEmployeesView()
{
    RegisterView(EvOrder, ViewClassOf<TEmployeesView>());
}

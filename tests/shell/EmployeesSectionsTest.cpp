// The employees section in the main window: its column, the schedule page
// and table with their commands, the pay-rate tables and the rights.
#include "MainFormFixture.h"
#include "ScreenshotSaver.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unPartnersTable.h"
#include "forms/persons/unEmployeesView.h"
#include "forms/persons/unPersonForms.h"
#include "forms/pickers/unGridForm.h"
#include "model/persons/unEmployeesTables.h"
#include "model/rights/unAccessItems.h"
#include "orders/tables/unOrderCreateTaxTable.h"
#include "shell/main/unMainForm.h"
#include "shell/unViews.h"

#include <gtest/gtest.h>

namespace
{

// Checks the employees section inside a logged-in main window: which items its column holds, the
// commands and dialogs they offer, and where their rights stand in the access tree. The fixture
// registers the forms, swaps in a plain widget as the schedule page and logs in to a new local
// account, and each test first asserts that the login reached working mode. The schedule and rate
// tables are checked only when they exist and are active, so a database without them passes those
// parts unchecked.
QStringList EmployeesSectionsCommands(const TViewItem *AItem)
{
    QStringList captions;
    for (const TCommand &c : AItem->Commands())
        captions << c.Caption;
    return captions;
}

class EmployeesSections : public ::testing::Test, public MainFormFixture
{
protected:
    EmployeesSections()
    {
        RegisterGridForms();
        RegisterPersonForms();
        // A stand-in page: the real one lives with the matrices.
        savedPage = EmployeeWorkSchedulePageClass();
        // The page class is a global setting shared with other tests, so the old value is kept in
        // savedPage and put back by the destructor. It is replaced before the login below, while
        // Window itself, being a member, is already constructed.
        EmployeeWorkSchedulePageClass() = FormClassOf<QWidget>();
        Window.resize(1100, 700);
        Window.SetLoginMode();
        Window.show();
        // The result is not examined here, since a constructor cannot use ASSERT macros; a failed
        // login shows as the AppMode assertion at the start of each test.
        Window.TrySetWorkingMode(AddLocalAccount(QStringLiteral("Employees")), QStringLiteral("1"),
                                 QStringLiteral("1"));
    }
    ~EmployeesSections() override
    {
        Window.close();
        EmployeeWorkSchedulePageClass() = savedPage;
    }
    TFormClass savedPage = nullptr;
    TMainForm Window;
};

} // namespace

TEST_F(EmployeesSections, TheEmployeesColumnHoldsTheScheduleAndTheRates)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    TViewsContainer *views = Window.ViewsContainer();
    ASSERT_NE(views, nullptr);
    ASSERT_TRUE(PersonsTable && PersonsTable->Active());
    TViewColumn *column = views->Columns(3);
    ASSERT_NE(column->FindItem(PersonsTable), nullptr);

    TViewItem *page = column->FindItem(QStringLiteral("График работы"));
    ASSERT_NE(page, nullptr);
    // With no modules enabled the page must be inactive, and with the work schedule module alone
    // it must be active, so it depends on that module and needs no other.
    EXPECT_FALSE(page->ModuleDepending().ActiveForEnabledModules({}));
    EXPECT_TRUE(page->ModuleDepending().ActiveForEnabledModules({ModuleEmployeeWorkSchedule}));

    if (EmployeeWorkScheduleTable && EmployeeWorkScheduleTable->Active()) {
        TViewItem *schedule = column->FindItem(EmployeeWorkScheduleTable);
        ASSERT_NE(schedule, nullptr);
        // The table's item is tied to the page item found above, so both must be in the same
        // column.
        EXPECT_EQ(schedule->SiblingTo(), page);
        EXPECT_EQ(EmployeesSectionsCommands(schedule),
                  (QStringList{QStringLiteral("Добавить множество"),
                               QStringLiteral("Добавить больничный"),
                               QStringLiteral("Добавить отпуск")}));
        // Each command adds records, so each must carry the write-access option; one added without
        // it fails here under its caption.
        for (const TCommand &c : schedule->Commands())
            EXPECT_TRUE(c.Options.testFlag(coNeedWriteAccess)) << c.Caption.toStdString();
        EXPECT_TRUE(bool(EmployeeWorkScheduleTable->AddFormExecute()));
    }
    // The table pointers may be null, so the pointer is tested before Active. The order-creation
    // rates are held to the same rule as the two salary tables: an item in this column plus forms
    // for adding and editing.
    for (TTlmTable *rates : {SalaryTaxTable, SalaryShiftTaxTable, OrderCreateTaxTable})
        if (rates && rates->Active()) {
            EXPECT_NE(column->FindItem(rates), nullptr) << rates->TableName().toStdString();
            EXPECT_TRUE(bool(rates->AddFormExecute()));
            EXPECT_TRUE(bool(rates->EditFormExecute()));
        }
}

TEST_F(EmployeesSections, TheRatesRightStandsUnderTheEmployees)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    TAccessItems items;
    // A temporary view fills a separate item list, so the tree is checked without touching the
    // rights of the logged-in account.
    TEmployeesView().FillAccessItems(items);
    TAccessItem *employees = items.Find(PersonsTable->TableUserAccessItemName());
    ASSERT_NE(employees, nullptr);
    TAccessItem *tax = items.Find(QStringLiteral("Tax"));
    ASSERT_NE(tax, nullptr);
    // Owners are compared by pointer, so the rates item must hang directly under the very item
    // found for the persons table, not merely under one with the same name.
    EXPECT_EQ(tax->Owner(), employees);
    EXPECT_EQ(tax->Caption, QStringLiteral("Тарифы оплат"));
    if (EmployeeWorkScheduleTable && EmployeeWorkScheduleTable->Active()) {
        TAccessItem *schedule = items.Find(EmployeeWorkScheduleTable->TableUserAccessItemName());
        ASSERT_NE(schedule, nullptr);
        EXPECT_EQ(schedule->Owner(), employees);
    }
}

// The persons sections' grids in the main window with their commands.
TEST_F(EmployeesSections, Pictures)
{
    ASSERT_EQ(Window.AppMode(), amWorking);
    ScreenshotSaver shots;
    const struct {
        TTlmTable *Table;
        const char *Name;
    } sections[] = {{ClientsTable, "section-clients"},
                    {PartnersTable, "section-partners"},
                    {PersonsTable, "section-employees"},
                    {EmployeeWorkScheduleTable, "section-employee-schedule"},
                    {OrderCreateTaxTable, "section-order-create-rates"}};
    for (const auto &s : sections) {
        // A missing or inactive table gives no picture and no failure.
        if (!s.Table || !s.Table->Active())
            continue;
        ASSERT_NE(Window.ShowTable(s.Table, {}), nullptr) << s.Name;
        shots.Save(&Window, QString::fromLatin1(s.Name));
    }
}

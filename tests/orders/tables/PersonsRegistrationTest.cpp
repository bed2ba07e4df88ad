// The registration of the clients, staff, partners, buildings, own companies
// and agents: tables, char names, options, modules and trigger events; and
// the references of other tables that become lookups once they are there.
#include "../BusinessFixture.h"
#include "engine/services/unTriggerEvents.h"
#include "model/settings/unModuleDescriptors.h"

#include <gtest/gtest.h>

namespace
{

TEST(PersonsRegistration, Tables)
{
    // The descriptors are looked up by the address of a table variable, so the tables must be
    // registered before the test searches for them.
    RegisterBusinessFixtureTables();
    // Holds addresses of the table variables and not their values, because the tables themselves
    // are created further down, with the database. Char names are not unique: both salary tax
    // tables have "C4", and clients and own companies share "C".
    const struct {
        TTlmTable **Var;
        const char *Name;
        const char *CharName;
        TTlmTableOptions Options;
        const char *ClassName;
    } cases[] = {
        {&ClientsTable, "Clients", "C",
         TTlmTableOptions(etoAllowTune) | etoUseMarksTable | etoUsePrevMarks | etoArchiving |
             etoAllowImport | etoAttachedFiles | etoUseInFacadeSearch |
             etoShowFacadeSearchFilterButton | etoForceTreeDotLines |
             etoForceAllowUniteSelectedRecords | etoUseAccessCanRestrictBy,
         "TClientsTable"},
        {&PersonsTable, "Persons", "P",
         TTlmTableOptions(etoAllowTune) | etoUseMarksTable | etoAllowImport | etoAttachedFiles |
             etoUseInFacadeSearch | etoSmallDictionary,
         "TEmployeesTable"},
        {&EmployeeWorkScheduleTable, "EmployeeWorkSchedule", "P1",
         TTlmTableOptions(etoUseMarksTable), "TEmployeeWorkScheduleTable"},
        {&SalaryTaxTable, "SalaryTax", "C4", TTlmTableOptions(etoAllowImport), "TSalaryTaxTable"},
        {&SalaryShiftTaxTable, "SalaryShiftTax", "C4", TTlmTableOptions(etoAllowImport),
         "TSalaryShiftTaxTable"},
        {&OwnCompaniesTable, "OwnCompanies", "C",
         TTlmTableOptions(etoAllowImport) | etoAttachedFiles | etoSmallDictionary,
         "TOwnCompaniesTable"},
        {&BuildingsTable, "Buildings", "B",
         TTlmTableOptions(etoAllowTune) | etoAllowImport | etoAttachedFiles |
             etoUseInFacadeSearch | etoSmallDictionary | etoEditByUniForm,
         "TFilialsTable"},
        {&PromoutersTable, "Promouters", "S9",
         TTlmTableOptions(etoAllowImport) | etoSmallDictionary, "TPromoutersTable"},
        {&PartnersTable, "Partners", "N",
         TTlmTableOptions(etoAllowTune) | etoUseMarksTable | etoAllowImport | etoAttachedFiles |
             etoUseInFacadeSearch | etoSmallDictionary,
         "TPartnersTable"},
    };
    // Creating the database fills the table variables, so it has to precede the checks that
    // dereference them.
    BusinessDataBase db;
    for (const auto &c : cases) {
        const TTlmTableDescriptor *d = TableDescriptors().Find(c.Var);
        // Ends the test if the descriptor is missing, because the following lines use it.
        ASSERT_TRUE(d) << c.Name;
        EXPECT_EQ(d->TableName(), c.Name);
        EXPECT_EQ(d->CharName(), c.CharName) << c.Name;
        EXPECT_EQ(d->Options(), c.Options) << c.Name;
        ASSERT_TRUE(*c.Var) << c.Name;
        // The order tables put their booking variant in place once they are
        // registered in the same run.
        const QString className = (*c.Var)->ClassName();
        // mid(1) drops the leading "T", so for "TClientsTable" the other accepted name is
        // "TBookingClientsTable". Which of the two appears depends on what else was registered in
        // the same run.
        EXPECT_TRUE(className == QString::fromLatin1(c.ClassName) ||
                    className == u"TBooking" + QString::fromLatin1(c.ClassName).mid(1))
            << className.toStdString();
        // The lookup by name and the global variable must lead to the same object, not to two
        // tables with one name.
        EXPECT_EQ(db.TableByName(QString::fromLatin1(c.Name)), *c.Var);
    }
    // The marks tables of the persons.
    const struct {
        // Holds table pointers by value, which works here because the database already exists.
        TTlmTable *Owner;
        const char *Name;
        const char *CharName;
    } marks[] = {{db.clients, "ClientGroups", "C1"},
                 {db.persons, "EmployeeGroups", "P1"},
                 {PartnersTable, "PartnerGroups", "N1"}};
    for (const auto &m : marks) {
        // Checked first because the marks table is dereferenced below. It is reached through its
        // owner, which also proves that the two are linked.
        ASSERT_TRUE(m.Owner->MarksTable()) << m.Name;
        EXPECT_EQ(m.Owner->MarksTable()->TableName(), m.Name);
        EXPECT_EQ(m.Owner->MarksTable()->CharName(), m.CharName);
        EXPECT_EQ(m.Owner->MarksTable()->Options(),
                  TTlmTableOptions(etoAllowImport) | etoSmallDictionary);
    }
}

TEST(PersonsRegistration, Modules)
{
    RegisterBusinessFixtureTables();
    // A null TableVar marks a module that is not tied to a table of its own. HasUseCheck tells
    // whether the module brings its own function to decide if it is in use.
    const struct {
        int Code;
        int SortWeight;
        int Image;
        const char *Caption;
        const char *Link;
        bool Recommended;
        TTlmTable **TableVar;
        bool HasUseCheck;
    } cases[] = {
        {16777216, 100, 24, "Клиенты", "clients", true, &ClientsTable, false},
        {8192, 104, 83, "Организации", "companypersons", false, nullptr, true},
        {22, 106, 24, "Иностранцы", "foreign", false, nullptr, true},
        {29, 1040, 94, "Сканер документов, удостоверяющих личность", "passportscanner", false,
         nullptr, false},
        {640, 725, 62, "График работы персонала", "employeeworkschedule", false,
         &EmployeeWorkScheduleTable, false},
        {40, 470, 83, "Множество собственных организаций", "owncompanies", false,
         &OwnCompaniesTable, false},
        {128, 480, 51, "Зоны", "", false, &BuildingsTable, false},
        {8388607, 760, 102, "Агенты", "promouters", false, &PromoutersTable, false},
        {32, 750, 29, "Партнеры", "", false, &PartnersTable, false},
    };
    for (const auto &c : cases) {
        const TModuleDescriptor *m = ModuleDescriptors().Find(c.Code);
        ASSERT_TRUE(m) << c.Code;
        // None of these modules is nested in another one.
        EXPECT_EQ(m->OwnerCode, 0);
        EXPECT_EQ(m->SortWeight, c.SortWeight) << c.Code;
        EXPECT_EQ(m->ImageIndex, c.Image) << c.Code;
        EXPECT_EQ(m->Caption, QString::fromUtf8(c.Caption)) << c.Code;
        EXPECT_EQ(m->Link, QString::fromLatin1(c.Link)) << c.Code;
        EXPECT_EQ(m->Options.testFlag(moRecommended), c.Recommended) << c.Code;
        // Compares the address of the variable, so no table has to exist yet. The database is
        // created after this loop.
        EXPECT_EQ(m->TableVar, c.TableVar) << c.Code;
        // Tests only whether a function is set. What the checks return is tried out below on real
        // records.
        EXPECT_EQ(bool(m->InUseFunc), c.HasUseCheck) << c.Code;
        EXPECT_FALSE(m->Description.isEmpty()) << c.Code;
    }

    // The use checks: a company among the clients, or a partner company.
    BusinessDataBase db;
    const TModuleDescriptor *companies = ModuleDescriptors().Find(8192);
    // The new database holds no company yet, so the module starts as not in use. The same
    // descriptor is asked again after each change, and its answer has to follow the data.
    EXPECT_FALSE(companies->InUse());
    // A partner company alone is enough for the module to count as in use, with no company among
    // the clients.
    const TID partner = db.InTransaction([&] {
        return AddRecord(Partners(), [&] {
            Partners()->NameField()->SetValue(QStringLiteral("ООО Партнер"));
            Partners()->IsCompany()->SetValue(true);
        });
    });
    EXPECT_TRUE(companies->InUse());
    // Clears the flag of the partner, so that the client added next is the only company left and
    // the second positive answer must come from the clients.
    db.InTransaction([&] {
        EditRecord(Partners(), partner, [&] { Partners()->IsCompany()->SetValue(false); });
        return TID();
    });
    db.AddClient(QStringLiteral("ООО Клиент"), true);
    EXPECT_TRUE(companies->InUse());
    // This module has no check function in the list above, yet it reports use once a client
    // exists.
    EXPECT_TRUE(ModuleDescriptors().Find(16777216)->InUse());
    // The foreigners' module does have a check, and a client company without any details of a
    // foreigner does not satisfy it.
    EXPECT_FALSE(ModuleDescriptors().Find(22)->InUse());
}

TEST(PersonsRegistration, TriggerEvents)
{
    RegisterBusinessFixtureTables();
    // Only the event with ID 200 carries the record creation option, and empty braces mean no
    // options. The two agent events belong to the table of agents although their captions speak of
    // a client.
    const struct {
        int ID;
        TTlmTable **Table;
        const char *Caption;
        TTriggerEventOptions Options;
        int Module;
    } cases[] = {
        {200, &ClientsTable, "Создан клиент", meoRecordCreation, 16777216},
        {705, &ClientsTable, "Изменились метки клиента", {}, 16777216},
        {716, &PromoutersTable, "Клиенту установлена роль агента", {}, 8388607},
        {717, &PromoutersTable, "Клиенту снята роль агента", {}, 8388607},
    };
    for (const auto &c : cases) {
        const TTriggerEvent *e = TriggerEvents().ItemByID(c.ID);
        // The event is dereferenced right after this, so a missing ID must end the test here.
        ASSERT_TRUE(e) << c.ID;
        EXPECT_EQ(e->BaseTableVar(), c.Table) << c.ID;
        EXPECT_EQ(e->Caption(), QString::fromUtf8(c.Caption));
        EXPECT_EQ(e->Options(), c.Options) << c.ID;
        // Enabling the one module of the event is enough to make it active, and with no modules
        // enabled it is not.
        EXPECT_TRUE(e->ActiveForEnabledModules({c.Module})) << c.ID;
        EXPECT_FALSE(e->ActiveForEnabledModules({})) << c.ID;
    }
}

TEST(PersonsRegistration, ReferencesBecomeLookups)
{
    BusinessDataBase db;
    // The building of rooms, the workers of settlements and the clients of
    // orders reach the tables now there, under the same stored names.
    const struct {
        // The table pointers are copied when this list is built, so the database must be created
        // above it. In the Tables test the list keeps addresses and can come first.
        TTlmTable *Table;
        const char *Reference;
        const char *Shown;
        TTlmTable *Target;
    } cases[] = {
        {db.rooms, "BuildingID", "Building", BuildingsTable},
        {SalaryTable, "WorkerEmployeeID", "WorkerEmployee", PersonsTable},
        {PartnerCalcsTable, "WorkerPartnerID", "WorkerPartner", PartnersTable},
        {db.orders, "SaleEmployeeID", "SaleEmployee", PersonsTable},
        {db.orders, "FilialByItemID", "FilialByItem", BuildingsTable},
        {db.buildings, "OwnCompanyID", "OwnCompany", OwnCompaniesTable},
        {db.cashbox, "ClientID", "Client", ClientsTable},
    };
    for (const auto &c : cases) {
        // The cast gives null both when the field does not exist and when it is not a reference,
        // so the single check below covers the two cases.
        auto *ref =
            dynamic_cast<TTlmCustomRefField *>(c.Table->FieldByName(QString::fromLatin1(c.Reference)));
        ASSERT_TRUE(ref) << c.Reference;
        EXPECT_EQ(ref->RefTo(), c.Target) << c.Reference;
        // Each reference has a companion field that shows the name of the record, called like the
        // reference without "ID": "BuildingID" and "Building".
        EXPECT_TRUE(c.Table->FieldByName(QString::fromLatin1(c.Shown))) << c.Shown;
    }
    // These references are reached through the accessors of the orders table instead of by name.
    EXPECT_EQ(db.orders->Clients()->RefTo(), ClientsTable);
    EXPECT_EQ(db.orders->PromoClientID()->RefTo(), ClientsTable);
    EXPECT_EQ(db.orders->PromoEmployeeID()->RefTo(), PersonsTable);
}

} // namespace

// The general macro set of documents: dates, the own company under both
// prefixes, the user, and filling texts with it.
#include "../model/TestUserSession.h"
#include "../orders/BusinessFixture.h"

#include "../common/TestFolder.h"
#include "base/formulas/cuFormula.h"
#include "base/net/cuDateTimeObject.h"
#include "documents/unDocumentMacros.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"

#include <gtest/gtest.h>

namespace
{

// Macro sets are built with CreateMacrosEx for a test database and then looked up by name, so each
// test prepares its records, session or clock first and creates the set afterwards. One group of
// tests covers values and another the definition mode, where macros carry descriptions but no
// values. The last test reaches the same macros through a formula. The clock variable and the
// function beside it replace the machine's time, which is shared by the whole process.
TDateTime DmTestClockValue = 0;
// The clock is installed by address as a plain function, so its time has to live in a variable
// outside the scope object.
TDateTime DmTestClock()
{
    return DmTestClockValue;
}

// The clock stands at noon of the given day while the object lives.
struct DmTestClockScope {
    explicit DmTestClockScope(TDateTime ADay)
    {
        // A date counts whole days, so adding 0.5 gives noon, which NOWTIME shows as "12:00".
        DmTestClockValue = ADay + 0.5;
        TDateTimeObject::Instance().SetMachineClock(&DmTestClock);
    }
    // The real machine clock is put back, not the one found at construction, so nesting two scopes
    // would end the outer one's fixed time early.
    ~DmTestClockScope() { TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime); }
    DmTestClockScope(const DmTestClockScope &) = delete;
    DmTestClockScope &operator=(const DmTestClockScope &) = delete;
};

QString DmValue(TMacros &AMacros, const QString &AName)
{
    TMacro *macro = AMacros.Find(AName);
    return macro ? macro->Value() : QStringLiteral("<none>");
}

TEST(DocumentMacrosTest, DatesOfTodayYesterdayAndTomorrow)
{
    BusinessDataBase db;
    // On 1 January yesterday falls into another month and year, 31.12.2025, and the one-digit day
    // and month tell "1" from "01".
    DmTestClockScope clock(EncodeDate(2026, 1, 1));
    auto macros = CreateMacrosEx(&db, mtHTML, mfmAll, TID());
    const struct {
        const char *Name;
        const char *Value;
    } cases[] = {
        {"DBACCOUNT", "Test"},
        {"NOWDATE", "01.01.2026"},
        {"NOWDAYD", "1"},
        {"NOWDAY", "01"},
        {"NOWMONTH", "января"},
        {"NOWMONTHM", "1"},
        {"NOWMONTHMM", "01"},
        {"NOWYEARYY", "26"},
        {"NOWYEAR", "2026"},
        {"NOWWD", "Четверг"},
        {"NOWWDL", "четверг"},
        {"NOWWD2", "Чт"},
        {"NOWWD2L", "чт"},
        {"NOWTIME", "12:00"},
        {"YESTERDAY", "31.12.2025"},
        {"YESTERDAYMONTH", "декабря"},
        {"TOMORROW", "02.01.2026"},
        {"TOMORROWWD", "Пятница"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DmValue(*macros, c.Name), QString::fromUtf8(c.Value)) << c.Name;
    // The full date of yesterday goes by the plain name YESTERDAY, unlike today's, which is
    // NOWDATE.
    EXPECT_EQ(macros->Find("YESTERDAYDATE"), nullptr);
    EXPECT_EQ(macros->ReplaceMacrosInText("{NOWDAYD} {NOWMONTH} {NOWYEAR}"), "1 января 2026");

    // A zero date empties all twelve parts.
    TMacros zero(mtGeneral, mfmAll);
    zero.AddDate("D", "", 0);
    ASSERT_EQ(zero.Count(), 12);
    for (int i = 0; i < zero.Count(); ++i)
        EXPECT_EQ(zero.Macros(i)->Value(), "") << zero.Macros(i)->Name().toStdString();

    // In definition mode the macro is present with its description, but its value stays empty.
    auto define = CreateMacrosEx(&db, mtDefine, mfmDefine, TID());
    EXPECT_EQ(DmValue(*define, "NOWDATE"), "");
    EXPECT_EQ(define->Find("NOWDATE")->Description(),
              "Сегодня: Общие значения: Сегодня: Дата полностью в формате DD.MM.YYYY");
}

TEST(DocumentMacrosTest, TheOwnCompanyUnderBothPrefixesOnlyTheNewOneListed)
{
    BusinessDataBase db;
    TestUserSession session;
    auto *own = OwnCompaniesTable;
    const TID first = db.InTransaction(
        [&] { return AddRecord(own, [&] { own->NameField()->SetValue("ООО Первая"); }); });
    const TID second = db.InTransaction(
        [&] { return AddRecord(own, [&] { own->NameField()->SetValue("ООО Вторая"); }); });
    // Given: that one.
    auto given = CreateMacrosEx(&db, mtHTML, mfmAll, second);
    EXPECT_EQ(DmValue(*given, "OWN.NAME"), "ООО Вторая");
    EXPECT_EQ(DmValue(*given, "OWNNAME"), "ООО Вторая");
    // Not given: the general settings' default.
    db.EditFirstRecord(Gen(), [&] { Gen()->DefaultOwnCompany()->SetValue(first); });
    auto byDefault = CreateMacrosEx(&db, mtHTML, mfmAll, TID());
    EXPECT_EQ(DmValue(*byDefault, "OWN.NAME"), "ООО Первая");
    // A company that is not there: no own-company macros.
    auto missing = CreateMacrosEx(&db, mtHTML, mfmAll, TID("nobody"));
    EXPECT_EQ(missing->Find("OWN.NAME"), nullptr);

    auto define = CreateMacrosEx(&db, mtDefine, mfmDefine, TID());
    ASSERT_NE(define->Find("OWN.NAME"), nullptr);
    EXPECT_FALSE(define->Find("OWN.NAME")->Options().testFlag(moDeprecated));
    // The old spelling still gives a value, as shown above, but is flagged as deprecated in the
    // definitions.
    EXPECT_TRUE(define->Find("OWNNAME")->Options().testFlag(moDeprecated));
    EXPECT_TRUE(define->Find("OWN.NAME")->Description().startsWith("Собственная организация"));
}

TEST(DocumentMacrosTest, WithoutOwnCompaniesTheGeneralValuesGiveTheCompany)
{
    TIntegerDynArray modules = BusinessModules();
    // Without module 40 the table of own companies is inactive, which the assertion below
    // confirms, and the name and ИНН must come from general values 1 and 7.
    modules.removeAll(40);
    BusinessDataBase db(modules);
    ASSERT_FALSE(OwnCompaniesTable->Active());
    auto *values = static_cast<TGeneralValuesTable *>(GeneralValuesTable);
    db.InTransaction([&] {
        values->BeginUpdate();
        values->SetValues(TID("1"), "ИП Иванов");
        values->SetValues(TID("7"), "7701234567");
        values->EndUpdate();
        return TID();
    });
    auto macros = CreateMacrosEx(&db, mtHTML, mfmAll, TID());
    EXPECT_EQ(DmValue(*macros, "OWN.NAME"), "ИП Иванов");
    EXPECT_EQ(DmValue(*macros, "OWNINN"), "7701234567");
    EXPECT_EQ(DmValue(*macros, "OWN.BANK"), "");
}

TEST(DocumentMacrosTest, TheUsersEmployeeFillsTheUserMacros)
{
    BusinessDataBase db;
    TestUserSession session;
    // The employee must be in the session before the macros are created below.
    session.Employee = db.InTransaction([&] {
        return AddRecord(db.persons, [&] { db.persons->NameField()->SetValue("Петров"); });
    });
    auto macros = CreateMacrosEx(&db, mtHTML, mfmAll, TID());
    EXPECT_EQ(DmValue(*macros, "USER.NAME"), "Петров");
    EXPECT_EQ(DmValue(*macros, "USERNAME"), "Петров");
}

TEST(DocumentMacrosTest, FormulasNameTheGeneralMacrosOfEveryDataBase)
{
    DmTestClockScope clock(EncodeDate(2026, 3, 8));
    RegisterDocuments();
    // The folder and the descriptors are declared before the database that uses them, so they are
    // destroyed after it.
    TestFolder folder;
    TTlmTableDescriptors descriptors;
    TTlmDataBase db(folder.path(), "Data", nullptr, &descriptors);
    db.SetAccount("Гостиница");
    TTlmCustomFormula formula(&db);
    // The condition holds on the fixed date, so the formula yields the account name; on another
    // day it would yield an empty text.
    formula.SetFormula("ЕСЛИ({GLOBAL.NOWDATE}=\"08.03.2026\";{GLOBAL.DBACCOUNT};\"\")");
    ASSERT_TRUE(formula.Error().isEmpty()) << formula.Error().toStdString();
    EXPECT_EQ(formula.CalcValue(), TVariant(QStringLiteral("Гостиница")));
    QStringList names;
    formula.GetLinkNames(names);
    // A link name packs four parts separated by character 1: the macro's name, its description and
    // two group captions.
    EXPECT_TRUE(names.contains("GLOBAL.NOWDATE" + QString(QChar(1)) +
                               "Сегодня: Общие значения: Сегодня: Дата полностью в формате "
                               "DD.MM.YYYY" +
                               QChar(1) + "Общие значения" + QChar(1) + "Сегодня"))
        << names.join("|").toStdString();
    for (const TFormulaGlobalMacro &macro : GeneralFormulaMacros(&db, false))
        EXPECT_FALSE(macro.Name.startsWith("OWN") && !macro.Name.startsWith("OWN."));
    // The default provider is static and serves the whole process, so it is cleared for the tests
    // that follow.
    TTlmDataBase::SetDefaultGeneralMacrosProvider({});
}

} // namespace

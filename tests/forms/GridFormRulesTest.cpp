// The record picker's options, sizes, OK and Escape rules, and adding a
// record with the typed name.
#include "../engine/TlmTableFixture.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmNumberFields.h"
#include "forms/pickers/unGridFormRules.h"
#include "model/persons/unCustomPersonsTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Persons and companies with a second major-name field.
class GrdTestPersons : public TCustomExtPersonsTable
{
public:
    TTlmStringField *FullName = nullptr;

protected:
    void CreateMainFields() override
    {
        // The inherited fields are created first, and FullName joins them as a further field
        // marked foIsMajorName.
        TCustomExtPersonsTable::CreateMainFields();
        FullName = AddStringField(QStringLiteral("FullName"), QStringLiteral("Полное имя"),
                                  {foIsMajorName});
    }
};

// Clients whose write access a test may take away.
class GrdTestClients : public ClientsTestTable
{
public:
    using TTlmCustomTable::SetUserHasWriteAccess;
};

} // namespace

TEST(GridFormRules, SelectFormDataAndOK)
{
    const TGridFormData single = TGridFormData::CreateForSelectForm(false);
    EXPECT_TRUE(single.Options.Contains(gfoSelectForm));
    EXPECT_TRUE(single.Options.Contains(gfoNoMultiSelect));
    EXPECT_TRUE(single.Info.isEmpty());
    // The second argument asks for gfoAllowNoselected and the third names gfoHideFooter, which the
    // result is expected to lack.
    const TGridFormData multi =
        TGridFormData::CreateForSelectForm(true, {gfoAllowNoselected}, {gfoHideFooter});
    EXPECT_FALSE(multi.Options.Contains(gfoNoMultiSelect));
    EXPECT_FALSE(multi.Options.Contains(gfoHideFooter));
    EXPECT_EQ(multi.Info, QStringLiteral("Можно выбрать несколько записей, удерживая Ctrl или Shift."));

    // With nothing selected, OK depends on the options: off for the plain single picker, on for
    // the one given gfoAllowNoselected. One selected record is enough for the single picker.
    EXPECT_FALSE(GridFormOKEnabled(single.Options, 0));
    EXPECT_TRUE(GridFormOKEnabled(single.Options, 1));
    EXPECT_TRUE(GridFormOKEnabled(multi.Options, 0));
}

TEST(GridFormRules, SizesAndEscape)
{
    // The height steps up between 8 and 9, from 420 to 560, and a true second argument gives the
    // taller size even at 8.
    EXPECT_EQ(GridFormHeight(9, false), 560);
    EXPECT_EQ(GridFormHeight(8, false), 420);
    EXPECT_EQ(GridFormHeight(8, true), 560);
    // The first argument alone shows a lower bound (300 gives 460), a margin (500 gives 530) and
    // an upper bound (5000 gives 1600 when the last argument is 1920). In the last two cases 800
    // and 700 come back unchanged, one above the first argument and one below it.
    EXPECT_EQ(GridFormWidth(300, 0, 0, 0, 0, 1920), 460);
    EXPECT_EQ(GridFormWidth(500, 0, 0, 0, 0, 1920), 530);
    EXPECT_EQ(GridFormWidth(500, 600, 0, 0, 0, 1920), 680);
    EXPECT_EQ(GridFormWidth(500, 0, 240, 0, 0, 1920), 720);
    EXPECT_EQ(GridFormWidth(5000, 0, 0, 0, 0, 1920), 1600);
    EXPECT_EQ(GridFormWidth(300, 0, 0, 800, 0, 1920), 800);
    EXPECT_EQ(GridFormWidth(900, 0, 0, 0, 700, 1920), 700);

    // Both flags set must give the edit's cancel, so the first flag outranks the second; closing
    // is left for when neither holds.
    EXPECT_EQ(GridFormEscapeAction(true, true), gfeCancelEdit);
    EXPECT_EQ(GridFormEscapeAction(false, true), gfeClearSearch);
    EXPECT_EQ(GridFormEscapeAction(false, false), gfeClose);
}

TEST(GridFormRules, AddNewButtonNeedsWriteAccessAndCreating)
{
    FakeDataBase db;
    auto *clients = db.Add<GrdTestClients>(QStringLiteral("Clients"), QStringLiteral("C"));
    TGridFormData data = TGridFormData::CreateForSelectForm(false);
    EXPECT_FALSE(GridFormShowsAddNew(data, clients)); // no add form at all
    clients->SetAddFormExecute([](TAddFormParams &) { return true; });
    EXPECT_TRUE(GridFormShowsAddNew(data, clients));
    clients->SetUserHasWriteAccess(false);
    EXPECT_FALSE(GridFormShowsAddNew(data, clients));
    // Write access is given back before the option is added, so the last refusal can come from the
    // option alone.
    clients->SetUserHasWriteAccess(true);
    data.Options.Include(gfoSelectFormWithoutCreateRecords);
    EXPECT_FALSE(GridFormShowsAddNew(data, clients));
}

TEST(GridFormRules, TypedNameFillsMajorNamesAndCompanyFlag)
{
    // Declared first so that the directory outlives the log and the database, and the log file can
    // still be read at the end.
    QTemporaryDir dir;
    TLog *log = TLog::CreateMajor(dir.filePath(QStringLiteral("run.txt")), 0, 0);
    FakeDataBase db;
    db.Modules = {8192};
    auto *persons = db.Add<GrdTestPersons>(QStringLiteral("Persons"), QStringLiteral("P"));
    persons->IncRefCount();
    // Keeps a copy of the parameters the handler received, so they can be checked after the call
    // returns.
    TAddFormParams seen;
    TGridFormData data = TGridFormData::CreateForSelectForm(false);
    // Stands in for the add form: it records its input and returns true as an accepted form would.
    data.AddFormExecute = [&](TAddFormParams &AParams) {
        seen = AParams;
        return true;
    };
    EXPECT_TRUE(AddRecordFormExecute(data, persons, QStringLiteral("ООО Ромашка"), true));
    EXPECT_TRUE(seen.ModalMode);
    EXPECT_EQ(seen.GetInitialValue(persons->NameField()), TVariant(QStringLiteral("ООО Ромашка")));
    EXPECT_EQ(seen.GetInitialValue(persons->FullName), TVariant(QStringLiteral("ООО Ромашка")));
    // An assertion that stops the test, since the next line uses this field to look up its initial
    // value.
    ASSERT_NE(persons->IsCompany(), nullptr);
    EXPECT_EQ(seen.GetInitialValue(persons->IsCompany()), TVariant(true));

    data.AddFormExecute = [&](TAddFormParams &AParams) {
        seen = AParams;
        return false;
    };
    // An empty name with the flag off must offer no initial values. The first call left some in
    // seen, so the check below also shows that the handler ran again and replaced them.
    EXPECT_FALSE(AddRecordFormExecute(data, persons, QString(), false));
    EXPECT_TRUE(seen.InitialValuesFields.isEmpty());
    persons->DecRefCount();
    // The log is destroyed before its file is opened, so the text is read after the last write.
    delete log;
    QFile file(dir.filePath(QStringLiteral("run.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("AddRecordFormExecute.Begin")));
    // The digit after End follows the handler's result: 1 for the first call, which returned true,
    // and 0 for the second.
    EXPECT_TRUE(text.contains(QStringLiteral("AddRecordFormExecute.End 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("AddRecordFormExecute.End 0")));
}

// Tables made on first need: left unmade by the database's opening, made by
// whatever asks for them, and then the same, fields and records, as the
// table made at the opening, also when another workstation's transactions
// for it arrived while it was not made.
#include "DataBaseTestTables.h"

#include "../common/TestFolder.h"
#include "../common/TestPaths.h"
#include "base/process/cuApplicationSession.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

// The guests of the test tables, depending on a module.
class ModuleGuestsTestTable : public GuestsTestTable
{
protected:
    void Create() override
    {
        NeedModule(77);
        GuestsTestTable::Create();
    }
};

TTlmTable *gFnSettings = nullptr;
TTlmTable *gFnGuests = nullptr;
TTlmTable *gFnStays = nullptr;

// The test tables with the guests made on first need (the other
// workstation's program makes them all at the opening: TestDescriptors).
const TTlmTableDescriptors &FirstNeedDescriptors()
{
    static TTlmTableDescriptors descriptors;
    if (descriptors.Count() == 0) {
        descriptors.Add(&gFnSettings, TableCreatorOf<SettingsTestTable>(), etoSingleRecordTable,
                        QStringLiteral("Settings"), QStringLiteral("S"));
        descriptors
            .Add(&gFnGuests, TableCreatorOf<GuestsTestTable>(), {}, QStringLiteral("Guests"),
                 QStringLiteral("G"))
            ->SetMadeOnFirstNeed();
        descriptors.Add(&gFnStays, TableCreatorOf<StaysTestTable>(),
                        etoArchiving | etoDoNotEncrypt, QStringLiteral("Stays"),
                        QStringLiteral("W4"));
    }
    return descriptors;
}

std::unique_ptr<TTlmDataBase> OpenFirstNeed(const QString &AFolder)
{
    auto db = std::make_unique<TTlmDataBase>(AFolder, QStringLiteral("Data"), nullptr,
                                             &FirstNeedDescriptors(), 0, QStringLiteral("TESTDB"));
    db->SetBackupTransactions(false);
    db->SetBackupDataFiles(false);
    return db;
}

// A table's fields as "name|caption|active|read-only", in their order.
QStringList FnFields(TTlmTable *ATable)
{
    QStringList lines;
    for (int i = 0; i < ATable->FieldCount(); ++i) {
        TTlmField *field = ATable->Fields(i);
        lines << field->FieldName() + u'|' + field->Caption() + u'|' +
                     QString::number(field->Active()) + u'|' +
                     QString::number(field->ReadOnly());
    }
    return lines;
}

// The other workstation: a process of its own that writes ACount
// transactions to the guests (adds, and differences to the balances).
void FnOtherWorkstationWrites(const QString &AFolder, int ACount)
{
    QProcess writer;
    writer.start(BuiltFile(TELLOMAR_DB_CHILD), {QStringLiteral("write"), AFolder,
                                                QStringLiteral("C2"), QString::number(ACount)});
    ASSERT_TRUE(writer.waitForStarted());
    ASSERT_TRUE(writer.waitForFinished(60000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
}

QStringList FnTransactionFiles(const QString &AFolder)
{
    return QDir(AFolder + QStringLiteral("/Data")).entryList({QStringLiteral("*.ts")}, QDir::Files,
                                                            QDir::Name);
}

struct TablesOnFirstNeed : ::testing::Test {
    QString SavedMachineID;
    void SetUp() override
    {
        SavedMachineID = ApplicationSession()->MachineID();
        ApplicationSession()->SetMachineID(QStringLiteral("T01"));
    }
    void TearDown() override { ApplicationSession()->SetMachineID(SavedMachineID); }
};

// The opening leaves the table unmade; its name, its variable, a walk over
// all tables and a link search each make it, once, after the tables made.
TEST_F(TablesOnFirstNeed, MadeByWhateverAsks)
{
    TestFolder folder;
    const std::vector<std::pair<const char *, std::function<void(TTlmDataBase &)>>> askers = {
        {"name", [](TTlmDataBase &ADb) { ADb.TableByName(QStringLiteral("Guests"), false); }},
        {"variable", [](TTlmDataBase &ADb) { ADb.CheckTableCreated(&gFnGuests); }},
        {"walk", [](TTlmDataBase &ADb) { EXPECT_EQ(ADb.TableCount(), 3); }},
        {"links",
         [](TTlmDataBase &ADb) {
             ADb.HasLinksTo(ADb.TableByName(QStringLiteral("Stays"), false), {QStringLiteral("x")},
                            nullptr, false);
         }},
    };
    for (const auto &[name, ask] : askers) {
        SCOPED_TRACE(name);
        auto db = OpenFirstNeed(folder.path());
        EXPECT_EQ(gFnGuests, nullptr);
        EXPECT_EQ(db->MadeTableCount(), 2);
        EXPECT_NE(gFnStays, nullptr);
        ask(*db);
        ASSERT_NE(gFnGuests, nullptr);
        ASSERT_EQ(db->MadeTableCount(), 3);
        EXPECT_EQ(db->Tables(2), gFnGuests);
        EXPECT_EQ(db->TableByName(QStringLiteral("Guests"), false), gFnGuests);
        db.reset();
        EXPECT_EQ(gFnGuests, nullptr);
    }
}

// Another workstation's transactions for the table, written before the
// opening, while the table is unmade and announced by a reload, or
// announced by a clearing reload: the table made afterwards holds what the
// table made at the opening holds, and has the same fields.
TEST_F(TablesOnFirstNeed, TransactionsFromAnotherWorkstationApplyAsBefore)
{
    enum TArrival { taBeforeOpening, taReloadNames, taReloadClear, taUnannounced };
    for (TArrival arrival : {taBeforeOpening, taReloadNames, taReloadClear, taUnannounced}) {
        SCOPED_TRACE(int(arrival));
        TestFolder folder;
        if (arrival == taBeforeOpening)
            FnOtherWorkstationWrites(folder.path(), 7);
        QStringList lazyRecords, lazyFields;
        {
            auto db = OpenFirstNeed(folder.path());
            // Its own workstation's work on another table meanwhile.
            auto *stays = static_cast<StaysTestTable *>(gFnStays);
            UseTable(*db, stays);
            db->BeginTransaction(etpNormal);
            stays->BeginUpdate();
            stays->AppendWithID(QStringLiteral("s1"));
            stays->Room->SetValue(QStringLiteral("101"));
            stays->Post();
            stays->EndUpdate();
            db->EndTransaction();
            if (arrival != taBeforeOpening) {
                const QStringList before = FnTransactionFiles(folder.path());
                FnOtherWorkstationWrites(folder.path(), 7);
                QStringList arrived = FnTransactionFiles(folder.path());
                for (const QString &name : before)
                    arrived.removeAll(name);
                ASSERT_EQ(arrived.size(), 7);
                if (arrival == taReloadNames)
                    db->Reload(false, arrived);
                else if (arrival == taReloadClear)
                    db->Reload(true);
            }
            EXPECT_EQ(gFnGuests, nullptr);
            TTlmTable *guests = db->TableByName(QStringLiteral("Guests"), false);
            ASSERT_NE(guests, nullptr);
            UseTable(*db, guests);
            lazyRecords = DumpTable(guests);
            lazyFields = FnFields(guests);
            guests->DecRefCount();
            stays->DecRefCount();
        }
        auto db = OpenTestDataBase(folder.path());
        auto *guests = TestTable<GuestsTestTable>(*db, QStringLiteral("Guests"));
        UseTable(*db, guests);
        EXPECT_EQ(lazyRecords, DumpTable(guests));
        EXPECT_EQ(lazyFields, FnFields(guests));
        EXPECT_EQ(lazyRecords.size(), 3); // g1, g3, g6
    }
}

TTlmTable *gFnModuleGuests = nullptr;
TTlmTable *gFnModuleSettings = nullptr;

// The marks of the module-depending guests.
class FnMarksTable : public TTlmTable
{
protected:
    void CreateFields() override { AddNameField(); }
};

// The marks tables' class while a test runs.
struct FnMarksClass {
    FnMarksClass() { TTlmCustomTable::SetMarksTableClass(TableCreatorOf<FnMarksTable>()); }
    ~FnMarksClass() { TTlmCustomTable::SetMarksTableClass(nullptr); }
    FnMarksClass(const FnMarksClass &) = delete;
    FnMarksClass &operator=(const FnMarksClass &) = delete;
};

// The module-depending guests with their marks, made at the opening or on
// first need.
const TTlmTableDescriptors &ModuleDescriptorsOf(bool AOnFirstNeed)
{
    static TTlmTableDescriptors atOnce, onFirstNeed;
    TTlmTableDescriptors &descriptors = AOnFirstNeed ? onFirstNeed : atOnce;
    if (descriptors.Count() == 0) {
        descriptors.Add(&gFnModuleSettings, TableCreatorOf<SettingsTestTable>(),
                        etoSingleRecordTable, QStringLiteral("Settings"), QStringLiteral("S"));
        TTlmTableDescriptor *guests =
            descriptors.Add(&gFnModuleGuests, TableCreatorOf<ModuleGuestsTestTable>(),
                            etoUseMarksTable, QStringLiteral("Guests"), QStringLiteral("G"));
        if (AOnFirstNeed)
            guests->SetMadeOnFirstNeed();
    }
    return descriptors;
}

// What the session's start does to every table (the user's access, the
// modules switched on or off) a table made later gets as it is made; so does
// its marks table, made in its making, once the table has given it its
// modules, caption and access item.
TEST_F(TablesOnFirstNeed, MadeLaterAsTheSessionLeftTheOthers)
{
    FnMarksClass marksClass;
    TestFolder folder;
    for (const TIntegerDynArray &modules : {TIntegerDynArray(), TIntegerDynArray{77}}) {
        SCOPED_TRACE(modules.size());
        QStringList fields[2];
        QStringList marks[2];
        bool active[2] = {false, false};
        for (bool onFirstNeed : {false, true}) {
            TTlmDataBase db(folder.path(), QStringLiteral("Data"), nullptr,
                            &ModuleDescriptorsOf(onFirstNeed));
            EXPECT_EQ(gFnModuleGuests == nullptr, onFirstNeed);
            db.UserDefined();
            db.SetEnabledModules(modules);
            TTlmTable *guests = db.TableByName(QStringLiteral("Guests"), false);
            ASSERT_NE(guests, nullptr);
            fields[onFirstNeed] = FnFields(guests);
            active[onFirstNeed] = guests->Active();
            TTlmTable *guestsMarks = guests->MarksTable();
            ASSERT_NE(guestsMarks, nullptr);
            EXPECT_EQ(db.TableByName(QStringLiteral("GuestsMarks"), false), guestsMarks);
            marks[onFirstNeed] = FnFields(guestsMarks);
            marks[onFirstNeed] << QString::number(guestsMarks->Active())
                               << guestsMarks->TableCaption()
                               << guestsMarks->TableUserAccessItemName();
        }
        EXPECT_EQ(fields[0], fields[1]);
        EXPECT_EQ(active[0], active[1]);
        EXPECT_EQ(active[1], modules.contains(77));
        EXPECT_EQ(marks[0], marks[1]);
        EXPECT_EQ(marks[1].value(marks[1].size() - 3), QString::number(modules.contains(77)));
    }
}

// The marks table's name makes the table made on first need that owns it,
// and the owner's variable then holds it.
TEST_F(TablesOnFirstNeed, TheMarksTablesNameMakesItsOwner)
{
    FnMarksClass marksClass;
    TestFolder folder;
    {
        TTlmDataBase db(folder.path(), QStringLiteral("Data"), nullptr, &ModuleDescriptorsOf(true));
        EXPECT_EQ(gFnModuleGuests, nullptr);
        EXPECT_EQ(db.TableByName(QStringLiteral("SettingsMarks"), false), nullptr);
        EXPECT_EQ(db.TableByName(QStringLiteral("Marks"), false), nullptr);
        EXPECT_EQ(gFnModuleGuests, nullptr);
        TTlmTable *guestsMarks = db.TableByName(QStringLiteral("GuestsMarks"), false);
        ASSERT_NE(gFnModuleGuests, nullptr);
        EXPECT_EQ(gFnModuleGuests->MarksTable(), guestsMarks);
    }
}

} // namespace

// Saving as one piece: a save that raises takes back every record it added,
// edited or deleted, in any table, and leaves no action and no file; one that
// succeeds writes one transaction.
#include "TlmTableFixture.h"
#include "base/process/cuExceptions.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmTableLocks.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct AtomicSaveFixture : ::testing::Test {
    ClientsDataBase base;
    FakeDataBase &db = base.db;
    ClientsTestTable *clients = base.clients;
    QTemporaryDir folder;
    TID anna, boris, vera;

    AtomicSaveFixture()
    {
        db.BeginTransaction(etpNormal);
        anna = AddRecord(clients, [&] { Set(QStringLiteral("Анна"), 100, {}); });
        boris = AddRecord(clients, [&] { Set(QStringLiteral("Борис"), 0, QStringLiteral("+7 1")); });
        vera = AddRecord(clients, [&] { Set(QStringLiteral("Вера"), 5, {}); });
        db.EndTransaction();
        db.Written.clear();
        db.DataPath = folder.path() + QLatin1Char('/');
    }
    void Set(const QString &AName, int AVisits, const QString &APhone)
    {
        clients->NameField()->SetValue(AName);
        clients->Visits->SetValue(AVisits);
        if (!APhone.isEmpty())
            clients->Phone->SetValue(APhone);
    }
    // Every record as "name:visits:phone", in table order.
    QStringList Records()
    {
        QStringList result;
        TTableReadLock lock(clients);
        for (qint32 row = 0; row < clients->RecordCount(); ++row) {
            clients->SetCurrentRecordIndex(row);
            result << clients->Cur() + u':' + clients->NameField()->Value() + u':' +
                          clients->Visits->AsDisplayText() + u':' + clients->Phone->Value();
        }
        result.sort();
        return result;
    }
    QStringList Files() { return QDir(folder.path()).entryList(QDir::Files); }
    // Adds a client, doubles Anna's visits and clears Boris's phone, deletes Vera.
    void ChangeEverything()
    {
        AddRecord(clients, [&] { Set(QStringLiteral("Галина"), 1, {}); });
        EditRecord(clients, anna, [&] { clients->Visits->SetValue(200); });
        EditRecord(clients, boris, [&] { clients->Phone->Clear(); });
        clients->BeginUpdate();
        clients->Locate(vera);
        clients->Delete();
        clients->EndUpdate();
    }
};

} // namespace

TEST_F(AtomicSaveFixture, AFailureTakesBackEveryChangeAndWritesNothing)
{
    const QStringList before = Records();
    // Raising after each step in turn, and with an edit still open.
    for (int failAt = 0; failAt < 3; ++failAt) {
        EXPECT_THROW(RunAtomicTransaction(&db, etpNormal,
                                          [&] {
                                              if (failAt > 0)
                                                  ChangeEverything();
                                              if (failAt == 2) {
                                                  clients->BeginUpdate();
                                                  clients->Locate(boris);
                                                  clients->Edit();
                                                  clients->NameField()->SetValue(
                                                      QStringLiteral("Брошенный"));
                                              }
                                              throw Exception(QStringLiteral("сбой"));
                                          }),
                     Exception)
            << failAt;
        if (failAt == 2)
            clients->EndUpdate();
        EXPECT_EQ(Records(), before) << failAt;
        EXPECT_FALSE(clients->IsEditing());
        EXPECT_TRUE(db.Written.empty());
        EXPECT_TRUE(Files().isEmpty());
        EXPECT_EQ(db.TransactionLevel, 0);
        EXPECT_EQ(db.ChangeJournal(), nullptr);
    }
    // The table works on as before.
    EXPECT_TRUE(clients->Locate(vera));
}

TEST_F(AtomicSaveFixture, InsideAnOpenTransactionOnlyItsOwnActionsLeave)
{
    db.BeginTransaction(etpNormal);
    EditRecord(clients, anna, [&] { clients->Visits->SetValue(7); });
    EXPECT_THROW(RunAtomicTransaction(&db, etpNormal,
                                      [&] {
                                          ChangeEverything();
                                          throw Exception(QStringLiteral("сбой"));
                                      }),
                 Exception);
    EXPECT_EQ(db.Transaction()->ActionCount(), 1);
    db.EndTransaction();
    ASSERT_EQ(db.Written.size(), 1u);
    EXPECT_EQ(FakeDataBase::Actions(*db.Written[0]), QStringList{QStringLiteral("Clients.Edit:") + anna});
    EXPECT_EQ(Files().size(), 1);
    clients->Locate(anna);
    EXPECT_EQ(clients->Visits->Value(), 7) << "the outer change stays";
    EXPECT_TRUE(clients->Locate(vera));
}

TEST_F(AtomicSaveFixture, NestedSavesTakeBackOnlyTheInnerOne)
{
    RunAtomicTransaction(&db, etpNormal, [&] {
        EditRecord(clients, anna, [&] { clients->Visits->SetValue(9); });
        try {
            RunAtomicTransaction(&db, etpNormal, [&] {
                EditRecord(clients, anna, [&] { clients->Visits->SetValue(99); });
                throw Exception(QStringLiteral("сбой"));
            });
        } catch (const Exception &) {
        }
        clients->Locate(anna);
        EXPECT_EQ(clients->Visits->Value(), 9);
    });
    ASSERT_EQ(db.Written.size(), 1u);
    EXPECT_EQ(FakeDataBase::Actions(*db.Written[0]).size(), 1);
}

TEST_F(AtomicSaveFixture, ASuccessWritesOneTransaction)
{
    RunAtomicTransaction(&db, etpNormal, [&] { ChangeEverything(); });
    ASSERT_EQ(db.Written.size(), 1u);
    EXPECT_EQ(FakeDataBase::Actions(*db.Written[0]).size(), 4);
    EXPECT_EQ(Files().size(), 1);
    EXPECT_FALSE(clients->Locate(vera));
    EXPECT_EQ(db.ChangeJournal(), nullptr);
}

/*
 * Copies records together with the records they own, merges one record into another and copies one
 * table into another, checking values, references, attached files and the transactions written.
 * The small tables below form an ownership web: lines and payments belong to orders, contacts to
 * clients, and nodes to other nodes. Most tests build a DupDataBase, fill it through AddRecord,
 * note how many transactions exist, run one engine call and then look for exactly one more, or
 * none if the call must fail. Field values are read from a table's current record, so a check on
 * another record needs a Locate first.
 */
#include "base/process/cuExceptions.h"
#include "TestFolder.h"
#include "TlmTableFixture.h"
#include "engine/tables/unTlmTableFacade.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Orders and contacts refer to these records, so merging two clients has to reach into other
// tables. The name, phone and notes carry the search option, while FailDeleting turns a deletion
// into a failure in the middle of a merge.
class DupClients : public TTlmTable
{
public:
    TTlmPhoneField *Phone = nullptr;
    // Deleting a record raises while set (not while changes are taken back).
    bool FailDeleting = false;

protected:
    void BeforeDelete() override
    {
        // The inherited step runs first, so the failure comes on top of the base class's own
        // preparation instead of replacing it.
        TTlmTable::BeforeDelete();
        if (FailDeleting && !Loading())
            throw Exception(QStringLiteral("сбой удаления"));
    }
    void CreateFields() override
    {
        AddNameField({}, {foUseInFacadeSearch});
        Phone = AddPhoneField("Phone", "Телефон", {foUseInFacadeSearch});
        AddNotesField({foUseInFacadeSearch});
    }
};

// An order points to clients in two ways, by a single reference and by a list, and a merge must
// redirect both. Neither field has the owner option, so an order is no sub-record of its client.
class DupOrders : public TTlmTable
{
public:
    TTlmStringField *Key = nullptr;
    TTlmRefField *Client = nullptr;
    TTlmRefsField *Guests = nullptr;

protected:
    void CreateFields() override
    {
        Key = AddStringField("Key", "Номер");
        // The key serves as the order's display name. That is why the log entry about a copy names
        // its source as "15" in the first test.
        SetDisplayNameField(Key);
        // The lookup goes by name and static_cast checks nothing at run time, so the name must be
        // that of a registered TTlmTable.
        auto *clients = static_cast<TTlmTable *>(DataBase()->TableByName("Clients"));
        Client = AddRefField("ClientID", "Клиент", clients);
        Guests = AddRefsField("Guests", "Гости", clients);
    }
};

// Lines of an order; a line may refer to another line.
class DupLines : public TTlmTable
{
public:
    TTlmRefField *Order = nullptr;
    TTlmStringField *Text = nullptr;
    TTlmRefField *Related = nullptr;
    TTlmRefsField *Others = nullptr;

protected:
    void CreateFields() override
    {
        // The owner option makes a line a sub-record of its order, which is what gets it copied
        // when the order is duplicated.
        Order = AddRefField("Order", "Заказ",
                            static_cast<TTlmTable *>(DataBase()->TableByName("Orders")),
                            {foLinkToOwnerTable});
        Text = AddStringField("Text", "Текст");
        // Both fields refer to this same table, once as a single value and once as a list.
        // Duplication treats the two differently, so the lines need both kinds.
        Related = AddRefField("Related", "Связь", this);
        Others = AddRefsField("Others", "Прочие", this);
    }
};

// Payments belong to their order but are not copied with it.
class DupPayments : public TTlmTable
{
public:
    TTlmRefField *Order = nullptr;

protected:
    void CreateFields() override
    {
        // The second option takes payments out of duplication although they are owned: after an
        // order is copied there is still one payment, that of the source.
        Order = AddRefField("Order", "Заказ",
                            static_cast<TTlmTable *>(DataBase()->TableByName("Orders")),
                            {foLinkToOwnerTable, foLinkToOwnerTableNoCopy});
        AddCurrencyField("Summ", "Сумма");
    }
};

// Contacts belong to their client.
class DupContacts : public TTlmTable
{
public:
    TTlmRefField *Client = nullptr;

protected:
    void CreateFields() override
    {
        // Contacts are owned by a client without the no-copy option. In a merge they have to
        // change owner before the source client goes, or they would be lost with it.
        Client = AddRefField("Client", "Клиент",
                             static_cast<TTlmTable *>(DataBase()->TableByName("Clients")),
                             {foLinkToOwnerTable});
        AddNameField();
    }
};

// Nodes owned by nodes: owner references may run in a circle.
class DupNodes : public TTlmTable
{
public:
    TTlmRefField *Parent = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        // An owner reference into its own table lets A belong to B while B belongs to A, so a copy
        // that simply followed owners would not come to an end.
        Parent = AddRefField("Parent", "Узел", this, {foLinkToOwnerTable});
    }
};

// Gives every table its own folder for attached files under a root that the test picks, so that
// merges can rename real files.
class FilesDataBase : public FakeDataBase
{
public:
    // Must end with a slash, as the table's name is appended directly. It stays empty in tests
    // that do not deal with files.
    QString FilesPath;
    QString AttachedFilesPath(const TTlmTable *ATable) const override
    {
        // With the root "/tmp/t/" the table Clients gets "/tmp/t/ClientsFiles/". The folder is not
        // created here; a test has to make it before writing files.
        return FilesPath + ATable->TableName() + QStringLiteral("Files/");
    }
};

// Registers the five related tables and holds a reference to each for as long as the struct lives.
// Members are initialised in the order of declaration, so db has to stay first, and clients and
// orders come before the tables that look them up by name.
struct DupDataBase {
    FilesDataBase db;
    DupClients *clients = db.Add<DupClients>("Clients", "C");
    DupOrders *orders = db.Add<DupOrders>("Orders", "O");
    DupLines *lines = db.Add<DupLines>("Lines", "L");
    DupPayments *payments = db.Add<DupPayments>("Payments", "M");
    DupContacts *contacts = db.Add<DupContacts>("Contacts", "K");
    // Has to stay below the table pointers, since it copies their values during initialisation. A
    // table added to the struct belongs here too, or it is neither held nor covered by the
    // snapshots of the failure test.
    QList<TTlmTable *> all{clients, orders, lines, payments, contacts};

    DupDataBase()
    {
        for (TTlmTable *t : all)
            t->IncRefCount();
    }
    ~DupDataBase()
    {
        // The destructor's body runs before the members are destroyed, so db still exists while
        // the references are given back.
        for (TTlmTable *t : all)
            t->DecRefCount();
    }
};

// Returns the ids of the records whose reference equals the given id, in the order of CollectAll.
// It moves the table's current record and does not put it back, so callers must Locate again
// before reading fields.
TIDs Where(TTlmTable *ATable, TTlmRefField *AField, const TID &AValue)
{
    TIDs result;
    for (const TID &id : ATable->CollectAll()) {
        ATable->Locate(id);
        if (AField->Value() == AValue)
            result.append(id);
    }
    return result;
}

} // namespace

// Copies an order that has two lines and a payment. The client reference must stay as it is, the
// lines must be copied and linked to the new order, and the payment must stay behind.
TEST(DuplicateRecords, OrderWithLinesNotPayments)
{
    DupDataBase d;
    const TID client = AddRecord(d.clients, [&] { d.clients->NameField()->SetValue("Иванов"); });
    const TID order = AddRecord(d.orders, [&] {
        d.orders->Key->SetValue("15");
        d.orders->Client->SetValue(client);
        d.orders->Guests->SetValue({client});
    });
    const TID line1 = AddRecord(d.lines, [&] {
        d.lines->Order->SetValue(order);
        d.lines->Text->SetValue("Номер");
    });
    const TID line2 = AddRecord(d.lines, [&] {
        d.lines->Order->SetValue(order);
        d.lines->Text->SetValue("Завтрак");
        // The second line refers to the first by both kinds of reference, so the copy shows what
        // becomes of each.
        d.lines->Related->SetValue(line1);
        d.lines->Others->SetValue({line1});
    });
    AddRecord(d.payments, [&] { d.payments->Order->SetValue(order); });
    // Counted after the setup, because each record added above may have written transactions of
    // its own.
    const qsizetype written = d.db.Written.size();
    d.db.Log.clear();

    // Duplication takes no id and works on the current record, so the source has to be located
    // first.
    d.orders->Locate(order);
    const TID copy = d.orders->DuplicateCurrentAndSubRecords();
    EXPECT_NE(copy, order);
    // The copy is now the current record, which lets the client check below read it without
    // another Locate.
    EXPECT_EQ(d.orders->Cur(), copy);
    EXPECT_EQ(d.orders->RecordCount(), 2);
    EXPECT_EQ(d.orders->Client->Value(), client);
    EXPECT_EQ(d.payments->RecordCount(), 1);

    const TIDs copies = Where(d.lines, d.lines->Order, copy);
    // Stops the test here if the number is wrong, since copies[0] and copies[1] are indexed below.
    ASSERT_EQ(copies.size(), 2);
    // The copies are expected in the order of their sources, so the second belongs to line2; the
    // text check confirms it.
    d.lines->Locate(copies[1]);
    EXPECT_EQ(d.lines->Text->Value(), "Завтрак");
    // A single reference between copied lines ends at the copy; a
    // multi-reference keeps the source.
    EXPECT_EQ(d.lines->Related->Value(), copies[0]);
    EXPECT_EQ(d.lines->Others->Value(), TIDs({line1}));
    // The source line must still point to the source line1: redirecting references is for the
    // copies alone.
    d.lines->Locate(line2);
    EXPECT_EQ(d.lines->Related->Value(), line1);

    // One transaction; the copy logged once with its source's name.
    EXPECT_EQ(d.db.Written.size(), size_t(written + 1));
    ASSERT_FALSE(d.db.Log.isEmpty());
    EXPECT_EQ(d.db.Log.last().Action, 2);
    EXPECT_EQ(d.db.Log.last().Record, copy);
    EXPECT_EQ(d.db.Log.last().Details, "Создание копии на основе 15");
    // Both the duplicating state and the update locks must be back at rest, or later edits of the
    // table would still run under them.
    EXPECT_FALSE(d.orders->Duplicating());
    EXPECT_EQ(d.orders->UpdateLockCount(), 0);
}

// A and B own each other. Duplicating A must copy B once, recognise A when it comes round again,
// and close the new circle among the copies.
TEST(DuplicateRecords, OwnerCycleCopiesEachRecordOnce)
{
    FakeDataBase db;
    auto *nodes = db.Add<DupNodes>("Nodes", "N");
    nodes->IncRefCount();
    const TID a = AddRecord(nodes, [&] { nodes->NameField()->SetValue("A"); });
    const TID b = AddRecord(nodes, [&] {
        nodes->NameField()->SetValue("B");
        nodes->Parent->SetValue(a);
    });
    // The circle can be closed only by an edit afterwards, as B had no id yet when A was added.
    EditRecord(nodes, a, [&] { nodes->Parent->SetValue(b); });

    nodes->Locate(a);
    const TID copyA = nodes->DuplicateCurrentAndSubRecords();
    // Two sources and two copies; a higher count would mean that the circle was walked more than
    // once.
    EXPECT_EQ(nodes->RecordCount(), 4);
    nodes->Locate(copyA);
    const TID copyB = nodes->Parent->Value();
    EXPECT_NE(copyB, b);
    ASSERT_TRUE(nodes->Locate(copyB));
    EXPECT_EQ(nodes->NameField()->Value(), "B");
    // The copy of B leads back to the copy of A and not to A itself, so the two circles share no
    // record.
    EXPECT_EQ(nodes->Parent->Value(), copyA);
    nodes->DecRefCount();
}

// Merges the first id into the second: b disappears and a takes over its references, contact,
// notes and files. The data holds the awkward cases, namely a list with both ids and file names
// that are already taken.
TEST(UniteRecords, ClientBIntoA)
{
    TestFolder folder;
    DupDataBase d;
    d.db.FilesPath = folder.path() + u'/';
    const TID a = AddRecord(d.clients, [&] {
        d.clients->NameField()->SetValue("Иванов");
        d.clients->Notes()->SetValue("Постоянный");
    });
    const TID b = AddRecord(d.clients, [&] {
        d.clients->NameField()->SetValue("Иванов И.");
        d.clients->Notes()->SetValue("Просит тихий номер");
    });
    const TID other = AddRecord(d.clients, [&] { d.clients->NameField()->SetValue("Петров"); });
    const TID orderB = AddRecord(d.orders, [&] {
        d.orders->Key->SetValue("1");
        d.orders->Client->SetValue(b);
        // Replacing b by a here would give {a, a}; the merge must leave a single a.
        d.orders->Guests->SetValue({a, b});
    });
    const TID orderB2 = AddRecord(d.orders, [&] {
        d.orders->Key->SetValue("2");
        d.orders->Client->SetValue(other);
        // Here a is not yet in the list, so it takes the place of b and the order is kept: {b,
        // other} becomes {a, other}.
        d.orders->Guests->SetValue({b, other});
    });
    const TID contact = AddRecord(d.contacts, [&] {
        d.contacts->Client->SetValue(b);
        d.contacts->NameField()->SetValue("Жена");
    });
    const QString files = d.db.AttachedFilesPath(d.clients);
    QDir().mkpath(files);
    // The contract can simply change its prefix. The passport of b meets both "-passport.jpg" and
    // "-passport 1.jpg" under a, so the next free name is "-passport 2.jpg".
    for (const QString &name : QStringList{a + "-passport.jpg", b + "-passport.jpg",
                                           b + "-contract.pdf", a + "-passport 1.jpg"}) {
        QFile f(files + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each file contains its original name, so its content still tells where it came from
        // after a renaming.
        f.write(name.toUtf8());
    }
    const qsizetype written = d.db.Written.size();

    d.clients->UniteRecords(b, a, false);

    EXPECT_EQ(d.db.Written.size(), size_t(written + 1));
    EXPECT_FALSE(d.clients->Locate(b));
    EXPECT_EQ(d.clients->RecordCount(), 2);
    d.orders->Locate(orderB);
    EXPECT_EQ(d.orders->Client->Value(), a);
    EXPECT_EQ(d.orders->Guests->Value(), TIDs({a}));
    d.orders->Locate(orderB2);
    EXPECT_EQ(d.orders->Client->Value(), other);
    EXPECT_EQ(d.orders->Guests->Value(), TIDs({a, other}));
    // The sub-record moved, not deleted.
    ASSERT_TRUE(d.contacts->Locate(contact));
    EXPECT_EQ(d.contacts->Client->Value(), a);
    d.clients->Locate(a);
    // The target's notes come first and the source's follow on a new line, so neither text is
    // lost.
    EXPECT_EQ(d.clients->Notes()->Value(), "Постоянный\r\nПросит тихий номер");

    // Sorted by name, a space comes before a dot, which puts "passport 1" and "passport 2" ahead
    // of "passport.jpg".
    QStringList names = QDir(files).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names, QStringList({a + "-contract.pdf", a + "-passport 1.jpg",
                                  a + "-passport 2.jpg", a + "-passport.jpg"}));
    QFile moved(files + a + "-passport 2.jpg");
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QString(b + "-passport.jpg").toUtf8());
}

// A record cannot be merged into itself, and both ids must exist. Each refusal has to come before
// anything is written; in the first case deleting the source would delete the target as well.
TEST(UniteRecords, RefusedBeforeAnyChange)
{
    DupDataBase d;
    const TID a = AddRecord(d.clients, [&] { d.clients->NameField()->SetValue("А"); });
    const qsizetype written = d.db.Written.size();
    EXPECT_ANY_THROW(d.clients->UniteRecords(a, a, false));
    EXPECT_ANY_THROW(d.clients->UniteRecords("missing", a, false));
    EXPECT_ANY_THROW(d.clients->UniteRecords(a, "missing", false));
    EXPECT_EQ(d.db.Written.size(), size_t(written));
    EXPECT_TRUE(d.clients->Locate(a));
}

namespace
{

// What a failed unite must leave as it was: every record's values and the
// attached files.
struct UniteSnapshot {
    QStringList Records;
    QStringList Files;
    bool operator==(const UniteSnapshot &) const = default;
};

// Turns each record into one line made of table name, id and the text of its data fields, so that
// a difference shows up readably in a failed check. It moves the current record of every table it
// reads. Files are compared by name, not by content.
UniteSnapshot TakeUniteSnapshot(DupDataBase &d, const QString &AFiles)
{
    UniteSnapshot s;
    for (TTlmTable *table : std::as_const(d.all))
        for (const TID &id : table->CollectAll()) {
            table->Locate(id);
            QString line = table->TableName() + u' ' + id;
            for (int i = 0; i < table->DataFieldCount(); ++i)
                line += u'|' + table->DataFields(i)->AsVariant().ToText();
            s.Records << line;
        }
    s.Files = QDir(AFiles).entryList(QDir::Files, QDir::Name);
    return s;
}

} // namespace

// A unite that fails at any step (a record that cannot be deleted, a file
// that cannot be renamed) leaves both records, every reference and every
// file as they were, and writes no transaction.
TEST(UniteRecords, AFailureAtAnyStepLeavesEverythingAsItWas)
{
    // An unscoped enum prints as a number in the failure messages: 0 is the deletion, 1 the
    // renaming.
    enum Step { DeletingTheSource, RenamingAFile };
    for (Step step : {DeletingTheSource, RenamingAFile}) {
        TestFolder folder;
        DupDataBase d;
        d.db.FilesPath = folder.path() + u'/';
        const TID a = AddRecord(d.clients, [&] {
            d.clients->NameField()->SetValue("Иванов");
            d.clients->Notes()->SetValue("Постоянный");
        });
        const TID b = AddRecord(d.clients, [&] {
            d.clients->NameField()->SetValue("Иванов И.");
            d.clients->Notes()->SetValue("Просит тихий номер");
        });
        AddRecord(d.orders, [&] {
            d.orders->Key->SetValue("1");
            d.orders->Client->SetValue(b);
            d.orders->Guests->SetValue({a, b});
        });
        AddRecord(d.contacts, [&] {
            d.contacts->Client->SetValue(b);
            d.contacts->NameField()->SetValue("Жена");
        });
        const QString files = d.db.AttachedFilesPath(d.clients);
        QDir().mkpath(files);
        // The second file's new name would be two bytes too long for the
        // file system: " 1" is added, as the target already has that name.
        const QString longName = QString(250 - b.toUtf8().size(), u'x') + ".jpg";
        // The long name takes 255 bytes: the id of b, a dash, the filler that brings id and filler
        // to 250, and ".jpg". With an id of equal length for a, the new name is 255 bytes too, and
        // adding " 1" makes 257, beyond the usual limit of 255.
        QStringList names{b + "-a.pdf", b + "-" + longName};
        // Without this file the long name is free under a and needs no number, so in the other
        // step the deletion is what fails.
        if (step == RenamingAFile)
            names << a + "-" + longName;
        for (const QString &name : names) {
            QFile f(files + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
            f.write(name.toUtf8());
        }
        // Switched on after the setup and before the snapshot, so both snapshots are taken under
        // the same conditions.
        d.clients->FailDeleting = step == DeletingTheSource;
        const UniteSnapshot before = TakeUniteSnapshot(d, files);
        const qsizetype written = d.db.Written.size();

        EXPECT_ANY_THROW(d.clients->UniteRecords(b, a, false)) << step;

        const UniteSnapshot after = TakeUniteSnapshot(d, files);
        EXPECT_EQ(after.Records, before.Records) << step;
        EXPECT_EQ(after.Files, before.Files) << step;
        EXPECT_EQ(d.db.Written.size(), size_t(written)) << step;
        EXPECT_EQ(d.db.TransactionLevel, 0) << step;
        // Besides the data, the tables' working state must be restored: a forgotten edit mode or
        // lock would disturb the next operation.
        for (TTlmTable *table : std::as_const(d.all)) {
            EXPECT_FALSE(table->IsEditing() || table->IsInserting()) << step;
            EXPECT_EQ(table->UpdateLockCount(), 0) << step;
        }
        // The next unite, once nothing fails, goes through.
        d.clients->FailDeleting = false;
        // Removing the target's file frees the 255-byte name, so no number has to be added. The
        // unbraced if and else are fine here, as gtest's macros are built to stand as single
        // statements.
        if (step == RenamingAFile)
            ASSERT_TRUE(QFile::remove(files + a + "-" + longName));
        else
            ASSERT_TRUE(QFile::remove(files + b + "-" + longName));
        // Repeating the same call shows that the failed attempt left nothing behind that blocks a
        // later one.
        d.clients->UniteRecords(b, a, false);
        EXPECT_FALSE(d.clients->Locate(b)) << step;
        EXPECT_EQ(d.db.Written.size(), size_t(written + 1)) << step;
        EXPECT_TRUE(QFile::exists(files + a + "-a.pdf")) << step;
    }
}

// Copies records between two tables that stand outside any database. The ids are carried over, so
// the id x taken from the source finds its record in the target, and references between the
// records stay meaningful.
TEST(CopyRecords, KeepsIdentifiers)
{
    DupNodes source, target;
    source.CreateIndependent({});
    target.CreateIndependent({});
    source.IncRefCount();
    target.IncRefCount();
    const TID x = AddRecord(&source, [&] { source.NameField()->SetValue("X"); });
    AddRecord(&source, [&] {
        source.NameField()->SetValue("Y");
        source.Parent->SetValue(x);
    });
    target.CopyRecords(&source);
    EXPECT_EQ(target.CollectAll(), source.CollectAll());
    target.Locate(x);
    EXPECT_EQ(target.NameField()->Value(), "X");
    source.DecRefCount();
    target.DecRefCount();
}

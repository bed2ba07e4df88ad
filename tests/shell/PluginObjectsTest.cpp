// The objects plug-ins see, called through the C function table exactly as a
// plug-in calls them: names, transactions, rights, values, search and fields.
#include "PluginTestDataBase.h"
#include "shell/plugins/unPluginTlmObjects.h"

#include <gtest/gtest.h>

using namespace plugin;

namespace {

// Drives the plug-in function table against a temporary database and checks each answer twice
// where it matters: through the handles a plug-in holds, and in the engine's own tables. The
// fixture owns the database, one database handle and every table handle it hands out. Its helpers
// fold result codes into texts, so a test compares one string for success and failure alike.
// Changes go between Begin and End, and values are read back through Value. Tests that need other
// rights install a session for their own scope, and one test destroys the database early while
// handles are still held.
class PluginObjects : public ::testing::Test
{
protected:
    // Members are constructed before this body runs, so m_data has already built the database when
    // its handle is asked for.
    PluginObjects() { m_db = NewDataBase(); }
    ~PluginObjects() override
    {
        // Levels a failed test left open are ended while the database still exists. After this
        // body the members go in reverse order: the table handles are released first and m_data
        // goes last.
        EndPluginTransactions();
        Api().Release(m_db);
    }

    // An unknown name is a success with a null table, not an error, so the expectation on TLM_OK
    // holds for it too. The handle stays valid until the fixture ends; callers must not release
    // it.
    TlmTable *Table(const char *AName)
    {
        TlmTable *table = nullptr;
        EXPECT_EQ(Api().DataBaseGetTableByName(m_db, AName, &table), TLM_OK) << AName;
        // unique_ptr skips its deleter for null, so the entry of an unknown table releases
        // nothing.
        m_tables.push_back(std::unique_ptr<TlmTable, void (*)(TlmTable *)>(
            table, [](TlmTable *t) { Api().Release(t); }));
        return table;
    }
    // A failed ASSERT leaves only this helper; the calling test runs on with no transaction open.
    void Begin() { ASSERT_EQ(Api().DataBaseBeginTransaction(m_db), TLM_OK) << Error().toStdString(); }
    void End() { ASSERT_EQ(Api().DataBaseEndTransaction(m_db), TLM_OK) << Error().toStdString(); }
    // Returns the new record's ID, or "!" and the error, so a leading "!" is how tests recognise a
    // refusal.
    QString Append(TlmTable *ATable)
    {
        char *id = nullptr;
        return Text(Api().TableAppend(ATable, &id), id);
    }
    // Empty means success. A failure gives the bare error without the "!" that Append and Value
    // put before it.
    QString SetText(TlmTable *ATable, const QString &AID, const char *AField, const char *AText)
    {
        const TlmValue value = TextValue(AText);
        if (Api().TableSetValue(ATable, AID.toUtf8().constData(), AField, &value) != TLM_OK)
            return Error();
        return QString();
    }
    // The value as text (texts themselves, numbers as digits), "!" and the
    // error after a failure.
    QString Value(TlmTable *ATable, const QString &AID, const char *AField)
    {
        // Zeroed first, then filled by the call. A type not handled below, such as TLM_NULL,
        // leaves the text empty.
        TlmValue value{};
        if (Api().TableGetValue(ATable, AID.toUtf8().constData(), AField, &value) != TLM_OK)
            return QStringLiteral("!") + Error();
        QString text;
        if (value.Type == TLM_TEXT)
            text = QString::fromUtf8(value.As.Text);
        else if (value.Type == TLM_BOOLEAN)
            text = value.As.Boolean ? QStringLiteral("true") : QStringLiteral("false");
        else if (value.Type == TLM_INTEGER)
            text = QString::number(value.As.Integer);
        // The text was copied into a QString above, as the value's own memory must not be read
        // after this. Freeing also sets the type back to TLM_NULL, which is checked on every read.
        Api().FreeValue(&value);
        EXPECT_EQ(value.Type, TLM_NULL);
        return text;
    }
    // Opens and ends its own transaction, so the room is already written when the ID is returned
    // and the caller needs a Begin of its own for further edits.
    QString AddRoom(const char *AName)
    {
        Begin();
        TlmTable *rooms = Table("Objects");
        const QString id = Append(rooms);
        EXPECT_EQ(SetText(rooms, id, "NAME", AName), QString());
        End();
        return id;
    }

    PluginTestDataBase m_data;
    TlmDataBase *m_db = nullptr;
    std::vector<std::unique_ptr<TlmTable, void (*)(TlmTable *)>> m_tables;
};

} // namespace

// The engine's table is called "Rooms", yet both names find it and it reports itself as "Objects";
// "RoomTypes" likewise answers as "ObjectTypes".
TEST_F(PluginObjects, RoomTablesGoByThePluginNames)
{
    for (const char *name : {"Objects", "Rooms"}) {
        TlmTable *table = Table(name);
        ASSERT_NE(table, nullptr) << name;
        char *text = nullptr;
        EXPECT_EQ(Text(Api().TableGetName(table, &text), text), "Objects") << name;
    }
    char *text = nullptr;
    EXPECT_EQ(Text(Api().TableGetName(Table("RoomTypes"), &text), text), "ObjectTypes");
    EXPECT_NE(Table("ObjectTypes"), nullptr);
    EXPECT_EQ(Table("Nothing"), nullptr);

    int32_t count = 0;
    EXPECT_EQ(Api().DataBaseGetTableCount(m_db, &count), TLM_OK);
    EXPECT_EQ(count, m_data.db->TableCount());
    Held<TlmTable> none;
    // Indexes run from 0 to count - 1, so count itself is the first one refused.
    EXPECT_EQ(Api().DataBaseGetTable(m_db, count, &none), TLM_FAILED);
    EXPECT_EQ(Error(), QStringLiteral("Invalid table index: %1").arg(count));
}

TEST_F(PluginObjects, ChangesNeedAnOpenTransaction)
{
    TlmTable *rooms = Table("Objects");
    EXPECT_EQ(Append(rooms), "!Database transaction is not started to edit Objects");
    const QString id = AddRoom("Синий");
    EXPECT_EQ(SetText(rooms, id, "NAME", "Зелёный"),
              "Database transaction is not started to edit Objects");
    EXPECT_EQ(Value(rooms, id, "NAME"), "Синий");
    // Just the room from AddRoom: the refused Append left no record behind.
    EXPECT_EQ(m_data.Rooms()->RecordCount(), 1);
    // The change was written as a transaction of its own.
    EXPECT_EQ(m_data.db->Transaction(), nullptr);
    EXPECT_GE(m_data.db->TransactionCount(), 1);
}

TEST_F(PluginObjects, EndWithoutBeginIsRefusedAndLeftLevelsAreEnded)
{
    EXPECT_EQ(Api().DataBaseEndTransaction(m_db), TLM_FAILED);
    EXPECT_EQ(Error(), "Database transaction is not started");
    Begin();
    Begin();
    TlmTable *rooms = Table("Objects");
    EXPECT_FALSE(Append(rooms).startsWith(u'!'));
    // Begin nests: two calls give level 2, and a single EndPluginTransactions takes it to 0 and
    // closes the engine's transaction.
    EXPECT_EQ(PluginTransactionLevel(), 2);
    EndPluginTransactions();
    EXPECT_EQ(PluginTransactionLevel(), 0);
    EXPECT_EQ(m_data.db->Transaction(), nullptr);
}

TEST_F(PluginObjects, PasswordsReadAsStars)
{
    TlmTable *users = Table("Users");
    Begin();
    const QString id = Append(users);
    EXPECT_EQ(SetText(users, id, "PASSWORD", "secret"), QString());
    EXPECT_EQ(SetText(users, id, "LOGIN", "admin"), QString());
    End();
    EXPECT_EQ(Value(users, id, "PASSWORD"), "******");
    EXPECT_EQ(Value(users, id, "LOGIN"), "admin");
}

TEST_F(PluginObjects, TheLogIsNeverWritable)
{
    TlmTable *log = Table("Log");
    // Each flag starts at the opposite of the expected answer, so a call that leaves it untouched
    // fails the test.
    TlmBool writable = 1, readable = 0;
    EXPECT_EQ(Api().TableGetHasWriteAccess(log, &writable), TLM_OK);
    EXPECT_EQ(Api().TableGetHasReadAccess(log, &readable), TLM_OK);
    EXPECT_EQ(writable, 0);
    EXPECT_EQ(readable, 1);
    // With a transaction open, the refusal can't come from a missing one.
    Begin();
    EXPECT_TRUE(Append(log).startsWith(u'!'));
    End();
    EXPECT_EQ(m_data.db->TableByName(QStringLiteral("Log"), false)->RecordCount(), 0);
}

TEST_F(PluginObjects, TheUserRightsHoldForEveryCall)
{
    const QString id = AddRoom("Синий");
    TlmTable *rooms = Table("Objects");
    PluginTestSession session(*m_data.db);
    // The session compares engine table names, so the denied name is "Rooms" although the plug-in
    // asks for "Objects".
    session.DeniedRead << QStringLiteral("Rooms");
    session.DeniedWrite << QStringLiteral("Rooms");
    // The lists are filled after the session was installed; Apply makes the tables take the new
    // rights. The handle fetched earlier must obey them as well.
    session.Apply();
    TlmBool result = 1;
    EXPECT_EQ(Api().TableGetHasReadAccess(rooms, &result), TLM_OK);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Value(rooms, id, "NAME").startsWith(u'!'));
    int32_t count = -1;
    EXPECT_EQ(Api().TableGetRecordCount(rooms, &count), TLM_FAILED);
    EXPECT_EQ(Api().TableLocate(rooms, id.toUtf8().constData(), &result), TLM_FAILED);
    Begin();
    EXPECT_TRUE(Append(rooms).startsWith(u'!'));
    EXPECT_FALSE(SetText(rooms, id, "NAME", "Красный").isEmpty());
    EXPECT_EQ(Api().TableDelete(rooms, id.toUtf8().constData()), TLM_FAILED);
    End();
    EXPECT_EQ(m_data.Rooms()->RecordCount(), 1);
}

TEST_F(PluginObjects, LocateEx)
{
    const QString blue = AddRoom("Синий");
    TlmTable *rooms = Table("Objects");
    const TlmValue names[] = {TextValue("NAME"), TextValue("ID")};
    const TlmValue other[] = {TextValue("Красный")};
    auto array = [](const TlmValue *AItems, int ACount) {
        TlmValue value{};
        value.Type = TLM_ARRAY;
        value.Count = ACount;
        value.As.Items = AItems;
        return value;
    };
    // TextValue stores only the pointer, so the bytes need a named owner that outlives the loop.
    const QByteArray blueID = blue.toUtf8();
    const TlmValue blueValues[] = {TextValue("Синий"), TextValue(blueID.constData())};
    // Names and values must both be arrays of equal length: two names with one value fail, and so
    // does a plain text in place of the array. A search that finds nothing succeeds with an empty
    // ID. The last case must match NAME and ID together.
    struct Case {
        TlmValue Names, Values;
        QString Expected;
    } cases[] = {
        {array(names, 2), array(blueValues, 1), QStringLiteral("!Invalid params for LocateEx in Objects")},
        {array(names, 1), TextValue("Синий"), QStringLiteral("!Invalid params for LocateEx in Objects")},
        {array(names, 1), array(other, 1), QString()},
        {array(names, 2), array(blueValues, 2), blue},
    };
    for (const Case &c : cases) {
        char *id = nullptr;
        EXPECT_EQ(Text(Api().TableLocateEx(rooms, &c.Names, &c.Values, &id), id), c.Expected);
    }
    char *id = nullptr;
    const TlmValue name = TextValue("Синий");
    EXPECT_EQ(Text(Api().TableLocateByField(rooms, "NAME", &name, &id), id), blue);
}

TEST_F(PluginObjects, PriorAndLastIdentifiers)
{
    const QString first = AddRoom("Первый");
    const QString second = AddRoom("Второй");
    TlmTable *rooms = Table("Objects");
    char *id = nullptr;
    // The first record has no prior one: success with an empty text, unlike the unknown ID below,
    // which is an error.
    EXPECT_EQ(Text(Api().TableGetPriorID(rooms, first.toUtf8().constData(), &id), id), QString());
    EXPECT_EQ(Text(Api().TableGetPriorID(rooms, second.toUtf8().constData(), &id), id), first);
    EXPECT_EQ(Text(Api().TableGetLastID(rooms, &id), id), second);
    EXPECT_EQ(Text(Api().TableGetPriorID(rooms, "NOPE", &id), id), "!Record NOPE not found in Objects");
    TlmBool found = 0;
    EXPECT_EQ(Api().TableLocate(rooms, second.toUtf8().constData(), &found), TLM_OK);
    EXPECT_EQ(found, 1);
}

TEST_F(PluginObjects, OnlyFieldsWithAMacroNameAreSeen)
{
    TlmTable *rooms = Table("Objects");
    int32_t count = 0;
    ASSERT_EQ(Api().TableGetFieldCount(rooms, &count), TLM_OK);
    // ID, NAME, PHONE, KIND and UPPER; the full-number flag has no macro name.
    EXPECT_EQ(count, 5);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // Declared inside the loop, so each field is given back before the next one is fetched.
        Held<TlmField> field;
        ASSERT_EQ(Api().TableGetField(rooms, i, &field), TLM_OK);
        char *name = nullptr;
        names << Text(Api().FieldGetName(field, &name), name);
    }
    EXPECT_EQ(names, QStringList({"ID", "NAME", "PHONE", "KIND", "UPPER"}));
    Held<TlmField> beyond, byCaption, empty;
    EXPECT_EQ(Api().TableGetField(rooms, count, &beyond), TLM_FAILED);
    EXPECT_EQ(Error(), QStringLiteral("Invalid field index: 5"));
    EXPECT_EQ(Api().TableGetFieldByCaption(rooms, "Телефон", &byCaption), TLM_OK);
    ASSERT_NE(byCaption.get(), nullptr);
    // An empty caption matches no field and is answered with success and null.
    EXPECT_EQ(Api().TableGetFieldByCaption(rooms, "", &empty), TLM_OK);
    EXPECT_EQ(empty.get(), nullptr);
}

TEST_F(PluginObjects, SetValueRefusesIdentifiersAndCalculatedFields)
{
    const QString id = AddRoom("Синий");
    TlmTable *rooms = Table("Objects");
    Begin();
    EXPECT_EQ(SetText(rooms, id, "ID", "X"), "Can't change ID in Objects");
    EXPECT_EQ(SetText(rooms, id, "UPPER", "X"),
              "Can't change UPPER in Objects - it is calculated or lookup field");
    EXPECT_EQ(SetText(rooms, id, "NOPE", "X"), "Field NOPE is not found in Objects");
    EXPECT_EQ(SetText(rooms, "NOPE", "NAME", "X"), "Record NOPE not found in Objects");
    // A phone's full-number flag follows whether a number was given.
    EXPECT_EQ(SetText(rooms, id, "PHONE", "+7 900 000-00-00"), QString());
    End();
    // The flag has no macro name and can't be reached through the plug-in calls, so it is read
    // from the engine's table, which must first be positioned on the record.
    PluginRoomsTable *table = m_data.Rooms();
    ASSERT_TRUE(table->Locate(id));
    EXPECT_TRUE(table->PhoneFull->Value());
    Begin();
    EXPECT_EQ(SetText(rooms, id, "PHONE", ""), QString());
    End();
    ASSERT_TRUE(table->Locate(id));
    EXPECT_FALSE(table->PhoneFull->Value());
    EXPECT_EQ(Value(rooms, id, "UPPER"), "СИНИЙ");
}

TEST_F(PluginObjects, EnumerationFields)
{
    TlmTable *rooms = Table("Objects");
    Held<TlmField> kind, name;
    ASSERT_EQ(Api().TableGetFieldByName(rooms, "KIND", &kind), TLM_OK);
    ASSERT_EQ(Api().TableGetFieldByName(rooms, "NAME", &name), TLM_OK);
    TlmValue ids{};
    ASSERT_EQ(Api().FieldGetEnumIDs(kind, &ids), TLM_OK);
    ASSERT_EQ(ids.Type, TLM_ARRAY);
    ASSERT_EQ(ids.Count, 2);
    // The second ID is 2, the item set inactive: inactive items are still listed and keep their
    // caption.
    EXPECT_EQ(ids.As.Items[1].As.Integer, 2);
    Api().FreeValue(&ids);
    char *caption = nullptr;
    EXPECT_EQ(Text(Api().FieldGetEnumItemCaption(kind, 2, &caption), caption), "Койка");
    TlmBool active = 1;
    EXPECT_EQ(Api().FieldGetEnumItemActive(kind, 2, &active), TLM_OK);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(Text(Api().FieldGetEnumItemCaption(kind, 7, &caption), caption),
              "!Value \"7\" not found in enum field KIND");
    EXPECT_EQ(Api().FieldGetEnumIDs(name, &ids), TLM_FAILED);
    EXPECT_EQ(Error(), "Field NAME is not enum");
}

TEST_F(PluginObjects, ObjectsOutliveTheDataBase)
{
    TlmTable *rooms = Table("Objects");
    Held<TlmField> name;
    ASSERT_EQ(Api().TableGetFieldByName(rooms, "NAME", &name), TLM_OK);
    // Destroys the database while the fixture and this test still hold handles to it, its table
    // and a field. Each must answer with an error of its own, and all are released later without a
    // database.
    m_data.db.reset();
    int32_t count = 0;
    EXPECT_EQ(Api().DataBaseGetTableCount(m_db, &count), TLM_FAILED);
    EXPECT_EQ(Error(), "Database is not created");
    EXPECT_EQ(Api().TableGetRecordCount(rooms, &count), TLM_FAILED);
    EXPECT_EQ(Error(), "Table Objects is not created");
    char *caption = nullptr;
    EXPECT_EQ(Text(Api().FieldGetCaption(name, &caption), caption),
              "!Table for field NAME is not created");
    // The modules need no database, their state does.
    EXPECT_EQ(Api().DataBaseGetModuleCount(m_db, &count), TLM_OK);
    EXPECT_GT(count, 0);
    Held<TlmModule> module;
    ASSERT_EQ(Api().DataBaseGetModule(m_db, 0, &module), TLM_OK);
    TlmBool enabled = 0;
    EXPECT_EQ(Api().ModuleGetEnabled(module, &enabled), TLM_FAILED);
    EXPECT_EQ(Error(), "Database is not created");
}

TEST_F(PluginObjects, HandlesOfAnotherKindAreRefused)
{
    TlmTable *rooms = Table("Objects");
    int32_t count = 0;
    // The cast gets a table handle past the compiler, so the kind has to be checked at run time.
    EXPECT_EQ(Api().DataBaseGetTableCount(reinterpret_cast<TlmDataBase *>(rooms), &count),
              TLM_FAILED);
    EXPECT_EQ(Error(), "Invalid object");
    // The application object is never freed.
    Api().Release(PluginAppHandle());
    char *name = nullptr;
    // Asked after the Release above, so the right name shows that the handle still works.
    EXPECT_EQ(Text(Api().AppGetAppName(PluginAppHandle(), &name), name), "Tellomar");
}

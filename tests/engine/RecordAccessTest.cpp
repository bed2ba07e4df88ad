/*
 * Checks who may read, change or delete a record when the user's rights carry restrictions by
 * owner, creation date, marks or period. The fixture installs a RestrictedSession as the table
 * session and fills a documents table whose records differ in age, owner and marks. A test changes
 * the session, calls UpdateAccessByUser on the table so that the change takes effect, locates a
 * record and asks the check about that current record. The checks either return false or raise an
 * exception with the reason, depending on their flag. Creation-date windows are also tested alone,
 * without a session.
 */
#include "RestrictedSession.h"
#include "TlmTableFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmUserSession.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace
{

// Documents with creation moment, owners and marks; the class's own check
// refuses the record Hidden.
class DocsTable : public TTlmTable
{
public:
    // Empty means that the class check passes all records, so tests that leave it unset see the
    // session's restrictions alone.
    TID Hidden;
    bool CurrentCheckReadAccessEx() override { return Hidden.isEmpty() || Cur() != Hidden; }

protected:
    void CreateFields() override { AddNameField(); }
};

// A table without creation fields or "ActualFrom".
class PlainTable : public TTlmTable, public TTlmRecordAccessHooks
{
public:
    // The answers of the two hooks, switched by the test while the table is in use. Both start as
    // true, so the hooks refuse nothing until told to.
    bool PeriodAnswer = true;
    bool OwnedAnswer = true;

protected:
    void CreateFields() override { AddNameField(); }
    bool CurrentReadAccessByPeriod(const TAccessItemAddits &) override { return PeriodAnswer; }
    // The standard answer comes in as AStandard, and the hook can only narrow it: true stays true
    // while OwnedAnswer holds, and false can't be turned into true.
    bool CurrentIsOwnedByUser(bool AStandard) override { return AStandard && OwnedAnswer; }
};

class RecordAccessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The class of marks tables is set before Docs is added with etoUseMarksTable, because
        // Docs->MarksTable() is asked for right after.
        TTlmCustomTable::SetMarksTableClass(TableCreatorOf<MarksTestTable>());
        SetTableUserSession(&Session);
        Docs =
            Data.db.Add<DocsTable>(QStringLiteral("Docs"), QStringLiteral("D"),
                                   etoRecordsOwning | etoUseAccessCanRestrictBy | etoUseMarksTable);
        Marks = Docs->MarksTable();
        // The tables stay in use from here to TearDown, which gives back one reference for each
        // taken. A table that a test adds itself, such as Plain, is counted by that test.
        Docs->IncRefCount();
        Marks->IncRefCount();
        Data.persons->IncRefCount();
        Ann = Add(Data.persons, QStringLiteral("Анна"));
        Bob = Add(Data.persons, QStringLiteral("Борис"));
        Red = Add(Marks, QStringLiteral("Красная"));
        Blue = Add(Marks, QStringLiteral("Синяя"));
    }
    void TearDown() override
    {
        Data.persons->DecRefCount();
        Marks->DecRefCount();
        Docs->DecRefCount();
        // The session is a member of the fixture while the pointer to it is global, so the pointer
        // has to be cleared before the fixture is destroyed.
        SetTableUserSession(nullptr);
        TTlmCustomTable::SetMarksTableClass(nullptr);
    }

    // AFill runs after the name is set and inside the same insertion, so it can set further
    // fields, or the name again, before the record is saved.
    TID Add(TTlmTable *ATable, const QString &AName, const std::function<void()> &AFill = {})
    {
        return AddRecord(ATable, [&] {
            ATable->NameField()->SetValue(AName);
            if (AFill)
                AFill();
        });
    }
    // The age is counted back from today: 0 is a document made today, 6 one made six days ago. The
    // creation date is written explicitly, since a new record could not otherwise be old.
    TID AddDoc(int ADaysAgo, const TID &AOwner, const TIDs &AMarks = {})
    {
        return Add(Docs, QStringLiteral("Doc"), [&] {
            Docs->CreateDateTime()->Date()->SetValue(LocalDateToday() - ADaysAgo);
            Docs->OwnerEmployee()->ID()->SetValue(AOwner);
            Docs->Marks()->SetValue(AMarks);
        });
    }
    bool CanRead(TTlmTable *ATable, const TID &AID)
    {
        // Rights are taken over by the table here and not at the check itself, so each call first
        // picks up what the test has just put into the session.
        ATable->UpdateAccessByUser();
        EXPECT_TRUE(ATable->Locate(AID));
        // The check looks at the current record, hence the Locate before it. With false it answers
        // by its result and does not raise.
        return CurrentCheckReadAccess(ATable, false);
    }

    ClientsDataBase Data;
    RestrictedSession Session;
    DocsTable *Docs = nullptr;
    TTlmTable *Marks = nullptr;
    TID Ann, Bob, Red, Blue;
};

} // namespace

TEST(RecordAccessWindowTest, CreationDateWindows)
{
    const TDateTime today = DateFromQDate({2024, 3, 31});
    struct Case {
        int code;
        QDate start;
    };
    // The first day of a window still belongs to it. Counted from 31 March 2024, code 8 starts on
    // the 25th, which makes seven days with today, and code 1 on the 2nd, which makes thirty. Code
    // 10 goes back six months and lands on 30 September, as that month has no 31st; code 11 goes
    // back a year, and code 3 starts on the day itself.
    const Case cases[] = {
        {1, {2024, 3, 2}},   {8, {2024, 3, 25}}, {10, {2023, 9, 30}},
        {11, {2023, 3, 31}}, {3, {2024, 3, 31}},
    };
    // The added 0.75 is a time of 18:00. The start must come out as a whole date, or documents
    // made earlier on the first day would drop out.
    for (const Case &c : cases)
        EXPECT_EQ(QDateFromDate(CreateDateWindowStart(c.code, today + 0.75)), c.start) << c.code;
    // Code 0 sets no window, and a start of 0 lies before the creation dates in use.
    EXPECT_EQ(CreateDateWindowStart(0, today), 0);
    // A year back from 29 February there is no such day, so the start moves to the 28th.
    EXPECT_EQ(QDateFromDate(CreateDateWindowStart(11, DateFromQDate({2024, 2, 29}))),
              QDate(2023, 2, 28));
}

TEST_F(RecordAccessTest, RestrictionsOfTheReadRight)
{
    // Six and seven days lie on the two sides of the border of window 8: today and the six days
    // before it are inside, the seventh is out.
    const TID sixDays = AddDoc(6, Bob);
    const TID sevenDays = AddDoc(7, Bob);
    const TID annsOld = AddDoc(40, Ann, {Blue});
    const TID bobsRed = AddDoc(0, Bob, {Red});
    Session.Employee = Ann;
    struct Case {
        const char *name;
        TAccessItemAddits addits;
        TID record;
        bool expected;
    };
    TAccessItemAddits lastWeek;
    lastWeek.CreateDateOnly = 8;
    TAccessItemAddits own;
    own.OwnerOnly = true;
    // Starts as a copy of the owner restriction, so the one difference between the two cases is
    // the alternative mark that lets Bob's red document through to Ann.
    TAccessItemAddits ownOrRed = own;
    ownOrRed.OrMarks = {Red};
    TAccessItemAddits redOnly;
    redOnly.MarkOnly = Red;
    TAccessItemAddits notBlue;
    notBlue.ExceptMark = Blue;
    const Case cases[] = {
        {"none", {}, sevenDays, true},
        {"6 days ago", lastWeek, sixDays, true},
        {"7 days ago", lastWeek, sevenDays, false},
        {"own", own, annsOld, true},
        {"other's", own, sixDays, false},
        {"other's with an or-mark", ownOrRed, bobsRed, true},
        {"required mark present", redOnly, bobsRed, true},
        {"required mark missing", redOnly, annsOld, false},
        {"excluded mark", notBlue, annsOld, false},
        {"excluded mark absent", notBlue, bobsRed, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session.Read = c.addits;
        EXPECT_EQ(CanRead(Docs, c.record), c.expected);
    }
    // The unrestricted session passes everything.
    Session.Read = own;
    // The same document was refused to Ann as "other's" in the loop, with the same restriction.
    // Only the session's mode has changed.
    Session.God = true;
    EXPECT_TRUE(CanRead(Docs, sixDays));
}

// Where the table may be read and no restriction applies (none given, or
// the unrestricted session), every record's read check is the class's own
// check alone, which a pass over many records may ask instead; with a
// restriction or without the right it is not.
TEST_F(RecordAccessTest, WithoutRestrictionsTheReadCheckIsTheClassCheckAlone)
{
    const TIDs docs{AddDoc(6, Bob), AddDoc(40, Ann, {Blue}), AddDoc(0, Bob, {Red}),
                    AddDoc(3, Ann)};
    // One document is refused by the class's own check. Without it both sides of the comparison
    // below would be true for each record, and a check that skipped the class would go unnoticed.
    Docs->Hidden = docs[2];
    Session.Employee = Ann;
    TAccessItemAddits own;
    own.OwnerOnly = true;
    TAccessItemAddits lastWeek;
    lastWeek.CreateDateOnly = 8;
    struct Case {
        const char *name;
        bool right;
        TAccessItemAddits addits;
        bool god;
        bool classCheckOnly;
    };
    const Case cases[] = {
        {"no restriction", true, {}, false, true},
        {"no restriction, unrestricted session", true, {}, true, true},
        {"own records, unrestricted session", true, own, true, true},
        {"own records", true, own, false, false},
        {"the last week", true, lastWeek, false, false},
        {"without the right", false, {}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session.ReadRight = c.right;
        Session.Read = c.addits;
        Session.God = c.god;
        Docs->UpdateAccessByUser();
        EXPECT_EQ(ReadAccessIsClassCheckOnly(Docs), c.classCheckOnly);
        // Where the shortcut is not allowed the two checks may differ, so there is nothing to
        // compare.
        if (!c.classCheckOnly)
            continue;
        for (const TID &id : docs) {
            ASSERT_TRUE(Docs->Locate(id));
            EXPECT_EQ(CurrentCheckReadAccess(Docs, false), Docs->CurrentCheckReadAccessEx());
            EXPECT_EQ(Docs->CurrentCheckReadAccessEx(), id != docs[2]);
        }
    }
}

TEST_F(RecordAccessTest, RefusalsRaiseTheirReason)
{
    const TID old = AddDoc(40, Bob);
    Session.Employee = Ann;
    // Only the write side is restricted. Reading the same document with the raising flag set
    // therefore still passes, which shows that the two sets of restrictions are kept apart.
    Session.Write.OwnerOnly = true;
    Docs->UpdateAccessByUser();
    ASSERT_TRUE(Docs->Locate(old));
    EXPECT_TRUE(CurrentCheckReadAccess(Docs, true));
    try {
        CurrentCheckWriteAccess(Docs, true);
        // Reached only if the check returned. ADD_FAILURE records the failure without throwing, so
        // the catch below is not entered by it.
        ADD_FAILURE() << "no refusal";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(),
                  QStringLiteral(
                      "У вас нет прав на изменение записей, относящихся к другим пользователям"));
    }
    // The session has no separate restrictions for deleting: the refusal follows from the one set
    // for writing.
    EXPECT_FALSE(CurrentCheckDeleteAccess(Docs, false));
    EXPECT_THROW(CheckRecordsWriteAccess(Docs, {QStringLiteral("missing"), old}), Exception);
    // With the restriction lifted and the rights taken over again, the document that could not be
    // deleted above passes the list check.
    Session.Write = {};
    Docs->UpdateAccessByUser();
    EXPECT_NO_THROW(CheckRecordsWriteAccess(Docs, {old}));
    // The forced refusal of the table right.
    ASSERT_TRUE(Docs->Locate(old));
    // The third argument refuses although the session gives the read right and sets no restriction
    // on reading.
    EXPECT_FALSE(CurrentCheckReadAccess(Docs, false, true));
}

TEST_F(RecordAccessTest, TablesWithoutCreationDatesAndTheirHooks)
{
    auto *plain = Data.db.Add<PlainTable>(QStringLiteral("Plain"), QStringLiteral("Q"),
                                          etoUseAccessCanRestrictBy);
    // The class's own check reads the record where the class declares one.
    EXPECT_TRUE(Docs->ClassReadCheckReadsRecord());
    EXPECT_FALSE(plain->ClassReadCheckReadsRecord());
    plain->IncRefCount();
    const TID id = Add(plain, QStringLiteral("x"));
    Session.Read.CreateDateOnly = 1;
    EXPECT_FALSE(CanRead(plain, id)); // the creation date is 0
    Session.Read = {};
    Session.Read.OwnerOnly = true;
    EXPECT_TRUE(CanRead(plain, id)); // no owner fields: everybody's own
    // The standard answer is still "own", so this refusal comes from the hook alone.
    plain->OwnedAnswer = false;
    EXPECT_FALSE(CanRead(plain, id));
    Session.Read = {};
    // The period restriction is decided by the table's hook: with PeriodAnswer false the record is
    // refused, and with the raising flag the same refusal becomes an exception.
    Session.Read.ExecutionPeriod = true;
    plain->PeriodAnswer = false;
    EXPECT_FALSE(CanRead(plain, id));
    ASSERT_TRUE(plain->Locate(id));
    EXPECT_THROW(CurrentCheckReadAccess(plain, true), Exception);
    plain->DecRefCount();
}

// The window of the last 30 days takes today and the 29 days before; a record
// carrying an alternative mark passes every other restriction.
TEST_F(RecordAccessTest, TheThirtyDayWindowAndTheAlternativeMarks)
{
    const TID days29 = AddDoc(29, Ann);
    const TID days30 = AddDoc(30, Ann);
    const TID bobsOldRed = AddDoc(365, Bob, {Red});
    const TID bobsOldBlue = AddDoc(365, Bob, {Blue});
    Session.Employee = Ann;
    TAccessItemAddits month;
    month.CreateDateOnly = 1;
    Session.Read = month;
    EXPECT_TRUE(CanRead(Docs, days29));
    EXPECT_FALSE(CanRead(Docs, days30));
    // Three restrictions at once. Bob's red document breaks each of them: wrong owner, 365 days
    // old, no blue mark. It passes by the alternative mark alone. His blue one has the required
    // mark but still fails, because the others must hold too.
    TAccessItemAddits strict;
    strict.OwnerOnly = true;
    strict.CreateDateOnly = 4;
    strict.MarkOnly = Blue;
    strict.OrMarks = {Red};
    Session.Read = strict;
    EXPECT_TRUE(CanRead(Docs, bobsOldRed));
    EXPECT_FALSE(CanRead(Docs, bobsOldBlue));
}

// Each restriction refuses with its own text, for viewing and for changing.
TEST_F(RecordAccessTest, EveryRestrictionRefusesWithItsText)
{
    const TID bobsOld = AddDoc(40, Bob, {Blue});
    Session.Employee = Bob;
    struct Case {
        const char *name;
        TAccessItemAddits addits;
        const char16_t *read;
        const char16_t *write;
    };
    TAccessItemAddits own;
    own.OwnerOnly = true;
    TAccessItemAddits today;
    today.CreateDateOnly = 4;
    TAccessItemAddits red;
    red.MarkOnly = Red;
    TAccessItemAddits notBlue;
    notBlue.ExceptMark = Blue;
    const Case cases[] = {
        {"owner", own, u"У вас нет прав на просмотр записей, относящихся к другим пользователям",
         u"У вас нет прав на изменение записей, относящихся к другим пользователям"},
        {"date", today, u"У вас нет прав на просмотр записей, созданных ранее определенного срока",
         u"У вас нет прав на изменение записей, созданных ранее определенного срока"},
        {"mark", red, u"У вас нет прав на просмотр записей без установленной определенной метки",
         u"У вас нет прав на изменение записей без установленной определенной метки"},
        {"except", notBlue, u"У вас нет прав на просмотр записей без установленной определенной метки",
         u"У вас нет прав на изменение записей без установленной определенной метки"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The document is Bob's. The owner case is asked as Ann to be refused, the others as Bob,
        // so that ownership can't be the reason there.
        Session.Employee = c.addits.OwnerOnly ? Ann : Bob;
        for (bool write : {false, true}) {
            // Just one side is restricted in each pass, so the text caught must come from the
            // check that was called.
            Session.Read = write ? TAccessItemAddits() : c.addits;
            Session.Write = write ? c.addits : TAccessItemAddits();
            Docs->UpdateAccessByUser();
            ASSERT_TRUE(Docs->Locate(bobsOld));
            try {
                if (write)
                    CurrentCheckWriteAccess(Docs, true);
                else
                    CurrentCheckReadAccess(Docs, true);
                ADD_FAILURE() << "no refusal";
            } catch (const Exception &E) {
                EXPECT_EQ(E.Message(), QString::fromUtf16(write ? c.write : c.read));
            }
        }
    }
}

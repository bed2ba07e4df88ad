// Linking the calls of the last ten days to the employee, client or partner
// whose number they show: who wins when a number belongs to two, calls
// already linked, additional numbers, the persons the first pass skips and
// the calls it does not watch.
#include "MessagingFixture.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/phone/unPhoneNewCalls.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"

#include <gtest/gtest.h>

namespace
{

// Links stored calls to the persons whose numbers they show and checks which person each call ends
// up with. A test adds persons and calls, runs Link() for a fixed day and reads the outcome
// through LinkOf(), which reduces the links of a call to one short text. Persons and calls must be
// stored before Link(), as it works on what the tables hold at that moment. The last test also
// runs the steps of the command one by one to see the state between the passes.
class PhoneLinks : public ::testing::Test
{
protected:
    MessagingDataBase db;
    // Declared after db: members are initialised in this order, so PhoneCalls() is asked only when
    // the test database exists.
    TPhoneCallsTable *calls = PhoneCalls();
    // A fixed day instead of the current one, so the limits of ten and thirty days can be tested
    // to the day.
    const TDateTime today = EncodeDate(2024, 3, 5);

    // A person of the table with its main number, additional numbers (the
    // "Addits" text) and the date it is actual from (0: none).
    TID AddPerson(TCustomPersonsTable *ATable, const QString &AName, const QString &APhone,
                  TDateTime AActualFrom, const QString &AAddits = QString())
    {
        return db.InTransaction([&] {
            return AddRecord(ATable, [&] {
                ATable->NameField()->SetValue(AName);
                ATable->Phone()->SetValue(APhone);
                if (!AAddits.isEmpty())
                    ATable->AdditPhones()->SetValue(AAddits);
                // Without a date the field is cleared explicitly, so it is null whatever a new
                // record starts with.
                if (AActualFrom > 0)
                    ATable->ActualFrom()->SetValue(AActualFrom);
                else
                    ATable->ActualFrom()->Clear();
            });
        });
    }
    TID AddCall(const QString &APhone, TDateTime ADay, const TID &AClient = TID())
    {
        // Static, so the numbering continues from test to test and no two calls made here share an
        // identifier.
        static int number = 0;
        return db.InTransaction([&] {
            return AddRecord(calls, [&] {
                calls->DBCallID()->SetValue(QString::number(++number));
                // Noon of the day, half a day away from midnight, so a call clearly belongs to its
                // day.
                calls->DateTime()->SetValueLocal(ADay + 0.5);
                calls->Phone()->SetValue(APhone);
                if (!AClient.isEmpty())
                    calls->Client()->SetValue(AClient);
            });
        });
    }
    // "C:<client>", "E:<employee>", "P:<partner>" or "-" for the call.
    QString LinkOf(const TID &ACall)
    {
        TTableReadLock read(calls);
        if (!calls->Locate(ACall))
            return QStringLiteral("missing");
        // The client is looked at first. An answer "E:" therefore also tells that no client is
        // linked, and "P:" that there is neither client nor employee.
        if (!calls->Client()->Value().isEmpty())
            return QStringLiteral("C:") + calls->Client()->Value();
        if (!calls->Employee()->Value().isEmpty())
            return QStringLiteral("E:") + calls->Employee()->Value();
        // The partner field itself may be absent, unlike the two above, so the pointer is tested
        // before its value.
        if (calls->Partner() && !calls->Partner()->Value().isEmpty())
            return QStringLiteral("P:") + calls->Partner()->Value();
        return QStringLiteral("-");
    }
    void Link()
    {
        db.BeginTransaction(etpNormal);
        LinkPhoneCallsToPersons(calls, today);
        db.EndTransaction();
    }
};

} // namespace

TEST_F(PhoneLinks, ANumberOfAnEmployeeAndAClientLinksTheEmployee)
{
    // The case needs a client field in use; without it the employee would win for lack of a rival.
    ASSERT_TRUE(calls->Client() && calls->Client()->Active());
    const TID client = AddPerson(db.clients, QStringLiteral("Гость"), QStringLiteral("+79991234567"), today - 2);
    // The employee has the client's number written with an 8, and was added after the client.
    // Neither the notation nor the order of adding decides who wins.
    const TID employee =
        AddPerson(db.persons, QStringLiteral("Администратор"), QStringLiteral("89991234567"), today - 2);
    const TID onlyClient =
        AddPerson(db.clients, QStringLiteral("Другой гость"), QStringLiteral("+79990000002"), today - 2);
    const TID both = AddCall(QStringLiteral("+79991234567"), today - 1);
    // The notation differs from the person's +79990000002, and the link is still expected.
    const TID guest = AddCall(QStringLiteral("8 (999) 000-00-02"), today);
    const TID stranger = AddCall(QStringLiteral("+79995550000"), today);
    Link();
    EXPECT_EQ(LinkOf(both), QStringLiteral("E:") + employee);
    EXPECT_EQ(LinkOf(guest), QStringLiteral("C:") + onlyClient);
    EXPECT_EQ(LinkOf(stranger), QStringLiteral("-"));
    EXPECT_NE(LinkOf(both), QStringLiteral("C:") + client);
}

TEST_F(PhoneLinks, ACallLinkedToAClientIsNeverRelinked)
{
    const TID client = AddPerson(db.clients, QStringLiteral("Гость"), QStringLiteral("+79991234567"), today);
    // By the previous test this employee would win an unlinked call, so only the link already
    // present can keep the client.
    AddPerson(db.persons, QStringLiteral("Администратор"), QStringLiteral("+79991234567"), today);
    const TID call = AddCall(QStringLiteral("+79991234567"), today, client);
    Link();
    EXPECT_EQ(LinkOf(call), QStringLiteral("C:") + client);
}

TEST_F(PhoneLinks, AdditionalNumbersLinkToo)
{
    // The main number differs from the call's, so the link can come only from the list: 8 (916)
    // 765-43-21 equals +79167654321. The second item holds no digits and must do no harm.
    const TID client = AddPerson(
        db.clients, QStringLiteral("Гость"), QStringLiteral("+79991234567"), today,
        QStringLiteral("<Addits><Item Value=\"8 (916) 765-43-21\" Notes=\"рабочий\"/><Item Value=\"нет\"/></Addits>"));
    const TID call = AddCall(QStringLiteral("+79167654321"), today);
    Link();
    EXPECT_EQ(LinkOf(call), QStringLiteral("C:") + client);
}

TEST_F(PhoneLinks, OnlyCallsOfTheLastTenDaysAreWatched)
{
    const TID client = AddPerson(db.clients, QStringLiteral("Гость"), QStringLiteral("+79991234567"), today);
    // With today at 5 March the watch starts on 24 February. This call is at noon of that day and
    // counts; the next one, at noon of the 23rd, is twelve hours too early.
    const TID recent = AddCall(QStringLiteral("+79991234567"), today - 10);
    const TID old = AddCall(QStringLiteral("+79991234567"), today - 11);
    Link();
    EXPECT_EQ(LinkOf(recent), QStringLiteral("C:") + client);
    EXPECT_EQ(LinkOf(old), QStringLiteral("-"));
}

TEST_F(PhoneLinks, TheFirstPassSkipsPersonsNotActualLatelyAndTheForcedPassTakesThem)
{
    // One day older than the limit of thirty days, so the first pass must pass this client over.
    const TID former = AddPerson(db.clients, QStringLiteral("Давний гость"), QStringLiteral("+79991234567"),
                                 today - 31);
    AddPerson(db.clients, QStringLiteral("Без даты"), QStringLiteral("+79990000003"), 0);
    const TID call = AddCall(QStringLiteral("+79991234567"), today);
    const TID undated = AddCall(QStringLiteral("+79990000003"), today);

    // The steps are called directly here, because Link() would show only the final result.
    TWatchedCalls watched = WatchedPhoneCalls(calls, today - 10);
    ASSERT_EQ(watched.IDs.size(), 2);
    // The numbers stand in the order the calls were added, not sorted.
    EXPECT_EQ(watched.Phones, (QStringList{QStringLiteral("+79991234567"), QStringLiteral("+79990000003")}));
    db.BeginTransaction(etpNormal);
    // The pass is not forced, so the limit today - 30 applies and the client from today - 31 is
    // not considered.
    UpdatePhoneLinks(calls, db.clients, QStringLiteral("Client"), watched, false, today - 30);
    db.EndTransaction();
    EXPECT_EQ(LinkOf(call), QStringLiteral("-"));
    // Calls left without a link stay in the watched list, which is what lets a later pass take
    // them up.
    EXPECT_EQ(watched.IDs.size(), 2);

    // The whole command: the forced pass after the first one.
    Link();
    EXPECT_EQ(LinkOf(call), QStringLiteral("C:") + former);
    // A person without the date is never scanned.
    EXPECT_EQ(LinkOf(undated), QStringLiteral("-"));
}

// The communication history of persons: calls, SMS and e-mails of their
// numbers and addresses in one list.
#include "MessagingFixture.h"
#include "engine/fields/unTlmDateFields.h"
#include "messaging/unMessagingWave.h"
#include "model/persons/unClientsTable.h"

namespace
{

// Fills the communication list of a client and compares it with what calls, SMS and e-mail tables
// hold. The constructor stores one client whose number and address the tests match against. A test
// first writes its records through db, then calls Fill on wave, and reads the result back through
// Rows(), which turns each row into a short text. Records added after Fill would need another Fill
// to be looked for.
struct MessagingWave : ::testing::Test {
    MessagingDataBase db;
    TMessagingWaveFormTable wave;
    TID anna;

    MessagingWave()
    {
        wave.CreateIndependent({});
        anna = db.InTransaction([&] {
            return AddRecord(db.clients, [&] {
                db.clients->NameField()->SetValue(QStringLiteral("Анна"));
                db.clients->Phone()->SetValue(QStringLiteral("+79991234567"));
                db.clients->FullPhoneSpecified()->SetValue(true);
                db.clients->Email()->SetValue(QStringLiteral("Anna@Bereg.ru"));
            });
        });
    }
    // Stores the number as it is given, so a test decides in which form the call holds it. Calls
    // from here are incoming and answered.
    TID AddCall(const QString &APhone, TDateTime AWhen, int ADuration)
    {
        TPhoneCallsTable *calls = PhoneCalls();
        return db.InTransaction([&] {
            return AddRecord(calls, [&] {
                // Calls of one test share this identifier; the tests tell the rows apart by time
                // and text, so nothing here may look a call up by it.
                calls->DBCallID()->SetValue(QStringLiteral("1"));
                calls->DateTime()->SetValueLocal(AWhen);
                calls->Incoming()->SetValue(true);
                calls->Answered()->SetValue(true);
                calls->Phone()->SetValue(APhone);
                calls->Duration()->SetValue(ADuration);
            });
        });
    }
    // Writes the letter as two records in one transaction. The address and the sending status
    // belong to the recipient, while the task itself counts as finished even when AStatus is a
    // failure.
    TID AddEmail(const QString &AContact, TDateTime AWhen, int AStatus)
    {
        auto *tasks = static_cast<TEmailTasksTable *>(EmailTasksTable);
        auto *recipients = static_cast<TMessagingRecipientsTable *>(EmailRecipientsTable);
        db.BeginTransaction(etpNormal);
        // The task goes first because the recipient below refers to it by its identifier.
        const TID task = AddRecord(tasks, [&] {
            tasks->EmailFields().Subject->SetValue(QStringLiteral("Бронь"));
            tasks->Body()->SetValue(QStringLiteral("Ждем вас"));
            tasks->DateTime()->SetValueLocal(AWhen);
            tasks->State()->SetValue(mtsFinished);
        });
        AddRecord(recipients, [&] {
            recipients->TaskID()->SetValue(task);
            recipients->Contact()->SetValue(AContact);
            recipients->SendStatus()->SetValue(AStatus);
        });
        db.EndTransaction();
        return task;
    }
    // The rows by date and time: the kind and the text of each.
    QStringList Rows()
    {
        // Pairs compare by time first and by text second, so rows of the same moment still come
        // out in a fixed order.
        QList<std::pair<TDateTime, QString>> rows;
        wave.ForEachRead(
            [&] {
                // The kind follows from which reference is filled. "email" is what remains, so a
                // row with neither a call nor an SMS task is also reported as an email.
                const QString kind = !wave.PhoneCallID()->Value().isEmpty() ? QStringLiteral("call")
                                     : !wave.SMSTaskID()->Value().isEmpty() ? QStringLiteral("sms")
                                                                            : QStringLiteral("email");
                rows.append({wave.DateTime()->ValueLocal(), kind + u' ' + wave.MessageText()->Value()});
            },
            feoNoSetWaitCursor);
        std::sort(rows.begin(), rows.end());
        QStringList result;
        for (const auto &row : rows)
            result << row.second;
        return result;
    }
};

TEST_F(MessagingWave, ACallAnSMSAndAnEmailOfThePersonGiveThreeRows)
{
    const TDateTime day = EncodeDate(2024, 3, 5);
    // Times are fractions of a day, so 9.0 / 24 is 09:00. The 125 seconds are 2 * 60 + 5 and
    // appear below as "02:05".
    AddCall(QStringLiteral("+79991234567"), day + 9.0 / 24, 125);
    // The number lacks the plus the client's number has; the row is expected all the same.
    const TID sms = db.AddTask({QStringLiteral("79991234567")}, QStringLiteral("A1B"), QStringLiteral("Код 1234"));
    // AddTask is given no time, so the task is moved to 10:00 afterwards; this puts it between the
    // call and the letter in the sorted rows.
    db.InTransaction([&] {
        TTableUpdateLock lock(db.tasks, true);
        db.tasks->Locate(sms);
        db.tasks->Edit();
        db.tasks->DateTime()->SetValueLocal(day + 10.0 / 24);
        db.tasks->Post();
        return sms;
    });
    // The address differs in letter case from the client's.
    AddEmail(QStringLiteral("anna@bereg.RU"), day + 11.0 / 24, mssSuccess);
    // Others' calls and letters stay out.
    AddCall(QStringLiteral("+79990000000"), day + 12.0 / 24, 10);
    AddEmail(QStringLiteral("boris@bereg.ru"), day + 12.0 / 24, mssSuccess);
    wave.Fill(db.clients, {anna}, {}, {});
    // The letter's text is its subject and body joined by a line break, whereas the SMS shows its
    // text alone.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("call 02:05"), QStringLiteral("sms Код 1234"),
                                   QStringLiteral("email Бронь\r\nЖдем вас")}));
    const TTlmFieldDynArray sort{wave.DateTime()->Date(), wave.DateTime()->Time()};
    EXPECT_EQ(wave.SortFieldsByDefault(), sort);
}

TEST_F(MessagingWave, GivenNumbersCountAndNoPersonsTableLeavesTheListEmpty)
{
    AddCall(QStringLiteral("+74951112233"), EncodeDate(2024, 3, 5), 0);
    // No person is given, only a number in another notation: the leading 8 stands for +7 and the
    // punctuation does not count. A call of zero seconds has no text, so only the kind and the
    // space added by Rows() remain.
    wave.Fill(db.clients, {}, {QStringLiteral("8 (495) 111-22-33")}, {});
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("call ")});
    // The same number matched a moment ago, so the missing table alone empties the list. The row
    // of the previous Fill must be gone too.
    wave.Fill(nullptr, {anna}, {QStringLiteral("84951112233")}, {});
    EXPECT_EQ(wave.RecordCount(), 0);
}

TEST_F(MessagingWave, AFailedLetterShowsTheFailureImage)
{
    AddEmail(QStringLiteral("anna@bereg.ru"), EncodeDate(2024, 3, 5), mssFailure);
    wave.Fill(db.clients, {anna}, {}, {});
    // An assertion that ends the test, since the image below is read from the current row and
    // there has to be one.
    ASSERT_EQ(wave.RecordCount(), 1);
    TTableReadLock read(&wave);
    wave.First();
    EXPECT_EQ(wave.CurrentImageIndex(), 7);
    // The key keeps digits only and turns the leading 8 into 7, which makes "8 999 123-45-67" and
    // "+79991234567" comparable.
    EXPECT_EQ(MessagingWavePhoneKey(QStringLiteral("8 999 123-45-67")), QStringLiteral("79991234567"));
}

} // namespace

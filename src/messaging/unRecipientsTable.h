#pragma once
// The recipients of the send-task dialog while it is open: a table of its
// own, without a database, one row per recipient with the person it stands
// for, its contact and its send status. The dialog fills it from the stored
// recipients, from persons, typed rows or an imported file, and on saving
// writes it back into the channel's recipients table.
//
//   TRecipientsTable rows(ARecipientsChannel::Email);
//   rows.CreateIndependent({});
//   rows.AddPerson(ClientsTable, client);
//   rows.RemoveDuplicates();
#include "base/values/cuID.h"
#include "engine/tables/unTlmTable.h"

#include <QStringList>

#include <functional>

class TMessagingRecipientsTable;
class TMessagingTasksTable;
class TTlmBooleanField;
class TTlmEnumField;
class TTlmPhoneField;
class TTlmRefField;
class TTlmStringField;

// The counters a task shows of its rows; a zero is written as no value.
struct TRecipientCounts {
    int ToCount = 0;
    int SentCount = 0;
    int SuccessCount = 0;
};

class TRecipientsTable : public TTlmTable
{
public:
    explicit TRecipientsTable(bool AIsEmail) : FIsEmail(AIsEmail) {}
    QString ClassName() const override { return QStringLiteral("TRecipientsTable"); }

    bool IsEmail() const { return FIsEmail; }
    TTlmRefField *ExistingRecipientID() const { return FExistingRecipientID; }
    TTlmEnumField *SendStatus() const { return FSendStatus; }
    // Why the send failed, as the stored recipient keeps it.
    TTlmStringField *SendError() const { return FSendError; }
    TTlmStringField *Name() const { return FName; }
    TTlmPhoneField *Phone() const { return FPhone; }
    TTlmBooleanField *FullPhoneSpecified() const { return FFullPhoneSpecified; }
    TTlmStringField *Email() const { return FEmail; }
    TTlmBooleanField *IsCompany() const { return FIsCompany; }
    TTlmBooleanField *BlackList() const { return FBlackList; }
    TTlmRefField *ClientID() const { return FClientID; }
    TTlmRefField *EmployeeID() const { return FEmployeeID; }
    TTlmRefField *PartnerID() const { return FPartnerID; }

    int CurrentImageIndex() override;
    // The contact of the channel of the current row (the address, or the
    // phone as typed).
    QString CurrentContact();

    // ---- rows (each appended, filled and posted here)
    // A new row with the status and the contact of the channel; the phone
    // counts as a full number.
    TID AddRow(int AStatus, const QString &AName, const QString &AContact);
    // The row that stands for the person of the table's kind, empty when none.
    TID FindPersonRow(TTlmTable *APersonsTable, const TID &APerson);
    // A listed person's row is kept, an unlisted one gets a new row filled
    // fully; the person's row either way.
    TID AddPerson(TTlmTable *APersonsTable, const TID &APerson);
    // The current row from a person (the caller edits it): fully, the name
    // and both contacts; otherwise the contact of the channel stays.
    void FillCurrentFromPerson(TTlmTable *APersonsTable, const TID &APerson, bool AFully);
    // Every row with a person filled again fully.
    void RefillPersons();
    // Rows of an imported list, each record its name and its contact. An
    // e-mail list takes only contacts whose address (EmailContactAddress) is
    // an address, or empty ones: any other record gets no row and a line in
    // ARefused ("Строка N «name»: reason"). The new rows.
    TIDs AddImportedRows(const QList<QStringList> &ARecords, QStringList &ARefused);

    // ---- rules of the list
    // Rows in table order; a row whose key (the address in lower case, or
    // the phone's digits) another row before it has is deleted; rows without
    // a key stay. The deleted rows.
    TIDs RemoveDuplicates();
    // The rows without a usable contact: an address that is none
    // (EmailAddressProblem of its EmailContactAddress), a phone without a
    // digit or "+".
    TIDs RowsWithoutContact();
    TIDs RowsWithStatus(std::initializer_list<int> AStatuses);
    // The rows whose client carries the mark.
    TIDs RowsWithClientMark(const TID &AMark);
    // The rows with any status but "not done" get "not done".
    void RestoreRows(const TIDs &ARows);
    TRecipientCounts Counts();
    // The reasons of the failed rows, each once, in row order.
    QStringList FailureReasons();
    // How many rows have no contact of the channel.
    int RowsWithEmptyContact();

    // ---- the stored recipients
    // A row per stored recipient of the task with its status; unless a copy,
    // the row remembers the stored record; the persons are filled not fully.
    void LoadTask(TMessagingRecipientsTable *ARecipients, const TID &ATask, bool AIsRecordCopy);
    // Deletes the stored recipients listed in ADeleted, then writes every row
    // (editing its stored recipient when it still exists, else appending one
    // of the task). The caller holds the transaction.
    void SaveTask(TMessagingRecipientsTable *ARecipients, const TID &ATask, const TIDs &ADeleted);

    // The dialog learns of deleted stored rows and of every change.
    std::function<void(const TID &AExistingRecipient)> OnDeleteExisting;
    std::function<void()> OnDataChanged;

protected:
    void CreateFields() override;
    void BeforeDelete() override;
    void DataChanged() override;

private:
    bool FIsEmail;
    TTlmRefField *FExistingRecipientID = nullptr;
    TTlmEnumField *FSendStatus = nullptr;
    TTlmStringField *FSendError = nullptr;
    TTlmStringField *FName = nullptr;
    TTlmPhoneField *FPhone = nullptr;
    TTlmBooleanField *FFullPhoneSpecified = nullptr;
    TTlmStringField *FEmail = nullptr;
    TTlmBooleanField *FIsCompany = nullptr;
    TTlmBooleanField *FBlackList = nullptr;
    TTlmRefField *FClientID = nullptr;
    TTlmRefField *FEmployeeID = nullptr;
    TTlmRefField *FPartnerID = nullptr;
};

// The contact a stored recipient keeps of a row's phone: its digits.
QString RecipientPhoneDigits(const QString &APhone, bool AFullPhone);

#pragma once
// The staff chat (module "chat"): one record per message part. A message with
// several files is several records, one per file, and each record's
// identifier is the prefix of its stored file in the table's files folder
// ("ChatFiles\<id>-<name>"); only the first carries the text, the reply and
// the record link. Messages reach the other workstations through the
// ordinary synchronisation.
//
//   RegisterChatTables();   // once, at start
//   TChatTable *chat = Chat();
#include "engine/tables/unTlmTable.h"

class TTlmDateTimeFields;
class TTlmImageField;
class TTlmRefField;
class TTlmStringField;
class TTlmTableNameField;

constexpr int ModuleChat = 1024;
constexpr int kChatImage = 162;

class TChatTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TChatTable"); }

    TTlmDateTimeFields *DateTime() const { return FDateTime; }
    TTlmRefField *Employee() const { return FEmployee; }
    TTlmRefField *ReplyTo() const { return FReplyTo; }
    TTlmImageField *Preview() const { return FPreview; }
    TTlmStringField *FileName() const { return FFileName; }
    TTlmTableNameField *RecordTable() const { return FRecordTable; }
    TTlmRefField *RecordID() const { return FRecordID; }
    TTlmStringField *RecordDisplayName() const { return FRecordDisplayName; }
    TTlmStringField *Text() const { return FText; }

    // The folder of the messages' files on the store and under the database
    // folder: the table name + "Files".
    QString FilesFolder() const;

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmDateTimeFields *FDateTime = nullptr;
    TTlmRefField *FEmployee = nullptr;
    TTlmRefField *FReplyTo = nullptr;
    TTlmImageField *FPreview = nullptr;
    TTlmStringField *FFileName = nullptr;
    TTlmTableNameField *FRecordTable = nullptr;
    TTlmRefField *FRecordID = nullptr;
    TTlmStringField *FRecordDisplayName = nullptr;
    TTlmStringField *FText = nullptr;
};

extern TTlmTable *ChatTable;
// The chat table of the open database, nullptr without one.
TChatTable *Chat();

// Registers the module and the table; idempotent.
void RegisterChatTables();

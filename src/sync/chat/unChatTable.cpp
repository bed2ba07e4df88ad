/*
 * Builds the chat table and makes it known to the program. RegisterChatTables hands the address of
 * the ChatTable pointer to the module and table registries, and Chat() later reads the table
 * through that same pointer. Create names and describes the table, lets TTlmTable do its own
 * creation and then switches action logging off, while CreateFields fills the pointers that the
 * accessors return.
 */
#include "sync/chat/unChatTable.h"

#include "base/values/cuLocalization.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "model/settings/unModuleDescriptors.h"
#include "sync/files/unFileServerFiles.h"

TTlmTable *ChatTable = nullptr;

namespace
{

constexpr TLocalizedString sChatDate{u"Date", u"Дата"};
constexpr TLocalizedString sChatTime{u"Time", u"Время"};

} // namespace

TChatTable *Chat()
{
    // The cast gives nullptr when there is no table or it is of another type, so callers test the
    // result before use.
    return dynamic_cast<TChatTable *>(TableOfVar(&ChatTable));
}

QString TChatTable::FilesFolder() const
{
    return TableName() + FilesTableFolderSuffix.toString();
}

void TChatTable::Create()
{
    NeedModule(ModuleChat);
    SetImageIndex(kChatImage);
    SetTableCaption(QStringLiteral("Чат"));
    SetTableDescription(QStringLiteral("Сообщения в чате за последние несколько дней."));
    TTlmTable::Create();
    // Messages are not written to the action log.
    LockLogging();
}

void TChatTable::CreateFields()
{
    FDateTime = AddDateTimeFields(QString(), LoadLocalizedString(sChatDate),
                                  LoadLocalizedString(sChatTime),
                                  {foReadOnly, foRequired, foDateTimeIsGMT, foFillNewByNow});
    const TLookupOrRef employee = AddLookupOrRef(this, QStringLiteral("UserPerson"),
                                                 QStringLiteral("Сотрудник"), {},
                                                 LinkedTable(this, QStringLiteral("Persons")));
    FEmployee = employee.ID;
    // The reply refers to a record of this same table, which is why the target is this.
    FReplyTo = AddRefField(QStringLiteral("ReplyToID"), QString(), this, {foHidden});
    FPreview = AddImageField(this, QStringLiteral("Preview"), QStringLiteral("Превью"), 128, 128);
    FFileName = AddStringField(QStringLiteral("FileName"), QStringLiteral("Имя файла"));
    FRecordTable = AddTableNameField(QStringLiteral("RecordTable"), QStringLiteral("Таблица"), {},
                                     nullptr);
    // No target table is given here, because RecordTable in the same record names it; the two
    // values are read as a pair.
    FRecordID = AddRefField(QStringLiteral("RecordID"), QStringLiteral("Запись"), nullptr);
    FRecordDisplayName = AddStringField(QStringLiteral("RecordDisplayName"),
                                        QStringLiteral("Запись"));
    FText = AddStringField(QStringLiteral("Text"), QStringLiteral("Сообщение"), {foWidthLong});
    // The date alone would leave the messages of one day unordered, so the time is the second key.
    SetSortFieldsByDefault({FDateTime->Date(), FDateTime->Time()});
}

void RegisterChatTables()
{
    static bool registered = false;
    // A second call returns here, before either registry gets a duplicate entry.
    if (registered)
        return;
    registered = true;
    ModuleDescriptors().Add(
        0, ModuleChat, 1000, kChatImage, QStringLiteral("Чат"),
        QStringLiteral("Возможность общения сотрудников (пользователей программы) между собой."),
        QStringLiteral("chat"), {}, &ChatTable);
    // Made when the chat is first opened (or anything else asks for it).
    TableDescriptors()
        .Add(&ChatTable, TableCreatorOf<TChatTable>(), etoAttachedFiles, QStringLiteral("Chat"),
             QStringLiteral("C3"))
        ->SetMadeOnFirstNeed()
        ->NeedModule(ModuleChat);
}

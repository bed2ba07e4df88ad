/*
 * Keeps the journal of user actions and cancels actions by withdrawing the transaction files that
 * hold them. The database reports an action through the installed writer, and AddRecord either
 * posts a row or, when the table is not in memory, writes the entry into a transaction directly.
 * Once a transaction is saved or applied, its file name is put on the entry, and this link is what
 * undo works from. UndoActions checks the selected entries, asks the user, removes or marks the
 * files, and then adds the entries again as cancelled. RegisterLogTable has to run for the table
 * and its handlers to be in place.
 */
#include "engine/services/unLogTable.h"

#include "base/process/cuApplicationSession.h"
#include "base/files/cuAtomicFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuID.h"
#include "base/knots/cuKnot.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuTextUtils.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/storage/unTlmTransaction.h"
#include "engine/tables/unTlmUserSession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

// Its address is given to the table descriptor in RegisterLogTable. The handlers in this file do
// not use it: they look the log up in the database that reports the action, or go through the list
// of live tables.
TTlmTable *LogTable = nullptr;

namespace
{

constexpr int LogImage = 176;
constexpr int LogImage40 = 16;
// Applied twice: as the limit of the details field, and in AddRecord before the text is stored, so
// that directly written entries obey it too.
constexpr int DetailsMaxLength = 1024;
// Limits the list of actions in the confirmation question, to keep the message box readable when
// many are selected.
constexpr int UndoListMaxLength = 1000;

const QString LogTableName = QStringLiteral("Log");

constexpr TLocalizedString sLogCaption{u"Log", u"Журнал"};
constexpr TLocalizedString sLogDescription{
    u"The table contains user action history.",
    u"Таблица содержит информацию о действиях пользователей."};
constexpr TLocalizedString sDate{u"Date", u"Дата"};
constexpr TLocalizedString sTime{u"Time", u"Время"};
constexpr TLocalizedString sUserEmployee{u"User employee", u"Пользователь сотрудник"};
constexpr TLocalizedString sUserPartner{u"User partner", u"Пользователь партнер"};
constexpr TLocalizedString sUser{u"User", u"Пользователь"};
constexpr TLocalizedString sAction{u"Action", u"Действие"};
constexpr TLocalizedString sTableCaption{u"Table", u"Таблица"};
constexpr TLocalizedString sTableDescription{u"Target table.",
                                             u"Таблица, над которой произведено действие."};
constexpr TLocalizedString sDevice{u"Device identifier", u"Идентификатор компьютера"};
constexpr TLocalizedString sTarget{u"Target record", u"Целевая запись"};
constexpr TLocalizedString sLogDetails{u"Details", u"Подробности"};

constexpr TLocalizedString sLogin{u"Enter", u"Вход"};
constexpr TLocalizedString sAdd{u"Add", u"Добавление"};
constexpr TLocalizedString sEdit{u"Edit", u"Правка"};
constexpr TLocalizedString sDelete{u"Delete", u"Удаление"};
constexpr TLocalizedString sLogout{u"Exit", u"Выход"};

constexpr TLocalizedString sCannotUndoUndo{u"Cannot undo record of undo action - %1",
                                           u"Нельзя отменить запись об отмене действий - %1"};
constexpr TLocalizedString sNoTransactionFile{
    u"Cannot undo %1. The transaction file not exists. The transaction was compound",
    u"Нельзя отменить действие %1. Файл транзакции не существует. Скорее всего, транзакция уже "
    u"скомпонована"};
constexpr TLocalizedString sMarkedToDelete{
    u"Cannot undo %1. The transaction file is already market to be deleted",
    u"Нельзя отменить действие %1. Это транзакция уже помечена на удаление"};
constexpr TLocalizedString sNoUndoAccess{u"Cannot undo %1. You have no access to undo actions",
                                         u"Нельзя отменить %1. У вас нет прав на отмену действий"};
constexpr TLocalizedString sNoUndoOtherAccess{
    u"Cannot undo %1. You have no access to undo other user actions",
    u"Нельзя отменить %1. У вас нет прав на отмену действий других пользователей"};
constexpr TLocalizedString sConfirmation{u"Confirmation", u"Подтверждение"};
constexpr TLocalizedString sUndoQuestion{u"Do you want to really cancel the selected actions?",
                                         u"Действительно отменить выбранные действия?"};
constexpr TLocalizedString sUndoWarning{
    u"Keep in mind that this will not cancel possible related actions (if any): sent emails, "
    u"deleted files, etc. The final result may be affected by actions performed later than the "
    u"canceled actions.",
    u"Следует учитывать, что это не отменит возможные связанные действия (если они были): "
    u"отправленные письма, удаленные файлы и т.п. На конечный результат могут повлиять действия, "
    u"произведенные позже отменяемых действий. Отмененные действия не пропадут из журнала, а "
    u"станут отображаться зачеркнутыми."};
constexpr TLocalizedString sWillBeCancelled{u"Will be canceled:", u"Будет отменено:"};
constexpr TLocalizedString sUndoSoon{
    u"The selected actions will be canceled soon (usually, a few seconds)",
    u"Выбранные действия будут отменены в ближайшее время (обычно, несколько секунд)"};
constexpr TLocalizedString sUndoneLocally{
    u"The selected actions were successfully canceled. For the changes to take effect, restart "
    u"the program",
    u"Выбранные действия успешно отменены. Чтобы изменения вступили в силу, перезапустите "
    u"программу"};

struct TActionItem {
    int Code;
    int Image;
    TLocalizedString Caption;
};

// One source for both the enum items and the row images. The undo action is not here: CreateFields
// inserts it separately as deprecated, and GetImageIndexEx handles its image by itself.
const TActionItem ActionItems[] = {
    {LogActionLogin, 67, sLogin},   {LogActionAdded, 0, sAdd},      {LogActionEdited, 53, sEdit},
    {LogActionDeleted, 1, sDelete}, {LogActionLogout, 68, sLogout},
};

TLogTable::TUndoAccess &UndoAccess()
{
    // A local static exists from the first call on, so SetUndoAccess may be called before any log
    // table has been created.
    static TLogTable::TUndoAccess access;
    return access;
}

QList<TLogTable *> &LiveLogTables()
{
    // Filled by the constructor and emptied by the destructor of TLogTable, so the pointers in it
    // stay valid. The list does not own the tables.
    static QList<TLogTable *> tables;
    return tables;
}

TLogTable *LogTableOf(TTlmCustomDataBase *ADataBase)
{
    auto *db = dynamic_cast<TTlmDataBase *>(ADataBase);
    // Gives nullptr for another kind of database or when no log is found; the caller then records
    // nothing.
    return db ? dynamic_cast<TLogTable *>(db->TableByName(LogTableName, false)) : nullptr;
}

// The ".delete" companion of a transaction file.
QString DeleteFileName(const QString &AFileName)
{
    // Only the suffix is cut and the dot stays: for "a.ts" two characters go, "a." remains and the
    // result is "a.delete".
    return AFileName.chopped(QFileInfo(AFileName).suffix().size()) + QStringLiteral("delete");
}

} // namespace

void LogTableTransactionSaved(const QString &AFileName)
{
    // The handler gets a file name without a database, so each live log is told. A log with no
    // entries waiting for a name returns at once.
    for (TLogTable *table : LiveLogTables())
        table->TransactionSaved(AFileName);
}

TDateTime TransactionFileGMTTime(const QString &AFileName)
{
    const QString name = QFileInfo(AFileName).fileName();
    // The name has to start with eight date digits, an underscore and six time digits, which makes
    // 15 characters with the underscore at index 8. What follows them is not looked at.
    if (name.size() < 15 || name[8] != u'_')
        return 0;
    // Shared by all six number calls: one part that is not a number makes the whole name invalid,
    // although the others were read.
    bool ok = true;
    auto number = [&](int AFrom, int ALength) {
        bool good = false;
        const int value = name.mid(AFrom, ALength).toInt(&good);
        ok = ok && good;
        return value;
    };
    const QDate date(number(0, 4), number(4, 2), number(6, 2));
    // For example, 093015 after the underscore is read in pairs as 9, 30 and 15, which is
    // 09:30:15.
    const QTime time(number(9, 2), number(11, 2), number(13, 2));
    // Digits alone are not enough: month 13 or hour 25 parses as a number but is refused here.
    // Zero is the answer for every name that cannot be read.
    if (!ok || !date.isValid() || !time.isValid())
        return 0;
    // The digits are taken as UTC and not as local time; UndoListText converts the result before
    // showing it.
    return DateTimeFromQDateTime(QDateTime(date, time, Qt::UTC));
}

// ---- the table

TLogTable::TLogTable()
{
    SetTableCaption(LoadLocalizedString(sLogCaption));
    SetTableDescription(LoadLocalizedString(sLogDescription));
    SetImageIndex(LogImage);
    SetImageIndex40(LogImage40);
    SetTransactionsPriority(etpLow);
    SetSelectRecordOnFirstShowing(srfsLast);
    // From here on LogTableTransactionSaved reaches this table; the destructor takes it out again.
    LiveLogTables().append(this);
}

TLogTable::~TLogTable()
{
    LiveLogTables().removeAll(this);
}

void TLogTable::Create()
{
    TTlmTable::Create();
    // The log never logs its own changes.
    LockLogging();
}

void TLogTable::BeforeAddCreateDateTimeFields(QString &ANamePrefix, QString &ADateCaption,
                                              QString &ATimeCaption, TTlmFieldOptions &AOptions)
{
    // Without a prefix, the moment of the entry itself takes the plain date and time names of the
    // log.
    ANamePrefix.clear();
    ADateCaption = LoadLocalizedString(sDate);
    ATimeCaption = LoadLocalizedString(sTime);
    // The options are added to those passed in, not put in their place. The moment is kept in GMT
    // and filled in for a new row, which is why AddRecord does not set it, while
    // WriteEntryDirectly has to.
    AOptions = AOptions + TTlmFieldOptions{foRequired, foFixed, foDateTimeIsGMT, foFillNewByNow};
}

void TLogTable::BeforeAddOwnerEmployeeField(QString &AName, QString &ACaption,
                                            TTlmFieldOptions &AOptions)
{
    AName = QStringLiteral("UserPerson");
    ACaption = LoadLocalizedString(sUserEmployee);
    AOptions.Include(foFilter);
}

void TLogTable::BeforeAddOwnerNameField(QString &AName, QString &ACaption,
                                        TTlmFieldOptions &AOptions)
{
    ACaption = LoadLocalizedString(sUser);
}

void TLogTable::BeforeAddOwnerPartnerField(QString &AName, QString &ACaption,
                                           TTlmFieldOptions &AOptions)
{
    AName = QStringLiteral("Partner");
    ACaption = LoadLocalizedString(sUserPartner);
    AOptions.Include(foFilter);
}

void TLogTable::CreateFields()
{
    AddCreateDateTimeFields();
    TTlmDateTimeFields *moment = CreateDateTime();
    moment->Date()->SetOptions(moment->Date()->Options() + foFilter);
    moment->Time()->SetOptions(moment->Time()->Options() + foTimeFieldUseSeconds);
    AddOwnerFields();
    // Owner fields are optional, so each use of them in this table is preceded by a check. Both
    // lookups get the same grouping caption, so employees and partners are grouped under one
    // "user" heading.
    if (OwnerEmployee())
        OwnerEmployee()->ID()->SetGroupingCaption(LoadLocalizedString(sUser));
    if (OwnerPartner())
        OwnerPartner()->ID()->SetGroupingCaption(LoadLocalizedString(sUser));

    FUserAction = AddEnumField(QStringLiteral("ActionCode"), LoadLocalizedString(sAction),
                               {foHideByDefault, foRequired, foFilter});
    FUserAction->SetMacro(QStringLiteral("ACTION"));
    for (const TActionItem &item : ActionItems)
        FUserAction->Enum().Add(item.Code, item.Image, LoadLocalizedString(item.Caption));
    // Added by hand since it is not in ActionItems. Its image, 19, is repeated in GetImageIndexEx,
    // and the two have to be changed together.
    FUserAction->Enum().Insert(4, LogActionUndo, 19, QStringLiteral("Отмена действия"),
                               cioDeprecated);
    FCancelled =
        AddBooleanField(QStringLiteral("Cancelled"), QStringLiteral("Отменено"), {foHideByDefault});
    // The table's name is the stored value that filters and comparisons use; the readable caption
    // is derived from it in the next field.
    FTable = AddTableNameField(QStringLiteral("TableName"), LoadLocalizedString(sTableCaption),
                               {foHidden, foFilter}, nullptr);
    FTableDisplayName = AddStringField(QStringLiteral("TableDisplayName"),
                                       LoadLocalizedString(sTableCaption), {foDuplicatedValues});
    FTableDisplayName->SetDescription(LoadLocalizedString(sTableDescription));
    FTableDisplayName->SetMacro(QStringLiteral("TABLE"));
    TTlmTableNameField *table = FTable;
    TTlmStringField *displayName = FTableDisplayName;
    // Recalculated from FTable. When the named table cannot be resolved, the handler sets no
    // value. The lambda holds the two field pointers and not the log table itself.
    FTableDisplayName->InitCalcByEvent({FTable}, [table, displayName] {
        if (auto *named = dynamic_cast<TTlmCustomTable *>(table->ValueTable()))
            displayName->SetValue(named->TableCaption());
    });
    FMachineID = AddStringField(QStringLiteral("MachineID"), LoadLocalizedString(sDevice),
                                {foMinor, foDuplicatedValues, foWidthShort});
    FMachineID->SetMacro(QStringLiteral("MID"));
    // No referenced table is given, because the target may belong to any table that FTable names.
    FChangedRecord = AddRefField(QStringLiteral("Target"), LoadLocalizedString(sTarget), nullptr,
                                 {foMinor, foWidthLonger});
    FChangedRecord->SetMacro(QStringLiteral("TARGETID"));
    FDetails = AddStringField(QStringLiteral("DeletedRecordDisplayName"),
                              LoadLocalizedString(sLogDetails), {foWidthSuperLong, foFilter});
    FDetails->SetMaxLength(DetailsMaxLength);
    FDetails->SetMacro(QStringLiteral("DETAILS"));
    // Holds the name of the transaction file the entry came from. It is not stored, so it has to
    // be set again each time entries are loaded or saved; AfterApplyTransactionRecord and
    // TransactionSaved do that.
    FTransaction = AddStringField(QStringLiteral("Transaction"), QString(), {foHidden, foNoStore});
    SetSortFieldsByDefault({moment->Date(), moment->Time()});
}

int TLogTable::GetImageIndexEx(int AAction)
{
    for (const TActionItem &item : ActionItems)
        if (item.Code == AAction)
            return item.Image;
    // Undo has its own image, and a code unknown to the table falls back to the image of the log.
    return AAction == LogActionUndo ? 19 : LogImage;
}

int TLogTable::CurrentImageIndex()
{
    return GetImageIndexEx(FUserAction->Value());
}

TTlmFieldDynArray TLogTable::RecordLookFields() const
{
    return {FUserAction, FCancelled};
}

TTlmTableColoring TLogTable::CurrentColoring(TTlmField *AField)
{
    return FCancelled->Value() ? tclDeleted : TTlmTable::CurrentColoring(AField);
}

QString TLogTable::CurrentItemCaption()
{
    TTlmDateTimeFields *moment = CreateDateTime();
    QString caption =
        moment->Date()->AsDisplayText() + QStringLiteral(" в ") + moment->Time()->AsDisplayText();
    // Optional parts are skipped together with their comma. An edit with no owner name and no
    // table gives just the date, the time and the action, and a cancelled one adds the closing
    // remark.
    if (OwnerName() && !OwnerName()->Value().isEmpty())
        caption += QStringLiteral(", ") + OwnerName()->Value();
    if (!FTable->Value().isEmpty())
        caption += QStringLiteral(", ") + FTableDisplayName->Value();
    caption += QStringLiteral(", ") + FUserAction->AsDisplayText();
    if (FCancelled->Value())
        caption += QStringLiteral(" (отменено)");
    return caption;
}

// ---- adding entries

bool TLogTable::InMemory()
{
    auto *db = dynamic_cast<TTlmDataBase *>(DataBase());
    TTlmTableStorage *storage = db ? db->Storage(this) : nullptr;
    // With no storage to ask, a table that somebody references is taken to be in memory.
    if (!storage)
        return RefCount() > 0;
    // Loaded from its files (or, in a new database, without any) and in use:
    // an entry written around the table would never reach it.
    return storage->DataFiles()->IsAnyLoaded() ||
           (RefCount() > 0 && storage->LoadState().TransactionsLoaded);
}

void TLogTable::AddRecord(int AAction, TTlmTable *ATable, const TID &AChangedRecord,
                          const QString &ADetails)
{
    ITlmUserSession *session = TableUserSession();
    // God mode, or a session that does not log actions, leaves no trace. Without any session the
    // entry is still written, only without an owner.
    if (session && (session->GodMode() || !session->LogUserActions()))
        return;
    // Cut before the two ways part, so both store the same text; the cut does not split a
    // character.
    const QString details = LeftWholeChars(ADetails, DetailsMaxLength);
    // A table that is not in memory is not loaded just to add one row: the entry goes straight
    // into the transaction.
    if (!InMemory()) {
        WriteEntryDirectly(AAction, ATable, AChangedRecord, details);
        return;
    }
    TTableUpdateLock lock(this, true);
    Append();
    if (session) {
        if (OwnerEmployee())
            OwnerEmployee()->ID()->SetValue(session->UserEmployee());
        if (OwnerPartner())
            OwnerPartner()->ID()->SetValue(session->UserPartner());
    }
    FUserAction->SetValue(AAction);
    FMachineID->SetValue(ApplicationSession()->MachineID());
    // Actions such as login have no table, and the name then stays unset.
    if (ATable)
        FTable->SetValue(ATable->TableName());
    FChangedRecord->SetValue(AChangedRecord);
    FDetails->SetValue(details);
    Post();
    // The transaction file has no name yet. The identifier waits here until TransactionSaved
    // brings the name.
    FLogRecords.append(Cur());
}

void TLogTable::WriteEntryDirectly(int AAction, TTlmTable *ATable, const TID &AChangedRecord,
                                   const QString &ADetails)
{
    TTlmCustomDataBase *db = DataBase();
    // Without a database there is no transaction to write to, and the entry is dropped.
    if (!db)
        return;
    ITlmUserSession *session = TableUserSession();
    db->BeginTransaction(TransactionsPriority());
    try {
        // The entry gets its own new identifier, as no row exists to supply one.
        // FindEntryTransaction later finds it by this identifier when the entry carries no file
        // name.
        TKnot *action = db->Transaction()->WriteActionAdd(LogTableName, GenerateUniqueID());
        // Read once for both fields: two separate readings around midnight could pair the old date
        // with the new time.
        const TDateTime now = GMTDateTimeNow();
        TTlmDateTimeFields *moment = CreateDateTime();
        action->WriteDate(moment->Date()->FieldName(), DateOf(now));
        action->WriteTime(moment->Time()->FieldName(), TimeOf(now), true);
        // Empty values are left out rather than written as empty text; the same holds for the
        // partner, the target and the details below.
        if (session && OwnerEmployee() && !session->UserEmployee().isEmpty())
            action->WriteStr(OwnerEmployee()->ID()->FieldName(), session->UserEmployee());
        if (session && OwnerPartner() && !session->UserPartner().isEmpty())
            action->WriteStr(OwnerPartner()->ID()->FieldName(), session->UserPartner());
        if (ATable)
            action->WriteStr(FTable->FieldName(), ATable->TableName());
        action->WriteInt(FUserAction->FieldName(), AAction);
        action->WriteStr(FMachineID->FieldName(), ApplicationSession()->MachineID());
        if (!AChangedRecord.isEmpty())
            action->WriteStr(FChangedRecord->FieldName(), AChangedRecord);
        if (!ADetails.isEmpty())
            action->WriteStr(FDetails->FieldName(), ADetails);
        // The row did not pass through the table, so the transaction has to be told here that the
        // log's character name is used in it.
        db->Transaction()->AddTableCharNameUsed(CharName());
    } catch (...) {
        // BeginTransaction has to be matched on the failing path as well, before the exception
        // goes on.
        db->EndTransaction();
        throw;
    }
    db->EndTransaction();
}

void TLogTable::TransactionSaved(const QString &AFileName)
{
    if (FLogRecords.isEmpty())
        return;
    // The list is emptied before any work, so entries added from now on wait for the next file,
    // and a failure below does not give these entries a later file's name.
    const TIDs records = std::exchange(FLogRecords, {});
    // The file name is not stored: these posts write nothing.
    LockNotifies();
    try {
        TTableUpdateLock lock(this, true);
        // An entry may have left the table since it was added; one that is not found is passed
        // over.
        for (const TID &id : records)
            if (Locate(id)) {
                Edit();
                FTransaction->SetValue(AFileName);
                Post();
            }
    } catch (...) {
        // The notification lock is released on both paths; left in place, it would go on holding
        // back this table's notifications.
        UnlockNotifies();
        throw;
    }
    UnlockNotifies();
}

void TLogTable::AfterApplyTransactionRecord(const QString &AFileName, const TTlmTransactionChanges *,
                                            bool ADeleted, bool, bool)
{
    // A deleted entry needs no file name, and without a file there is nothing to link.
    if (ADeleted || AFileName.isEmpty())
        return;
    // The name after the last separator, as QFileInfo gives it, without a
    // file information object for each entry; found once a file.
    if (AFileName != FAppliedFile) {
        FAppliedFile = AFileName;
        // With no separator lastIndexOf gives -1, so the cut starts at 0 and the whole name is
        // kept. For "d/a.ts" it gives 1, the cut starts at 2 and "a.ts" remains.
        FAppliedName = AFileName.sliced(AFileName.lastIndexOf(u'/') + 1);
    }
    // An entry just added has none yet: no text is made to compare.
    if (FTransaction->IsNull() ? FAppliedName.isEmpty() : FTransaction->Value() == FAppliedName)
        return;
    if (Loading()) {
        // Loading, an edit opens no journal and its post writes nothing:
        // what it leaves is the value and the modified flags.
        ResetModifiedFlags();
        FTransaction->SetRepeatedText(FAppliedName, FAppliedEntry);
        return;
    }
    // The file name is not stored: the post writes nothing.
    Edit();
    FTransaction->SetRepeatedText(FAppliedName, FAppliedEntry);
    Post();
}

// ---- undo

void TLogTable::SetUndoAccess(TUndoAccess AAccess)
{
    // One function serves all log tables. An empty one turns the access check in UndoActions off,
    // and a set one is asked with true for the user's own entry and false for someone else's.
    UndoAccess() = std::move(AAccess);
}

QString TLogTable::FindEntryTransaction(const TID &AEntry)
{
    auto *db = dynamic_cast<TTlmDataBase *>(DataBase());
    if (!db)
        return QString();
    // Only files directly in the data folder are searched, in name order. The names come back
    // without the folder, the form that FTransaction also holds.
    const QStringList files =
        QDir(db->DataPath()).entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
    const QString addName = LogTableName + QStringLiteral(".Add");
    for (const QString &name : files) {
        std::unique_ptr<TTlmTransaction> transaction;
        try {
            transaction = LoadTransactionFile(db->DataBaseID(), db->DataPath() + name);
        } catch (const std::exception &E) {
            LogErrorEx(QStringLiteral("Log.FindEntryTransaction ") + name, E);
            // One unreadable file is logged and must not end the search, since the entry may be in
            // a later one.
            continue;
        }
        if (!transaction)
            continue;
        // Each top-level knot is one action named by table and verb, so only additions to the log
        // are compared by identifier. This loads file after file, which is why UndoActions tries
        // the stored name first.
        for (TKnot *k = transaction->Data()->FirstKnot(); k; k = k->NextSiblingKnot())
            if (k->Name() == addName && k->ReadStr(QStringLiteral("ID")) == AEntry)
                return name;
    }
    // An empty name means not found, and UndoActions reports it as a missing transaction file.
    return QString();
}

QString TLogTable::UndoListText(const QStringList &AFiles)
{
    // The caller has already made sure that the database is a TTlmDataBase, so the pointer is used
    // without a check.
    auto *db = dynamic_cast<TTlmDataBase *>(DataBase());
    QString text;
    for (const QString &name : AFiles) {
        // The file name holds GMT, and the user is shown the local time that was valid at that
        // moment.
        const TDateTime local = TDateTimeObject::GMTToLocalAt(TransactionFileGMTTime(name));
        text +=
            QDateTimeFromDateTime(local).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + u'\n';
        std::unique_ptr<TTlmTransaction> transaction;
        try {
            transaction = LoadTransactionFile(db->DataBaseID(), db->DataPath() + name);
        } catch (const std::exception &E) {
            // A file that cannot be read is still listed by its time, without its actions.
            LogErrorEx(QStringLiteral("Log.UndoList ") + name, E);
        }
        if (!transaction)
            continue;
        TKnot *first = transaction->Data()->FirstKnot();
        // A log entry normally accompanies the change it describes and would only repeat it.
        // "Log.Add" next to "Orders.Edit" is therefore hidden, but a file holding nothing except
        // "Log.Add" shows it, so that its time does not stand alone.
        const bool onlyOne = first && !first->NextSiblingKnot();
        for (TKnot *k = first; k; k = k->NextSiblingKnot()) {
            // "Orders.Edit" splits into the table name "Orders" and the action "Edit". Below, an
            // action that is neither Add nor Edit is shown as a deletion.
            const qsizetype dot = k->Name().indexOf(u'.');
            const QString tableName = k->Name().left(dot);
            const QString action = k->Name().mid(dot + 1);
            if (tableName == LogTableName && action == QLatin1String("Add") && !onlyOne)
                continue;
            // A table this workstation does not have shows its name.
            auto *table = dynamic_cast<TTlmCustomTable *>(db->TableByName(tableName));
            const QString caption = table ? table->TableCaption() : tableName;
            const TLocalizedString &verb = action == QLatin1String("Add")    ? sAdd
                                           : action == QLatin1String("Edit") ? sEdit
                                                                             : sDelete;
            text += caption + QStringLiteral(": ") + LoadLocalizedString(verb) + u'\n';
        }
    }
    // The dots are added after the cut, so a shortened list is up to three characters longer than
    // the limit.
    if (text.size() > UndoListMaxLength)
        text = LeftWholeChars(text, UndoListMaxLength) + QStringLiteral("...");
    return text;
}

bool TLogTable::UndoActions(const TIDs &AEntries)
{
    // The order matters: all entries are checked and copied before the question, and nothing is
    // changed until the user agrees. An unsuitable entry raises an exception, which stops the
    // whole request, while false means there was nothing to undo or the user declined.
    auto *db = dynamic_cast<TTlmDataBase *>(DataBase());
    if (!db || AEntries.isEmpty())
        return false;
    // Keeps the log in use until the method ends, as rows are located at the start and written
    // again at the end.
    TTableReference reference(this);
    QStringList files;
    QList<TRowData> copies;
    {
        // Held only for this block, so the table is not locked while the message box waits for an
        // answer.
        TTableReadLock lock(this);
        ITlmUserSession *session = TableUserSession();
        for (const TID &id : AEntries) {
            // An unknown identifier raises here, so the values read below belong to the requested
            // entry.
            Locate(id, etloRaiseException);
            const QString when = CreateDateTime()->AsDisplayText();
            // An undo entry cannot itself be undone, and a cancelled one has already been.
            if (FUserAction->Value() == LogActionUndo || FCancelled->Value())
                throw Exception(FormatLocalizedString(sCannotUndoUndo, {when}));
            // The name on the entry is the quick way. The search through the files is for an entry
            // that has none.
            QString file = FTransaction->Value();
            if (file.isEmpty())
                file = FindEntryTransaction(id);
            if (file.isEmpty() || !QFileInfo::exists(db->DataPath() + file))
                throw Exception(FormatLocalizedString(sNoTransactionFile, {when}));
            // The companion file shows that an earlier undo is waiting for synchronisation; a
            // second request would add nothing.
            if (QFileInfo::exists(db->DataPath() + DeleteFileName(file)))
                throw Exception(FormatLocalizedString(sMarkedToDelete, {when}));
            const TID employee = OwnerEmployee() ? OwnerEmployee()->ID()->Value() : TID();
            const TID partner = OwnerPartner() ? OwnerPartner()->ID()->Value() : TID();
            // The employee decides when there is one, and the partner counts only without an
            // employee. An entry with neither, or a run without a session, is treated as someone
            // else's.
            const bool own =
                session &&
                (!employee.isEmpty() ? employee == session->UserEmployee()
                                     : !partner.isEmpty() && partner == session->UserPartner());
            if (const TUndoAccess &access = UndoAccess(); access && !access(own))
                throw Exception(
                    FormatLocalizedString(own ? sNoUndoAccess : sNoUndoOtherAccess, {when}));
            // Undo works on whole files. Two selected entries from one transaction give one file
            // to withdraw, but each gets its own copy.
            if (!files.contains(file))
                files.append(file);
            // Taken now because the rows may not survive: the local branch reloads the database
            // after their files are gone.
            TRowData copy;
            copy.CopyFrom(this);
            copies.append(copy);
        }
    }

    const QString question = LoadLocalizedString(sUndoQuestion) + QStringLiteral("\n\n") +
                             LoadLocalizedString(sUndoWarning) + QStringLiteral("\n\n") +
                             LoadLocalizedString(sWillBeCancelled) + QStringLiteral("\n\n") +
                             UndoListText(files);
    // Closing the box or answering No leaves files and entries as they were.
    if (ShowMessageBox(question, LoadLocalizedString(sConfirmation), MB_YESNO | MB_ICONWARNING) !=
        IDYES)
        return false;

    if (db->ServerConfigured()) {
        // The synchronisation removes the transactions from the store and
        // from every workstation.
        for (const QString &file : files) {
            // The original file stays in place, and its bytes are written to the companion. The
            // atomic replacement keeps a half-written mark from being seen.
            ReplaceFileAtomically(db->DataPath() + DeleteFileName(file),
                                  ReadTransactionFileBytes(db->DataPath() + file));
        }
        ShowMessageBox(LoadLocalizedString(sUndoSoon), QString(), MB_ICONINFORMATION);
    } else {
        for (const QString &file : files) {
            LogInfo(QStringLiteral("Log.Undo ") + file);
            if (!QFile::remove(db->DataPath() + file))
                throw EFileError(QStringLiteral("Cannot delete ") + db->DataPath() + file);
        }
        // Memory follows the files at once: otherwise the tables would keep
        // the undone changes and a later save (compaction) would write them
        // back into the data files.
        db->Reload(true);
        ShowMessageBox(LoadLocalizedString(sUndoneLocally), QString(), MB_ICONINFORMATION);
    }

    // The cancelled entries go into a new transaction of their own, since the ones that held them
    // are withdrawn.
    db->BeginTransaction(TransactionsPriority());
    try {
        TTableUpdateLock lock(this, true);
        for (const TRowData &copy : copies) {
            // Item 0 of a copied row is the identifier; it is needed both to find the old entry
            // and to add the new one.
            const TID id = copy.Items.value(0).Value.ToText();
            if (Locate(id)) {
                // Its file is not removed here (an account with a server):
                // the entry leaves memory unrecorded, and its copy is added
                // whole, so that it stays when the file goes everywhere.
                BeginLoading();
                try {
                    Delete();
                } catch (...) {
                    // Loading mode has to end on failure too, or later changes to the table would
                    // also go unrecorded.
                    EndLoading();
                    throw;
                }
                EndLoading();
            }
            // The old identifier is kept, so the cancelled entry takes the place of the original
            // and references to it still work.
            AppendWithID(id);
            // Starts at 1 because field 0, the identifier, was set by AppendWithID.
            for (int i = 1; i < DataFieldCount(); ++i)
                DataFields(i)->Copy(copy);
            // Has to follow the copying, which brings back the old value; that was false, as
            // cancelled entries were refused above.
            FCancelled->SetValue(true);
            Post();
        }
    } catch (...) {
        // The transaction is closed before the exception goes on, matching BeginTransaction above.
        db->EndTransaction();
        throw;
    }
    db->EndTransaction();
    return true;
}

// ---- registration

void RegisterLogTable()
{
    // Repeated calls do nothing, so the descriptor is added once. The flag has no lock of its own.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TableDescriptors().Add(&LogTable, TableCreatorOf<TLogTable>(), LogTableOptions, LogTableName,
                           QStringLiteral("L"));
    InstallLogTableHandlers();
}

void InstallLogTableHandlers()
{
    // The database finds its own log at the moment of each action, so the handler holds no table
    // pointer that could go stale. A database without a log records nothing.
    TTlmDataBase::SetUserActionWriter([](TTlmDataBase *ADataBase, int AAction, TTlmTable *ATable,
                                         const TID &AChangedRecord, const QString &ADetails) {
        if (TLogTable *log = LogTableOf(ADataBase))
            log->AddRecord(AAction, ATable, AChangedRecord, ADetails);
    });
    // The other half of the link: the writer adds the entries, and this handler later gives them
    // the name of the saved file.
    TTlmDataBase::SetTransactionSavedHandler(&LogTableTransactionSaved);
}

/*
 * Wraps the application, its database, tables, fields, modules and user as small objects a plug-in
 * can hold by handle. Constructing a wrapper enters its address in a shared set, and FromHandle
 * accepts only addresses found there. Table and field wrappers keep names rather than pointers and
 * look the real object up again on each use, so a missing table or field ends in an exception or
 * an empty result. Writing to a table needs an open transaction, and a global counter tracks the
 * transactions plug-ins opened so that leftovers can be closed.
 */
#include "unPluginTlmObjects.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmArchive.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "model/rights/unUserSession.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unModuleDescriptors.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QMutex>
#include <QSet>
#include <QWidget>

namespace {

// The names plug-ins know the room tables by.
const QString kPluginObjects = QStringLiteral("Objects");
// Plug-ins see Rooms as Objects and RoomTypes as ObjectTypes. PluginTableName and RealTableName
// are the two directions of this mapping, so a new pair has to be added to both.
const QString kPluginObjectTypes = QStringLiteral("ObjectTypes");
const QString kRooms = QStringLiteral("Rooms");
const QString kRoomTypes = QStringLiteral("RoomTypes");

// Counts the transactions begun through the plug-in database object and not yet ended.
// Transactions the program opens itself are not counted here, which is how EndTransaction tells
// that a plug-in has none of its own to end.
int gPluginTransactionLevel = 0;

// For calls that make no sense without a database: raises instead of returning null, so callers
// use the result unchecked.
TTlmCustomDataBase *PluginDataBase()
{
    TTlmCustomDataBase *db = ActiveDataBase();
    if (!db)
        throw Exception(QStringLiteral("Database is not created"));
    return db;
}

// Expects the program's own table name, not the plug-in one, and compares it exactly. A missing
// database, an empty name and an unknown name all give null, and the caller decides whether that
// is an error.
TTlmTable *PluginFindTable(const QString &ATableName)
{
    TTlmCustomDataBase *db = ActiveDataBase();
    if (!db || ATableName.isEmpty())
        return nullptr;
    for (int i = 0; i < db->TableCount(); ++i)
        if (db->Tables(i)->TableName() == ATableName)
            return db->Tables(i);
    return nullptr;
}

// Fields without a macro name are hidden from plug-ins, so a plug-in's field index counts only the
// named ones. With macros "A", "" and "B" the list is A, B: plug-in index 1 is the table's field
// 2.
QList<TTlmField *> PluginMacroFields(const TTlmTable *ATable)
{
    QList<TTlmField *> fields;
    for (int i = 0; i < ATable->FieldCount(); ++i)
        if (!ATable->Fields(i)->Macro().isEmpty())
            fields.append(ATable->Fields(i));
    return fields;
}

} // namespace

// The objects handed to plug-ins that are alive. Plug-ins call on the main
// thread; the lock keeps the table whole all the same.
struct TPluginLiveObjects {
    // Guards Objects; the constructor, the destructor and FromHandle each hold it while they touch
    // the set.
    QMutex Lock;
    // Addresses are stored as the TPluginTlmObject base sees them, because the base constructor
    // inserts its own this. A handle has to be that same base address, or the lookup in FromHandle
    // fails.
    QSet<const void *> Objects;
};

TPluginLiveObjects &PluginLiveObjects()
{
    // Built on first use, which is inside the constructor of the first wrapper. A static wrapper
    // therefore finishes construction later than the set and is destroyed before it, so its
    // destructor can still remove itself.
    static TPluginLiveObjects objects;
    return objects;
}

TPluginTlmObject::TPluginTlmObject(TPluginObjectKind AKind) : FKind(AKind)
{
    TPluginLiveObjects &live = PluginLiveObjects();
    QMutexLocker locker(&live.Lock);
    live.Objects.insert(this);
}

TPluginTlmObject::~TPluginTlmObject()
{
    TPluginLiveObjects &live = PluginLiveObjects();
    QMutexLocker locker(&live.Lock);
    live.Objects.remove(this);
}

// Turns a raw handle back into an object without reading the memory behind it: only the address is
// compared with the set, so a handle to a deleted object gives null. The cast from void is valid
// because the set holds base addresses only.
TPluginTlmObject *TPluginTlmObject::FromHandle(const void *AHandle)
{
    TPluginLiveObjects &live = PluginLiveObjects();
    QMutexLocker locker(&live.Lock);
    // The handle is the object's address as the program gave it out.
    if (!AHandle || !live.Objects.contains(AHandle))
        return nullptr;
    return static_cast<TPluginTlmObject *>(const_cast<void *>(AHandle));
}

// ---------------------------------------------------------------- application

QString TPluginTlmApp::GetAppName() const
{
    return ProductName;
}

QString TPluginTlmApp::GetAppVersion() const
{
    return ProductVersion;
}

// Makes a new wrapper on each call and hands it to the caller, who owns it; the live set records
// the address but does not delete it. GetUser and the database, table and field getters work the
// same way.
TPluginTlmDataBase *TPluginTlmApp::GetDataBase() const
{
    return new TPluginTlmDataBase;
}

TPluginTlmUser *TPluginTlmApp::GetUser() const
{
    return new TPluginTlmUser;
}

qint64 TPluginTlmApp::GetMainFormHandle() const
{
    // Top-level widgets exist only under a QApplication; with a plain QCoreApplication or no
    // application at all the answer is 0.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return 0;
    // The main window is recognised by a property set on it, not by its class. The created test
    // comes before winId because winId would itself create a native window for a widget that has
    // none yet.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->property("TellomarMainWindow").toBool() && widget->testAttribute(Qt::WA_WState_Created))
            return qint64(widget->winId());
    return 0;
}

QString TPluginTlmApp::GetMachineID() const
{
    return ApplicationSession()->MachineID();
}

// The application wrapper is a single static object, unlike the others, so it must never be
// deleted.
TPluginTlmApp *PluginTlmApp()
{
    LogInfo(QStringLiteral("PluginTlmApp"));
    static TPluginTlmApp app;
    return &app;
}

// ---------------------------------------------------------------- database

QString PluginTableName(const QString &ATableName)
{
    if (ATableName == kRooms)
        return kPluginObjects;
    if (ATableName == kRoomTypes)
        return kPluginObjectTypes;
    return ATableName;
}

// Names outside the mapping pass unchanged, so a plug-in reaches the same table with "Objects" or
// "Rooms".
QString RealTableName(const QString &APluginTableName)
{
    if (APluginTableName == kPluginObjects)
        return kRooms;
    if (APluginTableName == kPluginObjectTypes)
        return kRoomTypes;
    return APluginTableName;
}

int TPluginTlmDataBase::GetTableCount() const
{
    LogInfo(QStringLiteral("Plugin.GetTableCount"));
    return PluginDataBase()->TableCount();
}

TPluginTlmTable *TPluginTlmDataBase::GetTable(int AIndex) const
{
    LogInfo(QStringLiteral("Plugin.GetTables ") + QString::number(AIndex));
    TTlmCustomDataBase *db = PluginDataBase();
    if (AIndex < 0 || AIndex >= db->TableCount())
        throw Exception(QStringLiteral("Invalid table index: %1").arg(AIndex));
    // Only the real name goes into the wrapper; its constructor derives the plug-in name from it
    // for messages.
    return new TPluginTlmTable(db->Tables(AIndex)->TableName());
}

TPluginTlmTable *TPluginTlmDataBase::GetTableByCaption(const QString &ACaption) const
{
    TTlmCustomDataBase *db = PluginDataBase();
    for (int i = 0; i < db->TableCount(); ++i)
        if (db->Tables(i)->TableCaption() == ACaption)
            return new TPluginTlmTable(db->Tables(i)->TableName());
    return nullptr;
}

TPluginTlmTable *TPluginTlmDataBase::GetTableByName(const QString &AName) const
{
    // Called only for its exception: PluginFindTable would return null without a database, and
    // that would look the same as an unknown table name.
    PluginDataBase();
    TTlmTable *table = PluginFindTable(RealTableName(AName));
    return table ? new TPluginTlmTable(table->TableName()) : nullptr;
}

void TPluginTlmDataBase::BeginTransaction() const
{
    LogInfo(QStringLiteral("Plugin.BeginTransaction"));
    // The counter goes up only after the database has accepted the transaction, so a failed start
    // leaves nothing to end.
    PluginDataBase()->BeginTransaction(etpNormal);
    ++gPluginTransactionLevel;
}

void TPluginTlmDataBase::EndTransaction() const
{
    LogInfo(QStringLiteral("Plugin.EndTransaction"));
    TTlmCustomDataBase *db = PluginDataBase();
    // A plug-in can end only what was begun through BeginTransaction here. Without this test an
    // extra call would close a transaction that belongs to the program.
    if (gPluginTransactionLevel <= 0)
        throw Exception(QStringLiteral("Database transaction is not started"));
    --gPluginTransactionLevel;
    db->EndTransaction();
}

int PluginTransactionLevel()
{
    return gPluginTransactionLevel;
}

// Closes what plug-ins left open. With a level of 2 it logs a warning with 2 and calls
// EndTransaction twice; with 0 it does nothing.
void EndPluginTransactions()
{
    if (gPluginTransactionLevel <= 0)
        return;
    LogWarning(QStringLiteral("Plugin.EndTransaction.Left ") +
               QString::number(gPluginTransactionLevel));
    TTlmCustomDataBase *db = ActiveDataBase();
    const int levels = gPluginTransactionLevel;
    // Reset before the loop, so the count is already clear whatever happens while the transactions
    // end. If the database has gone there is nothing to end and only the count is dropped.
    gPluginTransactionLevel = 0;
    if (!db)
        return;
    for (int i = 0; i < levels; ++i)
        db->EndTransaction();
}

int TPluginTlmDataBase::GetModuleCount() const
{
    return ModuleDescriptors().Count();
}

TPluginTlmModule *TPluginTlmDataBase::GetModule(int AIndex) const
{
    TModuleDescriptors &modules = ModuleDescriptors();
    if (AIndex < 0 || AIndex >= modules.Count())
        throw Exception(QStringLiteral("Invalid module index: %1").arg(AIndex));
    return new TPluginTlmModule(modules.Items(AIndex));
}

TPluginTlmModule *TPluginTlmDataBase::GetModuleByCaption(const QString &ACaption) const
{
    TModuleDescriptors &modules = ModuleDescriptors();
    const int index = modules.IndexOfModuleByCaption(ACaption);
    // The lookup by caption reports a miss as a negative index, which becomes null here, whereas
    // GetModule raises for a bad index.
    return index >= 0 ? new TPluginTlmModule(modules.Items(index)) : nullptr;
}

TPluginTlmModule *TPluginTlmDataBase::GetModuleByCode(int ACode) const
{
    TModuleDescriptor *module = ModuleDescriptors().ItemByCode(ACode);
    return module ? new TPluginTlmModule(module) : nullptr;
}

QString TPluginTlmDataBase::GetPath() const
{
    // Only a TTlmDataBase has a path to give; another kind of database yields an empty text, and
    // no database at all raises.
    const auto *db = dynamic_cast<const TTlmDataBase *>(PluginDataBase());
    return db ? db->Path() : QString();
}

// ---------------------------------------------------------------- table

TPluginTlmTable::TPluginTlmTable(const QString &ATableName)
    : TPluginTlmObject(TPluginObjectKind::Table), FName(PluginTableName(ATableName)),
      FRealName(ATableName)
{
    LogInfo(QStringLiteral("PluginTlmTable.Create ") + ATableName);
}

// Looks the table up by its real name on each call, so the wrapper holds no pointer that could go
// stale when the database changes. The error message uses the name the plug-in knows.
TTlmTable *TPluginTlmTable::Table() const
{
    TTlmTable *table = PluginFindTable(FRealName);
    if (!table)
        throw Exception(QStringLiteral("Table %1 is not created").arg(FName));
    return table;
}

bool TPluginTlmTable::IsLog() const
{
    return FRealName == QLatin1String("Log");
}

// The result is dropped, so a refusal stops the caller only as an exception raised inside the
// check.
void TPluginTlmTable::CheckRead(TTlmTable *ATable) const
{
    ATable->CheckReadAccess(true);
}

void TPluginTlmTable::CheckWrite(TTlmTable *ATable) const
{
    // Tested before the access rights, so a plug-in that forgot BeginTransaction gets this message
    // whatever its rights are.
    if (!ATable->DataBase() || !ATable->DataBase()->Transaction())
        throw Exception(QStringLiteral("Database transaction is not started to edit %1").arg(FName));
    ATable->CheckWriteAccess(true, IsLog());
}

// Makes the record current in the table and tells whether it was found. Callers take their table
// lock first, because the current record is moved even when the method only answers a question.
bool TPluginTlmTable::FindRecord(TTlmTable *ATable, const TID &AID)
{
    if (AID.isEmpty())
        return false;
    // Shortcut for repeated calls on one record, such as Append followed by several SetValue
    // calls. The remembered row is only a hint: if it was 7 and row 7 now holds another record,
    // the ID comparison fails and the full Locate runs.
    if (AID == FLastID && FLastIndex >= 0 && FLastIndex < ATable->RecordCount()) {
        ATable->SetCurrentRecordIndex(FLastIndex);
        if (ATable->Cur() == AID)
            return true;
    }
    return ATable->Locate(AID);
}

// On return the record is the table's current one, which the CurrentCheck functions and the field
// reads that follow depend on.
void TPluginTlmTable::LocateRecord(TTlmTable *ATable, const TID &AID)
{
    if (!FindRecord(ATable, AID))
        throw Exception(QStringLiteral("Record %1 not found in %2").arg(AID, FName));
}

TTlmField *TPluginTlmTable::MacroField(TTlmTable *ATable, const QString &AName) const
{
    // An empty name would find the first field without a macro name.
    TTlmField *field = AName.isEmpty() ? nullptr : ATable->FieldByMacro(AName);
    if (!field)
        throw Exception(QStringLiteral("Field %1 is not found in %2").arg(AName, FName));
    return field;
}

QString TPluginTlmTable::Append()
{
    TTlmTable *table = Table();
    CheckWrite(table);
    // The lock is declared after the reference, so it is released first, while the table is still
    // referenced. Delete and SetValue keep the same order.
    TTableReference reference(table);
    TTableUpdateLock lock(table, true);
    table->Append();
    try {
        table->Post();
    } catch (...) {
        // A failed Post can leave the table inserting; cancelling drops the unfinished record
        // before the exception goes on to the plug-in.
        if (table->IsInserting())
            table->Cancel();
        throw;
    }
    FLastID = table->Cur();
    FLastIndex = table->CurrentRecordIndex();
    return FLastID;
}

void TPluginTlmTable::Delete(const TID &AID)
{
    TTlmTable *table = Table();
    CheckWrite(table);
    TTableReference reference(table);
    TTableUpdateLock lock(table, true);
    LocateRecord(table, AID);
    // The record's own restrictions hold for plug-ins as for the user.
    CurrentCheckDeleteAccess(table, true, IsLog());
    table->DeleteWithSubRecords();
    // Forgets the hint only for the deleted record itself. A hint for another record may now point
    // to the wrong row, which FindRecord notices by comparing the ID.
    if (AID == FLastID) {
        FLastID.clear();
        FLastIndex = -1;
    }
}

bool TPluginTlmTable::Locate(const TID &AID)
{
    TTlmTable *table = Table();
    CheckRead(table);
    TTableReadLock lock(table);
    return FindRecord(table, AID);
}

// Needs at least as many values as fields, since the values are indexed without a check: the
// fixed-size callers pass matching lists and LocateEx compares the sizes first. An unknown field
// name raises before any search; no match gives an empty ID.
TID TPluginTlmTable::LocateByFields(const QStringList &AFields, const QList<TVariant> &AValues)
{
    TTlmTable *table = Table();
    CheckRead(table);
    TTlmFieldDynArray fields;
    for (const QString &name : AFields)
        fields.append(MacroField(table, name));
    TTableReadLock lock(table);
    bool found = false;
    switch (fields.size()) {
    case 1:
        found = table->Locate1(fields[0], AValues[0]);
        break;
    case 2:
        found = table->Locate2(fields[0], fields[1], AValues[0], AValues[1]);
        break;
    case 3:
        found = table->Locate3(fields[0], fields[1], fields[2], AValues[0], AValues[1], AValues[2]);
        break;
    default:
        found = table->LocateEx(fields, AValues);
        break;
    }
    return found ? table->Cur() : TID();
}

TID TPluginTlmTable::LocateByField(const QString &AField, const TVariant &AValue)
{
    return LocateByFields({AField}, {AValue});
}

TID TPluginTlmTable::LocateBy2Fields(const QString &AField1, const QString &AField2,
                                     const TVariant &AValue1, const TVariant &AValue2)
{
    return LocateByFields({AField1, AField2}, {AValue1, AValue2});
}

TID TPluginTlmTable::LocateBy3Fields(const QString &AField1, const QString &AField2,
                                     const QString &AField3, const TVariant &AValue1,
                                     const TVariant &AValue2, const TVariant &AValue3)
{
    return LocateByFields({AField1, AField2, AField3}, {AValue1, AValue2, AValue3});
}

TID TPluginTlmTable::LocateEx(bool AValid, const QStringList &AFields,
                              const QList<TVariant> &AValues)
{
    // Called for its exception, so a missing table is reported ahead of bad parameters.
    Table();
    // AValid is the caller's own verdict on the parameters. Two fields with one value, for
    // example, raise here rather than reading past the values in LocateByFields.
    if (!AValid || AFields.size() != AValues.size())
        throw Exception(QStringLiteral("Invalid params for LocateEx in %1").arg(FName));
    // No pair matches every record, which is no search at all.
    if (AFields.isEmpty())
        return TID();
    return LocateByFields(AFields, AValues);
}

// The last record is the one in the table's highest row at the moment; an empty table gives an
// empty ID.
TID TPluginTlmTable::GetLastID()
{
    TTlmTable *table = Table();
    CheckRead(table);
    TTableReadLock lock(table);
    if (table->RecordCount() == 0)
        return TID();
    table->Last();
    return table->Cur();
}

TID TPluginTlmTable::GetPriorID(const TID &AID)
{
    TTlmTable *table = Table();
    CheckRead(table);
    TTableReadLock lock(table);
    LocateRecord(table, AID);
    // Prior means the row above in the table's present order: from row 5 the answer is the ID in
    // row 4, and from row 0 it is an empty ID. An unknown ID has already raised in LocateRecord.
    const qint32 row = table->CurrentRecordIndex();
    if (row <= 0)
        return TID();
    table->SetCurrentRecordIndex(row - 1);
    return table->Cur();
}

int TPluginTlmTable::GetRecordCount()
{
    TTlmTable *table = Table();
    CheckRead(table);
    TTableReference reference(table);
    return table->RecordCount();
}

TVariant TPluginTlmTable::GetValue(const TID &AID, const QString &AFieldName)
{
    TTlmTable *table = Table();
    CheckRead(table);
    TTableReadLock lock(table);
    LocateRecord(table, AID);
    // The record's own read right is checked after the table's, and needs the record to be
    // current, so it cannot move above LocateRecord.
    CurrentCheckReadAccess(table, true);
    TTlmField *field = MacroField(table, AFieldName);
    // A password field gives one asterisk for each character of its text, so "abc" is returned as
    // "***" and an empty password as an empty text.
    if (field->Options().Contains(foPassword))
        return TVariant(QString(VarToText(field->AsVariant()).size(), u'*'));
    return field->AsOleVariant();
}

void TPluginTlmTable::SetValue(const TID &AID, const QString &AFieldName, const TVariant &AValue)
{
    TTlmTable *table = Table();
    CheckWrite(table);
    TTableReference reference(table);
    TTableUpdateLock lock(table, true);
    LocateRecord(table, AID);
    CurrentCheckWriteAccess(table, true, IsLog());
    TTlmField *field = MacroField(table, AFieldName);
    // These refusals come before Edit, so a rejected field leaves the record out of edit mode. The
    // ID is what wrappers and plug-ins find records by, and calculated or lookup fields have no
    // stored value to set.
    if (field == table->ID())
        throw Exception(QStringLiteral("Can't change ID in %1").arg(FName));
    if (!field->IsDataField())
        throw Exception(QStringLiteral("Can't change %1 in %2 - it is calculated or lookup field")
                            .arg(AFieldName, FName));
    table->Edit();
    try {
        if (AValue.IsEmpty())
            field->Clear();
        else
            field->SetAsOleVariant(AValue);
        // A phone field may have a companion flag that says the number is fully specified. It is
        // set in the same edit: true for a non-empty text, false when the value is cleared to an
        // empty one.
        if (auto *phone = dynamic_cast<TTlmPhoneField *>(field))
            if (TTlmBooleanField *full = phone->FullSpecifiedField())
                full->SetValue(!VarToText(AValue).isEmpty());
    } catch (...) {
        table->Post();
        throw;
    }
    table->Post();
    // Posting may have moved the record, so the row is read again afterwards to keep the hint
    // useful for the next call.
    FLastID = AID;
    FLastIndex = table->CurrentRecordIndex();
}

void TPluginTlmTable::LoadArchives()
{
    NeedArchivesLoaded(Table());
}

bool TPluginTlmTable::GetHasReadAccess()
{
    return Table()->CheckReadAccess(false);
}

bool TPluginTlmTable::GetHasWriteAccess()
{
    return Table()->CheckWriteAccess(false, IsLog());
}

// Asks about one record without raising for a missing right, but an unknown ID still raises in
// LocateRecord, so false always means the record exists.
bool TPluginTlmTable::RecordHasReadAccess(const TID &AID)
{
    TTlmTable *table = Table();
    TTableReadLock lock(table);
    LocateRecord(table, AID);
    return CurrentCheckReadAccess(table, false);
}

bool TPluginTlmTable::RecordHasWriteAccess(const TID &AID)
{
    TTlmTable *table = Table();
    TTableReadLock lock(table);
    LocateRecord(table, AID);
    return CurrentCheckWriteAccess(table, false, IsLog());
}

int TPluginTlmTable::GetFieldCount()
{
    return int(PluginMacroFields(Table()).size());
}

TPluginTlmField *TPluginTlmTable::GetField(int AIndex)
{
    TTlmTable *table = Table();
    const QList<TTlmField *> fields = PluginMacroFields(table);
    if (AIndex < 0 || AIndex >= fields.size())
        throw Exception(QStringLiteral("Invalid field index: %1").arg(AIndex));
    TTlmField *field = fields[AIndex];
    // The wrapper stores the table's own field index, not AIndex, because Field looks among all
    // fields of the table and not only the named ones.
    return new TPluginTlmField(FRealName, table->FieldIndex(field), field->Macro());
}

TPluginTlmField *TPluginTlmTable::GetFieldByCaption(const QString &ACaption)
{
    TTlmTable *table = Table();
    if (ACaption.isEmpty())
        return nullptr;
    for (TTlmField *field : PluginMacroFields(table))
        if (field->Caption() == ACaption)
            return new TPluginTlmField(FRealName, table->FieldIndex(field), field->Macro());
    return nullptr;
}

// An unknown or empty name gives null here, unlike MacroField, so a plug-in can test whether a
// field exists.
TPluginTlmField *TPluginTlmTable::GetFieldByName(const QString &AName)
{
    TTlmTable *table = Table();
    TTlmField *field = AName.isEmpty() ? nullptr : table->FieldByMacro(AName);
    return field ? new TPluginTlmField(FRealName, table->FieldIndex(field), field->Macro())
                 : nullptr;
}

bool TPluginTlmTable::GetActive()
{
    return Table()->Active();
}

QString TPluginTlmTable::GetCaption()
{
    return Table()->TableCaption();
}

QString TPluginTlmTable::GetDescription()
{
    return Table()->TableDescription();
}

// ---------------------------------------------------------------- field

TPluginTlmField::TPluginTlmField(const QString &ATableName, int AFieldIndex, const QString &AMacro)
    : TPluginTlmObject(TPluginObjectKind::Field), FTableName(ATableName),
      FFieldIndex(AFieldIndex), FName(AMacro)
{
}

// The stored index is trusted only while the macro name there still matches. If a field kept at
// index 4 has moved to 5, the name at 4 differs and the search by macro finds it; if it has been
// removed, this raises.
TTlmField *TPluginTlmField::Field() const
{
    TTlmTable *table = PluginFindTable(FTableName);
    if (!table)
        throw Exception(QStringLiteral("Table for field %1 is not created").arg(FName));
    // User-defined fields come and go: the index first, then the macro name.
    if (FFieldIndex >= 0 && FFieldIndex < table->FieldCount() &&
        table->Fields(FFieldIndex)->Macro() == FName)
        return table->Fields(FFieldIndex);
    if (TTlmField *field = FName.isEmpty() ? nullptr : table->FieldByMacro(FName))
        return field;
    throw Exception(QStringLiteral("Field %1 is not found in %2")
                        .arg(FName, PluginTableName(FTableName)));
}

bool TPluginTlmField::GetActive() const
{
    return Field()->Active();
}

QString TPluginTlmField::GetCaption() const
{
    return Field()->Caption();
}

QString TPluginTlmField::GetDescription() const
{
    return Field()->Description();
}

namespace {

TTlmEnumField *PluginEnumField(TTlmField *AField, const QString &AName)
{
    auto *field = dynamic_cast<TTlmEnumField *>(AField);
    if (!field)
        throw Exception(QStringLiteral("Field %1 is not enum").arg(AName));
    return field;
}

// Takes the item's ID, not its position in the list. The reference points into the field's own
// enum, so callers read it at once and do not keep it.
TEnumItem &PluginEnumItem(TTlmEnumField *AField, int AID, const QString &AName)
{
    TEnumItem *item = AField->Enum().ItemByID(AID);
    if (!item)
        throw Exception(
            QStringLiteral("Value \"%1\" not found in enum field %2").arg(QString::number(AID), AName));
    return *item;
}

} // namespace

// Walks the enum by position and returns the IDs, which are what GetEnumItemActive and
// GetEnumItemCaption expect.
QList<int> TPluginTlmField::GetEnumIDs() const
{
    TTlmEnumField *field = PluginEnumField(Field(), FName);
    QList<int> ids;
    for (int i = 0; i < field->Enum().Count(); ++i)
        ids.append(field->Enum().Items(i).ID());
    return ids;
}

bool TPluginTlmField::GetEnumItemActive(int AID) const
{
    return PluginEnumItem(PluginEnumField(Field(), FName), AID, FName).Active();
}

QString TPluginTlmField::GetEnumItemCaption(int AID) const
{
    return PluginEnumItem(PluginEnumField(Field(), FName), AID, FName).Caption();
}

// ---------------------------------------------------------------- user

namespace {

const TUserSession *PluginUserSession()
{
    // Null when there is no session or it is of another kind; the callers then answer with an
    // empty ID.
    return dynamic_cast<const TUserSession *>(TableUserSession());
}

} // namespace

TID TPluginTlmUser::GetID() const
{
    const TUserSession *session = PluginUserSession();
    return session ? session->User() : TID();
}

TID TPluginTlmUser::GetPersonID() const
{
    const TUserSession *session = PluginUserSession();
    if (!session)
        return TID();
    // The employee comes first and the partner is used only when no employee is set; with neither,
    // the ID is empty.
    return session->UserEmployee().isEmpty() ? session->UserPartner() : session->UserEmployee();
}

QString TPluginTlmUser::GetName() const
{
    const TID user = GetID();
    if (!UsersTable || user.isEmpty())
        return QString();
    TTableReference reference(UsersTable);
    TTableReadLock lock(UsersTable);
    return UsersTable->Locate(user) ? UsersTable->CurrentDisplayName() : QString();
}

// ---------------------------------------------------------------- module

TPluginTlmModule::TPluginTlmModule(TModuleDescriptor *AModule)
    : TPluginTlmObject(TPluginObjectKind::Module), FModule(AModule)
{
    // The descriptor is read here already, so it must not be null; the lookups by caption and by
    // code return null before getting this far. The wrapper borrows the pointer, and the
    // descriptor has to outlive it.
    LogInfo(QStringLiteral("PluginTlmModule.Create ") + QString::number(AModule->Code));
}

int TPluginTlmModule::GetCode() const
{
    return FModule->Code;
}

QString TPluginTlmModule::GetCaption() const
{
    return FModule->Caption;
}

QString TPluginTlmModule::GetDescription() const
{
    return FModule->Description;
}

bool TPluginTlmModule::GetEnabled() const
{
    // Asked of the active database on each call, so the answer follows the database in use;
    // without one it raises.
    return PluginDataBase()->EnabledModules().contains(FModule->Code);
}

#pragma once
// What a plug-in sees of the program: the application, the open database, its
// tables and fields, the logged-in user and the modules. Each object is small
// and reads the real objects at every call (the database of the run, the user
// session, the module registry), so a plug-in may keep it across sessions: a
// table object whose table is gone fails with "Table %s is not created".
//
// The operations raise Exception with the English texts plug-ins expect; the
// C functions of unPluginApi catch them and hand the text over as the call's
// error. Every call goes through the user's rights.
#include "base/formulas/cuVariant.h"
#include "base/values/cuID.h"

#include <QList>
#include <QString>

class TModuleDescriptor;
class TTlmCustomDataBase;
class TTlmField;
class TTlmTable;

enum class TPluginObjectKind : quint32 {
    App = 0x7A4C0001,
    DataBase,
    Table,
    Field,
    User,
    Module,
};

// The common base of the objects handed to plug-ins: a mark and the kind, so
// that a handle of the wrong kind is refused rather than misread.
class TPluginTlmObject
{
public:
    // Every object is in the table of live objects from its making to its
    // freeing.
    explicit TPluginTlmObject(TPluginObjectKind AKind);
    virtual ~TPluginTlmObject();
    TPluginTlmObject(const TPluginTlmObject &) = delete;
    TPluginTlmObject &operator=(const TPluginTlmObject &) = delete;

    // The live object behind a handle a plug-in passes, nullptr for any
    // other value: the handle is looked up, never dereferenced as given.
    static TPluginTlmObject *FromHandle(const void *AHandle);
    TPluginObjectKind Kind() const { return FKind; }
    bool IsKind(TPluginObjectKind AKind) const { return FKind == AKind; }

private:
    TPluginObjectKind FKind;
};

class TPluginTlmDataBase;
class TPluginTlmUser;

class TPluginTlmApp : public TPluginTlmObject
{
public:
    TPluginTlmApp() : TPluginTlmObject(TPluginObjectKind::App) {}

    QString GetAppName() const;
    QString GetAppVersion() const;
    TPluginTlmDataBase *GetDataBase() const;
    TPluginTlmUser *GetUser() const;
    // The main window's native identifier (0 without one). There is no
    // separate application window: both answer the main window.
    qint64 GetAppHandle() const { return GetMainFormHandle(); }
    qint64 GetMainFormHandle() const;
    QString GetMachineID() const;
};

// The one application object of the run: logs "PluginTlmApp".
TPluginTlmApp *PluginTlmApp();

class TPluginTlmTable;
class TPluginTlmModule;

class TPluginTlmDataBase : public TPluginTlmObject
{
public:
    TPluginTlmDataBase() : TPluginTlmObject(TPluginObjectKind::DataBase) {}

    int GetTableCount() const;
    TPluginTlmTable *GetTable(int AIndex) const;
    TPluginTlmTable *GetTableByCaption(const QString &ACaption) const;
    TPluginTlmTable *GetTableByName(const QString &AName) const;
    void BeginTransaction() const;
    // Refuses an end without a begin of plug-ins.
    void EndTransaction() const;
    int GetModuleCount() const;
    TPluginTlmModule *GetModule(int AIndex) const;
    TPluginTlmModule *GetModuleByCaption(const QString &ACaption) const;
    TPluginTlmModule *GetModuleByCode(int ACode) const;
    QString GetPath() const;
};

// The transaction levels plug-ins opened and have not closed yet.
int PluginTransactionLevel();
// Ends every level a plug-in left open (logged): run after each command, so
// that a forgotten end cannot keep the user's own changes from being written.
void EndPluginTransactions();

// The name a plug-in sees a table by ("Rooms" is "Objects", "RoomTypes"
// "ObjectTypes") and the program's name of a plug-in's name.
QString PluginTableName(const QString &ATableName);
QString RealTableName(const QString &APluginTableName);

class TPluginTlmField;

class TPluginTlmTable : public TPluginTlmObject
{
public:
    // Logs "PluginTlmTable.Create " + the name (the program's name).
    explicit TPluginTlmTable(const QString &ATableName);

    QString Append();
    void Delete(const TID &AID);
    bool Locate(const TID &AID);
    TID LocateByField(const QString &AField, const TVariant &AValue);
    TID LocateBy2Fields(const QString &AField1, const QString &AField2, const TVariant &AValue1,
                        const TVariant &AValue2);
    TID LocateBy3Fields(const QString &AField1, const QString &AField2, const QString &AField3,
                        const TVariant &AValue1, const TVariant &AValue2,
                        const TVariant &AValue3);
    // Both lists must have come as arrays of equal length (AValid).
    TID LocateEx(bool AValid, const QStringList &AFields, const QList<TVariant> &AValues);
    TID GetLastID();
    TID GetPriorID(const TID &AID);
    int GetRecordCount();
    TVariant GetValue(const TID &AID, const QString &AFieldName);
    void SetValue(const TID &AID, const QString &AFieldName, const TVariant &AValue);
    void LoadArchives();
    bool GetHasReadAccess();
    bool GetHasWriteAccess();
    bool RecordHasReadAccess(const TID &AID);
    bool RecordHasWriteAccess(const TID &AID);
    int GetFieldCount();
    TPluginTlmField *GetField(int AIndex);
    TPluginTlmField *GetFieldByCaption(const QString &ACaption);
    TPluginTlmField *GetFieldByName(const QString &AName);
    bool GetActive();
    QString GetCaption();
    QString GetDescription();
    const QString &GetName() const { return FName; }

private:
    // The table of the open database; "Table %s is not created" without one.
    TTlmTable *Table() const;
    bool IsLog() const;
    void CheckRead(TTlmTable *ATable) const;
    void CheckWrite(TTlmTable *ATable) const;
    // Makes the record current (the remembered position first); raises
    // "Record %s not found in %s" when it is not there.
    void LocateRecord(TTlmTable *ATable, const TID &AID);
    bool FindRecord(TTlmTable *ATable, const TID &AID);
    TTlmField *MacroField(TTlmTable *ATable, const QString &AName) const;
    TID LocateByFields(const QStringList &AFields, const QList<TVariant> &AValues);

    QString FName;     // as the plug-in sees it
    QString FRealName; // the program's
    TID FLastID;
    qint32 FLastIndex = -1;
};

class TPluginTlmField : public TPluginTlmObject
{
public:
    TPluginTlmField(const QString &ATableName, int AFieldIndex, const QString &AMacro);

    bool GetActive() const;
    QString GetCaption() const;
    QString GetDescription() const;
    const QString &GetName() const { return FName; }
    QList<int> GetEnumIDs() const;
    bool GetEnumItemActive(int AID) const;
    QString GetEnumItemCaption(int AID) const;

private:
    TTlmField *Field() const;

    QString FTableName; // the program's name
    int FFieldIndex;
    QString FName;
};

class TPluginTlmUser : public TPluginTlmObject
{
public:
    TPluginTlmUser() : TPluginTlmObject(TPluginObjectKind::User) {}

    TID GetID() const;
    TID GetPersonID() const;
    QString GetName() const;
};

class TPluginTlmModule : public TPluginTlmObject
{
public:
    // Logs "PluginTlmModule.Create " + the code.
    explicit TPluginTlmModule(TModuleDescriptor *AModule);

    int GetCode() const;
    QString GetCaption() const;
    QString GetDescription() const;
    bool GetEnabled() const;

private:
    TModuleDescriptor *FModule;
};

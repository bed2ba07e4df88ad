#pragma once
// A database in a temporary folder for the plug-in tests: rooms (named,
// with a phone and its full-number flag, a kind and a calculated field),
// room types, users with a password, and an action log named "Log". Also the
// plug-in calls as Qt texts.
#include "TellomarPlugin.h"
#include "TestFolder.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/tables/unTlmUserSession.h"
#include "shell/plugins/unPluginApi.h"

#include <QStringList>

#include <memory>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString &AText, std::ostream *AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

class PluginRoomsTable : public TTlmTable
{
public:
    TTlmPhoneField *Phone = nullptr;
    TTlmBooleanField *PhoneFull = nullptr;
    TTlmEnumField *Kind = nullptr;
    TTlmStringField *Upper = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField(QStringLiteral("Название"));
        Phone = AddPhoneField(QStringLiteral("Phone"), QStringLiteral("Телефон"));
        Phone->SetMacro(QStringLiteral("PHONE"));
        PhoneFull = AddBooleanField(QStringLiteral("PhoneFull"), QStringLiteral("Полный номер"));
        Phone->SetFullSpecifiedField(PhoneFull);
        Kind = AddEnumField(QStringLiteral("Kind"), QStringLiteral("Вид"));
        Kind->SetMacro(QStringLiteral("KIND"));
        Kind->Enum().Add(1, -1, QStringLiteral("Номер"));
        Kind->Enum().Add(2, -1, QStringLiteral("Койка")).SetActive(false);
        Upper = AddStringField(QStringLiteral("Upper"), QStringLiteral("Прописью"));
        Upper->SetMacro(QStringLiteral("UPPER"));
        Upper->InitCalcByEvent({NameField()}, [this] { Upper->SetValue(NameField()->Value().toUpper()); });
    }
};

class PluginNamedTable : public TTlmTable
{
protected:
    void CreateFields() override { AddNameField(); }
};

class PluginUsersTable : public TTlmTable
{
protected:
    void CreateFields() override
    {
        AddStringField(QStringLiteral("Login"), QStringLiteral("Логин"))
            ->SetMacro(QStringLiteral("LOGIN"));
        AddStringField(QStringLiteral("Password"), QStringLiteral("Пароль"), {foPassword})
            ->SetMacro(QStringLiteral("PASSWORD"));
    }
};

class PluginLogTable : public TTlmTable
{
protected:
    void CreateFields() override
    {
        AddStringField(QStringLiteral("Text"), QStringLiteral("Текст"))
            ->SetMacro(QStringLiteral("TEXT"));
    }
};

inline const TTlmTableDescriptors &PluginTestDescriptors()
{
    static TTlmTableDescriptors descriptors;
    if (descriptors.Count() == 0) {
        descriptors.Add(nullptr, TableCreatorOf<PluginRoomsTable>(), {}, QStringLiteral("Rooms"),
                        QStringLiteral("R"));
        descriptors.Add(nullptr, TableCreatorOf<PluginNamedTable>(), {},
                        QStringLiteral("RoomTypes"), QStringLiteral("RT"));
        descriptors.Add(nullptr, TableCreatorOf<PluginUsersTable>(), {}, QStringLiteral("Users"),
                        QStringLiteral("U"));
        descriptors.Add(nullptr, TableCreatorOf<PluginLogTable>(), {}, QStringLiteral("Log"),
                        QStringLiteral("L"));
    }
    return descriptors;
}

class PluginTestDataBase
{
public:
    PluginTestDataBase()
        : db(std::make_unique<TTlmDataBase>(folder.path(), QStringLiteral("Data"), nullptr,
                                            &PluginTestDescriptors(), 0,
                                            QStringLiteral("PLUGINDB")))
    {
        db->SetBackupTransactions(false);
        db->SetBackupDataFiles(false);
    }
    PluginRoomsTable *Rooms() const
    {
        return static_cast<PluginRoomsTable *>(db->TableByName(QStringLiteral("Rooms"), false));
    }

    TestFolder folder;
    std::unique_ptr<TTlmDataBase> db;
};

// A session that refuses the tables named in its lists and allows the rest;
// installed for its lifetime, and every table of the database takes it.
class PluginTestSession : public ITlmUserSession
{
public:
    QStringList DeniedRead, DeniedWrite;

    explicit PluginTestSession(TTlmDataBase &ADataBase) : FDataBase(ADataBase)
    {
        SetTableUserSession(this);
    }
    ~PluginTestSession() override
    {
        SetTableUserSession(nullptr);
        Apply();
    }
    void Apply()
    {
        for (int i = 0; i < FDataBase.TableCount(); ++i)
            FDataBase.Tables(i)->UpdateAccessByUser();
    }
    TID UserEmployee() const override { return {}; }
    TID UserPartner() const override { return {}; }
    bool GodMode() const override { return false; }
    bool HasReadAccess(TTlmTable *ATable) override
    {
        return !DeniedRead.contains(ATable->TableName());
    }
    bool HasWriteAccess(TTlmTable *ATable) override
    {
        return !DeniedWrite.contains(ATable->TableName());
    }
    const TAccessItemAddits *GetReadAccessItemAddits(TTlmTable *) override { return nullptr; }
    const TAccessItemAddits *GetWriteAccessItemAddits(TTlmTable *) override { return nullptr; }
    ITlmTunedFieldRights *TunedFieldRights() override { return nullptr; }

private:
    TTlmDataBase &FDataBase;
};

// The plug-in calls as a plug-in makes them, with Qt texts.
namespace plugin {

inline const TlmApi &Api()
{
    return *PluginApi();
}
inline QString Error()
{
    return QString::fromUtf8(Api().LastError());
}
// The text answered, given back; "!" and the error after a failure. AText
// is taken by reference: it is read after the call has filled it.
inline QString Text(TlmResult AResult, char *&AText)
{
    if (AResult != TLM_OK)
        return QStringLiteral("!") + Error();
    const QString text = QString::fromUtf8(AText);
    Api().FreeText(AText);
    return text;
}
inline TlmValue TextValue(const char *AText)
{
    TlmValue value{};
    value.Type = TLM_TEXT;
    value.As.Text = AText;
    return value;
}

// An object handed to the plug-in, given back at the end of the scope.
template <class T> class Held
{
public:
    Held() = default;
    ~Held() { Api().Release(FObject); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    T **operator&() { return &FObject; }
    T *get() const { return FObject; }
    operator T *() const { return FObject; }

private:
    T *FObject = nullptr;
};

inline TlmDataBase *NewDataBase()
{
    TlmDataBase *db = nullptr;
    Api().AppGetDataBase(PluginAppHandle(), &db);
    return db;
}

} // namespace plugin

#pragma once
// What the tests of the fiscal register share: the two settings files in a
// temporary folder, a library folder of the test's own in which each register
// kind is a link to the build of a driver the test chooses, the virtual
// register's receipt file read back as calls and printed lines, and a small
// database with employees and the receipts table. The bridge's process-wide
// state is reset after every case.
#include "../common/TestFolder.h"
#include "../common/TestPaths.h"
#include "../model/SettingsFixture.h"
#include "../model/TestUserSession.h"
#include "base/files/cuIniFile.h"
#include "base/values/cuTextUtils.h"
#include "engine/fields/unTlmNumberFields.h"
#include "model/money/unCashRegisterTables.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "money/unCashRegister.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

// The builds of drivers the tests load.
inline QString CashRegisterFullDriver()
{
    return BuiltFile(TELLOMAR_KKM_DRIVER_DIR "/libtellomar-kkm3.so");
}
inline QString CashRegisterMinimalDriver()
{
    return BuiltFile(TELLOMAR_KKM_DRIVER_DIR "/libtellomar-kkm3-minimal.so");
}

// Employees as the bridge reads them: the name, the full name and the
// taxpayer number, found by field name.
class CashRegisterEmployeesTable : public TTlmTable
{
public:
    TTlmStringField *NameF = nullptr;
    TTlmStringField *INN = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        NameF = AddStringField(QStringLiteral("NameF"), QStringLiteral("Полное имя"));
        INN = AddStringField(QStringLiteral("INN"), QStringLiteral("ИНН"));
    }
};

// An independent table of receipt lines.
class CashRegisterLinesTable : public TCustomInvoiceItemsTable
{
};

// The orders a receipt refers to.
class CashRegisterOrdersTable : public TTlmTable
{
protected:
    void CreateFields() override { AddNameField(); }
};

struct CashRegisterDataBase : ModelDataBase {
    CashRegisterEmployeesTable *employees =
        Add<CashRegisterEmployeesTable>(QStringLiteral("Persons"), QStringLiteral("P"));
    CashRegisterOrdersTable *orders =
        Add<CashRegisterOrdersTable>(QStringLiteral("Orders"), QStringLiteral("O"));
    TCashRegisterReceiptsTable *receipts = nullptr;

    // With the register module (17) on, or off.
    explicit CashRegisterDataBase(bool AModuleOn = true)
    {
        RegisterGeneralSettingsTables();
        RegisterCashRegisterTables();
        Make({&GeneralValuesTable, &GenTable, &CashRegisterDevicesTable,
              &CashRegisterReceiptsTable},
             AModuleOn ? TIntegerDynArray{ModuleCashRegister} : TIntegerDynArray{});
        receipts = static_cast<TCashRegisterReceiptsTable *>(CashRegisterReceiptsTable);
        PersonsTable = employees;
    }
    ~CashRegisterDataBase() override { PersonsTable = nullptr; }

    TID AddEmployee(const QString &AName, const QString &AFullName, const QString &AINN)
    {
        return AddRecord(employees, [&] {
            employees->NameField()->SetValue(AName);
            employees->NameF->SetValue(AFullName);
            employees->INN->SetValue(AINN);
        });
    }
    int ReceiptCount() { return receipts->RecordCount(); }
};

struct CashRegisterLine {
    QString Name;
    double Price = 0;
    double Count = 1;
    QString Measure = QStringLiteral("шт.");
    int ObjectType = 1;
    int Department = -1; // -1: none
};

class CashRegisterTest : public ::testing::Test
{
protected:
    TestFolder temp;
    std::unique_ptr<TIniFile> program;
    std::unique_ptr<TIniFile> account;
    QString receiptFile;

    void SetUp() override
    {
        program = std::make_unique<TIniFile>(temp.file(QStringLiteral("Tellomar.ini")));
        account = std::make_unique<TIniFile>(temp.file(QStringLiteral("State.ini")));
        CashRegisterSettingsFiles().ProgramIniFile = [this] { return program.get(); };
        CashRegisterSettingsFiles().AccountIniFile = [this] { return account.get(); };
        QDir().mkpath(temp.file(QStringLiteral("lib")));
        TCashRegister::SetLibraryFolder(temp.file(QStringLiteral("lib")));
        UseDriver(kkmtTest, CashRegisterFullDriver());
        receiptFile = temp.file(QStringLiteral("receipts.txt"));
        SetDriverEnvironment({});
        SetKind(kkmtTest);
    }
    void TearDown() override
    {
        TCashRegister::Finalize();
        TCashRegister::SetLibraryFolder(QString());
        CashRegisterSettingsFiles() = TCashRegisterSettingsFiles();
        qunsetenv("TELLOMAR_KKM_TEST_SETTINGS");
    }

    // The library of a kind is a link to that build.
    void UseDriver(int AKind, const QString &ADriver)
    {
        const QString link = temp.file(QStringLiteral("lib/") + TCashRegister::LibraryFileName(AKind));
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(ADriver, link)) << qPrintable(ADriver);
    }
    // The driver's settings from its creation on: the receipt file and AExtra.
    void SetDriverEnvironment(const QString &AExtra)
    {
        qputenv("TELLOMAR_KKM_TEST_SETTINGS",
                (QStringLiteral("File=") + receiptFile + u'\n' + AExtra).toUtf8());
    }
    // The stored kind, written as the settings file keeps it.
    void SetKind(int AKind)
    {
        program->WriteInteger(QStringLiteral("CashRegisterSettings"), QStringLiteral("KKMType"),
                              AKind);
    }
    void SetOption(const QString &AKey, const QString &AValue)
    {
        account->WriteString(QStringLiteral("CashRegister"), AKey, AValue);
    }

    QStringList FileLines() const
    {
        QFile file(receiptFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // The calls the driver recorded, in order.
    QStringList Calls() const
    {
        QStringList calls;
        for (const QString &line : FileLines())
            if (!line.startsWith(QStringLiteral("| ")))
                calls << line;
        return calls;
    }
    // The names of the calls only.
    QStringList CallNames() const
    {
        QStringList names;
        for (const QString &call : Calls())
            names << call.section(u' ', 0, 0);
        return names;
    }
    // The lines of the register's print.
    QStringList Printed() const
    {
        QStringList printed;
        for (const QString &line : FileLines())
            if (line.startsWith(QStringLiteral("| ")))
                printed << line.mid(2);
        return printed;
    }
    void ClearFile() { QFile::remove(receiptFile); }

    static void AddLine(TCustomInvoiceItemsTable *AItems, const CashRegisterLine &ALine)
    {
        AddRecord(AItems, [&] {
            AItems->Name()->SetValue(ALine.Name);
            AItems->Price()->SetValue(TMoney::FromDouble(ALine.Price));
            AItems->Count()->SetValue(ALine.Count);
            AItems->Measure()->SetValue(ALine.Measure);
            AItems->ReceiptObjectType()->SetValue(ALine.ObjectType);
            if (ALine.Department >= 0)
                AItems->ReceiptDepartment()->SetValue(ALine.Department);
        });
    }
    static std::unique_ptr<CashRegisterLinesTable> NewLines()
    {
        auto lines = std::make_unique<CashRegisterLinesTable>();
        lines->CreateIndependent({});
        return lines;
    }
};

// The message of the exception AStatement raises, empty when it raises none.
#define CASH_REGISTER_ERROR(AStatement)                                                            \
    ([&]() -> QString {                                                                            \
        try {                                                                                      \
            AStatement;                                                                            \
        } catch (const Exception &E) {                                                             \
            return E.Message();                                                                    \
        }                                                                                          \
        return QString();                                                                          \
    }())

#pragma once
// The fiscal register bridge: the one way from the program to the register.
// The register is driven by a driver library of the kind chosen on this
// computer (include/TellomarCashRegister.h), loaded from the program's folder
// when it is needed, created, given the stored connection settings, used and
// unloaded again: every action of the register section and every receipt
// loads the library, works and releases it.
//
//   TCashRegister::Connect();
//   try {
//       TCashRegister::OpenSession();
//   } catch (...) {
//       TCashRegister::Disconnect();
//       throw;
//   }
//   TCashRegister::Disconnect();
//
// After every driver call that can fail the bridge asks the driver for its
// result; a non-zero result is logged and raised as "Ошибка %d: %s". The
// state is one per process and is used from the main thread only.
//
// The connection settings live in the program-wide settings file (sections
// "CashRegisterSettings" and "CashRegister"), the receipt options in the
// section "CashRegister" of the open account's "State.ini"; both stay on this
// computer. A database may name a register kind of its own ("KKMType" in the
// section "CashRegisterSettings" of its "State.ini", as the demo names the
// virtual register): that kind is then read and changed there.
#include "TellomarCashRegister.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuID.h"

#include <QByteArray>
#include <QString>

#include <functional>

class TIniFile;
class TVariant;

// The register kinds, stored as their number. A stored number outside 0 to 3
// names no library.
enum TKKMType : int {
    kkmtShtrih = 0,
    kkmtAtol8 = 1,
    kkmtAtol10 = 2,
    kkmtTest = 3,
};

// An error the driver reported: its code and text.
class ECashRegisterError : public Exception
{
public:
    ECashRegisterError(int ACode, const QString &AText);
    QString ClassName() const override { return QStringLiteral("ECashRegisterError"); }
    int Code() const { return FCode; }

private:
    int FCode;
};

// The settings files of the register. The start-up installs the program-wide
// one; the account's file is the open database's "State.ini" unless a test
// gives another.
struct TCashRegisterSettingsFiles {
    std::function<TIniFile *()> ProgramIniFile;
    std::function<TIniFile *()> AccountIniFile;
};
TCashRegisterSettingsFiles &CashRegisterSettingsFiles();
// nullptr when there is none (reads give the defaults, writes are dropped).
TIniFile *CashRegisterProgramIniFile();
TIniFile *CashRegisterAccountIniFile();

// The receipt options of the account's section "CashRegister".
struct TCashRegisterOptions {
    bool PrintUser = false;     // the cashier is the current user (tags 1021, 1203)
    QString UserPrefix;         // put before the cashier's name
    QString UserSuffix;         // put after it
    bool PrintContact = false;  // the buyer's telephone or e-mail (tag 1008)
    bool PrintINN = false;      // a company buyer's taxpayer number (tag 1228)
    bool PrintOrderKey = false; // "Заказ " + the order's key on the receipt
    bool InvoiceAsCard = false; // a cashless transfer is printed as a card payment
    int TaxType = 0;            // the tax rate of every line

    static TCashRegisterOptions Read();
    void Write() const;
    bool operator==(const TCashRegisterOptions &) const = default;
};

// The driver's entry points, empty while no library is loaded or when the
// library does not export one.
struct TCashRegisterEntries {
    TellomarKKMCreateDriver CreateDriver = nullptr;
    TellomarKKMFreeDriver FreeDriver = nullptr;
    TellomarKKMConnect Connect = nullptr;
    TellomarKKMDisconnect Disconnect = nullptr;
    TellomarKKMGetDriverVersion GetDriverVersion = nullptr;
    TellomarKKMShowPropertiesDialog ShowPropertiesDialog = nullptr;
    TellomarKKMGetSettings GetSettings = nullptr;
    TellomarKKMGetSettingsStr GetSettingsStr = nullptr;
    TellomarKKMSetSettings SetSettings = nullptr;
    TellomarKKMSetSettingsStr SetSettingsStr = nullptr;
    TellomarKKMOperatorLogin OperatorLogin = nullptr;
    TellomarKKMOpenSession OpenSession = nullptr;
    TellomarKKMPrintXReport PrintXReport = nullptr;
    TellomarKKMPrintZReportAndCloseSession PrintZReportAndCloseSession = nullptr;
    TellomarKKMSetParam SetParam = nullptr;
    TellomarKKMCheckOpen CheckOpen = nullptr;
    TellomarKKMCheckClose CheckClose = nullptr;
    TellomarKKMCheckCancel CheckCancel = nullptr;
    TellomarKKMCheckPrint CheckPrint = nullptr;
    TellomarKKMCheckPrint2 CheckPrint2 = nullptr;
    TellomarKKMCheckPrint3 CheckPrint3 = nullptr;
    TellomarKKMCheckPrint4 CheckPrint4 = nullptr;
    TellomarKKMCheckPrint5 CheckPrint5 = nullptr;
    TellomarKKMCheckPrintString CheckPrintString = nullptr;
    TellomarKKMGetResult GetResult = nullptr;
};

class TCashRegister
{
public:
    // Loads and creates the driver when needed, then opens the connection.
    static void Connect();
    // Closes the connection, then frees the driver and unloads the library.
    static void Disconnect();
    // Registers the cashier: the employee's full name between "UserPrefix"
    // and "UserSuffix" as tag 1021, the taxpayer number as tag 1203. An
    // empty or missing employee sets no tags; without the export nothing
    // happens.
    static void OperatorLogin(const TID &AEmployee);
    static void OpenSession();
    static void PrintXReport();
    static void PrintZReportAndCloseSession();
    // A fiscal data tag for the next operation; no result check follows.
    static void SetParam(int AParam, const TVariant &AValue);
    // The driver's own connection dialog; confirmed settings are stored.
    // Loads the library for the call and unloads it.
    static bool ShowPropertiesDialog();
    // Whether the driver tells its version; loads and unloads the library.
    static bool GetDriverVersion(QString &AVersion);
    // Reads the stored kind and makes it the kind in force.
    static TKKMType GetKKMType();
    // Another kind releases a loaded driver (and a driver failure) and is
    // stored; the kind in force writes nothing and keeps the driver.
    static void SetKKMType(TKKMType AKKMType);

    // The library file of a kind ("libtellomar-kkm3.so"), empty outside 0 to 3.
    static QString LibraryFileName(int AKKMType);
    // The receipt file of the virtual register (kind 3): the "File=" line of
    // its stored settings, else of the settings the environment gives it
    // (TELLOMAR_KKM_TEST_SETTINGS), else its default under the user's data
    // folder ($XDG_DATA_HOME or ~/.local/share, "Tellomar/VirtualKKM.txt").
    static QString VirtualJournalFile();
    // The folder the libraries are loaded from: the program's, unless set.
    static QString LibraryFolder();
    static void SetLibraryFolder(const QString &AFolder);
    // Whether a library is loaded now; the text with which the driver's
    // creation failed (kept until the kind changes).
    static bool Loaded();
    static QString DriverFailure();
    // The entry points of the loaded library (all empty while none is).
    static const TCashRegisterEntries &Entries();
    // At the end of the run: the library is released without any driver call
    // and the failure forgotten.
    static void Finalize();

    // Asks the driver for the result of its last call (the code preset to
    // -1, the text to empty): logs AOKLine for 0, else the error as
    // AErrorPrefix + code + AErrorMiddle + text, and raises it.
    static void CheckResult(const QString &AOKLine, const QString &AErrorPrefix,
                            const QString &AErrorMiddle);

private:
    static void InitDriver();
    static void FreeDriver();
    static void LoadSettings();
    static void SaveSettings();
    static void CheckResult();
};

// A value of the driver interface made from a variant: null, an integer, or
// the text (kept in AText, which must outlive the value).
TellomarKKMValue CashRegisterValue(const TVariant &AValue, QByteArray &AText);

// The key with which "SettingsStr" is scrambled.
constexpr int CashRegisterSettingsScrambleKey = 7919;

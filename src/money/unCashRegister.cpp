/*
 * Drives a cash register through a driver library loaded at run time and keeps its settings in ini
 * files. One shared state holds the library, its entry points, the register kind and the text of a
 * failed driver creation. Connect loads the library, creates the driver and hands it the stored
 * settings; the operations follow, and Disconnect releases everything. The driver reports errors
 * through a separate entry, so CheckResult comes after a call and turns a nonzero code into an
 * exception. The properties dialog and the version query load and free the driver themselves.
 */
#include "money/unCashRegister.h"

#include "base/files/cuIniFile.h"
#include "base/formulas/cuVariant.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/process/cuUpdateScope.h"
#include "base/values/cuTextUtils.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "model/persons/unEmployeesTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <memory>

namespace
{

const QString CrSectionKind = QStringLiteral("CashRegisterSettings");
const QString CrSection = QStringLiteral("CashRegister");

// Fiscal data tags of the cashier.
constexpr int CrTagCashier = 1021;
constexpr int CrTagCashierINN = 1203;

// Entries point into the loaded library and are valid only while Library is set. A set Library
// together with a non-empty Failure means that the library loaded but its driver could not be
// created.
struct TCrState {
    std::unique_ptr<QLibrary> Library;
    TCashRegisterEntries Entries;
    int KKMType = kkmtShtrih;
    bool KKMTypeRead = false;
    QString Failure;
    QString Folder;

    // At the end of the run the library goes without a driver call.
    ~TCrState() { Release(); }
    void Release()
    {
        // Unloaded explicitly, because destroying a QLibrary leaves its library in memory. The
        // entries are then cleared so that none points into unloaded code; the kind and the folder
        // are kept.
        if (Library) {
            Library->unload();
            Library.reset();
        }
        Entries = TCashRegisterEntries();
        Failure.clear();
    }
};

TCrState &CrState()
{
    static TCrState state;
    return state;
}

// Raises when a driver call is made while no library is loaded.
template <class F> F CrNeed(F AEntry)
{
    // After a release all entries are null, so a report or session call outside Connect and
    // Disconnect ends here with a message instead of calling a null pointer.
    if (!AEntry)
        throw Exception(QStringLiteral("Драйвер кассового аппарата не загружен"));
    return AEntry;
}

// The library handle the log names: the address of its creation entry.
QString CrHandleText()
{
    // Gives "0" while no library is loaded, since the entry is null then.
    return QString::number(quintptr(reinterpret_cast<void *>(CrState().Entries.CreateDriver)));
}

template <class F> void CrResolve(QLibrary &ALibrary, const char *AName, F &AEntry)
{
    // A name the library does not export gives null. The cast takes its type from the field passed
    // in and nothing checks it, so the name and the field must belong together.
    AEntry = reinterpret_cast<F>(ALibrary.resolve(AName));
}

TCashRegisterEntries CrResolveAll(QLibrary &ALibrary)
{
    TCashRegisterEntries e;
    CrResolve(ALibrary, "CreateDriver", e.CreateDriver);
    CrResolve(ALibrary, "FreeDriver", e.FreeDriver);
    CrResolve(ALibrary, "Connect", e.Connect);
    CrResolve(ALibrary, "Disconnect", e.Disconnect);
    CrResolve(ALibrary, "GetDriverVersion", e.GetDriverVersion);
    CrResolve(ALibrary, "ShowPropertiesDialog", e.ShowPropertiesDialog);
    CrResolve(ALibrary, "GetSettings", e.GetSettings);
    CrResolve(ALibrary, "GetSettingsStr", e.GetSettingsStr);
    CrResolve(ALibrary, "SetSettings", e.SetSettings);
    CrResolve(ALibrary, "SetSettingsStr", e.SetSettingsStr);
    CrResolve(ALibrary, "OperatorLogin", e.OperatorLogin);
    CrResolve(ALibrary, "OpenSession", e.OpenSession);
    CrResolve(ALibrary, "PrintXReport", e.PrintXReport);
    CrResolve(ALibrary, "PrintZReportAndCloseSession", e.PrintZReportAndCloseSession);
    CrResolve(ALibrary, "SetParam", e.SetParam);
    CrResolve(ALibrary, "CheckOpen", e.CheckOpen);
    CrResolve(ALibrary, "CheckClose", e.CheckClose);
    CrResolve(ALibrary, "CheckCancel", e.CheckCancel);
    CrResolve(ALibrary, "CheckPrint", e.CheckPrint);
    CrResolve(ALibrary, "CheckPrint2", e.CheckPrint2);
    CrResolve(ALibrary, "CheckPrint3", e.CheckPrint3);
    CrResolve(ALibrary, "CheckPrint4", e.CheckPrint4);
    CrResolve(ALibrary, "CheckPrint5", e.CheckPrint5);
    CrResolve(ALibrary, "CheckPrintString", e.CheckPrintString);
    CrResolve(ALibrary, "GetResult", e.GetResult);
    return e;
}

bool CrRequiredPresent(const TCashRegisterEntries &e)
{
    // Entries left out of this list may be null in a loaded library: Connect, Disconnect,
    // GetDriverVersion, both string settings calls, OperatorLogin, SetParam and CheckPrint2 to
    // CheckPrint5. Code that uses one of them has to test it first.
    return e.CreateDriver && e.FreeDriver && e.ShowPropertiesDialog && e.GetSettings &&
           e.SetSettings && e.OpenSession && e.PrintXReport && e.PrintZReportAndCloseSession &&
           e.CheckOpen && e.CheckClose && e.CheckCancel && e.CheckPrint && e.CheckPrintString &&
           e.GetResult;
}

// The employee's name for the receipt: the full name where the table keeps
// one, else the name.
QString CrEmployeeName(TTlmTable *AEmployees)
{
    // Reads the table's current record, so the caller must have located the employee and still
    // hold the lock. A blank full name falls through to the name field.
    if (TTlmField *full = AEmployees->FieldByName(QStringLiteral("NameF")))
        if (const QString name = full->AsDisplayText().trimmed(); !name.isEmpty())
            return name;
    return AEmployees->NameField() ? AEmployees->NameField()->AsDisplayText().trimmed()
                                   : QString();
}

QString CrEmployeeINN(TTlmTable *AEmployees)
{
    TTlmField *inn = AEmployees->FieldByName(QStringLiteral("INN"));
    return inn ? inn->AsDisplayText().trimmed() : QString();
}

// A settings text in one log line.
QString CrLogText(QString AText)
{
    // Each character is replaced by itself, so a Windows line end becomes two blanks.
    return AText.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

// Code 5 with the text "X" reads "Ошибка 5: X"; the number is also kept in FCode, so that a
// handler need not parse the message.
ECashRegisterError::ECashRegisterError(int ACode, const QString &AText)
    : Exception(QStringLiteral("Ошибка ") + QString::number(ACode) + QStringLiteral(": ") + AText),
      FCode(ACode)
{
}

// ---- settings files

TCashRegisterSettingsFiles &CashRegisterSettingsFiles()
{
    static TCashRegisterSettingsFiles files;
    return files;
}

TIniFile *CashRegisterProgramIniFile()
{
    // Without a hook there is no program file. Callers then read defaults and write nothing.
    const TCashRegisterSettingsFiles &files = CashRegisterSettingsFiles();
    return files.ProgramIniFile ? files.ProgramIniFile() : nullptr;
}

TIniFile *CashRegisterAccountIniFile()
{
    const TCashRegisterSettingsFiles &files = CashRegisterSettingsFiles();
    // A hook that is set has the last word, even when it returns null; the open database is asked
    // only when there is no hook.
    if (files.AccountIniFile)
        return files.AccountIniFile();
    auto *db = dynamic_cast<TTlmDataBase *>(ActiveDataBase());
    return db ? db->IniFile() : nullptr;
}

// The file that holds the register kind in force: the open database's own
// when it names a kind for that database (the demo's virtual register),
// else the computer's.
namespace
{
TIniFile *CrKindIniFile()
{
    TIniFile *account = CashRegisterAccountIniFile();
    // The presence of the key decides, not its value. SetKKMType writes through this same choice,
    // so a database with its own kind keeps it and the computer's setting stays untouched.
    if (account && account->ValueExists(CrSectionKind, QStringLiteral("KKMType")))
        return account;
    return CashRegisterProgramIniFile();
}
} // namespace

TCashRegisterOptions TCashRegisterOptions::Read()
{
    TCashRegisterOptions o;
    const TIniFile *ini = CashRegisterAccountIniFile();
    // Without a file the members keep the initial values of the type; with one, a missing key
    // takes the default given on its line.
    if (!ini)
        return o;
    o.PrintUser = ini->ReadBool(CrSection, QStringLiteral("PrintUser"), false);
    o.UserPrefix = ini->ReadString(CrSection, QStringLiteral("UserPrefix"), QString());
    o.UserSuffix = ini->ReadString(CrSection, QStringLiteral("UserSuffix"), QString());
    o.PrintContact = ini->ReadBool(CrSection, QStringLiteral("PrintContact"), false);
    o.PrintINN = ini->ReadBool(CrSection, QStringLiteral("PrintINN"), false);
    o.PrintOrderKey = ini->ReadBool(CrSection, QStringLiteral("PrintOrderKey"), false);
    o.InvoiceAsCard = ini->ReadBool(CrSection, QStringLiteral("InvoiceAsCard"), false);
    o.TaxType = ini->ReadInteger(CrSection, QStringLiteral("TaxType"), 0);
    return o;
}

void TCashRegisterOptions::Write() const
{
    TIniFile *ini = CashRegisterAccountIniFile();
    if (!ini)
        return;
    const TUpdateScope update(ini);
    ini->WriteBool(CrSection, QStringLiteral("PrintUser"), PrintUser);
    ini->WriteString(CrSection, QStringLiteral("UserPrefix"), UserPrefix);
    ini->WriteString(CrSection, QStringLiteral("UserSuffix"), UserSuffix);
    ini->WriteBool(CrSection, QStringLiteral("PrintContact"), PrintContact);
    ini->WriteBool(CrSection, QStringLiteral("PrintINN"), PrintINN);
    ini->WriteBool(CrSection, QStringLiteral("PrintOrderKey"), PrintOrderKey);
    ini->WriteBool(CrSection, QStringLiteral("InvoiceAsCard"), InvoiceAsCard);
    ini->WriteInteger(CrSection, QStringLiteral("TaxType"), TaxType);
}

// For text, the result points into AText. The caller owns that buffer and must keep it alive and
// unchanged for as long as the value is used.
TellomarKKMValue CashRegisterValue(const TVariant &AValue, QByteArray &AText)
{
    TellomarKKMValue value{TELLOMAR_KKM_NULL, 0, nullptr};
    switch (AValue.Type()) {
    case TVarType::Null:
        break;
    case TVarType::Integer:
        value.Kind = TELLOMAR_KKM_INTEGER;
        value.Integer = AValue.AsInteger();
        break;
    // Anything that is neither null nor an integer travels as UTF-8 text, fractional numbers
    // included.
    default:
        AText = AValue.ToText().toUtf8();
        value.Kind = TELLOMAR_KKM_TEXT;
        value.Text = AText.constData();
        break;
    }
    return value;
}

// ---- the library

QString TCashRegister::LibraryFileName(int AKKMType)
{
    // A kind outside the known range has no library; InitDriver takes the empty name as a failed
    // load without trying one. Within the range, kind 2 would give "libtellomar-kkm2.so".
    if (AKKMType < kkmtShtrih || AKKMType > kkmtTest)
        return QString();
    return QStringLiteral("libtellomar-kkm") + QString::number(AKKMType) + QStringLiteral(".so");
}

// Takes the first path found: the stored driver settings, then the environment's test settings,
// then a fixed name under the user's data folder.
QString TCashRegister::VirtualJournalFile()
{
    const auto fileOf = [](const QString &ASettings) {
        // The first line starting with "File=" wins, and mid(5) cuts off those five characters:
        // "File=/tmp/a.txt" gives "/tmp/a.txt". Letter case matters.
        for (const QString &line : ASettings.split(u'\n')) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(QStringLiteral("File=")))
                return trimmed.mid(5);
        }
        return QString();
    };
    QString file;
    // SaveSettings stores the text scrambled, so it has to be unscrambled with the same key before
    // its lines can be searched.
    if (const TIniFile *ini = CashRegisterProgramIniFile())
        file = fileOf(UnscrambleSettingValue(
            ReadLongIniString(*ini, CrSection, QStringLiteral("SettingsStr"), QString()),
            CashRegisterSettingsScrambleKey));
    if (file.isEmpty())
        file = fileOf(qEnvironmentVariable("TELLOMAR_KKM_TEST_SETTINGS"));
    if (!file.isEmpty())
        return file;
    // With no XDG_DATA_HOME and HOME set to "/home/u", the result is
    // "/home/u/.local/share/Tellomar/VirtualKKM.txt"; without HOME the path begins at "/tmp".
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty()) {
        const QString home = qEnvironmentVariable("HOME");
        data = (home.isEmpty() ? QStringLiteral("/tmp") : home) + QStringLiteral("/.local/share");
    }
    return data + QStringLiteral("/Tellomar/VirtualKKM.txt");
}

QString TCashRegister::LibraryFolder()
{
    // An empty folder stands for the program's own directory. The folder is read when a library is
    // loaded, so a change does not affect one already in memory.
    const QString &folder = CrState().Folder;
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void TCashRegister::SetLibraryFolder(const QString &AFolder)
{
    CrState().Folder = AFolder;
}

bool TCashRegister::Loaded()
{
    // True also for a library whose driver could not be created; DriverFailure tells the two cases
    // apart.
    return bool(CrState().Library);
}

QString TCashRegister::DriverFailure()
{
    return CrState().Failure;
}

const TCashRegisterEntries &TCashRegister::Entries()
{
    return CrState().Entries;
}

void TCashRegister::Finalize()
{
    // Drops the library without calling the driver's own FreeDriver entry, unlike FreeDriver
    // below.
    CrState().Release();
}

void TCashRegister::InitDriver()
{
    TCrState &s = CrState();
    // With a library in memory nothing is loaded again. A failed creation is not retried either:
    // each further call raises the stored text until FreeDriver or Finalize clears it.
    if (s.Library) {
        if (!s.Failure.isEmpty())
            throw Exception(
                QStringLiteral("Не удается обратиться к драйверу устройства из-за ошибки:\n") +
                s.Failure);
        return;
    }
    LogInfo(QStringLiteral("CashRegister.InitDriver"));
    TWaitCursor wait;
    // Reads the kind from the ini file again and stores it in the shared state, where LoadSettings
    // and SaveSettings look it up.
    const QString name = LibraryFileName(GetKKMType());
    auto library = std::make_unique<QLibrary>();
    bool loaded = false;
    if (!name.isEmpty()) {
        library->setFileName(QDir(LibraryFolder()).filePath(name));
        loaded = library->load();
    }
    if (!loaded) {
        LogError(QStringLiteral("CashRegister.InitDriver.LoadLibrary 0") +
                 (name.isEmpty() ? QString() : QStringLiteral(" ") + library->errorString()));
        throw Exception(QStringLiteral("Не удается загрузить библиотеку ") + name);
    }
    const TCashRegisterEntries entries = CrResolveAll(*library);
    // The shared state is still untouched here, so unloading the local library is all the cleaning
    // up a refusal needs.
    if (!CrRequiredPresent(entries)) {
        library->unload();
        throw Exception(QStringLiteral("Не удается инициализировать библиотеку ") + name);
    }
    // The state is filled before the driver is created, because CheckResult finds GetResult
    // through the shared entries.
    s.Library = std::move(library);
    s.Entries = entries;
    try {
        LogInfo(QStringLiteral("CashRegister.CreateDriver"));
        s.Entries.CreateDriver();
        CheckResult();
        s.Failure.clear();
    } catch (const std::exception &E) {
        // The library stays loaded with the failure until the kind changes.
        s.Failure = ExceptionText(E);
        LogException(E);
        throw;
    }
    LoadSettings();
}

// May be called with nothing loaded, as SetKKMType and the error paths do; it then only resets the
// state and writes the log.
void TCashRegister::FreeDriver()
{
    TCrState &s = CrState();
    LogInfo(QStringLiteral("CashRegister.FreeDriver.Begin ") + CrHandleText());
    if (s.Library) {
        // A driver whose creation failed is not called again. The result of
        // the release is not asked for: nothing could be done about it.
        if (s.Entries.FreeDriver && s.Failure.isEmpty())
            s.Entries.FreeDriver();
        s.Release();
    }
    s.Entries = TCashRegisterEntries();
    s.Failure.clear();
    LogInfo(QStringLiteral("CashRegister.FreeDriver.End"));
}

void TCashRegister::LoadSettings()
{
    TCrState &s = CrState();
    const TIniFile *ini = CashRegisterProgramIniFile();
    // The kind decides the form of the settings: three numbers for one, a single text for two
    // others, nothing for the rest.
    switch (s.KKMType) {
    case kkmtShtrih: {
        LogInfo(QStringLiteral("CashRegister.LoadSettings.Shtrih"));
        // A port of -1 stands for "never stored". The defaults for speed and timeout reach the
        // driver only when a port is stored, for example port 3 alone gives 3, 0, 1000.
        const int com = ini ? ini->ReadInteger(CrSection, QStringLiteral("ComNumber"), -1) : -1;
        const int baud = ini ? ini->ReadInteger(CrSection, QStringLiteral("BaudRate"), 0) : 0;
        const int timeout = ini ? ini->ReadInteger(CrSection, QStringLiteral("Timeout"), 1000)
                                : 1000;
        LogInfo(QString::number(com) + u' ' + QString::number(baud) + u' ' +
                QString::number(timeout));
        // Nothing stored: the driver keeps its own defaults.
        if (com != -1)
            s.Entries.SetSettings(com, baud, timeout);
        break;
    }
    case kkmtAtol10:
    case kkmtTest: {
        LogInfo(s.KKMType == kkmtTest ? QStringLiteral("CashRegister.LoadSettings.Test")
                                      : QStringLiteral("CashRegister.LoadSettings.Atol10"));
        const QString settings =
            ini ? UnscrambleSettingValue(
                      ReadLongIniString(*ini, CrSection, QStringLiteral("SettingsStr"), QString()),
                      CashRegisterSettingsScrambleKey)
                : QString();
        // With nothing stored the driver is not called and keeps its own settings.
        if (settings.isEmpty())
            break;
        LogInfo(CrLogText(settings));
        if (!s.Entries.SetSettingsStr) {
            LogWarning(QStringLiteral("CashRegister.LoadSettings.NoSetSettingsStr"));
            break;
        }
        // Held in a variable so that the pointer passed to the driver stays valid during the call.
        const QByteArray text = settings.toUtf8();
        s.Entries.SetSettingsStr(text.constData());
        CheckResult();
        break;
    }
    default:
        LogInfo(QStringLiteral("CashRegister.LoadSettings.None"));
        break;
    }
    LogInfo(QStringLiteral("CashRegister.LoadSettings.End"));
}

void TCashRegister::SaveSettings()
{
    TCrState &s = CrState();
    LogInfo(QStringLiteral("CashRegister.SaveSettings.Begin"));
    TIniFile *ini = CashRegisterProgramIniFile();
    QString settings;
    switch (s.KKMType) {
    case kkmtShtrih: {
        int32_t com = 0, baud = 0, timeout = 0;
        s.Entries.GetSettings(&com, &baud, &timeout);
        // Checked before anything is written; otherwise a failed read would replace the stored
        // port, speed and timeout with whatever the variables hold, such as the zeros they start
        // with.
        CheckResult();
        if (ini) {
            const TUpdateScope update(ini);
            ini->WriteInteger(CrSection, QStringLiteral("ComNumber"), com);
            ini->WriteInteger(CrSection, QStringLiteral("BaudRate"), baud);
            ini->WriteInteger(CrSection, QStringLiteral("Timeout"), timeout);
        }
        settings = QString::number(com) + u' ' + QString::number(baud) + u' ' +
                   QString::number(timeout);
        break;
    }
    case kkmtAtol10:
    case kkmtTest: {
        if (!s.Entries.GetSettingsStr) {
            LogWarning(QStringLiteral("CashRegister.SaveSettings.NoGetSettingsStr"));
            break;
        }
        const char *text = nullptr;
        s.Entries.GetSettingsStr(&text);
        // Copied into a QString at once, so nothing later depends on the driver's buffer; a null
        // pointer gives an empty text.
        settings = QString::fromUtf8(text);
        if (ini) {
            const TUpdateScope update(ini);
            // Stored under the key and with the scrambling that LoadSettings and
            // VirtualJournalFile expect; the three have to change together.
            WriteLongIniString(*ini, CrSection, QStringLiteral("SettingsStr"),
                               ScrambleSettingValue(settings, CashRegisterSettingsScrambleKey));
        }
        break;
    }
    default:
        break;
    }
    LogInfo(QStringLiteral("CashRegister.SaveSettings.End ") + CrLogText(settings));
}

// Asks the driver for the outcome of its last call, so it belongs directly after that call, before
// another one can replace the result. A code of 0 is logged and the method returns; anything else
// is logged and raised.
void TCashRegister::CheckResult(const QString &AOKLine, const QString &AErrorPrefix,
                                const QString &AErrorMiddle)
{
    // Starts at -1, so a driver that leaves the code unwritten counts as failed.
    int32_t code = -1;
    const char *text = nullptr;
    CrNeed(CrState().Entries.GetResult)(&code, &text);
    const QString message = QString::fromUtf8(text);
    if (code == 0) {
        LogInfo(AOKLine);
        return;
    }
    LogError(AErrorPrefix + QString::number(code) + AErrorMiddle + message);
    throw ECashRegisterError(code, message);
}

void TCashRegister::CheckResult()
{
    // With these prefixes, code 5 and the text "X" are logged as "CashRegister.5: X".
    CheckResult(QStringLiteral("CashRegister.OK"), QStringLiteral("CashRegister."),
                QStringLiteral(": "));
}

// ---- the operations

void TCashRegister::Connect()
{
    // Returns at once when the driver is already there, so a second Connect only repeats the
    // connection call.
    InitDriver();
    // Optional: for a library without this entry, connecting amounts to InitDriver alone.
    if (TellomarKKMConnect connect = CrState().Entries.Connect) {
        LogInfo(QStringLiteral("CashRegister.Connect"));
        connect();
        CheckResult();
    }
}

void TCashRegister::Disconnect()
{
    try {
        if (TellomarKKMDisconnect disconnect = CrState().Entries.Disconnect) {
            LogInfo(QStringLiteral("CashRegister.Disconnect"));
            disconnect();
            CheckResult();
        }
    } catch (...) {
        // The driver is freed on the error path as well, so a failed disconnection does not leave
        // the library loaded; the caller still gets the error.
        FreeDriver();
        throw;
    }
    FreeDriver();
}

void TCashRegister::OperatorLogin(const TID &AEmployee)
{
    TCrState &s = CrState();
    // A driver without a login entry gets no cashier data either, as the method ends before
    // setting it.
    if (!s.Entries.OperatorLogin)
        return;
    // With no employee given, or one the table does not hold, the login still goes ahead, only
    // without the cashier's name and INN.
    if (!AEmployee.isEmpty() && PersonsTable) {
        TTableReference reference(PersonsTable);
        // Locate moves the table's current record, from which the name and the INN are then read,
        // so the lock has to cover all of these steps.
        TTableReadLock lock(PersonsTable);
        if (PersonsTable->Locate(AEmployee)) {
            LogInfo(QStringLiteral("CashRegister.OperatorLogin.Employee ") + AEmployee);
            const TCashRegisterOptions options = TCashRegisterOptions::Read();
            // The parts are joined with blanks and trimmed as a whole: prefix "A", name "B" and no
            // suffix give "A B". The parameters are set before the login call below, so that they
            // are in place when it runs.
            const QString cashier = options.UserPrefix + u' ' + CrEmployeeName(PersonsTable) +
                                    u' ' + options.UserSuffix;
            SetParam(CrTagCashier, TVariant(cashier.trimmed()));
            if (const QString inn = CrEmployeeINN(PersonsTable); !inn.isEmpty())
                SetParam(CrTagCashierINN, TVariant(inn));
        }
    }
    LogInfo(QStringLiteral("CashRegister.OperatorLogin ") + AEmployee);
    s.Entries.OperatorLogin();
    CheckResult();
}

void TCashRegister::OpenSession()
{
    LogInfo(QStringLiteral("CashRegister.OpenSession"));
    // CrNeed hands back the entry, which the second pair of parentheses calls; without a preceding
    // Connect it raises instead.
    CrNeed(CrState().Entries.OpenSession)();
    CheckResult();
}

void TCashRegister::PrintXReport()
{
    LogInfo(QStringLiteral("CashRegister.PrintXReport"));
    CrNeed(CrState().Entries.PrintXReport)();
    CheckResult();
}

void TCashRegister::PrintZReportAndCloseSession()
{
    LogInfo(QStringLiteral("CashRegister.PrintZReportAndCloseSession"));
    CrNeed(CrState().Entries.PrintZReportAndCloseSession)();
    CheckResult();
}

void TCashRegister::SetParam(int AParam, const TVariant &AValue)
{
    TellomarKKMSetParam setParam = CrState().Entries.SetParam;
    // Parameters are dropped silently for a driver that has no call for them.
    if (!setParam)
        return;
    LogInfo(QStringLiteral("CashRegister.SetParam ") + QString::number(AParam));
    // Owns the bytes that the value's text points to, so it has to live until setParam returns.
    QByteArray text;
    const TellomarKKMValue value = CashRegisterValue(AValue, text);
    setParam(AParam, &value);
}

bool TCashRegister::ShowPropertiesDialog()
{
    LogInfo(QStringLiteral("CashRegister.ShowPropertiesDialog"));
    // Outside the try, so a failed creation keeps its stored failure text instead of being cleared
    // by FreeDriver.
    InitDriver();
    bool result = false;
    try {
        result = CrState().Entries.ShowPropertiesDialog() != 0;
        LogInfo(QStringLiteral("CashRegister.ShowPropertiesDialog.Result ") +
                (result ? u'1' : u'0'));
        // Comes before the saving, so settings are not stored after a dialog that reported an
        // error.
        CheckResult();
        if (result)
            SaveSettings();
    } catch (...) {
        FreeDriver();
        throw;
    }
    // Also drops a driver that an earlier Connect had set up, so the next operation needs a new
    // Connect, which then loads the settings just saved.
    FreeDriver();
    return result;
}

bool TCashRegister::GetDriverVersion(QString &AVersion)
{
    LogInfo(QStringLiteral("CashRegister.GetDriverVersion"));
    // Cleared first, so the caller sees an empty version when the entry is absent or loading
    // fails.
    AVersion.clear();
    InitDriver();
    // A copy of the pointer, because FreeDriver clears the shared entries. After that it is only
    // tested, to tell the caller whether the driver has a version call, and never called.
    const TellomarKKMGetDriverVersion get = CrState().Entries.GetDriverVersion;
    try {
        if (get) {
            const char *version = nullptr;
            get(&version);
            AVersion = QString::fromUtf8(version);
            LogInfo(QStringLiteral("CashRegister.GetDriverVersion.Version ") + AVersion);
            CheckResult();
        } else {
            LogInfo(QStringLiteral("CashRegister.GetDriverVersion.Not"));
        }
    } catch (...) {
        FreeDriver();
        throw;
    }
    FreeDriver();
    return bool(get);
}

TKKMType TCashRegister::GetKKMType()
{
    TCrState &s = CrState();
    const TIniFile *ini = CrKindIniFile();
    // Read from the file at every call, with kkmtShtrih when there is no file or no stored kind.
    s.KKMType = ini ? ini->ReadInteger(CrSectionKind, QStringLiteral("KKMType"), kkmtShtrih)
                    : int(kkmtShtrih);
    s.KKMTypeRead = true;
    return TKKMType(s.KKMType);
}

void TCashRegister::SetKKMType(TKKMType AKKMType)
{
    TCrState &s = CrState();
    // Without this the comparison below would be against the initial kind of the state and not the
    // stored one.
    if (!s.KKMTypeRead)
        GetKKMType();
    LogInfo(QStringLiteral("CashRegister.SetKKMType ") + QString::number(s.KKMType));
    if (AKKMType == s.KKMType)
        return;
    // Done while the old kind still stands: its library cannot serve the new one, and with it gone
    // the next InitDriver has to load the right library.
    FreeDriver();
    s.KKMType = AKKMType;
    // InitDriver takes the kind from this file and not from the state, so the stored value decides
    // which library is loaded next.
    if (TIniFile *ini = CrKindIniFile())
        ini->WriteInteger(CrSectionKind, QStringLiteral("KKMType"), AKKMType);
}

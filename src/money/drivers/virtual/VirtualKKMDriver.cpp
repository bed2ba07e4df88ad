// The virtual fiscal register: the driver library of the register kind "for
// testing" (include/TellomarCashRegister.h). It drives no device. Every call
// but GetResult appends a line to its receipt file: the call's name and
// arguments, and " => code text" when it failed; a closed receipt adds its
// lines, payment and total, marked by "| " in front. It keeps the shift (open
// or closed, its number, the receipt number) in "<receipt file>.state", so
// that the shift outlives the unloading of the library after every action,
// and the open receipt while it is loaded. Calls made out of order fail as a
// register's would, and so do the receipts a register refuses: a line
// without a name, a negative price or amount, a count of 0 or less, a
// payment short of the receipt's total (or a card payment above it), a
// receipt closed without a line.
// Several programs may print at once: the shift and the receipt number are
// read again and written, and the receipt file appended, under a lock of the
// file "<receipt file>.lock" (flock), so that no receipt is lost and no
// number given twice.
//
// Its settings text, lines of "key=value":
//   File=<path>               the receipt file (default:
//                             $XDG_DATA_HOME/Tellomar/VirtualKKM.txt)
//   Fail=<call>:<code>:<text> that call fails with that code and text
//   KeepResultCode=1          GetResult leaves the code as the caller set it
//   Properties=0              ShowPropertiesDialog declines
// other lines are kept and ignored. The environment variable
// TELLOMAR_KKM_TEST_SETTINGS gives settings in force from CreateDriver on
// (SetSettingsStr comes only after creation); SetSettingsStr adds its own.
// Lines of CreateDriver and of the settings calls wait until the receipt file
// is known: they are written with the first other call.
//
// Built twice: with every export, and with TELLOMAR_KKM_REQUIRED_ONLY with
// only the fourteen required ones; that build has no Connect (the register is
// connected from creation on) and takes its settings from the environment.
#include "TellomarCashRegister.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

enum : int32_t {
    vkOK = 0,
    vkNotCreated = 1,
    vkNotConnected = 2,
    vkConnected = 3,
    vkSessionOpen = 4,
    vkSessionClosed = 5,
    vkReceiptOpen = 6,
    vkReceiptClosed = 7,
    vkFile = 8,
    vkArgument = 9,
    vkPrice = 10,
    vkCount = 11,
    vkPayment = 12,
    vkEmpty = 13,
};

struct TVkFailure {
    std::string Call;
    int32_t Code = 0;
    std::string Text;
};

struct TVkState {
    bool Created = false;
    bool Connected = false;
    // The shift, read from the state file at Connect.
    bool SessionOpen = false;
    int SessionNumber = 0;
    int ReceiptNumber = 0;
    // The open receipt.
    bool ReceiptOpen = false;
    bool Back = false;
    std::vector<std::string> ReceiptLines;
    double Total = 0;
    // Tags for the next operation.
    std::string Cashier, CashierINN, BuyerContact, BuyerINN;
    // Settings.
    std::string SettingsText; // as SetSettingsStr gave it
    std::string File;
    std::vector<TVkFailure> Failures;
    bool KeepResultCode = false;
    bool DeclineProperties = false;
    int32_t ComNumber = 1, BaudRate = 6, Timeout = 1000;
    // The result of the last call and the texts handed out.
    int32_t ResultCode = vkOK;
    std::string ResultText;
    std::string OutText;
    // Lines waiting for the receipt file.
    std::vector<std::string> Pending;
    bool Settled = false;
};

TVkState &Vk()
{
    static TVkState state;
    return state;
}

void VkSetResult(int32_t ACode, std::string AText)
{
    Vk().ResultCode = ACode;
    Vk().ResultText = std::move(AText);
}

bool VkFailed()
{
    return Vk().ResultCode != vkOK;
}

// ---- texts of the receipt file

std::string VkNumber(double AValue)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
    return std::string(buffer, result.ptr);
}

std::string VkMoney(double AValue)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", AValue);
    return buffer;
}

std::string VkQuoted(const char *AText)
{
    if (!AText)
        return "null";
    std::string out = "\"";
    for (const char *p = AText; *p; ++p) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        if (*p == '\n')
            out += "\\n";
        else if (*p == '\r')
            out += "\\r";
        else
            out += *p;
    }
    return out + '"';
}

[[maybe_unused]] std::string VkValue(const TellomarKKMValue *AValue)
{
    if (!AValue || AValue->Kind == TELLOMAR_KKM_NULL)
        return "null";
    if (AValue->Kind == TELLOMAR_KKM_INTEGER)
        return std::to_string(AValue->Integer);
    return VkQuoted(AValue->Text);
}

[[maybe_unused]] std::string VkValueText(const TellomarKKMValue *AValue)
{
    if (!AValue || AValue->Kind == TELLOMAR_KKM_NULL)
        return {};
    if (AValue->Kind == TELLOMAR_KKM_INTEGER)
        return std::to_string(AValue->Integer);
    return AValue->Text ? AValue->Text : "";
}

// ---- files

std::string VkDefaultFile()
{
    std::string folder;
    if (const char *data = std::getenv("XDG_DATA_HOME"); data && *data) {
        folder = data;
    } else {
        const char *home = std::getenv("HOME");
        folder = std::string(home && *home ? home : "/tmp") + "/.local/share";
    }
    return folder + "/Tellomar/VirtualKKM.txt";
}

// Makes the folders of the file's path that are missing.
void VkMakeFolders(const std::string &AFile)
{
    for (size_t slash = AFile.find('/', 1); slash != std::string::npos;
         slash = AFile.find('/', slash + 1))
        ::mkdir(AFile.substr(0, slash).c_str(), 0777);
}

bool VkReadFile(const std::string &AFile, std::string &AText)
{
    AText.clear();
    const int fd = ::open(AFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        AText.append(buffer, size_t(n));
    }
}

// The whole file replaced at once: a temporary file beside it, flushed, then
// renamed over it, so that a crash leaves the old file or the new one.
bool VkWriteFile(const std::string &AFile, const std::string &AText)
{
    VkMakeFolders(AFile);
    const std::string temp = AFile + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < AText.size()) {
        const ssize_t n = ::write(fd, AText.data() + done, AText.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), AFile.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

const std::string &VkFile()
{
    if (Vk().File.empty())
        Vk().File = VkDefaultFile();
    return Vk().File;
}

// The lock of the receipt file and its shift, taken once in a call and
// held to its end (TVkCall), so that another program's receipt waits.
int &VkLockHandle()
{
    static int handle = -1;
    return handle;
}

bool VkLockJournal()
{
    int &handle = VkLockHandle();
    if (handle >= 0)
        return true;
    const std::string name = VkFile() + ".lock";
    VkMakeFolders(name);
    handle = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (handle < 0)
        return false;
    while (::flock(handle, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(handle);
            handle = -1;
            return false;
        }
    }
    return true;
}

void VkUnlockJournal()
{
    int &handle = VkLockHandle();
    if (handle < 0)
        return;
    ::flock(handle, LOCK_UN);
    ::close(handle);
    handle = -1;
}

// Appends the lines to the receipt file; a failure becomes the call's result.
void VkAppend(const std::vector<std::string> &ALines)
{
    if (!VkLockJournal()) {
        VkSetResult(vkFile, "Не удается заблокировать файл чеков " + VkFile());
        return;
    }
    std::string text;
    const std::string &file = VkFile();
    if (!VkReadFile(file, text)) {
        VkSetResult(vkFile, "Не удается прочитать файл чеков " + file);
        return;
    }
    for (const std::string &line : ALines)
        text += line + '\n';
    if (!VkWriteFile(file, text))
        VkSetResult(vkFile, "Не удается записать файл чеков " + file);
}

// Reads the shift under the lock: another program may have changed it.
void VkReadShift()
{
    TVkState &s = Vk();
    VkLockJournal();
    s.SessionOpen = false;
    s.SessionNumber = s.ReceiptNumber = 0;
    std::string text;
    if (!VkReadFile(VkFile() + ".state", text))
        return;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "Session")
            s.SessionOpen = value != 0;
        else if (key == "SessionNumber")
            s.SessionNumber = value;
        else if (key == "ReceiptNumber")
            s.ReceiptNumber = value;
    }
}

void VkWriteShift()
{
    const TVkState &s = Vk();
    VkLockJournal();
    const std::string text = "Session=" + std::to_string(s.SessionOpen ? 1 : 0) +
                             "\nSessionNumber=" + std::to_string(s.SessionNumber) +
                             "\nReceiptNumber=" + std::to_string(s.ReceiptNumber) + "\n";
    if (!VkWriteFile(VkFile() + ".state", text) && !VkFailed())
        VkSetResult(vkFile, "Не удается записать файл смены " + VkFile() + ".state");
}

// ---- settings

void VkApplySettings(const std::string &AText)
{
    TVkState &s = Vk();
    size_t start = 0;
    while (start < AText.size()) {
        size_t end = AText.find('\n', start);
        if (end == std::string::npos)
            end = AText.size();
        std::string line = AText.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "File") {
            s.File = value;
        } else if (key == "KeepResultCode") {
            s.KeepResultCode = value == "1";
        } else if (key == "Properties") {
            s.DeclineProperties = value == "0";
        } else if (key == "Fail") {
            const size_t first = value.find(':');
            const size_t second = first == std::string::npos ? first : value.find(':', first + 1);
            if (second == std::string::npos)
                continue;
            s.Failures.push_back({value.substr(0, first),
                                  int32_t(std::atoi(value.c_str() + first + 1)),
                                  value.substr(second + 1)});
        }
    }
}

// ---- the frame of every call

// One call: its told failure or its body, then its line (and the lines the
// body adds after it). The lines of creation and settings wait for the
// receipt file.
class TVkCall
{
public:
    TVkCall(const char *AName, std::string AArgs) : FLine(AName)
    {
        if (!AArgs.empty())
            FLine += ' ' + AArgs;
        VkSetResult(vkOK, {});
        for (const TVkFailure &failure : Vk().Failures)
            if (failure.Call == AName) {
                VkSetResult(failure.Code, failure.Text);
                break;
            }
        FSettling = std::strcmp(AName, "CreateDriver") == 0 ||
                    std::strcmp(AName, "SetSettings") == 0 ||
                    std::strcmp(AName, "SetSettingsStr") == 0;
        if (!VkFailed() && std::strcmp(AName, "CreateDriver") != 0 && !Vk().Created)
            VkSetResult(vkNotCreated, "Драйвер не создан");
    }
    ~TVkCall()
    {
        TVkState &s = Vk();
        if (VkFailed())
            FLine += " => " + std::to_string(s.ResultCode) + ' ' + s.ResultText;
        std::vector<std::string> lines;
        // A failed creation is written at once: nothing follows it.
        if (!s.Settled && FSettling && !VkFailed()) {
            s.Pending.push_back(FLine);
            VkUnlockJournal();
            return;
        }
        lines.swap(s.Pending);
        s.Settled = true;
        lines.push_back(FLine);
        lines.insert(lines.end(), FAfter.begin(), FAfter.end());
        // A failure to write must not hide the call's own failure.
        const int32_t code = s.ResultCode;
        std::string text = s.ResultText;
        VkAppend(lines);
        VkUnlockJournal();
        if (code != vkOK)
            VkSetResult(code, std::move(text));
    }
    TVkCall(const TVkCall &) = delete;
    TVkCall &operator=(const TVkCall &) = delete;

    // The body runs only when nothing failed so far.
    bool Go() const { return !VkFailed(); }
    // A line of the receipt's print after the call's line.
    void After(const std::string &ALine) { FAfter.push_back("| " + ALine); }

private:
    std::string FLine;
    std::vector<std::string> FAfter;
    bool FSettling = false;
};

bool VkNeedConnected()
{
    if (!Vk().Connected)
        VkSetResult(vkNotConnected, "Нет связи с кассовым аппаратом");
    return !VkFailed();
}

bool VkNeedReceipt()
{
    if (VkNeedConnected() && !Vk().ReceiptOpen)
        VkSetResult(vkReceiptClosed, "Чек не открыт");
    return !VkFailed();
}

bool VkNeedName(const char *AName)
{
    bool blank = true;
    for (const char *p = AName; p && *p && blank; ++p)
        blank = *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n';
    if (blank)
        VkSetResult(vkArgument, "Не задано наименование");
    return !VkFailed();
}

// A price or amount below zero and a count of zero or less are refused.
bool VkNeedAmounts(double APrice, double ACount)
{
    if (!(APrice >= 0))
        VkSetResult(vkPrice, "Цена не может быть отрицательной");
    else if (!(ACount > 0))
        VkSetResult(vkCount, "Количество должно быть больше нуля");
    return !VkFailed();
}

void VkOpenShift(TVkCall &ACall)
{
    TVkState &s = Vk();
    s.SessionOpen = true;
    ++s.SessionNumber;
    VkWriteShift();
    ACall.After("Смена " + std::to_string(s.SessionNumber) + " открыта");
}

void VkReceiptLine(const char *AName, double AAmount, const std::string &ADetails)
{
    TVkState &s = Vk();
    s.Total += AAmount;
    s.ReceiptLines.push_back(std::string(AName) + ": " + ADetails + " = " + VkMoney(AAmount));
}

double VkRound2(double AValue)
{
    return std::round(AValue * 100.0) / 100.0;
}

void VkEndReceipt()
{
    TVkState &s = Vk();
    s.ReceiptOpen = false;
    s.Back = false;
    s.ReceiptLines.clear();
    s.Total = 0;
    s.BuyerContact.clear();
    s.BuyerINN.clear();
}

void VkLinePrint(const char *ACall, const std::string &AArgs, const char *AName, double APrice,
                 double ACount, const std::string &ADetails)
{
    TVkCall call(ACall, AArgs);
    if (call.Go() && VkNeedReceipt() && VkNeedName(AName) && VkNeedAmounts(APrice, ACount))
        VkReceiptLine(AName, VkRound2(APrice * ACount), ADetails);
}

std::string VkArgs(std::initializer_list<std::string> AArgs)
{
    std::string out;
    for (const std::string &arg : AArgs) {
        if (!out.empty())
            out += ' ';
        out += arg;
    }
    return out;
}

[[maybe_unused]] std::string VkPriceDetails(double APrice, double ACount)
{
    return VkMoney(APrice) + " x " + VkNumber(ACount);
}

} // namespace

extern "C" {

// ---- the required exports

TELLOMAR_KKM_EXPORT void CreateDriver(void)
{
    // A library that was not unloaded keeps its statics: start afresh.
    Vk() = TVkState();
    if (const char *env = std::getenv("TELLOMAR_KKM_TEST_SETTINGS"))
        VkApplySettings(env);
    TVkCall call("CreateDriver", {});
    if (!call.Go())
        return;
    Vk().Created = true;
#ifdef TELLOMAR_KKM_REQUIRED_ONLY
    // Without Connect the register is there as soon as the driver is.
    VkReadShift();
    Vk().Connected = true;
#endif
}

TELLOMAR_KKM_EXPORT void FreeDriver(void)
{
    {
        TVkCall call("FreeDriver", {});
        if (call.Go() && Vk().ReceiptOpen)
            call.After("Чек аннулирован при освобождении драйвера");
    }
    Vk().Created = Vk().Connected = false;
    VkEndReceipt();
}

TELLOMAR_KKM_EXPORT int32_t ShowPropertiesDialog(void)
{
    TVkCall call("ShowPropertiesDialog", {});
    if (!call.Go() || Vk().DeclineProperties)
        return 0;
    // Confirmed at once: the settings name the receipt file in use.
    TVkState &s = Vk();
    if (s.SettingsText.find("File=") == std::string::npos)
        s.SettingsText = "File=" + VkFile() + (s.SettingsText.empty() ? "" : "\n") + s.SettingsText;
    return 1;
}

TELLOMAR_KKM_EXPORT void GetSettings(int32_t *ComNumber, int32_t *BaudRate, int32_t *Timeout)
{
    TVkCall call("GetSettings", {});
    if (!call.Go())
        return;
    if (ComNumber)
        *ComNumber = Vk().ComNumber;
    if (BaudRate)
        *BaudRate = Vk().BaudRate;
    if (Timeout)
        *Timeout = Vk().Timeout;
}

TELLOMAR_KKM_EXPORT void SetSettings(int32_t ComNumber, int32_t BaudRate, int32_t Timeout)
{
    TVkCall call("SetSettings", VkArgs({std::to_string(ComNumber), std::to_string(BaudRate),
                                        std::to_string(Timeout)}));
    if (!call.Go())
        return;
    Vk().ComNumber = ComNumber;
    Vk().BaudRate = BaudRate;
    Vk().Timeout = Timeout;
}

TELLOMAR_KKM_EXPORT void OpenSession(void)
{
    TVkCall call("OpenSession", {});
    if (!call.Go() || !VkNeedConnected())
        return;
    VkReadShift();
    if (Vk().SessionOpen)
        VkSetResult(vkSessionOpen, "Смена уже открыта");
    else
        VkOpenShift(call);
}

TELLOMAR_KKM_EXPORT void PrintXReport(void)
{
    TVkCall call("PrintXReport", {});
    if (!call.Go() || !VkNeedConnected())
        return;
    VkReadShift();
    const TVkState &s = Vk();
    call.After(s.SessionOpen ? "X-отчет: смена " + std::to_string(s.SessionNumber) +
                                   " открыта, последний чек " + std::to_string(s.ReceiptNumber)
                             : std::string("X-отчет: смена закрыта"));
}

TELLOMAR_KKM_EXPORT void PrintZReportAndCloseSession(void)
{
    TVkCall call("PrintZReportAndCloseSession", {});
    if (!call.Go() || !VkNeedConnected())
        return;
    VkReadShift();
    TVkState &s = Vk();
    if (!s.SessionOpen) {
        VkSetResult(vkSessionClosed, "Смена не открыта");
    } else if (s.ReceiptOpen) {
        VkSetResult(vkReceiptOpen, "Чек уже открыт");
    } else {
        s.SessionOpen = false;
        VkWriteShift();
        call.After("Z-отчет: смена " + std::to_string(s.SessionNumber) + " закрыта");
    }
}

TELLOMAR_KKM_EXPORT void CheckOpen(int32_t Back)
{
    TVkCall call("CheckOpen", std::to_string(Back));
    if (!call.Go() || !VkNeedConnected())
        return;
    VkReadShift();
    TVkState &s = Vk();
    if (s.ReceiptOpen) {
        VkSetResult(vkReceiptOpen, "Чек уже открыт");
        return;
    }
    // The first receipt of a shift opens it.
    if (!s.SessionOpen)
        VkOpenShift(call);
    if (VkFailed())
        return;
    s.ReceiptOpen = true;
    s.Back = Back != 0;
}

TELLOMAR_KKM_EXPORT void CheckClose(double Summ, int32_t ByCard)
{
    TVkCall call("CheckClose", VkArgs({VkNumber(Summ), std::to_string(ByCard)}));
    if (!call.Go() || !VkNeedReceipt())
        return;
    TVkState &s = Vk();
    // A receipt sells something: one without a line (none printed, or every
    // one refused) stays open until it is cancelled.
    if (s.ReceiptLines.empty()) {
        VkSetResult(vkEmpty, "Чек не содержит позиций");
        return;
    }
    // Paid in full: cash may exceed the total (the change), a card may not.
    const double cents = std::round(Summ * 100.0) - std::round(s.Total * 100.0);
    if (!(cents >= 0) || (ByCard && cents > 0)) {
        VkSetResult(vkPayment, cents < 0 ? "Сумма оплаты меньше итога чека"
                                         : "Оплата картой больше итога чека");
        return;
    }
    // The number follows the last one any program gave.
    VkReadShift();
    ++s.ReceiptNumber;
    VkWriteShift();
    if (VkFailed())
        return;
    call.After("Чек " + std::to_string(s.ReceiptNumber) + ", смена " +
               std::to_string(s.SessionNumber) + ": " + (s.Back ? "возврат прихода" : "приход"));
    if (!s.Cashier.empty())
        call.After("Кассир: " + s.Cashier + (s.CashierINN.empty() ? "" : ", ИНН " + s.CashierINN));
    if (!s.BuyerContact.empty() || !s.BuyerINN.empty())
        call.After("Покупатель: " + s.BuyerContact +
                   (s.BuyerINN.empty() ? "" : (s.BuyerContact.empty() ? "ИНН " : ", ИНН ") +
                                                   s.BuyerINN));
    for (const std::string &line : s.ReceiptLines)
        call.After(line);
    call.After("Итого: " + VkMoney(s.Total));
    if (ByCard)
        call.After("Оплата картой: " + VkMoney(Summ));
    else
        call.After("Наличными: " + VkMoney(Summ) +
                   (Summ > s.Total + 0.005 ? ", сдача " + VkMoney(Summ - s.Total) : ""));
    VkEndReceipt();
}

TELLOMAR_KKM_EXPORT void CheckCancel(void)
{
    TVkCall call("CheckCancel", {});
    if (!call.Go() || !VkNeedReceipt())
        return;
    call.After("Чек аннулирован");
    VkEndReceipt();
}

TELLOMAR_KKM_EXPORT void CheckPrint(const char *Name, double Summ)
{
    VkLinePrint("CheckPrint", VkArgs({VkQuoted(Name), VkNumber(Summ)}), Name, Summ, 1,
                VkMoney(Summ));
}

TELLOMAR_KKM_EXPORT void CheckPrintString(const char *Text)
{
    TVkCall call("CheckPrintString", VkQuoted(Text));
    if (!call.Go() || !VkNeedReceipt())
        return;
    if (!Text)
        VkSetResult(vkArgument, "Не задан текст");
    else
        Vk().ReceiptLines.push_back(Text);
}

TELLOMAR_KKM_EXPORT void GetResult(int32_t *Code, const char **Text)
{
    // Only reads: no line, and the result stays.
    if (Code && !Vk().KeepResultCode)
        *Code = Vk().ResultCode;
    if (Text && !Vk().KeepResultCode)
        *Text = Vk().ResultText.c_str();
}

#ifndef TELLOMAR_KKM_REQUIRED_ONLY

// ---- the optional exports

TELLOMAR_KKM_EXPORT void Connect(void)
{
    TVkCall call("Connect", {});
    if (!call.Go())
        return;
    if (Vk().Connected) {
        VkSetResult(vkConnected, "Связь с кассовым аппаратом уже установлена");
        return;
    }
    VkReadShift();
    Vk().Connected = true;
}

TELLOMAR_KKM_EXPORT void Disconnect(void)
{
    TVkCall call("Disconnect", {});
    if (!call.Go() || !VkNeedConnected())
        return;
    if (Vk().ReceiptOpen)
        call.After("Чек аннулирован при отключении");
    VkEndReceipt();
    Vk().Connected = false;
}

TELLOMAR_KKM_EXPORT void GetDriverVersion(const char **Version)
{
    TVkCall call("GetDriverVersion", {});
    if (!call.Go())
        return;
    Vk().OutText = "Виртуальный кассовый аппарат 1.0";
    if (Version)
        *Version = Vk().OutText.c_str();
}

TELLOMAR_KKM_EXPORT void GetSettingsStr(const char **Settings)
{
    TVkCall call("GetSettingsStr", {});
    if (!call.Go())
        return;
    Vk().OutText = Vk().SettingsText;
    if (Settings)
        *Settings = Vk().OutText.c_str();
}

TELLOMAR_KKM_EXPORT void SetSettingsStr(const char *Settings)
{
    TVkCall call("SetSettingsStr", VkQuoted(Settings));
    if (!call.Go())
        return;
    Vk().SettingsText = Settings ? Settings : "";
    VkApplySettings(Vk().SettingsText);
}

TELLOMAR_KKM_EXPORT void OperatorLogin(void)
{
    TVkCall call("OperatorLogin", {});
    if (!call.Go() || !VkNeedConnected())
        return;
    const TVkState &s = Vk();
    call.After("Кассир: " + (s.Cashier.empty() ? std::string("не задан") : s.Cashier) +
               (s.CashierINN.empty() ? "" : ", ИНН " + s.CashierINN));
}

TELLOMAR_KKM_EXPORT void SetParam(int32_t Tag, const TellomarKKMValue *Value)
{
    TVkCall call("SetParam", VkArgs({std::to_string(Tag), VkValue(Value)}));
    if (!call.Go() || !VkNeedConnected())
        return;
    TVkState &s = Vk();
    const std::string text = VkValueText(Value);
    switch (Tag) {
    case 1021:
        s.Cashier = text;
        break;
    case 1203:
        s.CashierINN = text;
        break;
    case 1008:
        s.BuyerContact = text;
        break;
    case 1228:
        s.BuyerINN = text;
        break;
    default:
        break;
    }
}

TELLOMAR_KKM_EXPORT void CheckPrint2(const char *Name, double Summ, int32_t TaxType)
{
    VkLinePrint("CheckPrint2", VkArgs({VkQuoted(Name), VkNumber(Summ), std::to_string(TaxType)}),
                Name, Summ, 1, VkMoney(Summ) + ", НДС " + std::to_string(TaxType));
}

TELLOMAR_KKM_EXPORT void CheckPrint3(int32_t ObjectType, const char *Name, double Price,
                                     double Count, int32_t TaxType)
{
    VkLinePrint("CheckPrint3",
                VkArgs({std::to_string(ObjectType), VkQuoted(Name), VkNumber(Price),
                        VkNumber(Count), std::to_string(TaxType)}),
                Name, Price, Count,
                VkPriceDetails(Price, Count) + ", признак " + std::to_string(ObjectType) +
                    ", НДС " + std::to_string(TaxType));
}

TELLOMAR_KKM_EXPORT void CheckPrint4(int32_t ObjectType, const TellomarKKMValue *Department,
                                     const char *Name, double Price, double Count,
                                     int32_t TaxType)
{
    VkLinePrint("CheckPrint4",
                VkArgs({std::to_string(ObjectType), VkValue(Department), VkQuoted(Name),
                        VkNumber(Price), VkNumber(Count), std::to_string(TaxType)}),
                Name, Price, Count,
                VkPriceDetails(Price, Count) + ", признак " + std::to_string(ObjectType) +
                    ", отдел " + VkValue(Department) + ", НДС " + std::to_string(TaxType));
}

TELLOMAR_KKM_EXPORT void CheckPrint5(int32_t ObjectType, const TellomarKKMValue *Department,
                                     const char *Name, double Price, double Count,
                                     int32_t TaxType, int32_t Measure)
{
    VkLinePrint("CheckPrint5",
                VkArgs({std::to_string(ObjectType), VkValue(Department), VkQuoted(Name),
                        VkNumber(Price), VkNumber(Count), std::to_string(TaxType),
                        std::to_string(Measure)}),
                Name, Price, Count,
                VkPriceDetails(Price, Count) + ", признак " + std::to_string(ObjectType) +
                    ", отдел " + VkValue(Department) + ", НДС " + std::to_string(TaxType) +
                    ", мера " + std::to_string(Measure));
}

#endif // TELLOMAR_KKM_REQUIRED_ONLY

} // extern "C"

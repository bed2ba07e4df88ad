#pragma once
// The application session: facts about the running process that many parts
// of the system consult. One object lives for the whole run.
//
// Also the program display settings: the user's local preferences for look,
// grids and printing, kept in the section "Settings" of the program's own
// settings file on this computer (not in the database).
#include <QString>

class TIniFile;
using TColor = qint32;

class TApplicationSession
{
public:
    // Both web-link flags on, the start time from the network-corrected clock,
    // everything else empty or off.
    TApplicationSession();

    double StartDateTime() const { return FStartDateTime; }
    const QString &MachineID() const { return FMachineID; }
    void SetMachineID(const QString &AValue) { FMachineID = AValue; }
    bool CloseOnFinish() const { return FCloseOnFinish; }
    void SetCloseOnFinish(bool AValue) { FCloseOnFinish = AValue; }
    // No dialogs: parts that would ask or show an error log instead.
    bool Silent() const { return FSilent; }
    void SetSilent(bool AValue) { FSilent = AValue; }
    bool LowLevelMode() const { return FLowLevelMode; }
    void SetLowLevelMode(bool AValue) { FLowLevelMode = AValue; }
    const QString &NewVersionFound() const { return FNewVersionFound; }
    void SetNewVersionFound(const QString &AValue) { FNewVersionFound = AValue; }
    const QString &CurrencyString() const { return FCurrencyString; }
    void SetCurrencyString(const QString &AValue) { FCurrencyString = AValue; }
    bool ShowCurrencyCents() const { return FShowCurrencyCents; }
    void SetShowCurrencyCents(bool AValue) { FShowCurrencyCents = AValue; }
    bool ShowLoginWebLinks() const { return FShowLoginWebLinks; }
    void SetShowLoginWebLinks(bool AValue) { FShowLoginWebLinks = AValue; }
    bool ShowWebLinks() const { return FShowWebLinks; }
    void SetShowWebLinks(bool AValue) { FShowWebLinks = AValue; }

private:
    double FStartDateTime = 0;
    QString FMachineID;
    bool FCloseOnFinish = false;
    bool FSilent = false;
    bool FLowLevelMode = false;
    QString FNewVersionFound;
    QString FCurrencyString;
    bool FShowCurrencyCents = false;
    bool FShowLoginWebLinks = true;
    bool FShowWebLinks = true;
};

// The session of this run; created on first use and never null.
TApplicationSession *ApplicationSession();

// The program display settings (section "Settings" of the program settings
// file). Booleans are stored as "1" and "0", colours as integers.
struct TGlobalSettings {
    int Style = 0; // 0 the system look, 1 "Серый", 2 "Синий", 3 "Темный"
    bool FormImage = true;
    bool ExitConfirm = false;
    bool ShowDeletedRecords = false;
    bool GridDarkSort = true;
    bool GridHorzGroupedLines = true;
    bool SettingsGridDateWeeks = true;
    int GridTheme = 0; // 0..1
    bool GridFiltersResetConfirm = false;
    int PrintEngine = 0; // 0..2
    bool PrintExcelFastMode = false;
    int PrintView = 0;    // 0..1
    int PrintConfirm = 0; // 0..1
    // The colours of the grid styles for read-only cells, records that need
    // attention, and expense, write-off and return records.
    TColor ReadOnlyColor = 0xADADAD;
    TColor ImportantColor = 0x724FFF;
    TColor BackColor = 0x00FFFF;
    QString PrintFontName;     // empty: the default font
    int PrintFontSize = 1;     // 0..2: small, medium, large
    int PrintCurrencyMode = 0; // 0..2
    QString LastWantBackups;   // kept for the synchronisation thread
    QString LastWantLogs;
    int PrintInvoicePriceMode = 0;
    bool PrintInvoiceItemsDetailed = false;
    bool PrintInvoiceCents = false;
    bool FilesFromScanner = false;
    // The bar colours of the order matrices, the unexecuted-part strip, and
    // the selection frame's colour and style (0 to 5: solid 1, 2, 3 pixels,
    // running dashes, blinking 1 and 2 pixels).
    TColor OrderColorGreen = 0x00C8FFC1;
    TColor OrderColorYellow = 0x00C7FFF9;
    TColor OrderColorBrown = 0x00F0FBFF;
    TColor OrderColorRed = 0x00C1CDFF;
    TColor OrderColorGray = 0x00CFE9F7;
    TColor OrderColorUnexecuted = 0x006E00FF;
    TColor OrderSelectionColor = 0x00FF9900;
    int OrderSelectionStyle = 3;
    // The chessboard's rows (0 zones, categories and rooms; 1 a plain list
    // of rooms; 2 buildings and rooms), its colour theme (0 standard, 1
    // bright, 2 custom), the unpaid strip (0 the unpaid share, 1 full, 2 the
    // unpaid time, 3 none), the occupancy in the header (0 none, 1 percent),
    // client names in full and kept in view, the middle lines of the scales.
    int MatrixTreeMode = 0;
    int MatrixTheme = 0; // 0..2
    int OrderLayerUnexecutedFull = 0;
    int MatrixHeadTotals = 0; // 0..2
    bool NoLimitClientNames = true;
    bool KeepClientNames = true;
    bool MiddleVertLines = false;
    // The order window: its item buttons (0 choose, 1 add, 2 choose and add,
    // 3 add and delete) and the quick start and finish time buttons.
    int OrderFormSelectItemsButton = 0; // 0..3
    bool OrderFormFastStartButton = false;
    bool OrderFormFastFinishButton = false;
};

// The display settings of this run.
TGlobalSettings &GlobalSettings();

// Reads every key, each defaulting to its present value (except "Style",
// "PrintView" and "PrintConfirm", which default to 0), and clamps the ranged
// integers.
void ReadGlobalSettings(const TIniFile &AIniFile);
// Writes every key as it is (one write of the file).
void WriteGlobalSettings(TIniFile &AIniFile);
// ASize + ASize × (PrintFontSize - 1) / 5, truncating: 10 becomes 8, 10 or 12.
int ScaleByPrintFontSize(int ASize);

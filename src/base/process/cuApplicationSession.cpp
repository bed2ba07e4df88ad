/*
 * Holds the two process-wide objects, the session facts and the display settings, and moves the
 * settings between memory and an INI file. One table, kKeys, ties each key name to a member of
 * TGlobalSettings; the reader and the writer both walk it, so a new setting needs a member and one
 * row here. Each object is built at the first call of its accessor, and the settings keep the
 * struct's defaults until ReadGlobalSettings runs. ScaleByPrintFontSize takes its factor from the
 * same shared settings.
 */
#include "base/process/cuApplicationSession.h"

#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"

#include <algorithm>
#include <climits>

// The clock is read here, so the start time is the moment of the first ApplicationSession() call,
// whenever the process itself began.
TApplicationSession::TApplicationSession() : FStartDateTime(LocalDateTimeNow()) {}

TApplicationSession *ApplicationSession()
{
    // The language guarantees a single construction even when threads race to the first call; the
    // getters and setters themselves take no lock.
    static TApplicationSession session;
    return &session;
}

namespace {

const QString kSettings = QStringLiteral("Settings");

// One key of the display settings: where its value lives and how it is read.
struct TSettingKey {
    const char *Key;
    // Each row sets just one of the four member pointers, and which one it is selects the type of
    // the read and write.
    bool TGlobalSettings::*Bool = nullptr;
    int TGlobalSettings::*Int = nullptr;
    TColor TGlobalSettings::*Color = nullptr;
    QString TGlobalSettings::*Text = nullptr;
    // Applied to Int rows only; the full int range leaves a value unchanged. Min must not exceed
    // Max, as std::clamp requires.
    int Min = INT_MIN, Max = INT_MAX;
    // With Style 2 in memory and no such key in the file, the read gives 0; GridTheme, without
    // this flag, would keep its 1.
    bool DefaultZero = false; // read with the default 0, not the present value
};

// In the order of the file. (The keys are independent, so the order in which
// they are read makes no difference.)
const TSettingKey kKeys[] = {
    {"Style", nullptr, &TGlobalSettings::Style, nullptr, nullptr, INT_MIN, INT_MAX, true},
    {"FormImage", &TGlobalSettings::FormImage},
    {"ExitConfirm", &TGlobalSettings::ExitConfirm},
    {"ShowDeletedRecords", &TGlobalSettings::ShowDeletedRecords},
    {"GridDarkSort", &TGlobalSettings::GridDarkSort},
    {"GridHorzGroupedLines", &TGlobalSettings::GridHorzGroupedLines},
    {"SettingsGridDateWeeks", &TGlobalSettings::SettingsGridDateWeeks},
    {"GridTheme", nullptr, &TGlobalSettings::GridTheme, nullptr, nullptr, 0, 1},
    {"GridFiltersResetConfirm", &TGlobalSettings::GridFiltersResetConfirm},
    {"PrintEngine", nullptr, &TGlobalSettings::PrintEngine, nullptr, nullptr, 0, 2},
    {"PrintExcelFastMode", &TGlobalSettings::PrintExcelFastMode},
    {"PrintView", nullptr, &TGlobalSettings::PrintView, nullptr, nullptr, 0, 1, true},
    {"PrintConfirm", nullptr, &TGlobalSettings::PrintConfirm, nullptr, nullptr, 0, 1, true},
    {"ReadOnlyColor", nullptr, nullptr, &TGlobalSettings::ReadOnlyColor},
    {"ImportantColor", nullptr, nullptr, &TGlobalSettings::ImportantColor},
    {"BackColor", nullptr, nullptr, &TGlobalSettings::BackColor},
    {"PrintFontName", nullptr, nullptr, nullptr, &TGlobalSettings::PrintFontName},
    {"PrintFontSize", nullptr, &TGlobalSettings::PrintFontSize, nullptr, nullptr, 0, 2},
    {"PrintCurrencyMode", nullptr, &TGlobalSettings::PrintCurrencyMode, nullptr, nullptr, 0, 2},
    {"LastWantBackups", nullptr, nullptr, nullptr, &TGlobalSettings::LastWantBackups},
    {"LastWantLogs", nullptr, nullptr, nullptr, &TGlobalSettings::LastWantLogs},
    {"PrintInvoicePriceMode", nullptr, &TGlobalSettings::PrintInvoicePriceMode},
    {"PrintInvoiceItemsDetailed", &TGlobalSettings::PrintInvoiceItemsDetailed},
    {"PrintInvoiceCents", &TGlobalSettings::PrintInvoiceCents},
    {"FilesFromScanner", &TGlobalSettings::FilesFromScanner},
    {"OrderColorGreen", nullptr, nullptr, &TGlobalSettings::OrderColorGreen},
    {"OrderColorYellow", nullptr, nullptr, &TGlobalSettings::OrderColorYellow},
    {"OrderColorBrown", nullptr, nullptr, &TGlobalSettings::OrderColorBrown},
    {"OrderColorRed", nullptr, nullptr, &TGlobalSettings::OrderColorRed},
    {"OrderColorGray", nullptr, nullptr, &TGlobalSettings::OrderColorGray},
    {"OrderColorUnexecuted", nullptr, nullptr, &TGlobalSettings::OrderColorUnexecuted},
    {"OrderSelectionColor", nullptr, nullptr, &TGlobalSettings::OrderSelectionColor},
    {"OrderSelectionStyle", nullptr, &TGlobalSettings::OrderSelectionStyle, nullptr, nullptr, 0, 5},
    {"MatrixTreeMode", nullptr, &TGlobalSettings::MatrixTreeMode},
    {"MatrixTheme", nullptr, &TGlobalSettings::MatrixTheme, nullptr, nullptr, 0, 2},
    {"OrderLayerUnexecutedFull", nullptr, &TGlobalSettings::OrderLayerUnexecutedFull},
    {"MatrixHeadTotals", nullptr, &TGlobalSettings::MatrixHeadTotals, nullptr, nullptr, 0, 2},
    {"NoLimitClientNames", &TGlobalSettings::NoLimitClientNames},
    {"KeepClientNames", &TGlobalSettings::KeepClientNames},
    {"MiddleVertLines", &TGlobalSettings::MiddleVertLines},
    {"OrderFormSelectItemsButton", nullptr, &TGlobalSettings::OrderFormSelectItemsButton, nullptr,
     nullptr, 0, 3},
    {"OrderFormFastStartButton", &TGlobalSettings::OrderFormFastStartButton},
    {"OrderFormFastFinishButton", &TGlobalSettings::OrderFormFastFinishButton},
};

} // namespace

TGlobalSettings &GlobalSettings()
{
    static TGlobalSettings settings;
    return settings;
}

void ReadGlobalSettings(const TIniFile &AIniFile)
{
    TGlobalSettings &s = GlobalSettings();
    for (const TSettingKey &k : kKeys) {
        const QString key = QString::fromLatin1(k.Key);
        if (k.Bool) {
            s.*k.Bool = AIniFile.ReadBool(kSettings, key, s.*k.Bool);
        } else if (k.Int) {
            const int value = AIniFile.ReadInteger(kSettings, key, k.DefaultZero ? 0 : s.*k.Int);
            // An out-of-range number is pulled to the nearest bound, not rejected: GridTheme 5
            // becomes 1, and -3 becomes 0.
            s.*k.Int = std::clamp(value, k.Min, k.Max);
        } else if (k.Color) {
            s.*k.Color = AIniFile.ReadInteger(kSettings, key, s.*k.Color);
        } else {
            // Text is the fallback branch, so a row with no member pointer set would end here and
            // go through a null one.
            s.*k.Text = AIniFile.ReadString(kSettings, key, s.*k.Text);
        }
    }
}

void WriteGlobalSettings(TIniFile &AIniFile)
{
    // Values go out unclamped: a PrintFontSize of 5 set in memory is stored as 5 and becomes 2
    // only at the next read.
    const TGlobalSettings &s = GlobalSettings();
    AIniFile.BeginUpdate();
    for (const TSettingKey &k : kKeys) {
        const QString key = QString::fromLatin1(k.Key);
        if (k.Bool)
            AIniFile.WriteBool(kSettings, key, s.*k.Bool);
        else if (k.Int)
            AIniFile.WriteInteger(kSettings, key, s.*k.Int);
        else if (k.Color)
            AIniFile.WriteInteger(kSettings, key, s.*k.Color);
        else
            AIniFile.WriteString(kSettings, key, s.*k.Text);
    }
    AIniFile.EndUpdate();
}

int ScaleByPrintFontSize(int ASize)
{
    // The product is formed before the division; dividing first would lose the step, as 1 / 5 is
    // 0. Size 8 gives 8 + 8 / 5 = 9 for large and 8 - 8 / 5 = 7 for small.
    return ASize + ASize * (GlobalSettings().PrintFontSize - 1) / 5;
}

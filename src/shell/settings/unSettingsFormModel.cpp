/*
 * Holds a settings dialog's working copy, so edits reach the program only when Apply is called.
 * Load fills the copy, the setters change it, and Apply writes it back field by field. Theme and
 * colour setters act on each other: a preset overwrites the colours, while a single colour change
 * moves the theme to the last caption. The print font choice lives beside the copy, in its own
 * flag and name, and is turned back into one setting on Apply.
 */
#include "unSettingsFormModel.h"

QStringList GridThemeCaptions()
{
    return {QStringLiteral("Стандартный"), QStringLiteral("Особый")};
}

QStringList MatrixThemeCaptions()
{
    return {QStringLiteral("Стандартный"), QStringLiteral("Яркий"), QStringLiteral("Особый")};
}

std::array<TColor, gcGridColorCount> GridThemeColors(int ATheme)
{
    Q_UNUSED(ATheme);
    return {0xADADAD, 0x724FFF, 0xFFFF};
}

std::array<TColor, mcMatrixColorCount> MatrixThemeColors(int ATheme)
{
    // Index 1 is the bright preset; any other index gets the standard set, so SetMatrixTheme has
    // to filter out the custom theme before calling. The values follow the order of TMatrixColor.
    if (ATheme == 1)
        return {0x63C600, 0xFFFF, 0xE48B5A, 0xFF, 0x808080, 0x6E00FF, 0x800000};
    return {0xC8FFC1, 0xC7FFF9, 0xF0FBFF, 0xC1CDFF, 0xCFE9F7, 0x6E00FF, 0xFF9900};
}

TValueItems UnexecutedLineItems()
{
    // Values differ from positions here: value 1 stands third, so ValueItemIndex returns 2 for it.
    // Save the item's value, not its position.
    return {{QStringLiteral("Неоплаченная доля"), 0},
            {QStringLiteral("Неоплаченное время"), 2},
            {QStringLiteral("Заполнять полностью"), 1},
            {QStringLiteral("Не показывать"), 3}};
}

TValueItems MatrixTreeModeItems()
{
    return {{QStringLiteral("Зоны - Категории - Позиции"), 0},
            {QStringLiteral("Позиции (простой список)"), 1}};
}

int ValueItemIndex(const TValueItems &AItems, int AValue)
{
    for (qsizetype i = 0; i < AItems.size(); ++i)
        if (AItems[i].Value == AValue)
            return int(i);
    return -1;
}

TSettingsFormModel::TSettingsFormModel(bool APrintOnly) : FPrintOnly(APrintOnly) {}

void TSettingsFormModel::Load(const TGlobalSettings &ASource)
{
    FValues = ASource;
    // An empty saved name means the default font. FFontName then gets the list's default text for
    // display, and Apply still writes an empty name unless the flag is set.
    FFontSpecified = !ASource.PrintFontName.isEmpty();
    FFontName = FFontSpecified ? ASource.PrintFontName : DefaultFontListText();
}

// Copies named fields rather than the whole structure, so whatever is not listed keeps its value
// in ATarget. A new setting edited through Values() needs a line here, or the edit is lost.
void TSettingsFormModel::Apply(TGlobalSettings &ATarget) const
{
    const TGlobalSettings &v = FValues;
    // "Основное", "Таблицы", "Печать", "Счета" and "Файлы".
    ATarget.FormImage = v.FormImage;
    ATarget.ExitConfirm = v.ExitConfirm;
    ATarget.GridTheme = v.GridTheme;
    ATarget.ReadOnlyColor = v.ReadOnlyColor;
    ATarget.ImportantColor = v.ImportantColor;
    ATarget.BackColor = v.BackColor;
    ATarget.GridDarkSort = v.GridDarkSort;
    ATarget.GridHorzGroupedLines = v.GridHorzGroupedLines;
    ATarget.SettingsGridDateWeeks = v.SettingsGridDateWeeks;
    ATarget.GridFiltersResetConfirm = v.GridFiltersResetConfirm;
    ATarget.PrintEngine = v.PrintEngine;
    ATarget.PrintView = v.PrintView;
    // Taken from the font flag and name, not from v.PrintFontName, which may be out of date. A
    // name of blanks trims to empty and so loads next time as the default font.
    ATarget.PrintFontName = FFontSpecified ? FFontName.trimmed() : QString();
    ATarget.PrintFontSize = v.PrintFontSize;
    ATarget.PrintCurrencyMode = v.PrintCurrencyMode;
    ATarget.PrintConfirm = v.PrintConfirm;
    ATarget.PrintExcelFastMode = v.PrintExcelFastMode;
    ATarget.PrintInvoiceItemsDetailed = v.PrintInvoiceItemsDetailed;
    ATarget.PrintInvoiceCents = v.PrintInvoiceCents;
    ATarget.PrintInvoicePriceMode = v.PrintInvoicePriceMode;
    ATarget.FilesFromScanner = v.FilesFromScanner;
    if (FPrintOnly)
        return;
    // "Сводка" and "Дополнительно".
    ATarget.MatrixTreeMode = v.MatrixTreeMode;
    ATarget.MatrixTheme = v.MatrixTheme;
    ATarget.OrderColorGreen = v.OrderColorGreen;
    ATarget.OrderColorYellow = v.OrderColorYellow;
    ATarget.OrderColorBrown = v.OrderColorBrown;
    ATarget.OrderColorGray = v.OrderColorGray;
    ATarget.OrderColorRed = v.OrderColorRed;
    ATarget.OrderLayerUnexecutedFull = v.OrderLayerUnexecutedFull;
    ATarget.OrderColorUnexecuted = v.OrderColorUnexecuted;
    ATarget.OrderSelectionStyle = v.OrderSelectionStyle;
    ATarget.OrderSelectionColor = v.OrderSelectionColor;
    ATarget.MatrixHeadTotals = v.MatrixHeadTotals;
    ATarget.NoLimitClientNames = v.NoLimitClientNames;
    ATarget.KeepClientNames = v.KeepClientNames;
    ATarget.MiddleVertLines = v.MiddleVertLines;
    ATarget.OrderFormSelectItemsButton = v.OrderFormSelectItemsButton;
    ATarget.OrderFormFastStartButton = v.OrderFormFastStartButton;
    ATarget.OrderFormFastFinishButton = v.OrderFormFastFinishButton;
}

void TSettingsFormModel::SetGridTheme(int ATheme)
{
    FValues.GridTheme = ATheme;
    // With two captions the limit is 1, so theme 0 loads its colours while the custom theme 1
    // keeps the present ones. An index out of range is stored too, without touching the colours.
    if (ATheme < 0 || ATheme >= GridThemeCaptions().size() - 1)
        return;
    const auto colors = GridThemeColors(ATheme);
    for (int c = 0; c < gcGridColorCount; ++c)
        GridColorRef(TGridColor(c)) = colors[size_t(c)];
}

TColor &TSettingsFormModel::GridColorRef(TGridColor AColor)
{
    switch (AColor) {
    case gcImportant:
        return FValues.ImportantColor;
    case gcBack:
        return FValues.BackColor;
    default:
        return FValues.ReadOnlyColor;
    }
}

TColor TSettingsFormModel::GridColor(TGridColor AColor) const
{
    return const_cast<TSettingsFormModel *>(this)->GridColorRef(AColor);
}

void TSettingsFormModel::SetGridColor(TGridColor AColor, TColor AValue)
{
    GridColorRef(AColor) = AValue;
    // The custom index comes from the caption count (2 - 1 = 1), so the custom theme must stay
    // last in the list. Setting a colour to its present value switches the theme as well.
    FValues.GridTheme = int(GridThemeCaptions().size()) - 1;
}

void TSettingsFormModel::SetMatrixTheme(int ATheme)
{
    FValues.MatrixTheme = ATheme;
    // Three captions give a limit of 2: themes 0 and 1 load presets, theme 2 leaves the colours
    // alone.
    if (ATheme < 0 || ATheme >= MatrixThemeCaptions().size() - 1)
        return;
    const auto colors = MatrixThemeColors(ATheme);
    for (int c = 0; c < mcMatrixColorCount; ++c)
        MatrixColorRef(TMatrixColor(c)) = colors[size_t(c)];
}

TColor &TSettingsFormModel::MatrixColorRef(TMatrixColor AColor)
{
    // The one place that ties dialog roles to settings fields, used for reading, writing and
    // loading presets. mcInProgress has no case of its own and falls to the default.
    switch (AColor) {
    case mcReservation:
        return FValues.OrderColorYellow;
    case mcCompleted:
        return FValues.OrderColorBrown;
    case mcOverlapping:
        return FValues.OrderColorRed;
    case mcRepair:
        return FValues.OrderColorGray;
    case mcUnpaidLine:
        return FValues.OrderColorUnexecuted;
    case mcSelection:
        return FValues.OrderSelectionColor;
    default:
        return FValues.OrderColorGreen;
    }
}

TColor TSettingsFormModel::MatrixColor(TMatrixColor AColor) const
{
    return const_cast<TSettingsFormModel *>(this)->MatrixColorRef(AColor);
}

void TSettingsFormModel::SetMatrixColor(TMatrixColor AColor, TColor AValue)
{
    MatrixColorRef(AColor) = AValue;
    FValues.MatrixTheme = int(MatrixThemeCaptions().size()) - 1;
}

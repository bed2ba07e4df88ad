#pragma once
// The rules of the program settings dialog, without a window: the values the
// dialog edits (a copy of the display settings), the colour themes of the
// grids and the chessboard, the lists whose items carry other values than
// their positions, the print font and what applying stores.
//
// Choosing a theme sets its colours; changing a colour afterwards switches
// the theme to its last item ("Особый") and leaves the colours alone.
#include "base/process/cuApplicationSession.h"

#include <QString>
#include <QStringList>

#include <array>

// The grid colours in the dialog's order: read-only cells, records that need
// attention, expense, write-off and return records.
enum TGridColor { gcReadOnly, gcImportant, gcBack, gcGridColorCount };
// The chessboard colours in the order of the theme presets.
enum TMatrixColor {
    mcInProgress,  // "Выполняемый заказ"
    mcReservation, // "Бронь"
    mcCompleted,   // "Завершенный заказ"
    mcOverlapping, // "Пересекающиеся заказы"
    mcRepair,      // "Ремонт"
    mcUnpaidLine,  // the colour under "Линия неоплаты"
    mcSelection,   // the colour under "Рамка выделения"
    mcMatrixColorCount
};

// The grid themes "Стандартный" and "Особый"; the chessboard themes
// "Стандартный", "Яркий" and "Особый". The last one is the custom theme.
QStringList GridThemeCaptions();
QStringList MatrixThemeCaptions();
// The colours of a preset theme (not of the custom one).
std::array<TColor, gcGridColorCount> GridThemeColors(int ATheme);
std::array<TColor, mcMatrixColorCount> MatrixThemeColors(int ATheme);

// A list of captions whose items carry values: "Линия неоплаты" lists 0, 2,
// 1, 3; the tree structure 0 and 1.
struct TValueItem {
    QString Caption;
    int Value;
};
using TValueItems = QList<TValueItem>;
TValueItems UnexecutedLineItems();
TValueItems MatrixTreeModeItems();
// The item carrying the value, -1 when none does.
int ValueItemIndex(const TValueItems &AItems, int AValue);
// "Не показывать" (3) shows no strip, so its colour cannot be chosen.
inline bool UnexecutedColorEnabled(int AUnexecuted)
{
    return AUnexecuted != 3;
}

class TSettingsFormModel
{
public:
    // The print-only form edits the print page alone and stores no
    // chessboard or order-window value.
    explicit TSettingsFormModel(bool APrintOnly = false);

    bool PrintOnly() const { return FPrintOnly; }
    // The values the dialog shows and edits.
    TGlobalSettings &Values() { return FValues; }
    const TGlobalSettings &Values() const { return FValues; }

    // Takes the values (as they are in memory) and the font choice.
    void Load(const TGlobalSettings &ASource);
    // Stores the values: every key of the dialog's own pages, and, unless
    // print only, those of the chessboard and order window. "PrintFontName"
    // is empty for the default font, else the typed name.
    void Apply(TGlobalSettings &ATarget) const;

    // ---- themes
    int GridTheme() const { return FValues.GridTheme; }
    void SetGridTheme(int ATheme);
    TColor GridColor(TGridColor AColor) const;
    void SetGridColor(TGridColor AColor, TColor AValue);
    int MatrixTheme() const { return FValues.MatrixTheme; }
    void SetMatrixTheme(int ATheme);
    TColor MatrixColor(TMatrixColor AColor) const;
    void SetMatrixColor(TMatrixColor AColor, TColor AValue);

    // ---- the print font: "По умолчанию" or "Указанный" with a name
    bool FontSpecified() const { return FFontSpecified; }
    void SetFontSpecified(bool AValue) { FFontSpecified = AValue; }
    const QString &FontName() const { return FFontName; }
    void SetFontName(const QString &AValue) { FFontName = AValue; }
    // The name the font list shows when no font is specified.
    static QString DefaultFontListText() { return QStringLiteral("Times New Roman"); }

private:
    TColor &GridColorRef(TGridColor AColor);
    TColor &MatrixColorRef(TMatrixColor AColor);

    bool FPrintOnly;
    TGlobalSettings FValues;
    bool FFontSpecified = false;
    QString FFontName;
};

// The size of an element of the order windows, unchanged: the layout is in
// pixels that Qt scales by itself.
inline int ScaleCtrlSize(int ASize)
{
    return ASize;
}

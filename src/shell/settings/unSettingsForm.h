#pragma once
// The program settings dialog "Настройки": the workstation's own display,
// grid, print and chessboard preferences, kept in the program's settings file
// on this computer. The dialog edits a copy of the values; "Применить" and
// OK store them at once (the file is written when the program ends) and let
// the main window apply the change. The print dialogs open it with the print
// page alone.
#include "unSettingsFormModel.h"

#include <QDialog>

#include <array>
#include <functional>

class QComboBox;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TColorButton;
class TSettingsCtrlsForm;
class TUserButton;

class TSettingsForm : public QDialog
{
    Q_OBJECT
public:
    // Loads the values in memory and builds the pages; the print-only form
    // hides every page but "Печать" and has no chessboard pages.
    explicit TSettingsForm(bool APrintOnly, QWidget *AParent = nullptr);
    ~TSettingsForm() override;

    TSettingsFormModel &Model() { return FModel; }
    QTabWidget *Pages() const { return FPages; }
    // The captions of the pages shown, in order.
    QStringList VisiblePageCaptions() const;
    // nullptr in the print-only form.
    TSettingsCtrlsForm *Ctrls() const { return FCtrls; }
    QComboBox *GridThemeBox() const { return FGridTheme; }
    TColorButton *GridColorButton(TGridColor AColor) const { return FGridColors[size_t(AColor)]; }
    QRadioButton *DefaultFontButton() const { return FDefaultFont; }
    QRadioButton *SpecifiedFontButton() const { return FSpecifiedFont; }
    QComboBox *FontList() const { return FFontList; }
    QPushButton *OKButton() const { return FBtOK; }
    QPushButton *ApplyButton() const { return FBtApply; }

    // "Применить": stores the values and applies the change.
    void ApplyValues();

protected:
    void accept() override;
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void CreateMainPage();
    void CreateGridsPage();
    void CreatePrintPage();
    void CreateInvoicesPage();
    void CreateFilesPage();
    void ShowGridColors();

    TSettingsFormModel FModel;
    int FColorsLockCount = 0;
    QTabWidget *FPages = nullptr;
    TSettingsCtrlsForm *FCtrls = nullptr;
    TUserButton *FInfo = nullptr;
    QComboBox *FGridTheme = nullptr;
    std::array<TColorButton *, gcGridColorCount> FGridColors{};
    QRadioButton *FDefaultFont = nullptr;
    QRadioButton *FSpecifiedFont = nullptr;
    QComboBox *FFontList = nullptr;
    QPushButton *FBtOK = nullptr;
    QPushButton *FBtCancel = nullptr;
    QPushButton *FBtApply = nullptr;
};

// Logs "SettingsFormExecuteEx", shows the dialog modally and frees it; true
// when it was closed with OK.
bool SettingsFormExecuteEx(bool APrintOnly);

// What applying the settings changes in the program: the main window
// installs its settings change; without one the style-dependent colours and
// fonts of the global data module are recomputed.
using TSettingsChangeHandler = std::function<void()>;
void SetSettingsChangeHandler(TSettingsChangeHandler AHandler);
void RunSettingsChange();

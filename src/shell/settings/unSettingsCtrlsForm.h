#pragma once
// The chessboard ("Сводка") and order-window ("Дополнительно") pages of the
// program settings, made in a page control of their own and moved into the
// settings dialog. They edit the dialog's model.
#include "unSettingsFormModel.h"

#include <QWidget>

#include <array>

class QComboBox;
class QTabWidget;
class TColorButton;

class TSettingsCtrlsForm : public QWidget
{
    Q_OBJECT
public:
    TSettingsCtrlsForm(TSettingsFormModel &AModel, QWidget *AParent);

    // The page control "pc1" holding the two pages until they are moved.
    QTabWidget *Pages() const { return FPages; }
    // Moves every page, in order, to the end of APages.
    void MovePagesTo(QTabWidget *APages);

    QComboBox *ThemeBox() const { return FTheme; }
    QComboBox *UnexecutedBox() const { return FUnexecuted; }
    TColorButton *ColorButton(TMatrixColor AColor) const { return FColors[size_t(AColor)]; }

private:
    void CreateMatrixPage();
    void CreateAdditionalPage();
    // The colour buttons and the theme follow the model; changes made here
    // are not taken for the user's.
    void ShowColors();
    void ShowTheme();
    void UpdateUnexecutedColor();

    TSettingsFormModel &FModel;
    int FColorsLockCount = 0;
    QTabWidget *FPages = nullptr;
    QComboBox *FTheme = nullptr;
    QComboBox *FUnexecuted = nullptr;
    std::array<TColorButton *, mcMatrixColorCount> FColors{};
};

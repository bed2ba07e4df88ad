#pragma once
// The controls of the settings pages, each bound to the value it edits: a
// change of the control writes the value at once (the dialog's model keeps
// the values until they are applied). Also the colour button: a swatch that
// opens the colour dialog.
#include "base/process/cuApplicationSession.h"
#include "unSettingsFormModel.h"

#include <QPushButton>

#include <functional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QTabWidget;
class QVBoxLayout;

class TColorButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TColorButton(QWidget *AParent = nullptr);

    TColor Color() const { return FColor; }
    // Shows the colour; tells nobody.
    void SetColor(TColor AValue);
    // What picking a colour in the dialog does: shows it and tells.
    void ChooseColor(TColor AValue);

Q_SIGNALS:
    void ColorChosen(TColor AColor);

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    void PickColor();

    TColor FColor = 0;
};

// A page of the settings with its name, added to the page control; its
// layout stacks the groups and rows from the top.
QVBoxLayout *AddSettingsPage(QTabWidget *APages, const QString &ACaption);
// A framed group with a caption on a page; rows go into its form layout.
QFormLayout *AddSettingsGroup(QVBoxLayout *APage, const QString &ACaption);
// A form without a frame on a page.
QFormLayout *AddSettingsForm(QVBoxLayout *APage);
// A framed group as a row of a form, spanning its columns.
QFormLayout *AddSettingsGroupRow(QFormLayout *AForm, const QString &ACaption);

QCheckBox *AddSettingsCheck(QFormLayout *AForm, const QString &ACaption, bool &AValue);
// Items whose positions are the values; a value without an item shows
// nothing and stays as it is.
QComboBox *AddSettingsCombo(QFormLayout *AForm, const QString &ALabel, const QStringList &AItems,
                            int &AValue, std::function<void()> AChanged = {});
// Items carrying their values.
QComboBox *AddSettingsValueCombo(QFormLayout *AForm, const QString &ALabel,
                                 const TValueItems &AItems, int &AValue,
                                 std::function<void()> AChanged = {});
// A colour row; AChosen runs when the user picks a colour.
TColorButton *AddSettingsColor(QFormLayout *AForm, const QString &ALabel, TColor AValue,
                               std::function<void(TColor)> AChosen);

#pragma once
// The plain wrap kinds of the declarative layout: labels, caller's controls,
// panels, images, spaces, push buttons, check boxes, radio buttons and radio
// groups. Each creates its controls on its parent at once, measures itself,
// places its controls by the row placement rules and pushes the effective
// enabled, read-only and visible state to them. Every value change of a
// control first runs NotifyChange (dependent wraps follow) and then the wrap's
// own event with the wrap as sender.
#include "controls/paint/baColors.h"
#include "controls/layout/baWrapper.h"

#include <QLabel>
#include <QRadioButton>

class QCheckBox;
class QPushButton;

class TLabelWrap : public TCustomWrap
{
public:
    TLabelWrap(QWidget *AParent, const QString &ACaption, TWrapOptions AOptions);

    QLabel *Label() const { return FLabel; }
    QString LabelCaption() const;
    void SetLabelCaption(const QString &AValue);
    TColor LabelFontColor() const { return FFontColor; }
    // clWindowText gives the colour back to the style; any other shows itself.
    void SetLabelFontColor(TColor AValue);

    int GetHeight() const override;
    int GetWidth() const override;
    void FreeControls() override;
    void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) override;
    void ApplyEnabled() override;
    void ApplyVisible() override;

private:
    QPointer<QLabel> FLabel;
    TColor FFontColor = clWindowText;
};

// A control made by the caller, re-parented onto the wrap's parent.
class TControlWrap : public TCustomWrap
{
public:
    TControlWrap(QWidget *AParent, QWidget *AControl, TWrapOptions AOptions);

    QWidget *Control() const { return FControl; }
    int GetHeight() const override;
    int GetWidth() const override;
    QWidget *GetControl() const override { return FControl; }
    void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) override;
    void ApplyEnabled() override;
    void ApplyVisible() override;

private:
    QPointer<QWidget> FControl;
};

class TPanelWrap : public TCustomWrap
{
public:
    TPanelWrap(QWidget *AParent, int AWidth, int AHeight, TWrapOptions AOptions);

    QWidget *Panel() const { return FPanel; }
    int GetHeight() const override;
    int GetWidth() const override;
    QWidget *GetControl() const override;
    void FreeControls() override;
    void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) override;
    void ApplyVisible() override;

private:
    QPointer<QWidget> FPanel;
};

// An image control; its creator sets the picture.
class TImageWrap : public TCustomWrap
{
public:
    TImageWrap(QWidget *AParent, TWrapOptions AOptions, const QString &AHint);

    QLabel *Image() const { return FImage; }
    // Shows the picture and sizes the control to it.
    void SetPicture(const QImage &AImage);
    int GetHeight() const override;
    int GetWidth() const override;
    void FreeControls() override;
    void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) override;
    void ApplyVisible() override;

private:
    QPointer<QLabel> FImage;
};

// One image of an image list, greyed while disabled.
class TImageIndexWrap : public TCustomWrap
{
public:
    TImageIndexWrap(QWidget *AParent, TImageList *AImageList, int AImageIndex,
                    TWrapOptions AOptions, const QString &AHint);

    QWidget *PaintBox() const { return FPaintBox; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int AValue);
    int GetHeight() const override;
    int GetWidth() const override;
    void FreeControls() override;
    void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) override;
    void ApplyEnabled() override;
    void ApplyVisible() override;

private:
    class TPaintBox;
    QPointer<TImageList> FImageList;
    int FImageIndex;
    QPointer<QWidget> FPaintBox;
};

// Empty room of a given size.
class TSpaceWrap : public TCustomWrap
{
public:
    using TCustomWrap::TCustomWrap;

    int Width() const { return FWidth; }
    void SetWidth(int AValue) { FWidth = AValue; }
    int Height() const { return FHeight; }
    void SetHeight(int AValue) { FHeight = AValue; }
    int GetHeight() const override { return FHeight; }
    int GetWidth() const override { return FWidth; }
    void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) override;

private:
    int FWidth = 0;
    int FHeight = 0;
};

// A wrap with an optional description label under its row.
class TCustomWrapWithDescription : public TCustomWrap
{
public:
    TCustomWrapWithDescription(QWidget *AParent, TWrapOptions AOptions,
                               const QString &ADescriptionLabel);

    QLabel *DescriptionLabel() const { return FDescriptionLabel; }
    void FreeControls() override;
    void ApplyEnabled() override;
    void ApplyVisible() override;

protected:
    // Places the description label below the row just placed.
    void PlaceDescription(const TWrapBounds &ABounds, TWrapCursor &ACursor);
    // The click handling of a value change: NotifyChange, then AEvent.
    void Changed(const TWrapEvent &AEvent);

private:
    QPointer<QLabel> FDescriptionLabel;
};

class TStdButtonWrap : public TCustomWrapWithDescription
{
public:
    TStdButtonWrap(QWidget *AParent, const QString &ACaption, TWrapOptions AOptions,
                   const QString &ADescriptionLabel, const QString &AHint);

    QPushButton *Button() const;
    int GetHeight() const override;
    int GetWidth() const override;
    QWidget *GetControl() const override;
    void FreeControls() override;
    void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) override;
    void ApplyEnabled() override;
    void ApplyVisible() override;

    TWrapEvent OnClick;

private:
    QPointer<QPushButton> FButton;
};

// What check boxes and radio buttons share: a caption sized box.
class TCustomCheckWrap : public TCustomWrapWithDescription
{
public:
    QAbstractButton *Box() const { return FBox; }
    QString Caption() const;
    void SetCaption(const QString &AValue);
    bool Checked() const;
    // Like a click: dependent wraps follow and OnClick runs when it changes.
    virtual void SetChecked(bool AValue);

    int GetHeight() const override;
    int GetWidth() const override;
    QWidget *GetControl() const override;
    void FreeControls() override;
    void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) override;
    void ApplyEnabled() override;
    void ApplyVisible() override;
    TVariant DependencyValue() const override { return Checked(); }

    TWrapEvent OnClick;

protected:
    TCustomCheckWrap(QWidget *AParent, QAbstractButton *ABox, TWrapOptions AOptions,
                     const QString &ADescriptionLabel);

    QPointer<QAbstractButton> FBox;
};

class TCheckBoxWrap : public TCustomCheckWrap
{
public:
    TCheckBoxWrap(QWidget *AParent, const QString &ACaption, TWrapOptions AOptions,
                  const QString &ADescriptionLabel);
    QCheckBox *CheckBox() const;
};

class TRadioButtonWrap;

// A radio button that knows its wrap: any change of its checked state, also
// the unchecking when a sibling is checked, runs the wrap's click handling.
class TRadioButtonEx : public QRadioButton
{
    Q_OBJECT
public:
    TRadioButtonEx(const QString &ACaption, QWidget *AParent) : QRadioButton(ACaption, AParent) {}
    TRadioButtonWrap *Wrap() const { return FWrap; }

private:
    friend class TRadioButtonWrap;
    TRadioButtonWrap *FWrap = nullptr;
};

class TRadioButtonWrap : public TCustomCheckWrap
{
public:
    TRadioButtonWrap(QWidget *AParent, const QString &ACaption, TWrapOptions AOptions,
                     const QString &ADescriptionLabel);
    ~TRadioButtonWrap() override;
    TRadioButtonEx *RadioButton() const;
    // Unchecking works too, although the button belongs to an exclusive group.
    void SetChecked(bool AValue) override;
};

// A group of radio buttons in rows and columns, each with its value (also
// the button's property "Tag").
class TRadioButtonsWrap : public TCustomWrapWithDescription
{
public:
    // AColumns 0: one row of as many columns as values. A caption without a
    // value in AValues takes its index as value.
    TRadioButtonsWrap(QWidget *AParent, TWrapOptions AOptions, const QStringList &ACaptions,
                      const TIntegerDynArray &AValues, int AColumns,
                      const QString &ADescriptionLabel);

    QWidget *Panel() const { return FPanel; }
    int Columns() const { return FColumns; }
    int Rows() const { return FRows; }
    QRadioButton *Button(int AIndex) const;
    int ButtonCount() const { return int(FButtons.size()); }
    // The value of the first checked button, -1 when none is.
    int SelectedValue() const;
    // Checks every button of that value and unchecks the others.
    void SetSelectedValue(int AValue);

    int GetHeight() const override;
    int GetWidth() const override;
    QWidget *GetControl() const override;
    void FreeControls() override;
    void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) override;
    void ApplyEnabled() override;
    void ApplyVisible() override;
    TVariant DependencyValue() const override { return SelectedValue(); }

    TWrapEvent OnChange;

private:
    QPointer<QWidget> FPanel;
    std::vector<QPointer<QRadioButton>> FButtons;
    TIntegerDynArray FValues;
    int FColumns = 1;
    int FRows = 0;
    bool FSetting = false;
};

// The text width of a caption in the font of the widget's window.
int WrapCaptionWidth(QWidget *AParent, const QString &ACaption);
// A shown plain-text label sized to its caption.
QLabel *NewWrapLabel(QWidget *AParent, const QString &ACaption);
// The first control inside AContainer in Tab order, nullptr when none.
QWidget *FirstTabControl(QWidget *AContainer);

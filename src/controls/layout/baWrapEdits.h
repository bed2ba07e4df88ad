#pragma once
// The labelled wrap kinds of the declarative layout: a control with an
// optional pre-label (above it, or in front with woPrefixLabel), an optional
// measure label behind it and an optional description below its row. The
// combo edit, memos, combo boxes, colour boxes and the check list follow the
// same measuring and placement rule.
#include "controls/paint/baColors.h"
#include "controls/layout/baWrapKinds.h"

#include <QComboBox>

class QPlainTextEdit;
class QFont;
class TComEdit;
class TTreeViewEx;

class TCustomLabeledEditWrap : public TCustomWrapWithDescription
{
public:
    TCustomLabeledEditWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
                           const QString &AMeasureLabel, const QString &ADescriptionLabel);

    QLabel *PreLabel() const { return FPreLabel; }
    QLabel *MeasureLabel() const { return FMeasureLabel; }
    bool HasPreLabel() const { return FPreLabel; }
    // Empty, and writes ignored, when the label does not exist.
    QString PreLabelCaption() const;
    void SetPreLabelCaption(const QString &AValue);
    QString MeasureLabelCaption() const;
    void SetMeasureLabelCaption(const QString &AValue);
    int PreLabelMinWidth() const { return FPreLabelMinWidth; }
    void SetPreLabelMinWidth(int AValue) { FPreLabelMinWidth = AValue; }

    // The control's width and height, and its placement.
    virtual QSize GetControlSize() const;
    virtual void SetControlBounds(int ALeft, int ATop, int AWidth, int AHeight);

    int GetHeight() const override;
    int GetWidth() const override;
    QWidget *GetControl() const override { return FControl; }
    void FreeControls() override;
    void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) override;
    void ApplyEnabled() override;
    void ApplyVisible() override;

protected:
    // The control the rule measures and places (set by each kind's constructor).
    void SetLabeledControl(QWidget *AControl);
    QWidget *LabeledControl() const { return FControl; }

private:
    int PrefixWidth() const;
    int MeasureWidth() const;

    QPointer<QLabel> FPreLabel;
    QPointer<QLabel> FMeasureLabel;
    int FPreLabelMinWidth = 0;
    QPointer<QWidget> FControl;
};

// An edit-like wrap: change, enter and exit events and the control's hint.
class TCustomEditWrap : public TCustomLabeledEditWrap
{
public:
    TCustomEditWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
                    const QString &AMeasureLabel, const QString &ADescriptionLabel);

    virtual QWidget *GetEditControl() const = 0;
    QString Hint() const { return FHint; }
    void SetHint(const QString &AValue);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool AValue);
    virtual QString SelText() const = 0;

    TWrapEvent OnChange;
    TWrapEvent OnEnter;
    TWrapEvent OnExit;

protected:
    // Watches the edit control's focus for OnEnter and OnExit.
    void WatchFocus(QWidget *AControl);
    void EditChanged() { Changed(OnChange); }

private:
    void ApplyHint();
    QString FHint;
    bool FShowHint = true;
};

// A single-line combo edit (with its optional drop-down list).
class TEditWrap : public TCustomEditWrap
{
public:
    TEditWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
              const QString &AMeasureLabel, const QString &ADescriptionLabel);

    TComEdit *Edit() const;
    QWidget *GetEditControl() const override;
    QString SelText() const override;
    QString Value() const;
    // Sets the text only when it differs, so an equal value raises no OnChange.
    void SetValue(const QString &AValue);
    // The mask in the stored form ("!99/99/0000;1;_").
    QString EditMask() const;
    void SetEditMask(const QString &AValue);
    QStringList Items() const;
    void SetItems(const QStringList &AValue);
    int MaxLength() const;
    void SetMaxLength(int AValue);
    bool Password() const;
    void SetPassword(bool AValue);
    QString TextHint() const;
    void SetTextHint(const QString &AValue);
    int Width() const;
    void SetWidth(int AValue);
    void ApplyEnabled() override;

    // The edit asks for its drop-down list to be filled.
    TWrapEvent OnInitItems;
};

class TMemoWrap : public TCustomEditWrap
{
public:
    // woWidthFull is added unless a half or third width is asked for.
    TMemoWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
              const QString &AMeasureLabel, const QString &ADescriptionLabel);

    QPlainTextEdit *Memo() const;
    QWidget *GetEditControl() const override;
    QString SelText() const override;
    // The whole text; writing replaces every line.
    QString Value() const;
    void SetValue(const QString &AValue);
    QStringList Lines() const;
    void SetLines(const QStringList &AValue);
    int Height() const;
    void SetHeight(int AValue);
    QFont Font() const;
    void SetFont(const QFont &AValue);
    void SetReadOnlyMemo(bool AValue) { SetReadOnly(AValue); }
    void ApplyEnabled() override;
};

class TCustomComboBoxWrap : public TCustomEditWrap
{
public:
    QComboBox *ComboBox() const;
    QWidget *GetEditControl() const override;
    QString SelText() const override;
    QStringList Items() const;
    void SetItems(const QStringList &AValue);
    int Width() const;
    void SetWidth(int AValue);
    void ApplyEnabled() override;

protected:
    TCustomComboBoxWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
                        const QString &AMeasureLabel, const QString &ADescriptionLabel,
                        bool AEditable);
};

class TComboBoxEditableWrap : public TCustomComboBoxWrap
{
public:
    TComboBoxEditableWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
                          const QString &AMeasureLabel, const QString &ADescriptionLabel);
    // The combo box's text.
    QString Value() const;
    void SetValue(const QString &AValue);
};

// (sender, value): may replace the value dependencies compare.
using TComboBoxFixedWrapGetValueEvent = std::function<void(TCustomWrap *ASender, TVariant &AValue)>;

class TComboBoxFixedWrap : public TCustomComboBoxWrap
{
public:
    TComboBoxFixedWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
                       const QString &AMeasureLabel, const QString &ADescriptionLabel);
    int ItemIndex() const;
    void SetItemIndex(int AValue);
    // The item index as an integer, unless OnGetValue replaces it.
    TVariant Value() const;
    TVariant DependencyValue() const override { return Value(); }

    TComboBoxFixedWrapGetValueEvent OnGetValue;
};

// A drop-down list whose items carry images of an image list.
class TComboBoxFixedImagedWrap : public TCustomEditWrap
{
public:
    TComboBoxFixedImagedWrap(QWidget *AParent, TWrapOptions AOptions, TImageList *AImageList,
                             const QString &APreLabel, const QString &AMeasureLabel,
                             const QString &ADescriptionLabel);

    QComboBox *ComboBox() const;
    QWidget *GetEditControl() const override;
    QString SelText() const override;
    // Adds an item with that caption and image; AData travels with it.
    void AddItem(int AImageIndex, const QString &ACaption, void *AData);
    void *ItemData(int AIndex) const;
    int ItemImageIndex(int AIndex) const;
    int ItemIndex() const;
    void SetItemIndex(int AValue);
    QStringList Items() const;
    int Width() const;
    void SetWidth(int AValue);
    void FreeControls() override;
    void ApplyEnabled() override;

private:
    QPointer<TImageList> FImageList;
};

// A drop-down list of the standard colours, each with its swatch.
class TColorBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TColorBox(QWidget *AParent = nullptr);
    // The selected colour, clNone when nothing is selected.
    TColor Selected() const;
    // Selects the colour, adding it as a custom item when it is not listed.
    void SetSelected(TColor AValue);
    void AddColor(TColor AColor, const QString &AName);
    // The colour of an item, clNone out of range.
    TColor ItemColor(int AIndex) const;
};

class TColorBoxWrap : public TCustomEditWrap
{
public:
    TColorBoxWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
                  const QString &AMeasureLabel, const QString &ADescriptionLabel);
    TColorBox *ColorBox() const;
    QWidget *GetEditControl() const override;
    QString SelText() const override { return {}; }
    TColor Value() const;
    void SetValue(TColor AValue);
    void ApplyEnabled() override;
};

// A list of nodes with check boxes (a tree without root lines); multi-select
// with Ctrl and Shift, and checking one selected node checks all selected.
// woWidthFull is added unless a half or third width is asked for.
class TCheckListBoxWrap : public TCustomEditWrap
{
public:
    TCheckListBoxWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
                      const QString &AMeasureLabel, const QString &ADescriptionLabel);
    // OnChange follows a check-box click of a node (the tree's OnClickCheck
    // belongs to the wrap).
    TTreeViewEx *TheCheckListBox() const;
    QWidget *GetEditControl() const override;
    QString SelText() const override { return {}; }
    // The number of nodes of the tree.
    int ItemCount() const;
    int Height() const;
    void SetHeight(int AValue);
    void ApplyEnabled() override;
};

// Applies WrapFontSizeIncrement to a control a wrap created.
void ApplyWrapFontIncrement(QWidget *AControl);

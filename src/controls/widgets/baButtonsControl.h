#pragma once
// Button bars: a bar that holds a collection of light buttons without windows
// of their own and lays them out in a row, a wrapping row, a stretched row or
// a column, scrolling by arrow buttons when they do not fit. Each button owns
// a painter client and is drawn by its own painter or else the bar's.
#include "controls/widgets/baBorderedControl.h"
#include "controls/paint/baPainterStyles.h"
#include "controls/paint/baPainters.h"
#include "controls/widgets/baUserButtons.h"

#include <QAction>
#include <QFlags>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QHelpEvent;
class TCustomButtonsControl;
class TDifButton;
class TDifButtons;

enum TDifButtonStyle { bsButton, bsButtonWithDropDown, bsDropDown, bsSeparator };
using TDifButtonStyles = unsigned;
constexpr TDifButtonStyles DifStyle(TDifButtonStyle AStyle)
{
    return 1u << unsigned(AStyle);
}
// The styles that can take the keyboard focus.
constexpr TDifButtonStyles FocusableDifStyles =
    DifStyle(bsButton) | DifStyle(bsButtonWithDropDown) | DifStyle(bsDropDown);
constexpr TDifButtonStyles AllDifStyles = FocusableDifStyles | DifStyle(bsSeparator);

enum TButtonsDirection {
    bdHorz,
    bdHorzScrollable,
    bdHorzWrapable,
    bdHorzAutoStretched,
    bdHorzAllStretched,
    bdHorzLastStretched,
    bdVert,
    bdVertScrollable,
};

enum TButtonsControlOption {
    bcoAutoWidth = 0x1,
    bcoAutoHeight = 0x2,
    bcoNoButtonHints = 0x4,
    bcoAllowHintsFromCaptions = 0x8,
    bcoEmptySeparators = 0x10,
    bcoSizeGrip = 0x20,
    bcoTabs = 0x40,
    bcoButtonsAlignRight = 0x80,
    bcoButtonsStretched = 0x100,
    bcoEqualWidths = 0x200,
    bcoPaintSpacingAsSeparator = 0x400,
    bcoCheckedEmptySpacing = 0x800,
};
Q_DECLARE_FLAGS(TButtonsControlOptions, TButtonsControlOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TButtonsControlOptions)

using TBCAfterDrawEvent = std::function<void(QObject *, TDifButton *, TCanvas &)>;
using TBCButtonBoundsRectEvent = std::function<void(QObject *, TDifButton *, QRect &ABoundsRect)>;
using TBCCustomDrawCaptionEvent = std::function<void(
    QObject *, TDifButton *, TCanvas &, QRect &ACaptionRect, QString &ACaption, bool &AHandled)>;
using TBCCustomDrawImageEvent = std::function<void(
    QObject *, TDifButton *, TCanvas &, QRect &AImageRect, int AImageIndex, bool &AHandled)>;
using TBCButtonEvent = std::function<void(QObject *, TDifButton *)>;
using TBCGetButtonHintEvent = std::function<void(QObject *, TDifButton *, QString &AHintStr)>;
using TDifButtonClickEvent = std::function<void(TDifButton *)>;

class TDifPainterClient : public TControlPainterClient
{
public:
    explicit TDifPainterClient(TDifButton *ADifButton) : FDifButton(ADifButton) {}

    void DoAfterDraw(TCanvas &ACanvas, const QRect &AContentRect) override;
    void DoCustomDrawCaption(TCanvas &ACanvas, QRect &ACaptionRect, bool &AHandled,
                             QString &ACaption) override;
    void DoCustomDrawImage(TCanvas &ACanvas, QRect &AImageRect, bool &AHandled,
                           int AImageIndex) override;
    TPainter *QueryPainter() const override;
    TPainterDrawFlags QueryDrawFlags() const override;
    TColor QueryParentColor() const override;
    TSignAt GetSignAt(TSignPlace APlace) const override;
    void ApplyChanges(int AChanges) override;

protected:
    TPainterClientStates GetActualState() const override;

private:
    TDifButton *FDifButton;
};

class TDifButton
{
public:
    explicit TDifButton(TDifButtons *ACollection);
    TDifButton(const TDifButton &) = delete;
    TDifButton &operator=(const TDifButton &) = delete;
    virtual ~TDifButton();

    TDifButtons *Collection() const { return FCollection; }
    TCustomButtonsControl *ButtonsControl() const;
    int Index() const;
    TDifPainterClient *PainterClient() const { return FClient.get(); }

    QAction *Action() const { return FAction; }
    void SetAction(QAction *AValue);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool AValue);
    QString Caption() const { return FClient->Caption(); }
    void SetCaption(const QString &AValue) { FClient->SetCaption(AValue); }
    bool Checked() const { return FClient->Checked(); }
    // As for the user buttons: no group means unchecked; a checked button
    // goes up this way only when its group allows all buttons up.
    void SetChecked(bool AValue);
    bool Enabled() const { return FClient->Enabled(); }
    void SetEnabled(bool AValue) { FClient->SetEnabled(AValue); }
    QMenu *DropdownMenu() const { return FDropdownMenu; }
    void SetDropdownMenu(QMenu *AValue) { FDropdownMenu = AValue; }
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int AValue);
    // 0: measured by the painter.
    int Height() const { return FHeight; }
    void SetHeight(int AValue) { SetLayoutValue(FHeight, AValue); }
    int Width() const { return FWidth; }
    void SetWidth(int AValue) { SetLayoutValue(FWidth, AValue); }
    QString Hint() const { return FHint; }
    void SetHint(const QString &AValue) { FHint = AValue; }
    int ImageIndex() const { return FClient->ImageIndex(); }
    void SetImageIndex(int AValue) { FClient->SetImageIndex(AValue); }
    // Size limits, 0 for none: index 0 MaxHeight, 1 MaxWidth, 2 MinHeight, 3 MinWidth.
    int SizeLimit(int AIndex) const { return FLimits[size_t(AIndex)]; }
    void SetSizeLimit(int AIndex, int AValue);
    int MaxHeight() const { return FLimits[0]; }
    void SetMaxHeight(int AValue) { SetSizeLimit(0, AValue); }
    int MaxWidth() const { return FLimits[1]; }
    void SetMaxWidth(int AValue) { SetSizeLimit(1, AValue); }
    int MinHeight() const { return FLimits[2]; }
    void SetMinHeight(int AValue) { SetSizeLimit(2, AValue); }
    int MinWidth() const { return FLimits[3]; }
    void SetMinWidth(int AValue) { SetSizeLimit(3, AValue); }
    TPainter *Painter() const { return FPainter; }
    void SetPainter(TPainter *AValue);
    TDifButtonStyle Style() const { return FStyle; }
    void SetStyle(TDifButtonStyle AValue) { SetLayoutValue(FStyle, AValue); }
    NativeInt Tag() const { return FTag; }
    void SetTag(NativeInt AValue) { FTag = AValue; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool AValue) { SetLayoutValue(FVisible, AValue); }
    TPainterClientStates ForceState() const { return FClient->ForceState(); }
    void SetForceState(TPainterClientStates AValue) { FClient->SetForceState(AValue); }
    TPainterClientStates State() const { return FClient->State(); }

    // Its place in the bar (bar widget coordinates) and its measured size.
    const QRect &BoundsRect() const { return FBoundsRect; }
    QPoint OriginalSize() const { return FOriginalSize; }
    bool HitTest(QPoint APoint) const { return FBoundsRect.contains(APoint); }
    // A point in button coordinates on the screen.
    QPoint ClientToScreen(QPoint APoint) const;
    // Nothing when disabled; the group toggle, then OnClick or the action,
    // then the bar's button-click event.
    void Click();
    void Assign(const TDifButton &ASource);
    QString DisplayName() const;

    TDifButtonClickEvent OnClick;

private:
    friend class TDifButtons;
    friend class TCustomButtonsControl;
    friend class TDifPainterClient;

    template <class T> void SetLayoutValue(T &AField, const T &AValue)
    {
        if (AField == AValue)
            return;
        AField = AValue;
        Changed(true);
    }
    // Reports a change of this button, or with AAllItems of the collection.
    void Changed(bool AAllItems);
    void UpdateGroup();
    void PainterNotify(TNotifier *ASender, TNotify *AFirst);
    void ApplyAction(bool ACheckDefaults);
    void ActionChanged();

    struct TActionValues {
        QString Caption, Hint;
        bool Checked = false, Enabled = true, Visible = true;
        int GroupIndex = 0, ImageIndex = -1;
    };
    static TActionValues ValuesOf(const QAction *AAction);

    TDifButtons *FCollection;
    std::unique_ptr<TDifPainterClient> FClient;
    QRect FBoundsRect;
    QPoint FOriginalSize;
    QPointer<QMenu> FDropdownMenu;
    int FGroupIndex = 0;
    int FHeight = 0;
    QString FHint;
    bool FAllowAllUp = false;
    TPainter *FPainter = nullptr;
    TDifButtonStyle FStyle = bsButton;
    NativeInt FTag = 0;
    bool FVisible = true;
    std::array<int, 4> FLimits{};
    int FWidth = 0;
    QPointer<QAction> FAction;
    QMetaObject::Connection FActionChanged;
    TActionValues FActionValues;
};

class TDifButtons
{
public:
    explicit TDifButtons(TCustomButtonsControl *AButtonsControl);
    TDifButtons(const TDifButtons &) = delete;
    TDifButtons &operator=(const TDifButtons &) = delete;
    ~TDifButtons();

    TCustomButtonsControl *ButtonsControl() const { return FButtonsControl; }
    int Count() const { return int(FItems.size()); }
    // Negative counts as 0; buttons are added or freed at the end, in one update.
    void SetCount(int AValue);
    TDifButton *Items(int AIndex) const { return FItems[size_t(AIndex)].get(); }
    int IndexOf(const TDifButton *AButton) const;

    TDifButton *Add();
    TDifButton *AddAction(QAction *AAction);
    TDifButton *AddSeparator();
    TDifButton *Insert(int AIndex);
    void Delete(int AIndex);
    // Takes a button out of the collection; the caller owns it.
    std::unique_ptr<TDifButton> Extract(TDifButton *AButton);
    void Clear();
    void Assign(const TDifButtons &ASource);

    // The first visible button containing APoint; nullptr when none, or when
    // it is a separator and AIgnoreSeparators, or disabled and AIgnoreDisabled.
    TDifButton *ButtonAtPos(QPoint APoint, bool AIgnoreDisabled, bool AIgnoreSeparators) const;
    // The next (or previous) button after AButton (from the start or the end
    // when nullptr) whose style is in AStyles, visible when AVisibleOnly.
    TDifButton *GetNext(TDifButtonStyles AStyles, bool AVisibleOnly, const TDifButton *AButton,
                        bool AGoForward) const;

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

private:
    friend class TDifButton;
    void Changed(TDifButton *AItem);
    void Removing(TDifButton *AButton);

    TCustomButtonsControl *FButtonsControl;
    std::vector<std::unique_ptr<TDifButton>> FItems;
    int FUpdateCount = 0;
    bool FChangedWhileUpdating = false;
};

class TCustomButtonsControl : public TBorderedControl
{
    Q_OBJECT
public:
    explicit TCustomButtonsControl(QWidget *AParent = nullptr);
    ~TCustomButtonsControl() override;

    TBackground &Background() { return FBackground; }
    void SetBackground(const TBackground &AValue) { FBackground.Assign(AValue); }
    TDifButtons &Buttons() { return *FButtons; }
    void SetButtons(const TDifButtons &AValue) { FButtons->Assign(AValue); }
    TButtonsDirection Direction() const { return FDirection; }
    void SetDirection(TButtonsDirection AValue);
    TPainter *Painter() const { return FPainter; }
    void SetPainter(TPainter *AValue);
    TButtonsControlOptions Options() const { return FOptions; }
    void SetOptions(TButtonsControlOptions AValue);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int AValue);
    QMargins Padding() const { return FPadding; }
    void SetPadding(const QMargins &AValue);
    TDifButton *HotButton() const { return FHotButton; }
    void SetHotButton(TDifButton *AValue);
    TDifButton *LastDropDownMenuButton() const { return FLastDropDownMenuButton; }
    TDifButton *FocusedButton() const { return FFocusedButton; }
    void SetFocusedButton(TDifButton *AValue);
    TPainter *ScrollPainter() const { return FScrollPainter; }
    void SetScrollPainter(TPainter *AValue);
    int ScrollOffset() const { return FScrollOffset; }
    void SetScrollOffset(int AValue);
    bool DropdownMode() const { return FDropdownMode; }
    bool ParentBackground() const { return FParentBackground; }
    void SetParentBackground(bool AValue);
    bool EnteredByMouse() const { return FEnteredByMouse; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool AValue);
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool AValue) { setFocusPolicy(AValue ? Qt::TabFocus : Qt::NoFocus); }
    // The scroll arrows, made when first shown.
    TUserWinButton *ButtonPrev() const { return FButtonPrev; }
    TUserWinButton *ButtonNext() const { return FButtonNext; }

    // Lays the buttons out; answers whether any bounds changed (true without buttons).
    bool Arrange();
    // Arranges and, when something moved, resizes, updates the arrows,
    // repaints and tells DoArrangeButtons.
    void Rearrange();
    // Measures every button; answers whether a size changed.
    bool MeasureButtons();
    // The size the bar wants on its automatic sides.
    void CanAutoSize(int &ANewWidth, int &ANewHeight) const;
    void AdjustBarSize();
    void UpdateScrollArrows();
    void InvalidateButton(TDifButton *AButton);
    // The union of the visible buttons' bounds; empty without any.
    QRect ButtonsExtent() const;
    // The size-grip square, empty when the grip does not show.
    QRect SizeGripRect() const;

    TBCAfterDrawEvent OnAfterDraw;
    TBCButtonBoundsRectEvent OnButtonBoundsRect;
    TBCCustomDrawCaptionEvent OnCustomDrawCaption;
    TBCCustomDrawImageEvent OnCustomDrawImage;

protected:
    friend class TDifButton;
    friend class TDifButtons;
    friend class TDifPainterClient;

    virtual void DoArrangeButtons() {}
    virtual void DoButtonClick(TDifButton *) {}
    virtual void DoGetButtonHint(TDifButton *, QString &) {}
    // The class of new buttons.
    virtual std::unique_ptr<TDifButton> CreateButton(TDifButtons *ACollection);
    // The size of a button: its fixed sides, the measured ones, the limits.
    virtual void CalcButtonSize(TDifButton *AButton, QPoint &ASize);

    void paintEvent(QPaintEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void focusInEvent(QFocusEvent *AEvent) override;
    void focusOutEvent(QFocusEvent *AEvent) override;
    bool focusNextPrevChild(bool ANext) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;
    bool event(QEvent *AEvent) override;
    void BorderChanged() override;

private:
    void ButtonsChanged(TDifButton *AItem);
    void ButtonRemoving(TDifButton *AButton);
    void PainterNotify(TNotifier *ASender, TNotify *AFirst);
    void MouseDown(QMouseEvent *AEvent, bool ADouble);
    void DropDown(TDifButton *AButton);
    void DrawSeparatorLine(TCanvas &ACanvas, QRect ARect) const;
    bool IsVertical() const { return FDirection == bdVert || FDirection == bdVertScrollable; }
    bool IsScrollable() const
    {
        return FDirection == bdHorzScrollable || FDirection == bdVertScrollable;
    }
    bool ShowHint(QHelpEvent *AEvent);
    TUserWinButton *MakeArrow(bool APrevious);
    TDifButton *ValidButton(TDifButton *AButton) const;

    TBackground FBackground;
    std::unique_ptr<TDifButtons> FButtons;
    TButtonsDirection FDirection = bdHorz;
    TPainter *FPainter = nullptr;
    TButtonsControlOptions FOptions;
    int FSpacing = 0;
    QMargins FPadding;
    TDifButton *FHotButton = nullptr;
    TDifButton *FLastDropDownMenuButton = nullptr;
    TDifButton *FFocusedButton = nullptr;
    QPointer<TPainter> FScrollPainter;
    TUserWinButton *FButtonPrev = nullptr;
    TUserWinButton *FButtonNext = nullptr;
    int FScrollOffset = 0;
    bool FDropdownMode = false;
    bool FParentBackground = true; // the container's background shows through
    bool FParentBackgroundSet = false;
    bool FEnteredByMouse = true;
    bool FAutoSize = false;
    bool FDoubleClicked = false;
};

class TButtonsControl : public TCustomButtonsControl
{
    Q_OBJECT
public:
    using TCustomButtonsControl::TCustomButtonsControl;

    std::function<void(QObject *)> OnArrangeButtons;
    TBCButtonEvent OnButtonClick;
    TBCGetButtonHintEvent OnGetButtonHint;

protected:
    void DoArrangeButtons() override;
    void DoButtonClick(TDifButton *AButton) override;
    void DoGetButtonHint(TDifButton *AButton, QString &AHintStr) override;
};

#pragma once
// The system's own buttons: TUserButton, a light button that never takes the
// focus (groups of checkable buttons, drop-down menu), and TUserWinButton, a
// button that takes the focus and acts as its dialog's default or cancel
// button. Neither draws itself: each owns a TButtonPainterClient and is drawn
// by the painter assigned to it.
//
// Buttons of one parent learn of a checked group mate by a walk over their
// siblings; the buttons of a window learn which control took the focus from
// QApplication::focusChanged; Enter, Escape and accelerator characters that
// no control took reach them through a key filter on their window.
#include "controls/widgets/baBorderedControl.h"
#include "controls/paint/baPainters.h"

#include <QAction>
#include <QFlags>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class TButtonControl;

enum TButtonOption { boAutoWidth = 1, boAutoHeight = 2, boAllowAllUp = 4, boTransparent = 8 };
Q_DECLARE_FLAGS(TButtonOptions, TButtonOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TButtonOptions)

using TUserButtonAfterDrawEvent = std::function<void(QObject *ASender, TCanvas &ACanvas)>;
using TUserButtonCustomDrawCaptionEvent = std::function<void(
    QObject *ASender, TCanvas &ACanvas, QRect &ACaptionRect, QString &ACaption, bool &AHandled)>;
using TUserButtonCustomDrawImageEvent = std::function<void(
    QObject *ASender, TCanvas &ACanvas, QRect &AImageRect, int AImageIndex, bool &AHandled)>;
using TNotifyEvent = std::function<void(QObject *ASender)>;

class TButtonPainterClient : public TControlPainterClient
{
public:
    explicit TButtonPainterClient(TButtonControl *AControl);
    // Removes the painter link.
    ~TButtonPainterClient() override;

    TButtonControl *Control() const { return FControl; }
    TPainter *Painter() const { return FPainter; }
    void SetPainter(TPainter *AValue);
    bool Defaulted() const { return FDefaulted; }
    void SetDefaulted(bool AValue);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int AValue);
    TButtonOptions Options() const { return FOptions; }
    void SetOptions(TButtonOptions AValue);
    TSignAt GetSignAt(TSignPlace APlace) const override { return FSignAt[size_t(APlace)]; }
    void SetSignAt(TSignPlace APlace, TSignAt AValue);

    void DoAfterDraw(TCanvas &ACanvas, const QRect &AContentRect) override;
    void DoCustomDrawCaption(TCanvas &ACanvas, QRect &ACaptionRect, bool &AHandled,
                             QString &ACaption) override;
    void DoCustomDrawImage(TCanvas &ACanvas, QRect &AImageRect, bool &AHandled,
                           int AImageIndex) override;
    bool QueryDefaulted() const override { return FDefaulted; }
    TPainter *QueryPainter() const override { return FPainter; }
    TPainterDrawFlags QueryDrawFlags() const override;
    TColor QueryParentColor() const override;
    void ApplyChanges(int AChanges) override;

private:
    friend class TButtonControl;
    void PainterNotify(TNotifier *ASender, TNotify *AFirst);

    TButtonControl *FControl;
    TPainter *FPainter = nullptr;
    bool FDefaulted = false;
    int FGroupIndex = 0;
    TButtonOptions FOptions;
    std::array<TSignAt, SignPlaceCount> FSignAt{};
};

// What the two buttons share: the client's properties, checking and groups,
// the click with its drop-down menu and action, mouse handling and painting.
class TButtonControl : public TBorderedControl
{
    Q_OBJECT
public:
    ~TButtonControl() override;

    TButtonPainterClient *PainterClient() const { return FClient.get(); }

    QString Caption() const { return FClient->Caption(); }
    void SetCaption(const QString &AValue) { FClient->SetCaption(AValue); }
    bool Checked() const { return FClient->Checked(); }
    // Only a button of a group can be checked; a checked button is unchecked
    // this way only when its group allows all buttons up; checking one
    // unchecks its group mates.
    void SetChecked(bool AValue);
    int GroupIndex() const { return FClient->GroupIndex(); }
    void SetGroupIndex(int AValue) { FClient->SetGroupIndex(AValue); }
    int ImageIndex() const { return FClient->ImageIndex(); }
    void SetImageIndex(int AValue) { FClient->SetImageIndex(AValue); }
    TButtonOptions Options() const { return FClient->Options(); }
    void SetOptions(TButtonOptions AValue) { FClient->SetOptions(AValue); }
    TPainter *Painter() const { return FClient->Painter(); }
    void SetPainter(TPainter *AValue) { FClient->SetPainter(AValue); }
    TSignAt SignAt(TSignPlace APlace) const { return FClient->GetSignAt(APlace); }
    void SetSignAt(TSignPlace APlace, TSignAt AValue) { FClient->SetSignAt(APlace, AValue); }
    QMenu *DropdownMenu() const { return FDropdownMenu; }
    void SetDropdownMenu(QMenu *AValue) { FDropdownMenu = AValue; }
    QAction *Action() const { return FAction; }
    void SetAction(QAction *AValue);

    // The button click: the group toggle, the drop-down menu or the modal
    // result, then OnClick or the action. A failing handler releases the
    // pressed look and goes to the application's exception handler.
    virtual void Click();
    // Sizes the button by its painter for the automatic sides, within its
    // minimum and maximum sizes.
    void AdjustButtonSize();
    // Answers an accelerator character that no control took.
    virtual bool DialogChar(QChar AChar);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TUserButtonAfterDrawEvent OnAfterDraw;
    TUserButtonCustomDrawCaptionEvent OnCustomDrawCaption;
    TUserButtonCustomDrawImageEvent OnCustomDrawImage;

    // Answers for the painter client.
    virtual TPainterDrawFlags PainterDrawFlags() const { return {}; }
    virtual TColor PainterParentColor() const { return Color(); }
    virtual void TransparencyChanged() {}
    // Tells the group mates that this button's group state changed.
    void TellGroup();

protected:
    using TClientFactory = std::function<std::unique_ptr<TButtonPainterClient>(TButtonControl *)>;
    TButtonControl(QWidget *AParent, const TClientFactory &AFactory);

    // A button of the same class family (only those share groups).
    virtual bool IsGroupMate(const TButtonControl *AOther) const = 0;
    virtual void ClickWithoutMenu() {}
    TButtonControl *Partner() const { return FPartnerButton; }
    void SetPartner(TButtonControl *AValue);
    void ShowDropdownMenu();
    void InstallDialogKeyFilter();

    void paintEvent(QPaintEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void enterEvent(QEnterEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void hideEvent(QHideEvent *AEvent) override;
    bool event(QEvent *AEvent) override;

private:
    void ButtonPressed(int AGroupIndex, TButtonControl *ASender);
    void InheritedClick();
    void ActionChanged(bool ACheckDefaults);

    std::unique_ptr<TButtonPainterClient> FClient;
    QPointer<QMenu> FDropdownMenu;
    QPointer<TButtonControl> FPartnerButton;
    QPointer<QAction> FAction;
    QMetaObject::Connection FActionChanged;
    bool FActionChecked = false;
};

class TUserButton : public TButtonControl
{
    Q_OBJECT
public:
    explicit TUserButton(QWidget *AParent = nullptr);

    TUserButton *PartnerButton() const { return static_cast<TUserButton *>(Partner()); }
    // Partners show the hot look together; the button itself counts as none.
    void SetPartnerButton(TUserButton *AValue) { SetPartner(AValue); }
    bool DialogChar(QChar AChar) override;
    void TransparencyChanged() override;

protected:
    bool IsGroupMate(const TButtonControl *AOther) const override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
};

class TCustomUserWinButton : public TButtonControl
{
    Q_OBJECT
public:
    explicit TCustomUserWinButton(QWidget *AParent = nullptr);
    ~TCustomUserWinButton() override;

    TCustomUserWinButton *PartnerButton() const
    {
        return static_cast<TCustomUserWinButton *>(Partner());
    }
    void SetPartnerButton(TCustomUserWinButton *AValue) { SetPartner(AValue); }
    bool Cancel() const { return FCancel; }
    void SetCancel(bool AValue) { FCancel = AValue; }
    bool Default() const { return FDefault; }
    // Makes every button of the window re-decide its default look.
    void SetDefault(bool AValue);
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult AValue) { FModalResult = AValue; }
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool AValue) { setFocusPolicy(AValue ? Qt::TabFocus : Qt::NoFocus); }
    bool EnteredByMouse() const { return FEnteredByMouse; }

    // Another control of the window took the focus: the default look goes to
    // a focused windowed user button, else to the default button; the focus
    // frame shows only when the focus came by the keyboard.
    void FocusChanged(QWidget *ANewFocus);
    // Enter for the defaulted button, Escape for the cancel button.
    bool DialogKey(int AKey);
    bool DialogChar(QChar AChar) override;
    bool CanFocus() const;

    TPainterDrawFlags PainterDrawFlags() const override;
    TColor PainterParentColor() const override;

protected:
    TCustomUserWinButton(QWidget *AParent, const TClientFactory &AFactory);
    bool IsGroupMate(const TButtonControl *AOther) const override;
    void ClickWithoutMenu() override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;

private:
    void Init();
    bool FCancel = false;
    bool FDefault = false;
    bool FEnteringByMouse = true;
    bool FEnteredByMouse = true;
    bool FParentBackground = false;
    TModalResult FModalResult = mrNone;
    QMetaObject::Connection FFocusConnection;
};

class TUserWinButton : public TCustomUserWinButton
{
    Q_OBJECT
public:
    using TCustomUserWinButton::TCustomUserWinButton;
};

// Gives an auto-height button (an info line over a page) the height its
// caption needs at the width, and keeps it there.
void FitUserButtonHeight(TUserButton *AButton, int AWidth);

/*
 * Runs dialogs as pairs: a window that receives the toolkit's events and a dialog object that owns
 * it, decides what they mean and keeps the wrap tree. Show, resize and close events travel from
 * the window through its owner pointer to the dialog's Form handlers, which call the overridable
 * Do methods. Content and footer buttons are added before showing; the show event then does the
 * first layout and later resizes repeat it. Closing asks for consent, ends the window and lastly
 * runs the close handling, which may free a modeless dialog. The string and memo dialogs at the
 * end are built on this cycle.
 */
#include "controls/layout/baWrappedForm.h"

#include "controls/paint/baButtonTexts.h"
#include "controls/images/baImageList.h"
#include "base/process/cuSystemUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

// ------------------------------------------------------------- TWrappedVclForm

TWrappedVclForm::TWrappedVclForm(TWrappedForm *AOwner) : QDialog(nullptr), FOwner(AOwner) {}

int TWrappedVclForm::ExecModal()
{
    // The flag must cover the whole exec call, because reject and CloseClick read it while the
    // loop runs to choose between a modal result and a plain close.
    FShownModal = true;
    const int result = exec();
    FShownModal = false;
    return result;
}

void TWrappedVclForm::done(int AResult)
{
    // A refusal returns before QDialog::done, so the window stays visible and a modal loop keeps
    // running. FormClose comes last, when the window is already hidden.
    if (FOwner && !FOwner->FormCloseQuery())
        return;
    QDialog::done(AResult);
    if (FOwner)
        FOwner->FormClose();
}

void TWrappedVclForm::reject()
{
    // Only a modal window goes through CloseClick here. For a modeless one CloseClick queues a
    // close, which QDialog turns into reject again, so the call has to end in done or it would go
    // round endlessly.
    if (FOwner && FOwner->CloseButton() && FShownModal)
        FOwner->CloseClick();
    else
        done(FOwner && FOwner->CloseButton() ? mrClose : mrCancel);
}

void TWrappedVclForm::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    if (FOwner)
        FOwner->FormShow();
}

void TWrappedVclForm::resizeEvent(QResizeEvent *AEvent)
{
    QDialog::resizeEvent(AEvent);
    if (FOwner)
        FOwner->FormResize();
}

void TWrappedVclForm::keyPressEvent(QKeyEvent *AEvent)
{
    QWidget *focus = focusWidget();
    if (AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier &&
        (qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QTextEdit *>(focus))) {
        AEvent->accept();
        // Queued so that the close, with its possible questions, runs after the key event has been
        // fully delivered.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

// ---------------------------------------------------------------- TWrappedForm

TWrappedForm::TWrappedForm(const QString &ACaption, int AWidth, int AHeight,
                           TWrappedFormOptions AOptions, TWrappedFormStyle AFormStyle)
    : FOptions(AOptions), FFormStyle(AFormStyle)
{
    FForm = new TWrappedVclForm(this);
    FForm->setWindowTitle(ACaption);
    FForm->setFont(QApplication::font());
    // CustomizeWindowHint switches off the default title bar set, so only the hints listed here
    // appear.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (AFormStyle == wfsSizeable)
        flags |= Qt::WindowMaximizeButtonHint;
    FForm->setWindowFlags(flags);
    FForm->setSizeGripEnabled(AFormStyle == wfsSizeable);
    FForm->resize(AWidth, AHeight);
}

TWrappedForm::~TWrappedForm()
{
    // The wraps go first, while the window holding their controls still exists. Detach then cuts
    // the way back, so that nothing the window does while being deleted calls into a
    // half-destroyed dialog.
    FWrapper.reset();
    if (FForm) {
        FForm->Detach();
        delete FForm;
    }
}

std::unique_ptr<TWrapper> TWrappedForm::CreateWrapper(QWidget *AParent, TWrapOptions AOptions)
{
    return std::make_unique<TWrapper>(AParent, AOptions);
}

TWrapper *TWrappedForm::Wrapper()
{
    if (!FWrapper) {
        FWrapper = CreateWrapper(FForm, woNoScrollBox);
        // These three paddings are set once, at creation, so a dialog may change them afterwards.
        // The bottom padding is different: ArrangeFooter overwrites it at each layout.
        const bool large = FOptions & wfoLargePaddings;
        FWrapper->SetPaddingLeft(large ? 16 : 8);
        FWrapper->SetPaddingRight(large ? 16 : 8);
        FWrapper->SetPaddingTop(large ? 24 : 16);
    }
    return FWrapper.get();
}

void TWrappedForm::AddFooterWithOKCancelButtons()
{
    FOKButton = Wrapper()->AddStdButton(
        LoadLocalizedString(sButtonOK), [this](TCustomWrap *) { OKClick(); }, woCustomRenderBounds);
    FOKButton->Button()->setDefault(true);
    FCancelButton = Wrapper()->AddStdButton(
        LoadLocalizedString(sButtonCancel),
        [this](TCustomWrap *) { SetFormModalResult(FForm, mrCancel); }, woCustomRenderBounds);
}

void TWrappedForm::AddFooterWithCloseButton()
{
    FCloseButton = Wrapper()->AddStdButton(
        LoadLocalizedString(sButtonClose), [this](TCustomWrap *) { CloseClick(); },
        woCustomRenderBounds);
}

void TWrappedForm::SetCaptionImage(TImageList *AImages, int AImageIndex)
{
    if (AImages && AImageIndex >= 0)
        FForm->setWindowIcon(QIcon(QPixmap::fromImage(AImages->Image(AImageIndex))));
    else
        FForm->setWindowIcon(QIcon());
}

// Centres the window over the active one, as a dialog over its owner form.
static void CentreOnActiveWindow(QWidget *AForm)
{
    QWidget *owner = QApplication::activeWindow();
    // Without another active window the position is left as it is. Example: an owner of 800 x 600
    // at (100, 100) has its centre at (499, 399), so a 400 x 170 form moves to (299, 314).
    if (!owner || owner == AForm)
        return;
    const QRect area = owner->geometry();
    AForm->move(area.center() - QPoint(AForm->width() / 2, AForm->height() / 2));
}

void TWrappedForm::Show(bool AFreeOnClose)
{
    FFreeOnClose = AFreeOnClose;
    Wrapper();
    CentreOnActiveWindow(FForm);
    FForm->show();
}

TModalResult TWrappedForm::ShowModal()
{
    Wrapper();
    CentreOnActiveWindow(FForm);
    return FForm->ExecModal();
}

void TWrappedForm::OKClick()
{
    try {
        DoOK();
    } catch (...) {
        // Called inside the catch block, where the exception is still the current one. The return
        // skips the modal result.
        ApplicationHandleException();
        return;
    }
    SetFormModalResult(FForm, mrOk);
}

void TWrappedForm::CloseClick()
{
    if (FForm->ShownModal())
        SetFormModalResult(FForm, mrClose);
    else
        QMetaObject::invokeMethod(FForm, &QWidget::close, Qt::QueuedConnection);
}

void TWrappedForm::ArrangeFooter()
{
    TWrapper *wrapper = Wrapper();
    // Starts again from 8 at each call, since the additions below would otherwise pile up with
    // every resize.
    wrapper->SetPaddingBottom(8);
    const int width = FForm->width();
    const int height = FForm->height();
    if (FOKButton && FOKButton->Button()) {
        QPushButton *ok = FOKButton->Button();
        const int cancelWidth = FCancelButton ? FCancelButton->GetWidth() : 0;
        // Example: in a 400 x 170 window with two 80 x 24 buttons, OK goes to x = (400 - 168) / 2
        // = 116 and y = 138, and ends at 196; Cancel starts at 408 / 2 = 204, leaving the gap of
        // 8. The bottom padding becomes 8 + 24 + 8 = 40, which keeps the content above the
        // buttons.
        ok->move((width - (ok->width() + 8 + cancelWidth)) / 2, height - ok->height() - 8);
        if (FCancelButton && FCancelButton->Button())
            FCancelButton->Button()->move((width + 8) / 2, ok->y());
        wrapper->SetPaddingBottom(wrapper->PaddingBottom() + ok->height() + 8);
    }
    if (FCloseButton && FCloseButton->Button()) {
        QPushButton *close = FCloseButton->Button();
        close->move(width - close->width() - 8, height - close->height() - 8);
        wrapper->SetPaddingBottom(wrapper->PaddingBottom() + close->height() + 8);
    }
    wrapper->Render(false);
}

void TWrappedForm::FormShow()
{
    // Until this first show FormResize ignores size changes; the flag is not cleared again. Show
    // events can recur, for instance when a window is restored, so DoShow has to bear repeated
    // calls.
    FTrackResize = true;
    ArrangeFooter();
    if (FInitialControl)
        if (QWidget *control = FInitialControl->GetControl())
            control->setFocus();
    DoShow();
}

void TWrappedForm::FormResize()
{
    if (FTrackResize)
        ArrangeFooter();
}

bool TWrappedForm::FormCloseQuery()
{
    bool canClose = true;
    DoCloseQuery(canClose);
    return canClose;
}

void TWrappedForm::FormClose()
{
    // The dialog is freed only if DoClose leaves caFree in place and Show asked for it; dialogs
    // living on the stack never set that flag.
    TCloseAction action = caFree;
    DoClose(action);
    if (action == caFree && FFreeOnClose) {
        // Cleared first, so a second close before the deletion runs cannot queue another one. The
        // deletion waits for the event loop because the window's done method is still on the call
        // stack, and it hangs on the application object because the dialog itself is no QObject.
        FFreeOnClose = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { delete this; }, Qt::QueuedConnection);
    }
}

// The caller sets both flags beforehand: each answer changes at most one, and No leaves both as
// passed.
void ApplyCloseQueryAnswer(int AAnswer, bool &AApplyed, bool &ACanClose)
{
    switch (AAnswer) {
    case mrYes:
        AApplyed = true;
        break;
    case mrNo:
        break;
    default:
        ACanClose = false;
    }
}

// ----------------------------------------------------------------- TStringForm

TStringForm::TStringForm(const QString &ACaption, const QString &APreLabel)
    : TWrappedForm(ACaption, 400, 170, wfoLargePaddings, wfsSmallDialog)
{
    FEdit = Wrapper()->AddEdit(APreLabel, woWidthFull);
    SetInitialControl(FEdit);
}

bool EditStringForm(const QString &ACaption, const QString &APreLabel, QString &AValue)
{
    TStringForm form(ACaption, APreLabel);
    form.Edit()->SetValue(AValue);
    form.AddFooterWithOKCancelButtons();
    // Any other result leaves the caller's text untouched.
    if (form.ShowModal() != mrOk)
        return false;
    AValue = form.Edit()->Value();
    return true;
}

// ------------------------------------------------------------------- TMemoForm

void ClearMemoFormParams(TMemoFormParams &AParams)
{
    AParams = TMemoFormParams();
}

TMemoForm::TMemoForm(const QString &ACaption, bool AEditable, const QString &AText,
                     const TMemoFormParams *AParams)
    : TWrappedForm(ACaption, 720, 480, {}, wfsSizeable)
{
    // Null parameters become the defaults, whose null image list makes SetCaptionImage clear the
    // icon.
    const TMemoFormParams params = AParams ? *AParams : TMemoFormParams();
    SetCaptionImage(params.Images, params.ImageIndex);
    FMemoOptions = params.Options;
    FText = Wrapper()->AddLabel(AText, woWidthFull);
    FMemo = Wrapper()->AddMemo(QString(), woHeightFull);
    FMemo->SetReadOnly(!AEditable);
    if (AEditable)
        AddFooterWithOKCancelButtons();
    else
        AddFooterWithCloseButton();
}

void TMemoForm::FillMemo(const QStringList &ALines)
{
    if (ALines.size() > 1000) {
        TWaitCursor wait;
        FMemo->SetLines(ALines);
    } else {
        FMemo->SetLines(ALines);
    }
}

void TMemoForm::SetText(const QString &AText)
{
    FText->SetLabelCaption(AText);
}

void TMemoForm::DoShow()
{
    TWrappedForm::DoShow();
    // Works here because FormShow has already laid out the memo, so the scroll bar's maximum fits
    // its final size.
    if (FMemoOptions & mfoScrollLastLine)
        if (QPlainTextEdit *memo = FMemo->Memo())
            memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
}

void ShowMemoForm(const QString &ACaption, const QString &AText, const QStringList &ALines,
                  const TMemoFormParams *AParams)
{
    auto form = std::make_unique<TMemoForm>(ACaption, false, AText, AParams);
    form->FillMemo(ALines);
    if (AParams && (AParams->Options & mfoAsync)) {
        // Ownership passes to the dialog, which deletes itself after closing; kept in the
        // unique_ptr it would be destroyed on return, while still on screen.
        form.release()->Show(true);
        return;
    }
    form->ShowModal();
}

bool EditMemoForm(const QString &ACaption, const QString &AText, QStringList &ALines,
                  const TMemoFormParams *AParams)
{
    TMemoForm form(ACaption, true, AText, AParams);
    form.FillMemo(ALines);
    if (form.ShowModal() != mrOk)
        return false;
    ALines = form.Memo()->Lines();
    return true;
}

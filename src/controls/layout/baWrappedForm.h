#pragma once
// Wrapped dialogs: a window whose content is a wrap tree laid out directly on
// the window, with an optional footer of standard buttons (OK and Cancel, or
// Close) kept at the bottom edge. Small dialogs derive from TWrappedForm, add
// wraps in their constructor and override DoOK to check and take the input;
// raising from DoOK (a message, or a silent abort) keeps the dialog open.
//
// Also the dialogs built this way: the one-line text input (EditStringForm)
// and the memo viewer and editor (ShowMemoForm, EditMemoForm).
#include "controls/widgets/baPlatform.h"
#include "controls/layout/baWrapEdits.h"

#include <QDialog>
#include <QFlags>

#include <memory>

class TImageList;

enum TWrappedFormStyle { wfsSmallDialog, wfsFixedSize, wfsSizeable };

enum TWrappedFormOption { wfoLargePaddings = 1 };
Q_DECLARE_FLAGS(TWrappedFormOptions, TWrappedFormOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TWrappedFormOptions)

// What happens to a window that closes.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

class TWrappedForm;

// The window of a wrapped dialog. Its modal results are TModalResult values;
// Escape inside a memo closes it as well.
class TWrappedVclForm : public QDialog
{
    Q_OBJECT
public:
    explicit TWrappedVclForm(TWrappedForm *AOwner);
    // Whether the window runs its own modal loop now.
    bool ShownModal() const { return FShownModal; }
    int ExecModal();
    void Detach() { FOwner = nullptr; }

public Q_SLOTS:
    // Asks the dialog whether it may close first, then runs its close handling.
    void done(int AResult) override;
    // Escape and the window's close: Close when there is a Close button, else Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    TWrappedForm *FOwner;
    bool FShownModal = false;
};

class TWrappedForm
{
public:
    TWrappedForm(const QString &ACaption, int AWidth, int AHeight,
                 TWrappedFormOptions AOptions = {}, TWrappedFormStyle AFormStyle = wfsSmallDialog);
    virtual ~TWrappedForm();
    TWrappedForm(const TWrappedForm &) = delete;
    TWrappedForm &operator=(const TWrappedForm &) = delete;

    TWrappedVclForm *Form() const { return FForm; }
    // The content, created by CreateWrapper at the first call (so that a
    // descendant's constructor gets its own kind of root).
    TWrapper *Wrapper();
    TWrappedFormOptions Options() const { return FOptions; }
    TWrappedFormStyle FormStyle() const { return FFormStyle; }
    TCustomWrap *InitialControl() const { return FInitialControl; }
    void SetInitialControl(TCustomWrap *AValue) { FInitialControl = AValue; }
    TStdButtonWrap *OKButton() const { return FOKButton; }
    TStdButtonWrap *CancelButton() const { return FCancelButton; }
    TStdButtonWrap *CloseButton() const { return FCloseButton; }

    void AddFooterWithOKCancelButtons();
    void AddFooterWithCloseButton();
    // The window's icon: that image of the list, or none.
    void SetCaptionImage(TImageList *AImages, int AImageIndex);
    // A modeless window; with AFreeOnClose the dialog object frees itself
    // once the window has closed.
    void Show(bool AFreeOnClose = false);
    TModalResult ShowModal();

    // The OK click: DoOK, then the modal result mrOk; a failing DoOK keeps the
    // dialog open and goes to the application's exception handler.
    void OKClick();
    // The Close click: mrClose when modal, else the window is closed.
    void CloseClick();
    // Places the footer buttons against the bottom edge and renders.
    void ArrangeFooter();

protected:
    // The content root on the window, with [woNoScrollBox].
    virtual std::unique_ptr<TWrapper> CreateWrapper(QWidget *AParent, TWrapOptions AOptions);
    virtual void DoClose(TCloseAction &AAction) {}
    virtual void DoCloseQuery(bool &ACanClose) {}
    virtual void DoOK() {}
    virtual void DoShow() {}

private:
    friend class TWrappedVclForm;
    void FormShow();
    void FormResize();
    bool FormCloseQuery();
    void FormClose();

    TWrappedFormOptions FOptions;
    TWrappedFormStyle FFormStyle;
    QPointer<TWrappedVclForm> FForm;
    std::unique_ptr<TWrapper> FWrapper;
    TStdButtonWrap *FOKButton = nullptr;
    TStdButtonWrap *FCancelButton = nullptr;
    TStdButtonWrap *FCloseButton = nullptr;
    TCustomWrap *FInitialControl = nullptr;
    bool FTrackResize = false;
    bool FFreeOnClose = false;
};

// The answer to "save the changes?" when a changed dialog closes otherwise
// than by OK: Yes applies, No discards, anything else keeps the window open.
void ApplyCloseQueryAnswer(int AAnswer, bool &AApplyed, bool &ACanClose);

// A one-line text input.
class TStringForm : public TWrappedForm
{
public:
    TStringForm(const QString &ACaption, const QString &APreLabel);
    TEditWrap *Edit() const { return FEdit; }

private:
    TEditWrap *FEdit = nullptr;
};

// Asks for a text; on OK AValue takes it and the answer is true.
bool EditStringForm(const QString &ACaption, const QString &APreLabel, QString &AValue);

enum TMemoFormOption { mfoAsync = 1, mfoScrollLastLine = 2 };
Q_DECLARE_FLAGS(TMemoFormOptions, TMemoFormOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMemoFormOptions)

struct TMemoFormParams {
    TMemoFormOptions Options;
    TImageList *Images = nullptr;
    int ImageIndex = 0;
};
void ClearMemoFormParams(TMemoFormParams &AParams);

class TMemoForm : public TWrappedForm
{
public:
    TMemoForm(const QString &ACaption, bool AEditable, const QString &AText,
              const TMemoFormParams *AParams);

    TMemoWrap *Memo() const { return FMemo; }
    // Copies the lines into the memo; more than 1,000 show the wait cursor.
    void FillMemo(const QStringList &ALines);
    // The text above the memo.
    void SetText(const QString &AText);

protected:
    void DoShow() override;

private:
    TMemoFormOptions FMemoOptions;
    TLabelWrap *FText = nullptr;
    TMemoWrap *FMemo = nullptr;
};

// A read-only memo viewer with a Close footer; with mfoAsync it is modeless
// and the routine returns at once.
void ShowMemoForm(const QString &ACaption, const QString &AText, const QStringList &ALines,
                  const TMemoFormParams *AParams = nullptr);
// The memo editable, with OK and Cancel; on OK ALines takes the memo's lines.
bool EditMemoForm(const QString &ACaption, const QString &AText, QStringList &ALines,
                  const TMemoFormParams *AParams = nullptr);

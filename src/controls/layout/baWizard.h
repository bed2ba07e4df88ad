#pragma once
// A wizard: pages shown one at a time in a form, with Back, Next, Done and
// Cancel buttons at the bottom. Each page names the page that follows it; the
// TWizard on the same form sizes the form, creates the buttons, shows the
// start page, keeps the history for Back, asks each page before leaving it
// and ends the form's modal loop with OK or Cancel.
#include "controls/widgets/baBorderedControl.h"
#include "controls/paint/baCanvas.h"
#include "controls/paint/baPainterStyles.h"

#include <QFlags>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QVBoxLayout;

class QPushButton;
class TWizard;

enum TWizardPageKind { pkHalf, pkHeaded, pkCustom };

enum TWizardPageOption { wpoSkipHistory = 1 };
Q_DECLARE_FLAGS(TWizardPageOptions, TWizardPageOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TWizardPageOptions)

enum TWizardOption { woNoAutoExecute = 1, woSkipFirstPage = 2 };
Q_DECLARE_FLAGS(TWizardOptions, TWizardOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TWizardOptions)

struct TWizardButtonState {
    bool Enabled = true;
    bool Visible = true;
};

class TWizardPage;
using TWizardPageEvent = std::function<void(TWizardPage *ASender)>;
using TWizardGetButtonsStateEvent =
    std::function<void(TWizard *ASender, TWizardButtonState &ABack, TWizardButtonState &ANext,
                       TWizardButtonState &ADone, TWizardButtonState &ACancel)>;
using TWizardPaintEvent =
    std::function<void(TWizard *ASender, TCanvas &ACanvas, const QRect &ARect)>;

// One page; its title is Caption. Invisible until the wizard shows it, and
// always of the wizard's page size.
class TWizardPage : public TBorderedControl
{
    Q_OBJECT
public:
    explicit TWizardPage(QWidget *AParent, TWizard *AWizard = nullptr);
    ~TWizardPage() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &AValue);
    TWizardPage *NextPage() const { return FNextPage; }
    // Ignores the page itself; updates the buttons when the wizard runs.
    void SetNextPage(TWizardPage *AValue);
    QString SubCaption() const { return FSubCaption; }
    void SetSubCaption(const QString &AValue);
    TWizardPageKind PageKind() const { return FPageKind; }
    void SetPageKind(TWizardPageKind AValue);
    QString NoteText() const { return FNoteText; }
    void SetNoteText(const QString &AValue);
    TWizard *Wizard() const { return FWizard; }
    void SetWizard(TWizard *AValue);
    TWizardPageOptions Options() const { return FOptions; }
    void SetOptions(TWizardPageOptions AValue) { FOptions = AValue; }

    // The area in which the page's controls belong.
    QRect ContentRect() const;
    // A widget over the content area with a vertical layout without
    // margins, for the page's controls.
    QVBoxLayout *AddContentColumn();
    // Takes the wizard's page size.
    void UpdatePageSize();

    // Raising keeps the wizard on the page.
    TWizardPageEvent OnBeforeNext;
    TWizardPageEvent OnShow;

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    int Scale(int AValue) const;
    void Paint(TCanvas &ACanvas);

    QString FCaption;
    QPointer<TWizardPage> FNextPage;
    QString FSubCaption;
    TWizardPageKind FPageKind = pkHeaded;
    QString FNoteText;
    QPointer<TWizard> FWizard;
    TWizardPageOptions FOptions;
};

class TWizard : public QObject
{
    Q_OBJECT
public:
    // AForm: the form the pages and buttons stand on (it owns the wizard).
    explicit TWizard(QWidget *AForm);

    QWidget *Form() const { return FForm; }
    TBackground &HalfBackground() { return FHalfBackground; }
    const QImage &HalfImage() const { return FHalfImage; }
    void SetHalfImage(const QImage &AValue);
    int HalfWidth() const { return FHalfWidth; }
    void SetHalfWidth(int AValue);
    TBackground &HeadBackground() { return FHeadBackground; }
    const QImage &HeadImage() const { return FHeadImage; }
    void SetHeadImage(const QImage &AValue);
    TFont &HeadCaptionFont() { return FHeadCaptionFont; }
    TFont &HeadSubCaptionFont() { return FHeadSubCaptionFont; }
    int HeadHeight() const { return FHeadHeight; }
    void SetHeadHeight(int AValue);
    TWizardOptions Options() const { return FOptions; }
    void SetOptions(TWizardOptions AValue) { FOptions = AValue; }
    int PagesWidth() const { return FPagesWidth; }
    void SetPagesWidth(int AValue);
    int PagesHeight() const { return FPagesHeight; }
    void SetPagesHeight(int AValue);
    TWizardPage *StartPage() const { return FStartPage; }
    void SetStartPage(TWizardPage *AValue) { FStartPage = AValue; }
    TWizardPage *ActivePage() const { return FActivePage; }
    // The DPI scale: sizes are multiplied by AM and divided by AD.
    void SetScale(int AM, int AD);
    int Scale(int AValue) const;

    QPushButton *BackButton() const;
    QPushButton *NextButton() const;
    QPushButton *DoneButton() const;
    QPushButton *CancelButton() const;
    int HistoryCount() const { return int(FHistory.size()); }

    // What the form calls once its pages exist: executes unless
    // woNoAutoExecute is set or there is no start page.
    void Loaded();
    // Creates the buttons, sizes the form and shows the start page.
    void Execute();
    // The button actions (errors of a page's OnBeforeNext pass to the caller;
    // the buttons themselves report them to the application's handler).
    void NextButtonClick();
    void BackButtonClick();
    void DoneButtonClick();
    void CancelButtonClick();
    // Recomputes the four buttons' state.
    void UpdateButtons();

    TWizardGetButtonsStateEvent OnGetButtonsState;
    TWizardPaintEvent OnHalfPaint;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    friend class TWizardPage;
    void ShowPage(TWizardPage *APage);
    void RepaintActivePage();
    void ResizePages();
    QPushButton *NewButton(const QString &ACaption, int ALeft, void (TWizard::*AAction)());

    QPointer<QWidget> FForm;
    TBackground FHalfBackground;
    QImage FHalfImage;
    int FHalfWidth = 160;
    TBackground FHeadBackground;
    QImage FHeadImage;
    TFont FHeadCaptionFont;
    TFont FHeadSubCaptionFont;
    int FHeadHeight = 56;
    TWizardOptions FOptions;
    int FPagesWidth = 545;
    int FPagesHeight = 347;
    QPointer<TWizardPage> FStartPage;
    QPointer<TWizardPage> FActivePage;
    QPointer<QPushButton> FBackButton, FNextButton, FDoneButton, FCancelButton;
    std::vector<QPointer<TWizardPage>> FHistory;
    std::vector<QPointer<TWizardPage>> FPages;
    int FScaleM = 1;
    int FScaleD = 1;
    bool FCancelAnswersEscape = false;
};

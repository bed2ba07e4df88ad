/*
 * Runs a chain of pages inside a host form: the pages draw their own bands, captions and notes,
 * while the wizard keeps the active page, the history and the four buttons. Execute creates the
 * buttons, sizes the form and shows the start page. From there Next and Back go through ShowPage,
 * which swaps the pages and has UpdateButtons refresh the buttons. Next follows the page's
 * NextPage, Back the history. Lengths such as PagesWidth and HeadHeight are kept unscaled and go
 * through Scale where pages are sized and drawn.
 */
#include "controls/layout/baWizard.h"

#include "controls/paint/baButtonTexts.h"
#include "controls/widgets/baPlatform.h"
#include "controls/layout/baWrapKinds.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

// ----------------------------------------------------------------- TWizardPage

TWizardPage::TWizardPage(QWidget *AParent, TWizard *AWizard) : TBorderedControl(AParent)
{
    SetColor(clBtnFace);
    hide();
    setFixedSize(545, 347);
    SetWizard(AWizard);
}

// The wizard needs no notice: its page list and history hold QPointers, which turn null with the
// page, and the code walking them checks for that.
TWizardPage::~TWizardPage() = default;

int TWizardPage::Scale(int AValue) const
{
    return FWizard ? FWizard->Scale(AValue) : AValue;
}

void TWizardPage::SetCaption(const QString &AValue)
{
    if (FCaption == AValue)
        return;
    FCaption = AValue;
    update();
}

void TWizardPage::SetNextPage(TWizardPage *AValue)
{
    if (AValue == this || AValue == FNextPage)
        return;
    FNextPage = AValue;
    // Next and Done depend on the active page's NextPage, so they are refreshed at once; before a
    // page is shown there is nothing to refresh.
    if (FWizard && FWizard->ActivePage())
        FWizard->UpdateButtons();
}

void TWizardPage::SetSubCaption(const QString &AValue)
{
    if (FSubCaption == AValue)
        return;
    FSubCaption = AValue;
    update();
}

void TWizardPage::SetPageKind(TWizardPageKind AValue)
{
    if (FPageKind == AValue)
        return;
    FPageKind = AValue;
    SetColor(AValue == pkHeaded ? clBtnFace : clWhite);
    update();
}

void TWizardPage::SetNoteText(const QString &AValue)
{
    if (FNoteText == AValue)
        return;
    FNoteText = AValue;
    update();
}

void TWizardPage::SetWizard(TWizard *AValue)
{
    // Leaves the old wizard's list while FWizard still points to it. Setting the same wizard again
    // moves the page to the end of the list.
    if (FWizard)
        std::erase(FWizard->FPages, QPointer<TWizardPage>(this));
    FWizard = AValue;
    if (AValue)
        AValue->FPages.emplace_back(this);
    UpdatePageSize();
    update();
}

void TWizardPage::UpdatePageSize()
{
    if (FWizard)
        setFixedSize(FWizard->Scale(FWizard->PagesWidth()), FWizard->Scale(FWizard->PagesHeight()));
    else
        setFixedSize(545, 347);
}

QVBoxLayout *TWizardPage::AddContentColumn()
{
    auto *column = new QWidget(this);
    // Placed once and not followed up: set the wizard, page kind and scale first, or the column
    // keeps the old rectangle.
    column->setGeometry(ContentRect());
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QRect TWizardPage::ContentRect() const
{
    int left = 0;
    int top = 0;
    int right = width();
    int bottom = height();
    if (FWizard) {
        if (FPageKind == pkHalf) {
            left = Scale(FWizard->HalfWidth());
            top = Scale(64);
        } else if (FPageKind == pkHeaded) {
            top = Scale(FWizard->HeadHeight());
        }
    }
    // A headed page of 545 by 347 without a wizard gets 48 to 497 across and 15 to 347 - 8 - 2 =
    // 337 down. The 2 is the bevel at the foot, which is 2 pixels high at every scale.
    top += Scale(15);
    bottom -= Scale(8) + 2;
    if (FPageKind == pkHeaded) {
        left += Scale(48);
        right -= Scale(48);
    } else {
        left += Scale(15);
        right -= Scale(8) - 1;
    }
    return RectFromBounds(left, top, right, bottom);
}

void TWizardPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    TCanvas canvas(&painter);
    canvas.Font.SetQFont(font());
    Paint(canvas);
}

// A bevel line across the page: the shadow 2 pixels above ABottom and the
// highlight 1 pixel above it.
static void BevelLine(const TCanvas &ACanvas, int AWidth, int ABottom)
{
    ACanvas.Line(QPoint(0, ABottom - 2), QPoint(AWidth, ABottom - 2), clBtnShadow);
    ACanvas.Line(QPoint(0, ABottom - 1), QPoint(AWidth, ABottom - 1), clBtnHighlight);
}

void TWizardPage::Paint(TCanvas &ACanvas)
{
    const int w = width();
    const int h = height();
    TWizard *wizard = FWizard;
    if (!wizard) {
        ACanvas.FillRect(rect(), clBtnFace);
        return;
    }
    const TColor pageColor = Color();
    const TFont pageFont = ACanvas.Font;
    // Background and band.
    if (FPageKind == pkHalf) {
        const int half = Scale(wizard->HalfWidth());
        // An owner-drawn or transparent band may leave pixels uncovered, so the page colour then
        // goes under it as well; otherwise the fill starts beside the band. The last 2 rows are
        // left to the bevel.
        const bool under = wizard->OnHalfPaint || wizard->HalfBackground().Transparent();
        ACanvas.FillRect(RectFromBounds(under ? 0 : half, 0, w, h - 2), pageColor);
        const QRect band = RectFromBounds(0, 0, half, h - 2);
        if (wizard->OnHalfPaint)
            wizard->OnHalfPaint(wizard, ACanvas, band);
        else
            wizard->HalfBackground().DrawBackground(ACanvas, band, pageColor, false, nullptr, {});
    } else if (FPageKind == pkHeaded) {
        const int head = Scale(wizard->HeadHeight());
        const bool under = wizard->HeadBackground().Transparent();
        ACanvas.FillRect(RectFromBounds(0, under ? 0 : head, w, h - 2), pageColor);
        wizard->HeadBackground().DrawBackground(ACanvas, RectFromBounds(0, 0, w, head - 2),
                                                pageColor, false, nullptr, {});
    } else {
        ACanvas.FillRect(RectFromBounds(0, 0, w, h - 2), pageColor);
    }
    BevelLine(ACanvas, w, h);
    // Picture.
    if (QPainter *p = ACanvas.Painter()) {
        if (FPageKind == pkHalf && !wizard->HalfImage().isNull()) {
            const QImage &image = wizard->HalfImage();
            p->drawImage(Scale(wizard->HalfWidth() - 20) - image.width(), Scale(20), image);
        } else if (FPageKind == pkHeaded && !wizard->HeadImage().isNull()) {
            const QImage &image = wizard->HeadImage();
            // One margin serves the top and the right side, and the 2 allows for the bevel: a 60
            // high band and a 48 high image give (60 - 50) / 2 = 5.
            const int m = (Scale(wizard->HeadHeight()) - (image.height() + 2)) / 2;
            p->drawImage(w - m - image.width(), m, image);
        }
    }
    // Texts.
    if (FPageKind == pkHalf) {
        ACanvas.Font = pageFont;
        ACanvas.Font.SetSize(20);
        const int textHeight = ACanvas.FontMetrics().height();
        // Centres the caption in the top 64 units, which ContentRect keeps free on half pages: at
        // scale 1 a 32 high text starts at 16.
        const QRect r(Scale(wizard->HalfWidth() + 15), (Scale(64) - textHeight) / 2, w, h);
        ACanvas.DrawText(r, FCaption, tfNoClip | tfNoPrefix);
    } else {
        const int head = Scale(wizard->HeadHeight());
        BevelLine(ACanvas, w, head);
        ACanvas.Font = wizard->HeadCaptionFont();
        ACanvas.DrawText(QRect(Scale(24), Scale(12), w, h), FCaption, tfNoClip | tfNoPrefix);
        ACanvas.Font = wizard->HeadSubCaptionFont();
        const int textHeight = ACanvas.FontMetrics().height();
        // The text ends 12 units above the band's lower edge: at scale 1, a 60 high band and a 13
        // high line give 48 - 13 = 35.
        ACanvas.DrawText(QRect(Scale(48), Scale(wizard->HeadHeight() - 12) - textHeight, w, h),
                         FSubCaption, tfNoClip | tfNoPrefix);
    }
    // Note.
    if (!FNoteText.isEmpty()) {
        ACanvas.Font = pageFont;
        const QRect content = ContentRect();
        const int textHeight = ACanvas.FontMetrics().height();
        // The note takes the bottom line of the content rectangle, so widgets in the content
        // column that reach down there cover it.
        ACanvas.DrawText(QRect(content.x() + 1, RectBottom(content) - textHeight - 1,
                               content.width(), textHeight),
                         FNoteText, tfNoClip | tfNoPrefix, clBtnText);
    }
}

// --------------------------------------------------------------------- TWizard

TWizard::TWizard(QWidget *AForm) : QObject(AForm), FForm(AForm)
{
    FHalfBackground.SetFillKind(fkSolid);
    FHalfBackground.SetFillColor(0x00FCAD83);
    FHeadBackground.SetFillKind(fkSolid);
    FHeadBackground.SetFillColor(clWindow);
    FHeadCaptionFont.SetStyle(fsBold);
    FHalfBackground.OnChange = [this](TBackground *) { RepaintActivePage(); };
    FHeadBackground.OnChange = [this](TBackground *) { RepaintActivePage(); };
    FHeadCaptionFont.OnChange = [this] { RepaintActivePage(); };
    FHeadSubCaptionFont.OnChange = [this] { RepaintActivePage(); };
}

QPushButton *TWizard::BackButton() const
{
    return FBackButton;
}

QPushButton *TWizard::NextButton() const
{
    return FNextButton;
}

QPushButton *TWizard::DoneButton() const
{
    return FDoneButton;
}

QPushButton *TWizard::CancelButton() const
{
    return FCancelButton;
}

int TWizard::Scale(int AValue) const
{
    // Rounds to the nearest, halves away from zero: 15 at 3/2 is 22.5 and gives 23.
    return int(std::lround(double(AValue) * FScaleM / FScaleD));
}

void TWizard::SetScale(int AM, int AD)
{
    if (AM <= 0 || AD <= 0)
        return;
    FScaleM = AM;
    FScaleD = AD;
    ResizePages();
}

void TWizard::RepaintActivePage()
{
    if (FActivePage)
        FActivePage->update();
}

void TWizard::ResizePages()
{
    for (const QPointer<TWizardPage> &page : FPages)
        if (page)
            page->UpdatePageSize();
}

void TWizard::SetHalfImage(const QImage &AValue)
{
    FHalfImage = AValue;
    RepaintActivePage();
}

void TWizard::SetHalfWidth(int AValue)
{
    FHalfWidth = AValue;
    RepaintActivePage();
}

void TWizard::SetHeadImage(const QImage &AValue)
{
    FHeadImage = AValue;
    RepaintActivePage();
}

void TWizard::SetHeadHeight(int AValue)
{
    FHeadHeight = AValue;
    RepaintActivePage();
}

void TWizard::SetPagesWidth(int AValue)
{
    FPagesWidth = AValue;
    ResizePages();
}

void TWizard::SetPagesHeight(int AValue)
{
    FPagesHeight = AValue;
    ResizePages();
}

void TWizard::Loaded()
{
    if (!(FOptions & woNoAutoExecute) && FStartPage)
        Execute();
}

QPushButton *TWizard::NewButton(const QString &ACaption, int ALeft, void (TWizard::*AAction)())
{
    auto *button = new QPushButton(ACaption, FForm);
    // In a QDialog an auto-default button becomes the default one when it gets the focus, which
    // would take Enter away from the button meant for it.
    button->setAutoDefault(false);
    button->setGeometry(ALeft, FPagesHeight + 9, 89, 25);
    // Qt does not support exceptions that leave a slot and pass through its event loop, so errors
    // from the page handlers end here.
    connect(button, &QPushButton::clicked, this, [this, AAction] {
        try {
            (this->*AAction)();
        } catch (...) {
            ApplicationHandleException();
        }
    });
    button->show();
    return button;
}

void TWizard::Execute()
{
    if (!FForm)
        return;
    // Created once: a second Execute reuses the buttons and does not install the filter again.
    // Next and Done get the same place, since a page normally needs only one of them.
    if (!FBackButton) {
        FBackButton = NewButton(LoadLocalizedString(sButtonBack), FPagesWidth - 283,
                                &TWizard::BackButtonClick);
        FNextButton = NewButton(LoadLocalizedString(sButtonNext), FPagesWidth - 194,
                                &TWizard::NextButtonClick);
        FNextButton->setDefault(true);
        FDoneButton = NewButton(LoadLocalizedString(sButtonDone), FPagesWidth - 194,
                                &TWizard::DoneButtonClick);
        FDoneButton->setDefault(true);
        FCancelButton = NewButton(LoadLocalizedString(sButtonCancel), FPagesWidth - 97,
                                  &TWizard::CancelButtonClick);
        FForm->installEventFilter(this);
    }
    FForm->resize(Scale(FPagesWidth), Scale(FPagesHeight + 43));
    // Stay in front of the window that was active.
    if (QWidget *active = QApplication::activeWindow(); active && active != FForm->window()) {
        // winId() forces the native window to exist; without it windowHandle() can still be null
        // and no transient parent would be set.
        FForm->window()->winId();
        if (QWindow *own = FForm->window()->windowHandle())
            own->setTransientParent(active->window()->windowHandle());
    }
    ShowPage(FStartPage);
    // Goes through NextButtonClick, so the skipped page still gets its OnBeforeNext and its
    // history entry. The test uses isHidden and not isVisible because children of a form that is
    // not yet on screen do not count as visible.
    if ((FOptions & woSkipFirstPage) && FNextButton && !FNextButton->isHidden() &&
        FNextButton->isEnabled())
        NextButtonClick();
}

void TWizard::ShowPage(TWizardPage *APage)
{
    if (APage == FActivePage)
        return;
    QRect bounds(0, 0, Scale(FPagesWidth), Scale(FPagesHeight));
    if (FActivePage) {
        bounds = FActivePage->geometry();
        FActivePage->hide();
    }
    FActivePage = APage;
    if (!APage)
        return;
    APage->setGeometry(bounds);
    APage->show();
    APage->raise();
    // Runs with the page already active and before UpdateButtons, so a NextPage changed by the
    // handler shows in the buttons.
    if (APage->OnShow)
        APage->OnShow(APage);
    UpdateButtons();
    if (QWidget *first = FirstTabControl(APage))
        first->setFocus();
}

void TWizard::NextButtonClick()
{
    TWizardPage *page = FActivePage;
    if (!page || !page->NextPage())
        return;
    // The handler may still choose the next page, as NextPage is read again below; when it raises,
    // page and history stay as they were.
    if (page->OnBeforeNext)
        page->OnBeforeNext(page);
    // Pushed before ShowPage, whose UpdateButtons looks at the history. With pages A, B and C,
    // Back on C shows B; if B has wpoSkipHistory, it shows A.
    if (!(page->Options() & wpoSkipHistory))
        FHistory.emplace_back(page);
    ShowPage(page->NextPage());
}

void TWizard::BackButtonClick()
{
    while (!FHistory.empty()) {
        // Copied before pop_back destroys the entry. Pages deleted since they were left are passed
        // over until a live one turns up.
        QPointer<TWizardPage> page = FHistory.back();
        FHistory.pop_back();
        if (page) {
            ShowPage(page);
            return;
        }
    }
}

void TWizard::DoneButtonClick()
{
    // The last page gets OnBeforeNext too; when it raises, the modal result is not set.
    if (TWizardPage *page = FActivePage; page && page->OnBeforeNext)
        page->OnBeforeNext(page);
    SetFormModalResult(FForm, mrOk);
}

void TWizard::CancelButtonClick()
{
    SetFormModalResult(FForm, mrCancel);
}

void TWizard::UpdateButtons()
{
    // Drops deleted pages, so that an empty history really means there is no page to return to.
    std::erase(FHistory, QPointer<TWizardPage>());
    const bool hasNext = FActivePage && FActivePage->NextPage();
    TWizardButtonState back{!FHistory.empty(), true};
    TWizardButtonState next{true, hasNext};
    TWizardButtonState done{true, !hasNext};
    TWizardButtonState cancel;
    if (OnGetButtonsState)
        OnGetButtonsState(this, back, next, done, cancel);
    // There is nothing to go back to, whatever the handler says.
    if (FHistory.empty())
        back.Enabled = false;
    auto apply = [](QPushButton *AButton, const TWizardButtonState &AState) {
        if (!AButton)
            return;
        AButton->setEnabled(AState.Enabled);
        AButton->setVisible(AState.Visible);
    };
    apply(FBackButton, back);
    apply(FNextButton, next);
    apply(FDoneButton, done);
    apply(FCancelButton, cancel);
    FCancelAnswersEscape = FActivePage && FActivePage == FStartPage;
}

bool TWizard::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched != FForm || AEvent->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(AEvent);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return false;
    // Escape cancels on the start page only.
    if (FCancelAnswersEscape && FCancelButton && !FCancelButton->isHidden() &&
        FCancelButton->isEnabled())
        CancelButtonClick();
    // Swallowed even when nothing was cancelled: passed on, a plain Escape would reach the form's
    // own handling, and a QDialog would close on it.
    return true;
}

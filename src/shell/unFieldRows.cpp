/*
 * Supplies rows for the wrapper layout: buttons, web links, password edits and expandable groups,
 * with builder functions that create a row and attach it to a container. During layout a row reads
 * the shared cursor, positions its widgets and moves the cursor past them, so the next row depends
 * on what this one leaves there. Button clicks arrive through callbacks that hold the wrap's
 * pointer, which the destructors detach. An expander lays out its children inside its own panel
 * and has the wrapper render again when it opens or closes. The last functions open the groups
 * that contain filled-in fields.
 */
#include "unFieldRows.h"

#include "controls/widgets/baComEdit.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baUserButtons.h"
#include "controls/layout/baWrapper.h"
#include "unGlobal.h"
#include "unPopupForms.h"
#include "unWebLinks.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>

namespace {

// The member pointer selects which of the global painters to read. Without a global object the
// result is null, so rows can still be built, just with no painter.
TPainter *GlobalPainter(TStyledPainter *TGlobal::*APainter)
{
    TGlobal *global = Global();
    return global ? global->*APainter : nullptr;
}

} // namespace

// ------------------------------------------------------------ TCustomButtonWrap

TCustomButtonWrap::TCustomButtonWrap(QWidget *AParent, TWrapOptions AOptions,
                                     const QString &ADescription, const QString &AHint)
    : TCustomWrapWithDescription(AParent, AOptions, ADescription)
{
    FButton = new TUserWinButton(AParent);
    if (AOptions & woButtonNoTabStop)
        FButton->SetTabStop(false);
    FButton->OnClick = [this](QObject *) { Click(); };
    if (!AHint.isEmpty())
        FButton->setToolTip(AHint);
    // Qt leaves a child widget hidden when it is created after its parent was shown, so it is
    // shown explicitly.
    FButton->show();
}

TCustomButtonWrap::~TCustomButtonWrap()
{
    // The callback captures this, and the button belongs to the parent widget, so it can outlive
    // the wrap. Clearing the callback keeps a late click from reaching a destroyed object.
    if (FButton)
        FButton->OnClick = nullptr;
}

int TCustomButtonWrap::GetHeight() const
{
    return FButton ? FButton->height() : 0;
}

int TCustomButtonWrap::GetWidth() const
{
    return FButton ? FButton->width() : 0;
}

QWidget *TCustomButtonWrap::GetControl() const
{
    return FButton;
}

void TCustomButtonWrap::FreeControls()
{
    TCustomWrapWithDescription::FreeControls();
    delete FButton;
}

void TCustomButtonWrap::ApplyEnabled()
{
    TCustomWrapWithDescription::ApplyEnabled();
    // A push button has no read-only look of its own, so read-only disables it as well.
    if (FButton)
        FButton->setEnabled(Enabled() && !ReadOnly());
}

void TCustomButtonWrap::ApplyVisible()
{
    TCustomWrapWithDescription::ApplyVisible();
    if (FButton)
        FButton->setVisible(Visible());
}

void TCustomButtonWrap::Click()
{
    // The base click just reports a change; derived wraps call it first and then run their own
    // OnClick, so change listeners hear of the click before the handler acts.
    NotifyChange();
}

// ------------------------------------------------------------------ TButtonWrap

TButtonWrap::TButtonWrap(QWidget *AParent, TPainter *APainter, const QString &AHint,
                         const QString &ADescription, TWrapOptions AOptions, int AImageIndex,
                         const QString &ACaption)
    : TCustomButtonWrap(AParent, AOptions, ADescription, AHint)
{
    FButton->SetCaption(ACaption);
    FButton->SetImageIndex(AImageIndex);
    FButton->SetOptions(FButton->Options() | boTransparent);
    FButton->SetPainter(APainter ? APainter : GlobalPainter(&TGlobal::StdButtonPainter));
    // Sized after the caption, image, options and painter are set, so that the adjustment sees
    // their final values.
    FButton->AdjustButtonSize();
    FMarginRight = 8;
    FMarginBottom = 16;
}

// The width used at placement, which replaces the one the button has at that moment unless
// woButtonFixedWidth is set. A caption 60 wide gives 100; an image 16 wide at the left or right
// with spacing 4 makes it 120. An image above or below the caption adds nothing, and a negative
// image index means no image.
int TButtonWrap::GetWidth() const
{
    if (!FButton)
        return 0;
    if (FOptions & woButtonFixedWidth)
        return FButton->width();
    // The caption's width and the image with the painter's paddings.
    int width = WrapCaptionWidth(Parent(), FButton->Caption()) + 40;
    if (FButton->ImageIndex() >= 0)
        if (auto *painter = dynamic_cast<TStyledPainter *>(FButton->Painter()))
            if (painter->Layout() == ilLeft || painter->Layout() == ilRight)
                width += painter->ImagesWidth() + painter->Spacing();
    return width;
}

// Centres a button vertically in the current row. Normally it is centred in the part under the
// labels: row 50, labels 16, button 30 gives Y + 16 + 2. If that part is too low and ABelowLabels
// is false, the whole row is used: row 40 leaves 24 under the labels, so the top is Y + 5. In a
// row still lower than the button the offset turns negative, which PlaceButton corrects.
static int ButtonTop(const TWrapCursor &ACursor, int AHeight, bool ABelowLabels)
{
    if (!ABelowLabels && ACursor.RowHeight - ACursor.LabelsHeight < AHeight)
        return ACursor.Y + (ACursor.RowHeight - AHeight) / 2;
    return ACursor.Y + ACursor.LabelsHeight +
           (ACursor.RowHeight - ACursor.LabelsHeight - AHeight) / 2;
}

static void PlaceButton(TCustomButtonWrap *AWrap, TUserWinButton *AButton, int AWidth, int ATop,
                        const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    int left = ACursor.X;
    // Right-aligned buttons leave room for the rows that continue on the same line: right bound
    // 400, continued width 60 and button width 100 put the left edge at 240.
    if (AWrap->Options() & woAlignRight)
        left = ABounds.Right - AWrap->GetContinuedRowWidth() - AWidth;
    // The lower limit keeps the button from rising above the row's top when the row is still
    // empty: height 30 in a row of height 0 would otherwise start at Y - 15.
    AButton->setGeometry(left, qMax(ACursor.Y, ATop), AWidth, AButton->height());
    // QRect::right() is the last pixel inside the rectangle, so one more gives the first free
    // column.
    ACursor.X = AButton->geometry().right() + 1;
    ACursor.RowHeight = qMax(ACursor.RowHeight, AButton->height());
    ACursor.GapRight = AWrap->MarginRight();
    // The bottom gap is the largest in the row, while the right gap above simply belongs to the
    // last control placed.
    ACursor.GapBottom = qMax(ACursor.GapBottom, AWrap->MarginBottom());
}

void TButtonWrap::PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    if (!FButton)
        return;
    PlaceButton(this, FButton, GetWidth(), ButtonTop(ACursor, FButton->height(), false), ABounds,
                ACursor);
    PlaceDescription(ABounds, ACursor);
}

void TButtonWrap::Click()
{
    TCustomButtonWrap::Click();
    if (OnClick)
        OnClick(FButton);
}

// --------------------------------------------------------------- THyperlinkWrap

THyperlinkWrap::THyperlinkWrap(QWidget *AParent, const QString &AHint,
                               const QString &ADescription, TWrapOptions AOptions,
                               const QString &ACaption, const QString &AWebLink)
    : TCustomButtonWrap(AParent, AOptions, ADescription, AHint.isEmpty() ? AWebLink : AHint)
{
    // The address stands in for a missing caption, as it does for a missing hint in the
    // initialiser above.
    FButton->SetCaption(ACaption.isEmpty() ? AWebLink : ACaption);
    FButton->SetOptions(FButton->Options() | boAutoWidth | boAutoHeight | boTransparent);
    FButton->SetPainter(GlobalPainter(&TGlobal::WebLinkPainter));
    FButton->AdjustButtonSize();
    FMarginRight = 12;
    FMarginBottom = 4;
}

void THyperlinkWrap::PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    if (!FButton)
        return;
    PlaceButton(this, FButton, FButton->width(), ButtonTop(ACursor, FButton->height(), true),
                ABounds, ACursor);
    PlaceDescription(ABounds, ACursor);
}

void THyperlinkWrap::Click()
{
    TCustomButtonWrap::Click();
    // A handler replaces opening the link. Without one the tooltip serves as the address;
    // AddHyperlink passes no hint, so there the tooltip is the link itself.
    if (OnClick)
        OnClick(FButton);
    else if (FButton)
        OpenWebLink(FButton->toolTip());
}

// ---------------------------------------------------------------- TPasswordWrap

TPasswordWrap::TPasswordWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
                             const QString &ADescription)
    : TEditWrap(AParent, AOptions, APreLabel, {}, ADescription)
{
    TComEdit *edit = Edit();
    edit->SetOptions(edit->Options() | eoImageRight);
    if (TGlobal *global = Global())
        edit->SetImages(global->iml16());
    edit->SetImageIndex(HiddenImage);
    edit->setEchoMode(QLineEdit::Password);
    // The image index is the sole record of whether the password shows, so a click on the image
    // just inverts what PasswordShowing reads from it.
    edit->OnImageClick = [this](TCustomComEdit *) { SetPasswordShowing(!PasswordShowing()); };
}

TPasswordWrap::~TPasswordWrap()
{
    if (Edit())
        Edit()->OnImageClick = nullptr;
}

bool TPasswordWrap::PasswordShowing() const
{
    return Edit() && Edit()->ImageIndex() == ShownImage;
}

void TPasswordWrap::SetPasswordShowing(bool AValue)
{
    // Setting the current state again does nothing, so OnPasswordShowingChange fires on real
    // changes only. Image and echo mode must change together, as the state is read from the image
    // alone.
    if (!Edit() || AValue == PasswordShowing())
        return;
    Edit()->SetImageIndex(AValue ? ShownImage : HiddenImage);
    Edit()->setEchoMode(AValue ? QLineEdit::Normal : QLineEdit::Password);
    if (OnPasswordShowingChange)
        OnPasswordShowingChange(Edit());
}

// ------------------------------------------------------------------ TExpandWrap

TExpandWrap::TExpandWrap(QWidget *AParent, const QString &ACaption, TWrapOptions AOptions)
    : TCustomWrapContainer(AParent, AOptions)
{
    FButton = new TUserWinButton(AParent);
    FButton->SetCaption(ACaption);
    FButton->SetOptions(boAutoWidth | boAutoHeight | boTransparent);
    FButton->SetPainter(GlobalPainter(&TGlobal::ExpandPainter));
    FButton->AdjustButtonSize();
    FButton->OnClick = [this](QObject *) { ExpanderClick(); };
    FButton->show();
    // The panel starts hidden to match FExpanded being false; ApplyVisible shows it later.
    FPanel = new QWidget(AParent);
    FPanel->setAutoFillBackground(false);
    FPanel->hide();
    FMarginRight = 16;
    FMarginBottom = 16;
}

TExpandWrap::~TExpandWrap()
{
    if (FButton)
        FButton->OnClick = nullptr;
}

void TExpandWrap::ExpanderClick()
{
    SetExpanded(!FExpanded);
    // Focus moves just when a click opens the group, not when SetExpanded is called from code. It
    // goes to the first child found that accepts Tab, is enabled and is not hidden within the
    // panel.
    if (!FExpanded || !FPanel)
        return;
    const QList<QWidget *> children = FPanel->findChildren<QWidget *>();
    for (QWidget *child : children)
        if (child->focusPolicy() & Qt::TabFocus && child->isVisibleTo(FPanel) &&
            child->isEnabled()) {
            child->setFocus();
            break;
        }
}

void TExpandWrap::SetExpanded(bool AValue)
{
    if (FExpanded == AValue)
        return;
    FExpanded = AValue;
    // Visibility is settled before rendering, because the new layout has to give the panel its
    // space or take it back from the rows below.
    ApplyVisible();
    if (TWrapper *wrapper = GetWrapper())
        wrapper->Render();
}

int TExpandWrap::GetHeight() const
{
    // Reports the button alone, even when expanded; the panel's height enters the row in
    // PlaceControls.
    return FButton ? FButton->height() : 0;
}

int TExpandWrap::GetWidth() const
{
    return FButton ? FButton->width() : 0;
}

void TExpandWrap::FreeControls()
{
    TCustomWrapContainer::FreeControls();
    delete FPanel;
    delete FButton;
}

void TExpandWrap::ApplyEnabled()
{
    TCustomWrapContainer::ApplyEnabled();
    if (FButton)
        FButton->setEnabled(Enabled() && !ReadOnly());
}

void TExpandWrap::ApplyVisible()
{
    // With woHideExpanderOnExpand an open group has no button left to click, so closing it again
    // takes a call to SetExpanded(false).
    const bool hideExpander = FExpanded && (FOptions & woHideExpanderOnExpand);
    if (FButton)
        FButton->setVisible(Visible() && !hideExpander);
    if (FPanel)
        FPanel->setVisible(Visible() && FExpanded);
}

void TExpandWrap::PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    if (!FButton || !FPanel)
        return;
    const bool expanderShown = !(FExpanded && (FOptions & woHideExpanderOnExpand));
    const int top = ButtonTop(ACursor, FButton->height(), true);
    if (expanderShown)
        FButton->move(ACursor.X, top);
    if (FExpanded) {
        // The gap of 12 between button and panel is counted again in the row height below; the two
        // must stay equal. With top 100 and a button 24 high the panel starts at 136, and content
        // 80 high makes the row 24 + 80 + 12 = 116.
        const int panelTop = expanderShown ? top + FButton->height() + 12 : top;
        const int width = ABounds.Right - GetContinuedRowWidth() - ACursor.X;
        FPanel->setGeometry(ACursor.X, panelTop, qMax(0, width), qMax(1, FPanel->height()));
        TWrapCursor inner;
        // Children are arranged in the panel's own coordinates, after its width is set, since the
        // width decides how they wrap. The panel's height then follows from where the inner cursor
        // ends.
        ArrangeChildren({0, 0, FPanel->width(), FPanel->height()}, inner);
        FPanel->resize(FPanel->width(), inner.Y + inner.RowHeight);
        ACursor.X = FPanel->geometry().right() + 1;
        ACursor.RowHeight =
            expanderShown
                ? qMax(ACursor.RowHeight, FButton->height() + FPanel->height() + 12)
                : qMax(ACursor.RowHeight, FPanel->height());
    } else {
        ACursor.X = FButton->geometry().right() + 1;
        ACursor.RowHeight = qMax(ACursor.RowHeight, FButton->height());
    }
    ACursor.GapRight = FMarginRight;
    ACursor.GapBottom = qMax(ACursor.GapBottom, FMarginBottom);
}

// --------------------------------------------------------------------- builders

TButtonWrap *AddButton(TCustomWrapContainer *AContainer, const QString &ACaption, int AImageIndex,
                       TPainter *APainter, const QString &AHint, const QString &ADescription,
                       TWrapOptions AOptions, TNotifyEvent AOnClick)
{
    auto *wrap = new TButtonWrap(AContainer->GetParentControl(), APainter, AHint, ADescription,
                                 AOptions, AImageIndex, ACaption);
    wrap->SetLocation(AContainer, nullptr);
    wrap->OnClick = std::move(AOnClick);
    return wrap;
}

TButtonWrap *AddLargeButton(TCustomWrapContainer *AContainer, const QString &ACaption,
                            int AImageIndex, TPainter *APainter, const QString &AHint,
                            const QString &ADescription, TWrapOptions AOptions,
                            TNotifyEvent AOnClick)
{
    // The large painter is chosen here because AddButton would replace a null painter with the
    // standard one.
    TButtonWrap *wrap = AddButton(
        AContainer, ACaption, AImageIndex,
        APainter ? APainter : GlobalPainter(&TGlobal::LargeButtonPainter), AHint, ADescription,
        AOptions, std::move(AOnClick));
    // This replaces the whole option set made by the constructor, so the size has to be adjusted
    // once more.
    wrap->Button()->SetOptions(boAutoWidth | boAutoHeight | boTransparent);
    wrap->Button()->AdjustButtonSize();
    return wrap;
}

THyperlinkWrap *AddHyperlink(TCustomWrapContainer *AContainer, const QString &AWebLink,
                             const QString &ACaption, const QString &ADescription,
                             TWrapOptions AOptions, TNotifyEvent AOnClick)
{
    auto *wrap = new THyperlinkWrap(AContainer->GetParentControl(), {}, ADescription, AOptions,
                                    ACaption, AWebLink);
    wrap->SetLocation(AContainer, nullptr);
    wrap->OnClick = std::move(AOnClick);
    return wrap;
}

TPasswordWrap *AddPassword(TCustomWrapContainer *AContainer, const QString &APreLabel,
                           TWrapOptions AOptions, const QString &ADescription)
{
    auto *wrap = new TPasswordWrap(AContainer->GetParentControl(), AOptions, APreLabel,
                                   ADescription);
    wrap->SetLocation(AContainer, nullptr);
    return wrap;
}

TEditWrap *AddDateEdit(TCustomWrapContainer *AContainer, const QString &APreLabel,
                       TWrapOptions AOptions, const QString &ADescription)
{
    TEditWrap *wrap = AContainer->AddEdit(APreLabel, AOptions, {}, ADescription);
    wrap->SetWidth(150);
    SetupDateEdit(wrap->Edit());
    return wrap;
}

TEditWrap *AddTimeEdit(TCustomWrapContainer *AContainer, const QString &APreLabel,
                       TWrapOptions AOptions, const QString &ADescription)
{
    TEditWrap *wrap = AContainer->AddEdit(APreLabel, AOptions, {}, ADescription);
    wrap->SetWidth(70);
    SetupHourEdit(wrap->Edit());
    return wrap;
}

TExpandWrap *AddExpand(TCustomWrapContainer *AContainer, const QString &ACaption,
                       TWrapOptions AOptions)
{
    auto *wrap = new TExpandWrap(AContainer->GetParentControl(), ACaption, AOptions);
    wrap->SetLocation(AContainer, nullptr);
    return wrap;
}

TLabelWrap *AddHeaderLabel(TCustomWrapContainer *AContainer, const QString &ACaption,
                           TWrapOptions AOptions)
{
    // Full width is added to whatever options the caller gives.
    TLabelWrap *wrap = AContainer->AddLabel(ACaption, AOptions | woWidthFull);
    if (wrap->Label())
        SetHeaderLabelFont(wrap->Label());
    wrap->SetMarginBottom(12);
    return wrap;
}

TButtonWrap *AddCopyButton(TCustomWrapContainer *AContainer, TLabelWrap *ALabel,
                           TWrapOptions AOptions)
{
    // The fixed-width option makes TButtonWrap::GetWidth return the 18 pixels set below; otherwise
    // it would reserve the caption width plus 40 even for this empty caption.
    TButtonWrap *wrap = AddButton(AContainer, {}, 81, GlobalPainter(&TGlobal::SmallButtonPainter),
                                  QStringLiteral("Копировать"), {}, AOptions | woButtonFixedWidth,
                                  {});
    wrap->SetMarginBottom(0);
    wrap->Button()->setFixedSize(18, 18);
    // The label's text is read at the click, so later changes are copied too. The pointer is kept
    // as is, so the label wrap must live as long as the button can be clicked; a null label makes
    // the click do nothing.
    wrap->OnClick = [ALabel](QObject *) {
        if (ALabel && ALabel->Label())
            QApplication::clipboard()->setText(ALabel->Label()->text());
    };
    return wrap;
}

bool WrapHasValue(TCustomWrap *AWrap)
{
    if (auto *check = dynamic_cast<TCheckBoxWrap *>(AWrap))
        return check->Checked();
    if (auto *edit = dynamic_cast<TEditWrap *>(AWrap)) {
        // A masked edit can hold the mask's separators while nothing was typed, so a digit is what
        // counts as input: "  .  .    " is empty, "05.  .    " is not.
        if (!edit->EditMask().isEmpty())
            return ContainsDigit(edit->Value());
        return !edit->Value().isEmpty();
    }
    if (auto *memo = dynamic_cast<TMemoWrap *>(AWrap))
        return !memo->Value().isEmpty();
    if (auto *color = dynamic_cast<TColorBoxWrap *>(AWrap))
        return color->Value() != clNone;
    // Null and other kinds of row, such as labels and buttons, count as having no value.
    return false;
}

void ExpandGroupsWithValues(TCustomWrapContainer *AContainer)
{
    // The walk goes on through the node tree and stops at the first node outside AContainer, so
    // later siblings of the container are not touched.
    for (TNode *node = AContainer->FirstSub(); node && AContainer->IsOwnerOf(node);
         node = node->NextAbsolute()) {
        auto *wrap = dynamic_cast<TCustomWrap *>(node);
        if (!wrap || !WrapHasValue(wrap))
            continue;
        // Opens the expanders between the field and AContainer, so a value in a group nested in
        // another opens both. AContainer itself is left as it is, and groups without values are
        // not closed. Reaching an open group again costs no extra render, as SetExpanded returns
        // early.
        for (TNode *owner = wrap->Owner(); owner && owner != AContainer; owner = owner->Owner())
            if (auto *group = dynamic_cast<TExpandWrap *>(owner))
                group->SetExpanded(true);
    }
}

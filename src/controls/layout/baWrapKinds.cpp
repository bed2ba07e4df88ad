/*
 * Builds the labels, plain controls, panels, images, spacers, buttons, check boxes and radio
 * buttons of a row layout, and moves and sizes them when the layout runs. The container's Add
 * functions create a wrap on the parent control and hand it to Append. During layout one
 * TWrapCursor passes from wrap to wrap through PlaceControls: each takes its place at the cursor
 * and then moves X, the row height and the gaps on for the next. Kinds with a description place
 * their control first and the description after it, because the description starts below the row
 * height reached so far. User input comes back through Changed, which first notifies and then
 * calls the wrap's own event. The widget pointers are tested before use, since a wrap can remain
 * after FreeControls has deleted its widget.
 */
#include "controls/layout/baWrapKinds.h"

#include "controls/paint/baCanvas.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baPlatform.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

// Measures with the font of the parent's window, not the parent's own font, and with the default
// font when there is no parent. The accelerator marks are stripped first so that they do not add
// to the width.
int WrapCaptionWidth(QWidget *AParent, const QString &ACaption)
{
    const QFont font = AParent ? AParent->window()->font() : QFont();
    return QFontMetrics(font).horizontalAdvance(StripAccelerators(ACaption));
}

// Follows Qt's focus chain, so the result is the first control in tab order, not in creation
// order. Null when the container is null or has no descendant that takes focus by Tab.
QWidget *FirstTabControl(QWidget *AContainer)
{
    if (!AContainer)
        return nullptr;
    // The focus chain is a ring through the whole window, so coming back to the container means
    // that every widget has been seen.
    for (QWidget *w = AContainer->nextInFocusChain(); w && w != AContainer;
         w = w->nextInFocusChain()) {
        // The chain also runs through widgets outside the container; those are passed over, not
        // taken as the end.
        if (!AContainer->isAncestorOf(w))
            continue;
        if (w->focusPolicy() & Qt::TabFocus)
            return w;
    }
    return nullptr;
}

QLabel *NewWrapLabel(QWidget *AParent, const QString &ACaption)
{
    auto *label = new QLabel(ACaption, AParent);
    // Plain text keeps a caption that contains tags from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->adjustSize();
    label->show();
    return label;
}

// The height a word-wrapped label needs at its width.
static int WrappedLabelHeight(QLabel *ALabel)
{
    // The label's width must be set before this call. Qt returns a negative height when the label
    // has no height for width, for example without word wrap, and the size hint is used then.
    const int h = ALabel->heightForWidth(ALabel->width());
    return h >= 0 ? h : ALabel->sizeHint().height();
}

// Moves the cursor past a placed item. Row height and bottom gap only grow, so the tallest item
// decides: heights 25, 40 and 17 leave 40. X and the right gap are replaced, as they concern just
// the item placed last.
static void AdvanceCursor(TWrapCursor &ACursor, int ARight, int AHeight, const TCustomWrap &AWrap)
{
    ACursor.X = ARight;
    ACursor.RowHeight = std::max(ACursor.RowHeight, AHeight);
    ACursor.GapRight = AWrap.MarginRight();
    ACursor.GapBottom = std::max(ACursor.GapBottom, AWrap.MarginBottom());
}

// ------------------------------------------------------------------ TLabelWrap

TLabelWrap::TLabelWrap(QWidget *AParent, const QString &ACaption, TWrapOptions AOptions)
    : TCustomWrap(AParent, AOptions)
{
    FLabel = NewWrapLabel(AParent, ACaption);
    // A full-width label gets its width from the row and wraps its text. Any other label keeps the
    // size of its text on one line and a smaller bottom margin.
    if (AOptions & woWidthFull) {
        FLabel->setWordWrap(true);
        FMarginRight = 8;
        FMarginBottom = 16;
    } else {
        FMarginRight = 8;
        FMarginBottom = 4;
    }
}

QString TLabelWrap::LabelCaption() const
{
    return FLabel ? FLabel->text() : QString();
}

void TLabelWrap::SetLabelCaption(const QString &AValue)
{
    if (!FLabel)
        return;
    FLabel->setText(AValue);
    // A full-width label keeps its old size here; its height for the new text is worked out in the
    // next PlaceControls.
    if (!(FOptions & woWidthFull))
        FLabel->adjustSize();
}

// The colour is remembered even when the label is gone. clWindowText stands for the normal colour
// and removes the label's own palette instead of setting a fixed colour.
void TLabelWrap::SetLabelFontColor(TColor AValue)
{
    FFontColor = AValue;
    if (!FLabel)
        return;
    QPalette palette = FLabel->palette();
    if (AValue == clWindowText) {
        // An empty palette sets no colours of its own, so the label follows its parent and the
        // system theme again.
        FLabel->setPalette(QPalette());
        return;
    }
    palette.setColor(QPalette::WindowText, ToQColor(AValue));
    FLabel->setPalette(palette);
}

int TLabelWrap::GetHeight() const
{
    // The real height depends on a width known only at placement, so a full-width label reports a
    // fixed 40 here, while PlaceControls gives it the height its text needs.
    if (FOptions & woWidthFull)
        return 40;
    return FLabel ? FLabel->height() : 0;
}

int TLabelWrap::GetWidth() const
{
    return FLabel ? FLabel->width() : 0;
}

void TLabelWrap::FreeControls()
{
    TCustomWrap::FreeControls();
    delete FLabel;
}

void TLabelWrap::PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    if (!FLabel)
        return;
    if (FOptions & woWidthFull) {
        // Fills the row from the cursor to the right bound, less the width GetContinuedRowWidth
        // reports. With Right 600, a continued width of 100 and X 20 the label is 480 wide; a
        // negative result becomes 0.
        const int width = ABounds.Right - GetContinuedRowWidth() - ACursor.X;
        FLabel->setGeometry(ACursor.X, ACursor.Y, std::max(width, 0), 40);
        // The width has just been set, so the height can now be measured for it; the 40 above is
        // only provisional.
        FLabel->resize(FLabel->width(), WrappedLabelHeight(FLabel));
        AdvanceCursor(ACursor, ACursor.X + FLabel->width(), FLabel->height(), *this);
        return;
    }
    FLabel->setGeometry(
        PlacePlain(ABounds, ACursor, FLabel->size(), woAlignRight, 0, woTopIndentLabelsHeight));
}

void TLabelWrap::ApplyEnabled()
{
    if (FLabel)
        FLabel->setEnabled(Enabled());
}

void TLabelWrap::ApplyVisible()
{
    if (FLabel)
        FLabel->setVisible(Visible());
}

TLabelWrap *TCustomWrapContainer::AddLabel(const QString &ACaption, TWrapOptions AOptions)
{
    return Append(new TLabelWrap(GetParentControl(), ACaption, AOptions));
}

TLabelWrap *TCustomWrapContainer::AddTitle(const QString &ACaption, TWrapOptions AOptions)
{
    // The label is already in the container here; font, size and margin are changed afterwards,
    // before a later layout reads them.
    TLabelWrap *wrap = AddLabel(ACaption, AOptions);
    // The system's title font at twice the general size; a title wider than
    // the row wraps (full width) rather than being clipped.
    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    // pointSize is -1 for a font defined in pixels, so 9 stands in and the title becomes 18
    // points. A general font of 10 points gives 20.
    font.setPointSize(2 * (general.pointSize() > 0 ? general.pointSize() : 9));
    font.setWeight(QFont::Light);
    wrap->Label()->setFont(font);
    wrap->Label()->setWordWrap(true);
    // The label was sized for the ordinary font when it was created and has to be measured again
    // with the title font.
    if (!(AOptions & woWidthFull))
        wrap->Label()->adjustSize();
    wrap->SetMarginBottom(12);
    return wrap;
}

// ---------------------------------------------------------------- TControlWrap

TControlWrap::TControlWrap(QWidget *AParent, QWidget *AControl, TWrapOptions AOptions)
    : TCustomWrap(AParent, AOptions), FControl(AControl)
{
    // A null control is accepted: the wrap then measures 0 by 0 and PlaceControls leaves the
    // cursor alone.
    if (!AControl)
        return;
    // A raised frame loses its border and lies flat in the layout; frames with another shadow keep
    // their shape.
    if (auto *frame = qobject_cast<QFrame *>(AControl);
        frame && frame->frameShadow() == QFrame::Raised)
        frame->setFrameShape(QFrame::NoFrame);
    AControl->setParent(AParent);
    // Qt hides a widget when its parent is set, so it must be shown again after the move.
    AControl->show();
}

int TControlWrap::GetHeight() const
{
    return FControl ? FControl->height() : 0;
}

int TControlWrap::GetWidth() const
{
    return FControl ? FControl->width() : 0;
}

void TControlWrap::PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    if (!FControl)
        return;
    // The control's current size is the starting point and its minimum height goes along as the
    // lower limit for the placement.
    FControl->setGeometry(
        PlacePlain(ABounds, ACursor, FControl->size(),
                   woTopIndentLabelsHeight | woHeightFull | woWidthFull | woAlignRight,
                   FControl->minimumHeight()));
}

void TControlWrap::ApplyEnabled()
{
    if (FControl)
        FControl->setEnabled(Enabled());
}

void TControlWrap::ApplyVisible()
{
    if (FControl)
        FControl->setVisible(Visible());
}

TControlWrap *TCustomWrapContainer::AddControl(QWidget *AControl, TWrapOptions AOptions)
{
    return Append(new TControlWrap(GetParentControl(), AControl, AOptions));
}

// ------------------------------------------------------------------ TPanelWrap

TPanelWrap::TPanelWrap(QWidget *AParent, int AWidth, int AHeight, TWrapOptions AOptions)
    : TCustomWrap(AParent, AOptions)
{
    FPanel = new QWidget(AParent);
    FPanel->resize(AWidth, AHeight);
    FPanel->show();
    FMarginRight = 12;
    FMarginBottom = 4;
}

int TPanelWrap::GetHeight() const
{
    return FPanel ? FPanel->height() : 0;
}

int TPanelWrap::GetWidth() const
{
    return FPanel ? FPanel->width() : 0;
}

// The panel itself is not the answer: focus belongs to its first child that can be reached by Tab,
// and the result is null while there is none.
QWidget *TPanelWrap::GetControl() const
{
    return FirstTabControl(FPanel);
}

void TPanelWrap::FreeControls()
{
    TCustomWrap::FreeControls();
    // Qt deletes child widgets with their parent, so whatever was put on the panel goes too.
    delete FPanel;
}

void TPanelWrap::PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    if (!FPanel)
        return;
    FPanel->setGeometry(PlacePlain(ABounds, ACursor, FPanel->size(),
                                   woTopIndentLabelsHeight | woHeightFull | woWidthThird |
                                       woWidthHalf | woWidthFull | woAlignRight,
                                   FPanel->minimumHeight()));
}

void TPanelWrap::ApplyVisible()
{
    if (FPanel)
        FPanel->setVisible(Visible());
}

TPanelWrap *TCustomWrapContainer::AddPanel(int AWidth, int AHeight, TWrapOptions AOptions)
{
    return Append(new TPanelWrap(GetParentControl(), AWidth, AHeight, AOptions));
}

// ------------------------------------------------------------------ TImageWrap

TImageWrap::TImageWrap(QWidget *AParent, TWrapOptions AOptions, const QString &AHint)
    : TCustomWrap(AParent, AOptions)
{
    FImage = new QLabel(AParent);
    // Takes no room until SetPicture gives the label the size of its image.
    FImage->resize(0, 0);
    if (!AHint.isEmpty())
        FImage->setToolTip(AHint);
    FImage->show();
    FMarginRight = 8;
    FMarginBottom = 8;
}

// Only this label is resized. Its neighbours stay where they are until PlaceControls runs again
// and reads the new size.
void TImageWrap::SetPicture(const QImage &AImage)
{
    if (!FImage)
        return;
    FImage->setPixmap(QPixmap::fromImage(AImage));
    FImage->resize(AImage.size());
}

int TImageWrap::GetHeight() const
{
    return FImage ? FImage->height() : 0;
}

int TImageWrap::GetWidth() const
{
    return FImage ? FImage->width() : 0;
}

void TImageWrap::FreeControls()
{
    TCustomWrap::FreeControls();
    delete FImage;
}

void TImageWrap::PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    if (FImage)
        FImage->setGeometry(
            PlacePlain(ABounds, ACursor, FImage->size(), woTopIndentLabelsHeight | woAlignRight));
}

void TImageWrap::ApplyVisible()
{
    if (FImage)
        FImage->setVisible(Visible());
}

// ------------------------------------------------------------- TImageIndexWrap

class TImageIndexWrap::TPaintBox : public QWidget
{
public:
    TPaintBox(QWidget *AParent, TImageIndexWrap *AWrap) : QWidget(AParent), FWrap(AWrap) {}
    TImageIndexWrap *FWrap;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Nothing is drawn once FreeControls has cut the link to the wrap or when there is no
        // image list.
        if (!FWrap || !FWrap->FImageList)
            return;
        QPainter painter(this);
        // The box's own enabled state is passed on, which is how ApplyEnabled changes the look of
        // the image.
        FWrap->FImageList->Draw(painter, 0, 0, FWrap->FImageIndex, false, isEnabled());
    }
};

TImageIndexWrap::TImageIndexWrap(QWidget *AParent, TImageList *AImageList, int AImageIndex,
                                 TWrapOptions AOptions, const QString &AHint)
    : TCustomWrap(AParent, AOptions), FImageList(AImageList), FImageIndex(AImageIndex)
{
    auto *box = new TPaintBox(AParent, this);
    if (AImageList)
        box->resize(AImageList->Width(), AImageList->Height());
    if (!AHint.isEmpty())
        box->setToolTip(AHint);
    box->show();
    FPaintBox = box;
    FMarginRight = 4;
    FMarginBottom = 4;
}

void TImageIndexWrap::SetImageIndex(int AValue)
{
    if (FImageIndex == AValue)
        return;
    FImageIndex = AValue;
    // The box keeps its size, so a repaint is enough and no new layout is needed.
    if (FPaintBox)
        FPaintBox->update();
}

int TImageIndexWrap::GetHeight() const
{
    return FPaintBox ? FPaintBox->height() : 0;
}

int TImageIndexWrap::GetWidth() const
{
    return FPaintBox ? FPaintBox->width() : 0;
}

void TImageIndexWrap::FreeControls()
{
    TCustomWrap::FreeControls();
    if (FPaintBox)
        static_cast<TPaintBox *>(FPaintBox.data())->FWrap = nullptr;
    delete FPaintBox;
}

void TImageIndexWrap::PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    if (FPaintBox)
        FPaintBox->setGeometry(PlacePlain(ABounds, ACursor, FPaintBox->size(),
                                          woTopIndentLabelsHeight | woAlignRight));
}

void TImageIndexWrap::ApplyEnabled()
{
    if (FPaintBox)
        FPaintBox->setEnabled(Enabled());
}

void TImageIndexWrap::ApplyVisible()
{
    if (FPaintBox)
        FPaintBox->setVisible(Visible());
}

TImageIndexWrap *TCustomWrapContainer::AddImageIndex(TImageList *AImageList, int AImageIndex,
                                                     TWrapOptions AOptions, const QString &AHint)
{
    return Append(
        new TImageIndexWrap(GetParentControl(), AImageList, AImageIndex, AOptions, AHint));
}

// ------------------------------------------------------------------ TSpaceWrap

void TSpaceWrap::PlaceControls(const TWrapBounds &, TWrapCursor &ACursor)
{
    // Moves X by the bare width: from X 100 a space of 20 leads to 120. The gaps left by the item
    // before it stay as they are, since a space adds no margins of its own.
    ACursor.X += FWidth;
    ACursor.RowHeight = std::max(ACursor.RowHeight, FHeight);
}

TSpaceWrap *TCustomWrapContainer::AddSpace(int AWidth, int AHeight, TWrapOptions AOptions)
{
    auto *wrap = new TSpaceWrap(GetParentControl(), AOptions);
    wrap->SetWidth(AWidth);
    wrap->SetHeight(AHeight);
    return Append(wrap);
}

// -------------------------------------------------- TCustomWrapWithDescription

TCustomWrapWithDescription::TCustomWrapWithDescription(QWidget *AParent, TWrapOptions AOptions,
                                                       const QString &ADescriptionLabel)
    : TCustomWrap(AParent, AOptions)
{
    // Without a text no label is created, and the description steps of all the derived kinds then
    // do nothing.
    if (ADescriptionLabel.isEmpty())
        return;
    FDescriptionLabel = NewWrapLabel(AParent, ADescriptionLabel);
    FDescriptionLabel->setWordWrap(true);
}

void TCustomWrapWithDescription::FreeControls()
{
    TCustomWrap::FreeControls();
    delete FDescriptionLabel;
}

void TCustomWrapWithDescription::ApplyEnabled()
{
    if (FDescriptionLabel)
        FDescriptionLabel->setEnabled(Enabled());
}

void TCustomWrapWithDescription::ApplyVisible()
{
    if (FDescriptionLabel)
        FDescriptionLabel->setVisible(Visible());
}

// Call this after the control itself has been placed, because the top of the description is taken
// from the cursor's row height. The description counts as part of the same row and makes it
// taller.
void TCustomWrapWithDescription::PlaceDescription(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    if (!FDescriptionLabel)
        return;
    // The indent is measured from the left bound of the layout, not from the control, so
    // descriptions line up even when a control stands further right.
    const int left = ABounds.Left + 32;
    const int width = std::max(ABounds.Right - GetContinuedRowWidth() - left, 0);
    // With Y 100 and a row height of 25 the label starts at 133. The height of 10 is provisional
    // until the text is measured at this width.
    FDescriptionLabel->setGeometry(left, ACursor.Y + ACursor.RowHeight + 8, width, 10);
    FDescriptionLabel->resize(width, WrappedLabelHeight(FDescriptionLabel));
    const QRect r = FDescriptionLabel->geometry();
    ACursor.X = r.x() + r.width();
    // Stretches the row down to the end of the description: a label from 133 to 163 in a row at Y
    // 100 gives a row height of 63.
    ACursor.RowHeight = r.y() + r.height() - ACursor.Y;
    ACursor.GapRight = FMarginRight;
    ACursor.GapBottom = std::max(ACursor.GapBottom, 22);
}

// Common route for the user events of the derived kinds. NotifyChange runs before the handler, so
// if it throws, the handler is not called. The wrap itself is passed as the sender.
void TCustomWrapWithDescription::Changed(const TWrapEvent &AEvent)
{
    // Called from the controls' signals: an error goes to the application's
    // handler instead of unwinding through the toolkit.
    try {
        NotifyChange();
        if (AEvent)
            AEvent(this);
    } catch (...) {
        ApplicationHandleException();
    }
}

// -------------------------------------------------------------- TStdButtonWrap

TStdButtonWrap::TStdButtonWrap(QWidget *AParent, const QString &ACaption, TWrapOptions AOptions,
                               const QString &ADescriptionLabel, const QString &AHint)
    : TCustomWrapWithDescription(AParent, AOptions, ADescriptionLabel)
{
    FButton = new QPushButton(ACaption, AParent);
    // An auto-default button in a dialog could be pressed by the Enter key while another control
    // is in use.
    FButton->setAutoDefault(false);
    if (!AHint.isEmpty())
        FButton->setToolTip(AHint);
    // At least 89 wide, otherwise the caption plus 32: a caption of 40 gives 89, one of 100 gives
    // 132.
    FButton->resize(std::max(89, WrapCaptionWidth(AParent, ACaption) + 32), 25);
    FButton->show();
    // HandlerContext is the receiver of the connection, so Qt drops the handler, which holds a
    // bare pointer to this wrap, when that object is destroyed.
    QObject::connect(FButton, &QPushButton::clicked, HandlerContext(),
                     [this] { Changed(OnClick); });
    FMarginRight = 8;
    FMarginBottom = 16;
}

QPushButton *TStdButtonWrap::Button() const
{
    return FButton;
}

int TStdButtonWrap::GetHeight() const
{
    return FButton ? FButton->height() : 0;
}

int TStdButtonWrap::GetWidth() const
{
    return FButton ? FButton->width() : 0;
}

QWidget *TStdButtonWrap::GetControl() const
{
    return FButton;
}

void TStdButtonWrap::FreeControls()
{
    TCustomWrapWithDescription::FreeControls();
    delete FButton;
}

void TStdButtonWrap::PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    if (!FButton)
        return;
    FButton->setGeometry(
        PlacePlain(ABounds, ACursor, FButton->size(), woAlignRight, 0, woTopIndentLabelsHeight));
    PlaceDescription(ABounds, ACursor);
}

void TStdButtonWrap::ApplyEnabled()
{
    TCustomWrapWithDescription::ApplyEnabled();
    // Read-only disables the button as well, while the description follows Enabled alone and stays
    // readable.
    if (FButton)
        FButton->setEnabled(Enabled() && !ReadOnly());
}

void TStdButtonWrap::ApplyVisible()
{
    TCustomWrapWithDescription::ApplyVisible();
    if (FButton)
        FButton->setVisible(Visible());
}

TStdButtonWrap *TCustomWrapContainer::AddStdButton(const QString &ACaption,
                                                   const TWrapEvent &AOnClick,
                                                   TWrapOptions AOptions,
                                                   const QString &ADescriptionLabel,
                                                   const QString &AHint)
{
    auto *wrap = Append(
        new TStdButtonWrap(GetParentControl(), ACaption, AOptions, ADescriptionLabel, AHint));
    // The handler is attached after Append, so a click event cannot reach it while the wrap is
    // being added.
    wrap->OnClick = AOnClick;
    return wrap;
}

// ------------------------------------------------------------ TCustomCheckWrap

TCustomCheckWrap::TCustomCheckWrap(QWidget *AParent, QAbstractButton *ABox, TWrapOptions AOptions,
                                   const QString &ADescriptionLabel)
    : TCustomWrapWithDescription(AParent, AOptions, ADescriptionLabel), FBox(ABox)
{
    // FBox is already set by the initialiser list, which GetWidth relies on. The derived
    // constructor has created the box with its caption before this body runs.
    ABox->resize(GetWidth(), std::max(17, ABox->sizeHint().height()));
    ABox->show();
    // toggled also fires when code changes the state, so SetChecked raises OnClick too, but only
    // if the value really differs.
    QObject::connect(ABox, &QAbstractButton::toggled, HandlerContext(),
                     [this] { Changed(OnClick); });
    FMarginRight = 16;
    FMarginBottom = 16;
}

QString TCustomCheckWrap::Caption() const
{
    return FBox ? FBox->text() : QString();
}

void TCustomCheckWrap::SetCaption(const QString &AValue)
{
    if (!FBox)
        return;
    FBox->setText(AValue);
    // The width follows the new caption at once; other controls in the row move only at the next
    // layout.
    FBox->resize(GetWidth(), FBox->height());
}

bool TCustomCheckWrap::Checked() const
{
    return FBox && FBox->isChecked();
}

void TCustomCheckWrap::SetChecked(bool AValue)
{
    if (FBox)
        FBox->setChecked(AValue);
}

int TCustomCheckWrap::GetHeight() const
{
    return FBox ? FBox->height() : 0;
}

int TCustomCheckWrap::GetWidth() const
{
    if (!FBox)
        return 0;
    // Caption, a square for the check mark as high as the box, and 30 for spacing: a caption of 80
    // with a hint height of 20 gives 130.
    return WrapCaptionWidth(Parent(), FBox->text()) + std::max(17, FBox->sizeHint().height()) + 30;
}

QWidget *TCustomCheckWrap::GetControl() const
{
    return FBox;
}

void TCustomCheckWrap::FreeControls()
{
    TCustomWrapWithDescription::FreeControls();
    delete FBox;
}

void TCustomCheckWrap::PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    if (!FBox)
        return;
    // The width is computed from the caption again, not read from the box, so the result of an
    // earlier placement does not carry over.
    FBox->setGeometry(PlacePlain(ABounds, ACursor, QSize(GetWidth(), FBox->height()), woAlignRight,
                                 0, woTopIndentLabelsHeight));
    PlaceDescription(ABounds, ACursor);
}

void TCustomCheckWrap::ApplyEnabled()
{
    TCustomWrapWithDescription::ApplyEnabled();
    if (FBox)
        FBox->setEnabled(Enabled() && !ReadOnly());
}

void TCustomCheckWrap::ApplyVisible()
{
    TCustomWrapWithDescription::ApplyVisible();
    if (FBox)
        FBox->setVisible(Visible());
}

TCheckBoxWrap::TCheckBoxWrap(QWidget *AParent, const QString &ACaption, TWrapOptions AOptions,
                             const QString &ADescriptionLabel)
    : TCustomCheckWrap(AParent, new QCheckBox(ACaption, AParent), AOptions, ADescriptionLabel)
{
}

QCheckBox *TCheckBoxWrap::CheckBox() const
{
    return static_cast<QCheckBox *>(FBox.data());
}

TCheckBoxWrap *TCustomWrapContainer::AddCheckBox(const QString &ACaption, TWrapOptions AOptions,
                                                 const QString &ADescriptionLabel)
{
    return Append(new TCheckBoxWrap(GetParentControl(), ACaption, AOptions, ADescriptionLabel));
}

TRadioButtonWrap::TRadioButtonWrap(QWidget *AParent, const QString &ACaption, TWrapOptions AOptions,
                                   const QString &ADescriptionLabel)
    : TCustomCheckWrap(AParent, new TRadioButtonEx(ACaption, AParent), AOptions, ADescriptionLabel)
{
    // Links the button back to its wrap. The destructor clears this link, because the button
    // belongs to its Qt parent and may live longer than the wrap.
    RadioButton()->FWrap = this;
}

TRadioButtonWrap::~TRadioButtonWrap()
{
    if (TRadioButtonEx *button = RadioButton())
        button->FWrap = nullptr;
}

TRadioButtonEx *TRadioButtonWrap::RadioButton() const
{
    return static_cast<TRadioButtonEx *>(FBox.data());
}

// Qt refuses to uncheck the selected button of an exclusive group, so clearing it needs a detour.
// An equal value returns early and raises no event.
void TRadioButtonWrap::SetChecked(bool AValue)
{
    TRadioButtonEx *button = RadioButton();
    if (!button || button->isChecked() == AValue)
        return;
    if (AValue) {
        button->setChecked(true);
        return;
    }
    // Exclusivity is off just for this one change; it must come back on, or a later click would no
    // longer clear the other buttons.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

TRadioButtonWrap *TCustomWrapContainer::AddRadioButton(const QString &ACaption,
                                                       TWrapOptions AOptions,
                                                       const QString &ADescriptionLabel)
{
    return Append(new TRadioButtonWrap(GetParentControl(), ACaption, AOptions, ADescriptionLabel));
}

// ----------------------------------------------------------- TRadioButtonsWrap

TRadioButtonsWrap::TRadioButtonsWrap(QWidget *AParent, TWrapOptions AOptions,
                                     const QStringList &ACaptions, const TIntegerDynArray &AValues,
                                     int AColumns, const QString &ADescriptionLabel)
    : TCustomWrapWithDescription(AParent, AOptions, ADescriptionLabel)
{
    const int count = int(ACaptions.size());
    // Zero or fewer columns means one row with all the buttons. At least 1 is kept, even without
    // captions, because FColumns is a divisor below and in PlaceControls.
    FColumns = AColumns > 0 ? AColumns : std::max(count, 1);
    // Rounds up so that a partly filled last row counts: 5 captions in 2 columns give 2 + 1 = 3
    // rows.
    FRows = count / FColumns + (count % FColumns ? 1 : 0);
    FPanel = new QWidget(AParent);
    for (int i = 0; i < count; ++i) {
        auto *button = new QRadioButton(ACaptions[i], FPanel);
        FButtons.emplace_back(button);
        // A button without a given value takes its index. Three captions with the values 10 and 20
        // get 10, 20 and 2.
        FValues.append(i < AValues.size() ? AValues[i] : i);
        // Binds find each button's value here.
        button->setProperty("Tag", FValues.last());
        QObject::connect(button, &QRadioButton::toggled, HandlerContext(), [this](bool AChecked) {
            // Choosing another button toggles two of them, one off and one on; only the one
            // switched on reports. FSetting silences both while SetSelectedValue works.
            if (AChecked && !FSetting)
                Changed(OnChange);
        });
    }
    // Both sizes depend on the buttons and the grid, so this comes after the loop.
    FPanel->resize(GetWidth(), GetHeight());
    FPanel->show();
    FMarginRight = 16;
    FMarginBottom = 16;
}

QRadioButton *TRadioButtonsWrap::Button(int AIndex) const
{
    return AIndex >= 0 && AIndex < int(FButtons.size()) ? FButtons[size_t(AIndex)].data() : nullptr;
}

// Returns the value of the checked button, not its index, and -1 when none is checked.
int TRadioButtonsWrap::SelectedValue() const
{
    for (size_t i = 0; i < FButtons.size(); ++i)
        if (FButtons[i] && FButtons[i]->isChecked())
            return FValues[qsizetype(i)];
    return -1;
}

// Checks the button with this value and clears the others; a value that no button has clears the
// whole group. OnChange comes at most once, after all buttons are set: going from 10 to 20 changes
// two buttons but reports one change.
void TRadioButtonsWrap::SetSelectedValue(int AValue)
{
    bool changed = false;
    FSetting = true;
    for (size_t i = 0; i < FButtons.size(); ++i) {
        QRadioButton *button = FButtons[i];
        if (!button)
            continue;
        const bool checked = FValues[qsizetype(i)] == AValue;
        if (button->isChecked() == checked)
            continue;
        // Without this Qt would keep the old button checked, or change others by itself while the
        // loop is still running.
        button->setAutoExclusive(false);
        button->setChecked(checked);
        button->setAutoExclusive(true);
        changed = true;
    }
    FSetting = false;
    if (changed)
        Changed(OnChange);
}

int TRadioButtonsWrap::GetHeight() const
{
    return 30 * FRows;
}

// Adds up each row and returns the widest. Captions of 50 and 70 with a hint height of 20 make 100
// + 20 + 120 = 240.
int TRadioButtonsWrap::GetWidth() const
{
    int widest = 0;
    for (int row = 0; row < FRows; ++row) {
        int width = 0;
        for (int col = 0; col < FColumns; ++col) {
            const size_t i = size_t(row * FColumns + col);
            // The last row may be shorter than the others, and its missing places add nothing.
            if (i >= FButtons.size() || !FButtons[i])
                break;
            if (col > 0)
                width += 20;
            width += WrapCaptionWidth(Parent(), FButtons[i]->text()) +
                     FButtons[i]->sizeHint().height() + 30;
        }
        widest = std::max(widest, width);
    }
    return widest;
}

QWidget *TRadioButtonsWrap::GetControl() const
{
    return FirstTabControl(FPanel);
}

void TRadioButtonsWrap::FreeControls()
{
    TCustomWrapWithDescription::FreeControls();
    // The radio buttons are children of the panel and are deleted with it.
    delete FPanel;
}

void TRadioButtonsWrap::PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    if (!FPanel)
        return;
    // The natural size is computed anew, so a width given to the panel by an earlier layout is not
    // taken as the starting size.
    const QRect r = PlacePlain(ABounds, ACursor, QSize(GetWidth(), GetHeight()),
                               woTopIndentLabelsHeight | woWidthFull | woAlignRight);
    FPanel->setGeometry(r);
    for (size_t i = 0; i < FButtons.size(); ++i) {
        QRadioButton *button = FButtons[i];
        if (!button)
            continue;
        const int col = int(i) % FColumns;
        const int row = int(i) / FColumns;
        const int height = button->sizeHint().height();
        // Columns share the width actually given: 300 in 3 columns puts them at 0, 100 and 200,
        // each button 80 wide. A button 20 high is centred in its 30-high row, so in the second
        // row it starts at 35.
        button->setGeometry(col * r.width() / FColumns, row * 30 + (30 - height) / 2,
                            r.width() / FColumns - 20, height);
    }
    PlaceDescription(ABounds, ACursor);
}

void TRadioButtonsWrap::ApplyEnabled()
{
    TCustomWrapWithDescription::ApplyEnabled();
    // The buttons are switched one by one, not through the panel, and are disabled by read-only
    // too.
    for (QRadioButton *button : FButtons)
        if (button)
            button->setEnabled(Enabled() && !ReadOnly());
}

void TRadioButtonsWrap::ApplyVisible()
{
    TCustomWrapWithDescription::ApplyVisible();
    if (FPanel)
        FPanel->setVisible(Visible());
}

TRadioButtonsWrap *TCustomWrapContainer::AddRadioButtons(const QStringList &ACaptions,
                                                         const TIntegerDynArray &AValues,
                                                         int AColumns, TWrapOptions AOptions,
                                                         const QString &ADescriptionLabel)
{
    return Append(new TRadioButtonsWrap(GetParentControl(), AOptions, ACaptions, AValues, AColumns,
                                        ADescriptionLabel));
}

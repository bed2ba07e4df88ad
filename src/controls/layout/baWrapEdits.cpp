/*
 * Wraps Qt edit controls together with their labels, so that a container can place each such group
 * as one unit in a row. The leaf constructors create the Qt widget on the parent, give it a first
 * size, hand it to SetLabeledControl and then route focus and change signals to the wrap's own
 * events. PlaceControls does the geometry for them all: it starts from the widget's current size,
 * lets the width and height options override it, and moves a cursor shared by the wraps of a row.
 * Accessors read the widget directly, so they return a default once it is gone. The Add methods
 * build a wrap and pass it to Append.
 */
#include "controls/layout/baWrapEdits.h"

#include "controls/widgets/baComEdit.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baTreeViewEx.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTreeWidgetItemIterator>

#include <algorithm>

// A Qt font is sized either in points or in pixels, and the unit not in use reads -1, so the
// increment goes to whichever is positive: 9 points with an increment of 2 becomes 11. The result
// is set on the control itself, so a second call would enlarge it again.
void ApplyWrapFontIncrement(QWidget *AControl)
{
    if (!AControl || WrapFontSizeIncrement == 0)
        return;
    QFont font = AControl->font();
    if (font.pointSize() > 0)
        font.setPointSize(font.pointSize() + WrapFontSizeIncrement);
    else if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() + WrapFontSizeIncrement);
    AControl->setFont(font);
}

namespace
{

// The edit's text without a half of a surrogate pair: the line edit cuts a
// typed, pasted or set text to its maximum length by UTF-16 units, which can
// leave the first half of an emoji. The cursor stays where it was.
void WeKeepWholeChars(QLineEdit *AEdit)
{
    const QString text = AEdit->text();
    // True for a surrogate without its partner. In "a" followed by D83D the unit at 1 is lone
    // because nothing follows it; in "a", D83D, DE00 neither half is, as each finds the other next
    // to it.
    const auto lone = [&](qsizetype i) {
        const QChar c = text[i];
        if (c.isHighSurrogate())
            return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
        if (c.isLowSurrogate())
            return i == 0 || !text[i - 1].isHighSurrogate();
        return false;
    };
    // Look before changing anything: setText would clear the undo history, so whole text, the
    // usual case, must leave the edit untouched.
    qsizetype first = 0;
    while (first < text.size() && !lone(first))
        ++first;
    if (first == text.size())
        return;
    QString whole;
    whole.reserve(text.size());
    // Each dropped unit before the cursor moves it back by one. With four letters, half an emoji
    // and the cursor at 5, unit 4 is dropped and the cursor ends at 4. The comparison uses the old
    // position because the indexes refer to the old text.
    int cursor = AEdit->cursorPosition();
    const int oldCursor = cursor;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!lone(i))
            whole += text[i];
        else if (i < oldCursor)
            --cursor;
    // The change reaches the edit's listeners once, with the whole text.
    const QSignalBlocker blocker(AEdit);
    AEdit->setText(whole);
    AEdit->setCursorPosition(cursor);
}

// Event filter that reports focus changes of the control it is installed on: true on gaining
// focus, false on losing it. It belongs to AOwner and is deleted with it, and Qt then drops the
// filter by itself.
class TFocusWatcher : public QObject
{
public:
    TFocusWatcher(QObject *AOwner, std::function<void(bool)> AOnFocus)
        : QObject(AOwner), FOnFocus(std::move(AOnFocus))
    {
    }

    bool eventFilter(QObject *, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::FocusIn)
            FOnFocus(true);
        else if (AEvent->type() == QEvent::FocusOut)
            FOnFocus(false);
        // The event is only observed; returning true would keep it from the control, which would
        // then miss its own focus handling.
        return false;
    }

private:
    std::function<void(bool)> FOnFocus;
};

} // namespace

// ------------------------------------------------------ TCustomLabeledEditWrap

TCustomLabeledEditWrap::TCustomLabeledEditWrap(QWidget *AParent, TWrapOptions AOptions,
                                               const QString &APreLabel,
                                               const QString &AMeasureLabel,
                                               const QString &ADescriptionLabel)
    : TCustomWrapWithDescription(AParent, AOptions, ADescriptionLabel)
{
    // A label that is not created here stays null, and the caption setters do not create it later.
    // An empty measure label can be forced with woForceMeasureLabel, so that its text can be set
    // afterwards.
    if (!APreLabel.isEmpty() && !(AOptions & woNoPreLabel))
        FPreLabel = NewWrapLabel(AParent, APreLabel);
    if (!AMeasureLabel.isEmpty() || (AOptions & woForceMeasureLabel))
        FMeasureLabel = NewWrapLabel(AParent, AMeasureLabel);
    FMarginRight = 8;
    FMarginBottom = 16;
}

QString TCustomLabeledEditWrap::PreLabelCaption() const
{
    return FPreLabel ? FPreLabel->text() : QString();
}

void TCustomLabeledEditWrap::SetPreLabelCaption(const QString &AValue)
{
    if (!FPreLabel)
        return;
    FPreLabel->setText(AValue);
    // The layout reads the label's actual width and height, so the label must take the size of its
    // new text now. The wraps themselves are not placed again here.
    FPreLabel->adjustSize();
}

QString TCustomLabeledEditWrap::MeasureLabelCaption() const
{
    return FMeasureLabel ? FMeasureLabel->text() : QString();
}

void TCustomLabeledEditWrap::SetMeasureLabelCaption(const QString &AValue)
{
    if (!FMeasureLabel)
        return;
    FMeasureLabel->setText(AValue);
    FMeasureLabel->adjustSize();
}

// Takes the one control the wrap is built around; it must not be null. The derived constructors
// call this before WatchFocus and before connecting change signals. The explicit show is needed
// because Qt leaves a child hidden when it is created on a parent that is already visible.
void TCustomLabeledEditWrap::SetLabeledControl(QWidget *AControl)
{
    FControl = AControl;
    ApplyWrapFontIncrement(AControl);
    AControl->show();
}

QSize TCustomLabeledEditWrap::GetControlSize() const
{
    return FControl ? FControl->size() : QSize();
}

void TCustomLabeledEditWrap::SetControlBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // The width options can yield a negative width in a narrow space: with 30 pixels left and a
    // prefix of 40, a third is (30 - 16) / 3 - 40 = -36. The control then gets width 0.
    if (FControl)
        FControl->setGeometry(ALeft, ATop, std::max(AWidth, 0), std::max(AHeight, 0));
}

// Width taken by a label to the left of the control, including a gap of 6; 0 if the label is
// missing or stands above. The minimum lets controls line up behind labels of different length:
// with a minimum of 100, labels of 60 and 80 both give 106. PlaceControls advances x by the same
// sum, so the two must change together.
int TCustomLabeledEditWrap::PrefixWidth() const
{
    if (!FPreLabel || !(FOptions & woPrefixLabel))
        return 0;
    return std::max(FPreLabelMinWidth, FPreLabel->width()) + 6;
}

int TCustomLabeledEditWrap::MeasureWidth() const
{
    return FMeasureLabel ? FMeasureLabel->width() + 6 : 0;
}

// A label above adds its height and one pixel, while labels beside the control only count if they
// are taller. A control of 22 with a label of 13 gives 36 with the label above and 22 with the
// label as prefix.
int TCustomLabeledEditWrap::GetHeight() const
{
    int height = GetControlSize().height();
    if (FPreLabel) {
        if (FOptions & woPrefixLabel)
            height = std::max(height, FPreLabel->height());
        else
            height += FPreLabel->height() + 1;
    }
    if (FMeasureLabel)
        height = std::max(height, FMeasureLabel->height());
    return height;
}

// The width from the control's current size; the width options are applied only in PlaceControls.
int TCustomLabeledEditWrap::GetWidth() const
{
    return PrefixWidth() + GetControlSize().width() + MeasureWidth();
}

void TCustomLabeledEditWrap::FreeControls()
{
    TCustomWrapWithDescription::FreeControls();
    delete FPreLabel;
    delete FMeasureLabel;
    delete FControl;
}

// Places label, control, measure label and description at the cursor and moves the cursor on.
// RowHeight and LabelsHeight are read as the state of the row so far and vertical centring depends
// on them, so RowHeight must already cover this wrap: with 0, a control of 22 without labels would
// land 11 pixels above the row.
void TCustomLabeledEditWrap::PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    const QSize size = GetControlSize();
    int width = size.width();
    int height = size.height();
    const int prefix = PrefixWidth();
    const int measure = MeasureWidth();
    // Space that the row's continuation needs on the right is kept free, so that full width and
    // right alignment do not run into it.
    const int right = ABounds.Right - GetContinuedRowWidth();
    int x = ACursor.X;
    // Right alignment never moves left of the cursor, so it cannot overlap what is already in the
    // row. With right at 400, a control of 100 and a measure part of 20, x becomes 280, or stays
    // at the cursor if that is further right.
    if (FOptions & woAlignRight)
        x = std::max(ACursor.X, right - (prefix + width + measure));
    int y = ACursor.Y;
    // The share is taken from the space between x and right, and the labels come out of it, so
    // prefix, control and measure label together fill one share. With 400 free, a third is (400 -
    // 16) / 3 = 128, leaving two gaps of 8, and a half is (400 - 8) / 2 = 196. If several options
    // are set, the narrowest wins.
    if (FOptions & woWidthThird)
        width = (right - x - 16) / 3 - prefix - measure;
    else if (FOptions & woWidthHalf)
        width = (right - x - 8) / 2 - prefix - measure;
    else if (FOptions & woWidthFull)
        width = right - x - prefix - measure;
    const bool heightFull = FOptions & woHeightFull;
    const bool labelAbove = FPreLabel && !(FOptions & woPrefixLabel);
    // Without a label of its own the control still starts below the strip that labels above other
    // controls use, so controls of one row line up. Row height 36, labels 14 and control 18 give
    // an offset of 14 + (36 - 14 - 18) / 2 = 16.
    if (!FPreLabel) {
        y = ACursor.Y + ACursor.LabelsHeight;
        if (!heightFull)
            y += (ACursor.RowHeight - ACursor.LabelsHeight - height) / 2;
    } else if (!labelAbove) {
        y = ACursor.Y + ACursor.LabelsHeight +
            (ACursor.RowHeight - ACursor.LabelsHeight - height) / 2;
        FPreLabel->move(x, y + (height - FPreLabel->height()) / 2);
        x += std::max(FPreLabelMinWidth, FPreLabel->width()) + 6;
    } else {
        // The strip grows to the tallest label, and the control goes below the whole strip rather
        // than right under its own label. Row height 36, labels 14 and control 18 put the label at
        // 2 and the control at 16, the same place as a control without a label.
        ACursor.LabelsHeight = std::max(ACursor.LabelsHeight, FPreLabel->height() + 1);
        if (!heightFull)
            y = ACursor.Y + (ACursor.RowHeight - ACursor.LabelsHeight - height) / 2;
        FPreLabel->move(x, y);
        y += ACursor.LabelsHeight;
    }
    // The control reaches down to where the following rows begin, but is at least 48 high even if
    // it then passes the bottom. With bottom 300, 40 for the following rows and y at 100 it gets
    // 160. This has to come after y is final.
    if (heightFull)
        height = std::max(48, ABounds.Bottom - GetFollowingRowsHeight() - y);
    SetControlBounds(x, y, width, height);
    if (FMeasureLabel) {
        FMeasureLabel->move(x + width + 6, y + (height - FMeasureLabel->height()) / 2);
        x = FMeasureLabel->x() + FMeasureLabel->width();
    } else {
        x += width;
    }
    // A caption above may be wider than its control; the next wrap must start after the wider of
    // the two or it would cover the caption.
    if (labelAbove)
        x = std::max(x, FPreLabel->x() + FPreLabel->width());
    // X is left at the right edge without a gap; the gaps are handed over separately in GapRight
    // and GapBottom. RowHeight and GapBottom only grow, so the tallest wrap of the row decides.
    // The description is placed last because it works from this updated cursor.
    ACursor.X = x;
    ACursor.RowHeight = std::max(ACursor.RowHeight, y + height - ACursor.Y);
    ACursor.GapRight = FMarginRight;
    ACursor.GapBottom = std::max(ACursor.GapBottom, FMarginBottom);
    PlaceDescription(ABounds, ACursor);
}

// Handles the labels only. The derived classes set the control, since text controls have a
// read-only mode while lists and combo boxes have to be disabled instead.
void TCustomLabeledEditWrap::ApplyEnabled()
{
    TCustomWrapWithDescription::ApplyEnabled();
    if (FPreLabel)
        FPreLabel->setEnabled(Enabled());
    if (FMeasureLabel)
        FMeasureLabel->setEnabled(Enabled());
}

void TCustomLabeledEditWrap::ApplyVisible()
{
    TCustomWrapWithDescription::ApplyVisible();
    // The casts give the list one element type, as the labels and the control are held by
    // different pointer types. Labels that were not created are skipped.
    for (QWidget *w : {static_cast<QWidget *>(FPreLabel.data()),
                       static_cast<QWidget *>(FMeasureLabel.data()), FControl.data()})
        if (w)
            w->setVisible(Visible());
}

// ------------------------------------------------------------- TCustomEditWrap

TCustomEditWrap::TCustomEditWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
                                 const QString &AMeasureLabel, const QString &ADescriptionLabel)
    : TCustomLabeledEditWrap(AParent, AOptions, APreLabel, AMeasureLabel, ADescriptionLabel)
{
}

void TCustomEditWrap::WatchFocus(QWidget *AControl)
{
    // OnEnter and OnExit are looked up when the focus changes, not here, so they may be assigned
    // after construction. The watcher is a child of the handler context and ends with it.
    auto *watcher = new TFocusWatcher(HandlerContext(), [this](bool AIn) {
        const TWrapEvent &event = AIn ? OnEnter : OnExit;
        if (event)
            event(this);
    });
    AControl->installEventFilter(watcher);
}

void TCustomEditWrap::SetHint(const QString &AValue)
{
    FHint = AValue;
    ApplyHint();
}

void TCustomEditWrap::SetShowHint(bool AValue)
{
    FShowHint = AValue;
    ApplyHint();
}

void TCustomEditWrap::ApplyHint()
{
    // The hint text stays in FHint while hints are off, so turning them on again restores it; an
    // empty tooltip shows nothing.
    if (QWidget *control = GetEditControl())
        control->setToolTip(FShowHint ? FHint : QString());
}

// ------------------------------------------------------------------- TEditWrap

TEditWrap::TEditWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
                     const QString &AMeasureLabel, const QString &ADescriptionLabel)
    : TCustomEditWrap(AParent, AOptions, APreLabel, AMeasureLabel, ADescriptionLabel)
{
    auto *edit = new TComEdit(AParent);
    edit->resize(250, edit->sizeHint().height());
    SetLabeledControl(edit);
    WatchFocus(edit);
    edit->OnInitItems = [this](TCustomComEdit *) {
        if (OnInitItems)
            OnInitItems(this);
    };
    // Qt calls slots in the order of connection, so the text is repaired before EditChanged runs
    // and a handler reading Value sees no half character. Swapping the two connections would
    // expose the cut text.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { WeKeepWholeChars(edit); });
    QObject::connect(edit, &QLineEdit::textChanged, HandlerContext(), [this] { EditChanged(); });
}

// The cast holds because the constructor puts a TComEdit there. The result is null when the
// control no longer exists, which is why callers test it.
TComEdit *TEditWrap::Edit() const
{
    return static_cast<TComEdit *>(LabeledControl());
}

QWidget *TEditWrap::GetEditControl() const
{
    return LabeledControl();
}

QString TEditWrap::SelText() const
{
    return Edit() ? Edit()->selectedText() : QString();
}

QString TEditWrap::Value() const
{
    return Edit() ? Edit()->text() : QString();
}

void TEditWrap::SetValue(const QString &AValue)
{
    // Setting an equal text again would still clear the undo history and move the cursor, so it is
    // skipped. A different text goes through textChanged and so reaches EditChanged just as typing
    // does.
    if (Edit() && Edit()->text() != AValue)
        Edit()->setText(AValue);
}

QString TEditWrap::EditMask() const
{
    return Edit() ? Edit()->EditMask() : QString();
}

void TEditWrap::SetEditMask(const QString &AValue)
{
    if (Edit())
        Edit()->SetEditMask(AValue);
}

QStringList TEditWrap::Items() const
{
    return Edit() ? Edit()->Items() : QStringList();
}

void TEditWrap::SetItems(const QStringList &AValue)
{
    if (Edit())
        Edit()->SetItems(AValue);
}

int TEditWrap::MaxLength() const
{
    // After SetMaxLength(0) this gives 32767, not 0, because only the widget's own limit is kept.
    return Edit() ? Edit()->maxLength() : 0;
}

void TEditWrap::SetMaxLength(int AValue)
{
    // 0 is "no limit", as stored layouts write it.
    if (Edit())
        Edit()->setMaxLength(AValue > 0 ? AValue : 32767);
}

bool TEditWrap::Password() const
{
    return Edit() && Edit()->echoMode() == QLineEdit::Password;
}

void TEditWrap::SetPassword(bool AValue)
{
    if (Edit())
        Edit()->setEchoMode(AValue ? QLineEdit::Password : QLineEdit::Normal);
}

QString TEditWrap::TextHint() const
{
    return Edit() ? Edit()->placeholderText() : QString();
}

void TEditWrap::SetTextHint(const QString &AValue)
{
    if (Edit())
        Edit()->setPlaceholderText(AValue);
}

int TEditWrap::Width() const
{
    return Edit() ? Edit()->width() : 0;
}

void TEditWrap::SetWidth(int AValue)
{
    if (Edit())
        Edit()->resize(AValue, Edit()->height());
}

void TEditWrap::ApplyEnabled()
{
    TCustomEditWrap::ApplyEnabled();
    // Read-only text stays enabled, so it can still be selected and copied; only Enabled greys it
    // out.
    if (TComEdit *edit = Edit()) {
        edit->setReadOnly(ReadOnly());
        edit->setEnabled(Enabled());
    }
}

TEditWrap *TCustomWrapContainer::AddEdit(const QString &APreLabel, TWrapOptions AOptions,
                                         const QString &AMeasureLabel,
                                         const QString &ADescriptionLabel)
{
    return Append(
        new TEditWrap(GetParentControl(), AOptions, APreLabel, AMeasureLabel, ADescriptionLabel));
}

// ------------------------------------------------------------------- TMemoWrap

static TWrapOptions FullWidthUnlessSized(TWrapOptions AOptions)
{
    // Called while the base constructor's arguments are built, so the options are settled before
    // the wrap stores them. A half or third width asked for by the caller is kept.
    if (!(AOptions & (woWidthHalf | woWidthThird)))
        AOptions |= woWidthFull;
    return AOptions;
}

TMemoWrap::TMemoWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
                     const QString &AMeasureLabel, const QString &ADescriptionLabel)
    : TCustomEditWrap(AParent, FullWidthUnlessSized(AOptions), APreLabel, AMeasureLabel,
                      ADescriptionLabel)
{
    auto *memo = new QPlainTextEdit(AParent);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The width is only a start value, because one of the width options is always set for a memo
    // and PlaceControls computes it. The height of 120 stays unless woHeightFull is set or
    // SetHeight is called.
    memo->resize(185, 120);
    SetLabeledControl(memo);
    WatchFocus(memo);
    InstallWheelLineScroll(memo, HandlerContext());
    QObject::connect(memo, &QPlainTextEdit::textChanged, HandlerContext(),
                     [this] { EditChanged(); });
}

QPlainTextEdit *TMemoWrap::Memo() const
{
    return static_cast<QPlainTextEdit *>(LabeledControl());
}

QWidget *TMemoWrap::GetEditControl() const
{
    return LabeledControl();
}

QString TMemoWrap::SelText() const
{
    // QTextCursor separates selected lines with the Unicode paragraph separator U+2029, not with a
    // line feed as Value does.
    return Memo() ? Memo()->textCursor().selectedText() : QString();
}

QString TMemoWrap::Value() const
{
    return Memo() ? Memo()->toPlainText() : QString();
}

void TMemoWrap::SetValue(const QString &AValue)
{
    // Unlike in the edit wrap, equal text is set again too, which resets the cursor and the undo
    // history.
    if (Memo())
        Memo()->setPlainText(AValue);
}

QStringList TMemoWrap::Lines() const
{
    const QString text = Value();
    // Splitting an empty text would give one empty line, so it is answered with no lines. A list
    // of one empty string therefore reads back as an empty list, while "a" with a line feed after
    // it gives two lines, the second empty.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TMemoWrap::SetLines(const QStringList &AValue)
{
    SetValue(AValue.join(QLatin1Char('\n')));
}

int TMemoWrap::Height() const
{
    return Memo() ? Memo()->height() : 0;
}

void TMemoWrap::SetHeight(int AValue)
{
    if (Memo())
        Memo()->resize(Memo()->width(), AValue);
}

QFont TMemoWrap::Font() const
{
    return Memo() ? Memo()->font() : QFont();
}

// The font is used as given; the size increment that SetLabeledControl added at creation is not
// added again.
void TMemoWrap::SetFont(const QFont &AValue)
{
    if (Memo())
        Memo()->setFont(AValue);
}

void TMemoWrap::ApplyEnabled()
{
    TCustomEditWrap::ApplyEnabled();
    if (QPlainTextEdit *memo = Memo()) {
        memo->setReadOnly(ReadOnly());
        memo->setEnabled(Enabled());
    }
}

// The measure label gets no text, so none is created unless woForceMeasureLabel asks for an empty
// one.
TMemoWrap *TCustomWrapContainer::AddMemo(const QString &APreLabel, TWrapOptions AOptions,
                                         const QString &ADescriptionLabel)
{
    return Append(
        new TMemoWrap(GetParentControl(), AOptions, APreLabel, QString(), ADescriptionLabel));
}

// --------------------------------------------------------- TCustomComboBoxWrap

TCustomComboBoxWrap::TCustomComboBoxWrap(QWidget *AParent, TWrapOptions AOptions,
                                         const QString &APreLabel, const QString &AMeasureLabel,
                                         const QString &ADescriptionLabel, bool AEditable)
    : TCustomEditWrap(AParent, AOptions, APreLabel, AMeasureLabel, ADescriptionLabel)
{
    auto *combo = new QComboBox(AParent);
    combo->setEditable(AEditable);
    combo->setMaxVisibleItems(12);
    combo->resize(250, combo->sizeHint().height());
    SetLabeledControl(combo);
    WatchFocus(combo);
    // An editable box reports each change of its text, which covers typing as well as picking an
    // item; connecting the index signal too would report a pick twice. A fixed box has only its
    // index to report.
    if (AEditable)
        QObject::connect(combo, &QComboBox::editTextChanged, HandlerContext(),
                         [this] { EditChanged(); });
    else
        QObject::connect(combo, &QComboBox::currentIndexChanged, HandlerContext(),
                         [this] { EditChanged(); });
}

QComboBox *TCustomComboBoxWrap::ComboBox() const
{
    return static_cast<QComboBox *>(LabeledControl());
}

QWidget *TCustomComboBoxWrap::GetEditControl() const
{
    return LabeledControl();
}

QString TCustomComboBoxWrap::SelText() const
{
    QComboBox *combo = ComboBox();
    // A box that is not editable has no line edit, so it has no selected text.
    return combo && combo->lineEdit() ? combo->lineEdit()->selectedText() : QString();
}

static QStringList ComboItems(const QComboBox *ACombo)
{
    QStringList items;
    if (ACombo)
        for (int i = 0; i < ACombo->count(); ++i)
            items.append(ACombo->itemText(i));
    return items;
}

QStringList TCustomComboBoxWrap::Items() const
{
    return ComboItems(ComboBox());
}

void TCustomComboBoxWrap::SetItems(const QStringList &AValue)
{
    if (QComboBox *combo = ComboBox()) {
        // Clearing drops the choice, and Qt selects the first item added to an empty box by
        // itself. A caller who wants to keep the old choice has to set it again afterwards.
        combo->clear();
        combo->addItems(AValue);
    }
}

int TCustomComboBoxWrap::Width() const
{
    return ComboBox() ? ComboBox()->width() : 0;
}

void TCustomComboBoxWrap::SetWidth(int AValue)
{
    if (QComboBox *combo = ComboBox())
        combo->resize(AValue, combo->height());
}

void TCustomComboBoxWrap::ApplyEnabled()
{
    TCustomEditWrap::ApplyEnabled();
    // A combo box has no read-only mode, so read-only is shown by disabling it.
    if (QComboBox *combo = ComboBox())
        combo->setEnabled(Enabled() && !ReadOnly());
}

TComboBoxEditableWrap::TComboBoxEditableWrap(QWidget *AParent, TWrapOptions AOptions,
                                             const QString &APreLabel, const QString &AMeasureLabel,
                                             const QString &ADescriptionLabel)
    : TCustomComboBoxWrap(AParent, AOptions, APreLabel, AMeasureLabel, ADescriptionLabel, true)
{
}

QString TComboBoxEditableWrap::Value() const
{
    return ComboBox() ? ComboBox()->currentText() : QString();
}

void TComboBoxEditableWrap::SetValue(const QString &AValue)
{
    // Changes the text only: it need not be one of the items, and no matching item is selected.
    if (ComboBox())
        ComboBox()->setEditText(AValue);
}

TComboBoxEditableWrap *TCustomWrapContainer::AddComboBoxEditable(const QString &APreLabel,
                                                                 TWrapOptions AOptions,
                                                                 const QString &AMeasureLabel,
                                                                 const QString &ADescriptionLabel)
{
    return Append(new TComboBoxEditableWrap(GetParentControl(), AOptions, APreLabel, AMeasureLabel,
                                            ADescriptionLabel));
}

TComboBoxFixedWrap::TComboBoxFixedWrap(QWidget *AParent, TWrapOptions AOptions,
                                       const QString &APreLabel, const QString &AMeasureLabel,
                                       const QString &ADescriptionLabel)
    : TCustomComboBoxWrap(AParent, AOptions, APreLabel, AMeasureLabel, ADescriptionLabel, false)
{
}

int TComboBoxFixedWrap::ItemIndex() const
{
    return ComboBox() ? ComboBox()->currentIndex() : -1;
}

void TComboBoxFixedWrap::SetItemIndex(int AValue)
{
    if (ComboBox())
        ComboBox()->setCurrentIndex(AValue);
}

TVariant TComboBoxFixedWrap::Value() const
{
    // The value starts as the item index, -1 if nothing is chosen, and OnGetValue may replace it,
    // for instance turning index 2 into a key of its own. The const_cast is needed because the
    // event takes a wrap that is not const.
    TVariant value(ItemIndex());
    if (OnGetValue)
        OnGetValue(const_cast<TComboBoxFixedWrap *>(this), value);
    return value;
}

TComboBoxFixedWrap *TCustomWrapContainer::AddComboBoxFixed(const QString &APreLabel,
                                                           TWrapOptions AOptions,
                                                           const QString &AMeasureLabel,
                                                           const QString &ADescriptionLabel)
{
    return Append(new TComboBoxFixedWrap(GetParentControl(), AOptions, APreLabel, AMeasureLabel,
                                         ADescriptionLabel));
}

// ---------------------------------------------------- TComboBoxFixedImagedWrap

TComboBoxFixedImagedWrap::TComboBoxFixedImagedWrap(QWidget *AParent, TWrapOptions AOptions,
                                                   TImageList *AImageList, const QString &APreLabel,
                                                   const QString &AMeasureLabel,
                                                   const QString &ADescriptionLabel)
    : TCustomEditWrap(AParent, AOptions, APreLabel, AMeasureLabel, ADescriptionLabel),
      FImageList(AImageList)
{
    auto *combo = new QComboBox(AParent);
    combo->setMaxVisibleItems(12);
    // The icon size has to be set before sizeHint is asked below, so that the box is high enough
    // for the images.
    if (AImageList)
        combo->setIconSize(QSize(AImageList->Width(), AImageList->Height()));
    combo->resize(250, combo->sizeHint().height());
    SetLabeledControl(combo);
    WatchFocus(combo);
    QObject::connect(combo, &QComboBox::currentIndexChanged, HandlerContext(),
                     [this] { EditChanged(); });
}

QComboBox *TComboBoxFixedImagedWrap::ComboBox() const
{
    return static_cast<QComboBox *>(LabeledControl());
}

QWidget *TComboBoxFixedImagedWrap::GetEditControl() const
{
    return LabeledControl();
}

QString TComboBoxFixedImagedWrap::SelText() const
{
    return {};
}

namespace
{
// Per-item values kept in the combo box. They start after Qt::UserRole, which is the role that
// addItem uses for its own user data.
constexpr int ImageIndexRole = Qt::UserRole + 1;
constexpr int DataRole = Qt::UserRole + 2;
} // namespace

// Appends an item; a negative image index or a missing image list gives an item without an icon.
// AData is stored as a plain number and handed back by ItemData; the wrap never deletes it, so the
// caller must keep what it points to alive.
void TComboBoxFixedImagedWrap::AddItem(int AImageIndex, const QString &ACaption, void *AData)
{
    QComboBox *combo = ComboBox();
    if (!combo)
        return;
    QIcon icon;
    if (FImageList && AImageIndex >= 0)
        icon = QIcon(QPixmap::fromImage(FImageList->Image(AImageIndex)));
    combo->addItem(icon, ACaption);
    const int index = combo->count() - 1;
    combo->setItemData(index, AImageIndex, ImageIndexRole);
    combo->setItemData(index, QVariant::fromValue(quintptr(AData)), DataRole);
}

void *TComboBoxFixedImagedWrap::ItemData(int AIndex) const
{
    QComboBox *combo = ComboBox();
    // An index outside the list yields an empty variant, which converts to 0 and so to a null
    // pointer.
    return combo ? reinterpret_cast<void *>(combo->itemData(AIndex, DataRole).value<quintptr>())
                 : nullptr;
}

int TComboBoxFixedImagedWrap::ItemImageIndex(int AIndex) const
{
    QComboBox *combo = ComboBox();
    const QVariant v = combo ? combo->itemData(AIndex, ImageIndexRole) : QVariant();
    // The validity test matters because an empty variant would convert to 0, which is a usable
    // image index.
    return v.isValid() ? v.toInt() : -1;
}

int TComboBoxFixedImagedWrap::ItemIndex() const
{
    return ComboBox() ? ComboBox()->currentIndex() : -1;
}

void TComboBoxFixedImagedWrap::SetItemIndex(int AValue)
{
    if (ComboBox())
        ComboBox()->setCurrentIndex(AValue);
}

QStringList TComboBoxFixedImagedWrap::Items() const
{
    return ComboItems(ComboBox());
}

int TComboBoxFixedImagedWrap::Width() const
{
    return ComboBox() ? ComboBox()->width() : 0;
}

void TComboBoxFixedImagedWrap::SetWidth(int AValue)
{
    if (QComboBox *combo = ComboBox())
        combo->resize(AValue, combo->height());
}

void TComboBoxFixedImagedWrap::FreeControls()
{
    // The change handler goes first, so that emptying the items raises nothing.
    if (QComboBox *combo = ComboBox()) {
        QObject::disconnect(combo, nullptr, HandlerContext(), nullptr);
        combo->clear();
    }
    // The base call deletes the combo box, so it has to come after the work on its items.
    TCustomEditWrap::FreeControls();
}

void TComboBoxFixedImagedWrap::ApplyEnabled()
{
    TCustomEditWrap::ApplyEnabled();
    if (QComboBox *combo = ComboBox())
        combo->setEnabled(Enabled() && !ReadOnly());
}

TComboBoxFixedImagedWrap *
TCustomWrapContainer::AddComboBoxFixedImaged(const QString &APreLabel, TImageList *AImageList,
                                             TWrapOptions AOptions, const QString &AMeasureLabel,
                                             const QString &ADescriptionLabel)
{
    return Append(new TComboBoxFixedImagedWrap(GetParentControl(), AOptions, AImageList, APreLabel,
                                               AMeasureLabel, ADescriptionLabel));
}

// ------------------------------------------------------------------- TColorBox

namespace
{
constexpr int ColorRole = Qt::UserRole + 3;

struct TNamedColor {
    TColor Color;
    const char *Name;
};
// The order here is the order in the list. SetSelected takes the first row with an equal colour.
constexpr TNamedColor StandardColors[] = {
    {clBlack, "Black"},   {clMaroon, "Maroon"},   {clGreen, "Green"}, {clOlive, "Olive"},
    {clNavy, "Navy"},     {clPurple, "Purple"},   {clTeal, "Teal"},   {clGray, "Gray"},
    {clSilver, "Silver"}, {clRed, "Red"},         {clLime, "Lime"},   {clYellow, "Yellow"},
    {clBlue, "Blue"},     {clFuchsia, "Fuchsia"}, {clAqua, "Aqua"},   {clWhite, "White"},
};

QIcon ColorSwatch(TColor AColor)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(ToQColor(AColor));
    // The one-pixel pen adds to the size given, so 15 by 15 outlines the full 16 by 16 pixmap.
    painter.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}
} // namespace

TColorBox::TColorBox(QWidget *AParent) : QComboBox(AParent)
{
    for (const TNamedColor &c : StandardColors)
        AddColor(c.Color, QString::fromLatin1(c.Name));
    // Qt selected the first colour when it was added to the empty box. Undoing that lets a new box
    // start without a choice, for which Selected returns clNone.
    setCurrentIndex(-1);
}

// Appends without looking for an equal colour. The colour itself is kept in ColorRole, so names
// may repeat or be changed without affecting Selected.
void TColorBox::AddColor(TColor AColor, const QString &AName)
{
    addItem(ColorSwatch(AColor), AName);
    setItemData(count() - 1, qint64(AColor), ColorRole);
}

TColor TColorBox::Selected() const
{
    return ItemColor(currentIndex());
}

TColor TColorBox::ItemColor(int AIndex) const
{
    // The range test is needed because the data of a missing row converts to 0, which could not be
    // told from a stored colour of 0.
    return AIndex < 0 || AIndex >= count() ? clNone : TColor(itemData(AIndex, ColorRole).toLongLong());
}

// Selects the row with this colour, adding one if there is none, so the box can show a colour
// outside its list. Setting the same colour again finds the row added before.
void TColorBox::SetSelected(TColor AValue)
{
    for (int i = 0; i < count(); ++i)
        if (TColor(itemData(i, ColorRole).toLongLong()) == AValue) {
            setCurrentIndex(i);
            return;
        }
    // The name is the value as eight hexadecimal digits: 0xC08040 becomes "$00C08040". The
    // unsigned cast keeps a negative value from being written with a minus sign.
    AddColor(AValue, QStringLiteral("$%1").arg(quint32(AValue), 8, 16, QLatin1Char('0')).toUpper());
    setCurrentIndex(count() - 1);
}

// --------------------------------------------------------------- TColorBoxWrap

TColorBoxWrap::TColorBoxWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
                             const QString &AMeasureLabel, const QString &ADescriptionLabel)
    : TCustomEditWrap(AParent, AOptions, APreLabel, AMeasureLabel, ADescriptionLabel)
{
    auto *box = new TColorBox(AParent);
    box->setMaxVisibleItems(12);
    box->resize(150, box->sizeHint().height());
    SetLabeledControl(box);
    WatchFocus(box);
    // Connected after the box has filled itself, so adding the standard colours raises no change
    // event.
    QObject::connect(box, &QComboBox::currentIndexChanged, HandlerContext(),
                     [this] { EditChanged(); });
}

TColorBox *TColorBoxWrap::ColorBox() const
{
    return static_cast<TColorBox *>(LabeledControl());
}

QWidget *TColorBoxWrap::GetEditControl() const
{
    return LabeledControl();
}

TColor TColorBoxWrap::Value() const
{
    return ColorBox() ? ColorBox()->Selected() : clNone;
}

void TColorBoxWrap::SetValue(TColor AValue)
{
    if (ColorBox())
        ColorBox()->SetSelected(AValue);
}

void TColorBoxWrap::ApplyEnabled()
{
    TCustomEditWrap::ApplyEnabled();
    if (TColorBox *box = ColorBox())
        box->setEnabled(Enabled() && !ReadOnly());
}

TColorBoxWrap *TCustomWrapContainer::AddColorBox(const QString &APreLabel, TWrapOptions AOptions,
                                                 const QString &ADescriptionLabel)
{
    return Append(
        new TColorBoxWrap(GetParentControl(), AOptions, APreLabel, QString(), ADescriptionLabel));
}

// ----------------------------------------------------------- TCheckListBoxWrap

TCheckListBoxWrap::TCheckListBoxWrap(QWidget *AParent, TWrapOptions AOptions,
                                     const QString &APreLabel, const QString &AMeasureLabel,
                                     const QString &ADescriptionLabel)
    : TCustomEditWrap(AParent, FullWidthUnlessSized(AOptions), APreLabel, AMeasureLabel,
                      ADescriptionLabel)
{
    auto *tree = new TTreeViewEx(AParent);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->SetCheckboxes(true);
    // The option is added to those the tree already has; assigning it alone would switch the
    // others off.
    tree->SetOptionsEx(tree->OptionsEx() | tvoSetCheckedToAllSelected);
    tree->resize(250, 120);
    SetLabeledControl(tree);
    WatchFocus(tree);
    InstallWheelLineScroll(tree, HandlerContext());
    // Of the tree's events only OnClickCheck is tied to EditChanged here; selecting rows is not.
    tree->OnClickCheck = [this](TTreeViewEx *, QTreeWidgetItem *) { EditChanged(); };
}

TTreeViewEx *TCheckListBoxWrap::TheCheckListBox() const
{
    return static_cast<TTreeViewEx *>(LabeledControl());
}

QWidget *TCheckListBoxWrap::GetEditControl() const
{
    return LabeledControl();
}

int TCheckListBoxWrap::ItemCount() const
{
    int count = 0;
    // The iterator visits nested items as well as top-level ones: three roots with two children
    // each count as 9.
    if (TTreeViewEx *tree = TheCheckListBox())
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            ++count;
    return count;
}

int TCheckListBoxWrap::Height() const
{
    return TheCheckListBox() ? TheCheckListBox()->height() : 0;
}

void TCheckListBoxWrap::SetHeight(int AValue)
{
    if (TTreeViewEx *tree = TheCheckListBox())
        tree->resize(tree->width(), AValue);
}

void TCheckListBoxWrap::ApplyEnabled()
{
    TCustomEditWrap::ApplyEnabled();
    // The check marks have no read-only mode here, so read-only disables the whole tree.
    if (TTreeViewEx *tree = TheCheckListBox())
        tree->setEnabled(Enabled() && !ReadOnly());
}

TCheckListBoxWrap *TCustomWrapContainer::AddCheckListBox(const QString &APreLabel,
                                                         TWrapOptions AOptions,
                                                         const QString &ADescriptionLabel)
{
    return Append(new TCheckListBoxWrap(GetParentControl(), AOptions, APreLabel, QString(),
                                        ADescriptionLabel));
}

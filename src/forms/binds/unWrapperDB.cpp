/*
 * Builds the rows of a record form: each adder makes a wrap (the visible row) and a bind (the link
 * between the field and the control). The usual path is a cast of the field, WrapperDBBegin for
 * the options and the overrider, creation of the wrap and the bind, then WrapperDBFinish for
 * registration, read-only state and width. Binds are shared through the nearest TWrapperDB above
 * the container, so rows can be added only below one. Two wraps defined here, for a list of
 * references and for an image, do their own layout or state handling. AddField picks an adder by
 * the field's class, and the last functions fill common rows and an event list.
 */
#include "forms/binds/unWrapperDB.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuEnum.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baTreeViewEx.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/tables/unTlmTable.h"
#include "forms/binds/unChoiceBinds.h"
#include "forms/binds/unDialogBinds.h"
#include "forms/binds/unImageSubForm.h"
#include "forms/binds/unPanelBinds.h"
#include "forms/binds/unRefBinds.h"
#include "forms/binds/unRefsSubForm.h"
#include "shell/unGlobal.h"

#include <QCheckBox>
#include <QPlainTextEdit>

#include <cmath>
#include <typeinfo>

namespace {
// Base widths for WrapperDBFinish: this one leaves the control's size alone, 0 scales the width
// the control already has, and a positive number is itself the base in pixels.
constexpr int WrapperDBNoWidth = -1;
constexpr int WrapperDBOwnWidth = 0;
// The starting height of the reference list and the image panel; a row with woHeightFull may get
// another one during layout.
constexpr int WrapperDBPanelHeight = 150;

// Climbs from the node itself through its owners, so a row inside nested groups finds the binds of
// the nearest TWrapperDB. Gives nullptr when there is none above.
TBinds *WrapperDBBindsOf(TNode *ANode)
{
    for (TNode *node = ANode; node; node = node->Owner())
        if (auto *root = dynamic_cast<TWrapperDB *>(node))
            return root->Binds();
    return nullptr;
}

TImageList *WrapperDBImages16()
{
    TGlobal *global = Global();
    return global ? global->iml16() : nullptr;
}

// The common steps of a field row: the overrider's check box in front, the
// description, the bind options.
struct WrapperDBRow {
    // Not null after WrapperDBBegin, because WrapBinds throws instead of returning nothing.
    TBinds *Binds = nullptr;
    TTlmField *Field = nullptr;
    // The caller's options plus woContinuesRow when an overrider precedes the row. Wraps must be
    // created with these and not with the caller's own, or the control would not continue the
    // overrider's row.
    TWrapOptions Options;
    QString Description;
    TBindOptions BindOptions = 0;
    // Stays nullptr for a field without an overrider; WrapperDBFinish then ties nothing.
    TCheckBoxWrap *Overrider = nullptr;
};

// Adds the overrider's check box to the container as a side effect, so it must run before the main
// wrap is created. Adders cast the field first, so that a field of the wrong class throws before a
// stray check box appears.
WrapperDBRow WrapperDBBegin(TCustomWrapContainer *AContainer, TTlmField *AField,
                            TWrapOptions AOptions)
{
    WrapperDBRow row;
    row.Binds = WrapBinds(AContainer);
    row.Field = AField;
    row.Options = AOptions;
    if (TTlmBooleanField *overrider = AField->Overrider()) {
        // The overrider is a boolean field with a row and a bind of its own, made by the same
        // adder. The static_cast relies on AddFieldAsBoolean returning the TCheckBoxWrap it
        // created. Empty options keep the description and the forced states of the main field off
        // the box.
        row.Overrider = static_cast<TCheckBoxWrap *>(AddFieldAsBoolean(AContainer, overrider, {}));
        // The caption is cleared because the main control next to the box carries its own; the
        // tooltip explains the box instead.
        row.Overrider->SetCaption(QString());
        row.Overrider->Box()->setToolTip(QStringLiteral(
            "Использовать особое значение (иначе использовать значение по умолчанию)"));
        row.Options |= woContinuesRow;
    }
    if (AOptions & woDescription)
        row.Description = AField->Description();
    // The forced states travel to the bind, whose ReadOnly then decides the state of the wrap in
    // WrapperDBFinish.
    if (AOptions & woForceReadOnly)
        row.BindOptions |= boForceReadOnly;
    if (AOptions & woForceRequired)
        row.BindOptions |= boForceRequired;
    return row;
}

// Binds the row, makes it read-only with its bind, sizes the control and
// ties the row to the overrider.
template <class TWrapT>
TWrapT *WrapperDBFinish(const WrapperDBRow &ARow, TWrapT *AWrap, TBind *ABind, QLabel *ACaption,
                        QLabel *AMeasure, int ABaseWidth, QWidget *AControl)
{
    // Registration comes first; the read-only state and the field options are asked of the bind
    // only afterwards.
    ARow.Binds->Add(ABind, ACaption, AMeasure);
    // Only ever switches read-only on, so a wrap that its adder has already made read-only, as
    // AddFieldAsPrices does, stays so.
    if (ABind->ReadOnly())
        AWrap->SetReadOnly(true);
    // A width given as a share of the row wins over the field's width options, so the percentage
    // is applied only without one. The height is kept in either case.
    if (ABaseWidth != WrapperDBNoWidth && AControl &&
        !(ARow.Options & (woWidthFull | woWidthHalf | woWidthThird))) {
        // For example, a float row has base 100 and foWidthLong makes it 200; a combo box with its
        // own width of 120 and foWidthSmall becomes 60.
        const int base = ABaseWidth == WrapperDBOwnWidth ? AControl->width() : ABaseWidth;
        AControl->resize(FieldRowWidth(base, ABind->FieldOptions()), AControl->height());
    }
    if (ARow.Overrider)
        AWrap->SetOverrider(ARow.Overrider);
    return AWrap;
}

// Accepts the class T and its descendants. Any other field throws with the field's name in the
// message, which stops the adder before anything has been added to the form.
template <class T> T *WrapperDBCast(TTlmField *AField)
{
    auto *field = dynamic_cast<T *>(AField);
    if (!field)
        throw Exception(QStringLiteral("Поле %1 нельзя показать строкой этого вида")
                            .arg(AField->FieldName()));
    return field;
}

// An edit row with the field's caption and measure.
TEditWrap *WrapperDBEdit(TCustomWrapContainer *AContainer, const WrapperDBRow &ARow,
                         const QString &AMeasure)
{
    return AContainer->AddEdit(ARow.Field->ControlCaption(), ARow.Options, AMeasure,
                               ARow.Description);
}
} // namespace

// Scales a base width by the first matching option in table order; with both foWidthShort and
// foWidthLong present, the 35 percent of foWidthShort wins. Without a match the base comes back
// unchanged.
int FieldRowWidth(int ABaseWidth, const TTlmFieldOptions &AOptions)
{
    static const std::pair<TTlmFieldOption, int> percents[] = {
        {foWidthShort, 35},   {foWidthSmall, 50},    {foWidthSmaller, 75},
        {foWidthLonger, 125}, {foWidthLong, 200},    {foWidthLongest, 300},
        {foWidthSuperLong, 500}};
    for (const auto &[option, percent] : percents)
        if (AOptions.Contains(option))
            return int(std::lround(double(ABaseWidth) * percent / 100));
    return ABaseWidth;
}

// ---- TWrapperDB

TWrapperDB::TWrapperDB(QWidget *AParent, TBinds *ABinds, TWrapOptions AOptions)
    : TWrapper(AParent, AOptions), FBinds(ABinds)
{
}

TBinds *WrapBinds(TCustomWrapContainer *AContainer)
{
    // Both a container outside a TWrapperDB and a TWrapperDB without binds end in the exception.
    if (TBinds *binds = WrapperDBBindsOf(AContainer))
        return binds;
    throw Exception(QStringLiteral("Строки полей добавляются только в контейнер записи"));
}

// Tells whether a row holds something worth showing. Bound check boxes, check lists and reference
// lists have rules of their own here; other wraps, including a check box without a bind, fall
// through to WrapHasValue.
bool WrapDBHasValue(TCustomWrap *AWrap)
{
    TBinds *binds = WrapperDBBindsOf(AWrap);
    TBind *bind = binds ? binds->Get(AWrap) : nullptr;
    if (auto *check = dynamic_cast<TCheckBoxWrap *>(AWrap); check && bind) {
        // A box differs from the field's default for new records.
        bool byDefault = false;
        // The default stays false when the table is of another class, gives no value for new
        // records or gives a null one.
        if (auto *table = dynamic_cast<TTlmCustomTable *>(bind->Field()->Table())) {
            TVariant value;
            if (table->GetNewRecordFieldValue(bind->Field(), GMTDateTimeNow(), LocalDateTimeNow(),
                                              value) &&
                !value.IsNull())
                byDefault = value.ToBoolean();
        }
        // With a default of true, an unchecked box counts as a value and a checked one does not.
        return check->Checked() != byDefault;
    }
    // A list with no checked item is empty, however many items it offers.
    if (auto *list = dynamic_cast<TCheckListBoxWrap *>(AWrap))
        return list->TheCheckListBox() && list->TheCheckListBox()->CheckedCount() > 0;
    if (auto *refs = dynamic_cast<TRefsSubFormWrap *>(AWrap))
        return refs->RefsSubForm() && refs->RefsSubForm()->Count() > 0;
    return WrapHasValue(AWrap);
}

// Visits the descendants in tree order and opens the groups around each row that has a value.
// Values must therefore be loaded into the controls before the call. Groups without values are
// left as they are, not collapsed.
void TWrapperDB::ExpandGroupsWithValues()
{
    // NextAbsolute can step out of this subtree, so the IsOwnerOf test is what ends the walk.
    for (TNode *node = FirstSub(); node && IsOwnerOf(node); node = node->NextAbsolute()) {
        auto *wrap = dynamic_cast<TCustomWrap *>(node);
        if (!wrap || !WrapDBHasValue(wrap))
            continue;
        // Goes all the way up, because a row in an inner group stays hidden while an outer group
        // is still closed.
        for (TNode *owner = wrap->Owner(); owner; owner = owner->Owner())
            if (auto *group = dynamic_cast<TExpandWrap *>(owner))
                group->SetExpanded(true);
    }
}

// ---- TRefsSubFormWrap

TRefsSubFormWrap::TRefsSubFormWrap(QWidget *AParent, TWrapOptions AOptions,
                                   const QString &APreLabel, const QString &ADescription)
    : TCustomWrapWithDescription(AParent, AOptions, ADescription)
{
    // Without a caption no label is made and FPreLabel stays empty, which the height, layout and
    // state methods all test.
    if (!APreLabel.isEmpty()) {
        FPreLabel = NewWrapLabel(AParent, APreLabel);
        // Keeps a caption containing markup characters from being rendered as rich text.
        FPreLabel->setTextFormat(Qt::PlainText);
    }
    FRefsSubForm = new TRefsSubForm(AParent);
    FRefsSubForm->resize(FRefsSubForm->width(), WrapperDBPanelHeight);
    FRefsSubForm->show();
    FAddButton = new TUserWinButton(AParent);
    FAddButton->SetCaption(QStringLiteral("Добавить"));
    FAddButton->SetImageIndex(0);
    FAddButton->SetOptions(boTransparent);
    if (TGlobal *global = Global())
        FAddButton->SetPainter(global->LargeStdButtonPainter);
    // PlaceControls repeats the same 89 by 73 in its geometry; change the numbers together.
    FAddButton->resize(89, 73);
    // The handler captures this, so it must not outlive the wrap; the destructor clears it.
    FAddButton->OnClick = [this](QObject *) {
        if (FRefsSubForm)
            FRefsSubForm->AddUI(false);
    };
    FAddButton->show();
    FMarginRight = 16;
    FMarginBottom = 16;
}

// The button is a child of the parent widget and may still exist after the wrap is gone. Clearing
// the handler keeps a later click from reaching a destroyed object.
TRefsSubFormWrap::~TRefsSubFormWrap()
{
    if (FAddButton)
        FAddButton->OnClick = nullptr;
}

// The taller of the list and the button, plus the label and one pixel below it. With a list of
// 150, a button of 73 and a label of 16 the result is 150 + 16 + 1 = 167. PlaceControls uses the
// same one-pixel gap.
int TRefsSubFormWrap::GetHeight() const
{
    int height = std::max(FRefsSubForm ? FRefsSubForm->height() : 0,
                          FAddButton ? FAddButton->height() : 0);
    if (FPreLabel)
        height += FPreLabel->height() + 1;
    return height;
}

// Gives the inner list rather than the whole sub form as the row's control.
QWidget *TRefsSubFormWrap::GetControl() const
{
    return FRefsSubForm ? FRefsSubForm->List() : nullptr;
}

void TRefsSubFormWrap::FreeControls()
{
    TCustomWrapWithDescription::FreeControls();
    // Deleting an empty pointer does nothing, so a row without a caption needs no test here.
    delete FRefsSubForm.data();
    delete FAddButton.data();
    delete FPreLabel.data();
}

// Lays out the label on top, the list below it and the add button at the right edge of the list,
// then moves the cursor past the row. With X = 10, Right = 500 and nothing continuing the row, the
// button starts at 500 - 89 = 411 and the list is 500 - 10 - 97 = 393 wide, ending at 403.
void TRefsSubFormWrap::PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor)
{
    if (!FRefsSubForm || !FAddButton)
        return;
    int top = ACursor.Y;
    if (FPreLabel) {
        FPreLabel->move(ACursor.X, ACursor.Y);
        top = ACursor.Y + FPreLabel->height() + 1;
    }
    // Space for the rows that continue this one is taken off the right edge before the row is
    // divided.
    const int continued = GetContinuedRowWidth();
    int right = ABounds.Right - continued;
    // The gaps come off before dividing: with 490 pixels available a third is (490 - 16) / 3 = 158
    // and a half is (490 - 8) / 2 = 241. When both options are set, the third wins.
    if (FOptions & woWidthThird)
        right = ACursor.X + (ABounds.Right - continued - ACursor.X - 16) / 3;
    else if (FOptions & woWidthHalf)
        right = ACursor.X + (ABounds.Right - continued - ACursor.X - 8) / 2;
    FAddButton->setGeometry(right - 89, top, 89, 73);
    int height = FRefsSubForm->height();
    // Takes what is left above the following rows, but never less than the sub form's minimum
    // height, so on a short form the row may reach past the bottom.
    if (FOptions & woHeightFull)
        height = std::max(FRefsSubForm->minimumHeight(),
                          ABounds.Bottom - GetFollowingRowsHeight() - top);
    // The 97 is the button's 89 plus a gap of 8. The lower limit of zero prevents a negative width
    // in a very narrow row.
    FRefsSubForm->setGeometry(ACursor.X, top, std::max(right - ACursor.X - 97, 0), height);
    // QRect's right() and bottom() are the last pixels inside the rectangle, hence the + 1 here
    // and in the row height.
    ACursor.X = FAddButton->geometry().right() + 1;
    // Measured from the cursor's Y, so the label is included; the maximum keeps a taller neighbour
    // on the same row in force.
    ACursor.RowHeight = std::max(ACursor.RowHeight, FRefsSubForm->geometry().bottom() + 1 - ACursor.Y);
    ACursor.GapRight = FMarginRight;
    ACursor.GapBottom = std::max(ACursor.GapBottom, FMarginBottom);
    // Called last, when the cursor already stands behind the button and holds the row's height and
    // gaps.
    PlaceDescription(ABounds, ACursor);
}

// The label and the button need the row to be both enabled and writable, while the sub form is
// told only about read-only.
void TRefsSubFormWrap::ApplyEnabled()
{
    TCustomWrapWithDescription::ApplyEnabled();
    if (FPreLabel)
        FPreLabel->setEnabled(Enabled() && !ReadOnly());
    if (FRefsSubForm)
        FRefsSubForm->SetReadOnly(ReadOnly());
    if (FAddButton)
        FAddButton->setEnabled(Enabled() && !ReadOnly());
}

void TRefsSubFormWrap::ApplyVisible()
{
    TCustomWrapWithDescription::ApplyVisible();
    // The casts give the three pointers one common type for the list; the label may be missing and
    // is skipped.
    for (QWidget *widget : {static_cast<QWidget *>(FPreLabel.data()),
                            static_cast<QWidget *>(FRefsSubForm.data()),
                            static_cast<QWidget *>(FAddButton.data())})
        if (widget)
            widget->setVisible(Visible());
}

// ---- TImageSubFormWrap

TImageSubFormWrap::TImageSubFormWrap(QWidget *AParent, TWrapOptions AOptions,
                                     const QString &APreLabel, const QString &ADescription)
    : TCustomLabeledEditWrap(AParent, AOptions, APreLabel, QString(), ADescription)
{
    auto *panel = new TImageSubForm(AParent);
    panel->show();
    // Hands the panel to the base class as its labeled control; ImageSubForm reads it back from
    // there, so no second pointer is kept.
    SetLabeledControl(panel);
    FMarginRight = 16;
}

TImageSubForm *TImageSubFormWrap::ImageSubForm() const
{
    // The static_cast holds because the constructor sets a TImageSubForm as the labeled control.
    // Putting another kind of widget there would break it.
    return static_cast<TImageSubForm *>(LabeledControl());
}

void TImageSubFormWrap::FreeControls()
{
    TCustomLabeledEditWrap::FreeControls();
}

void TImageSubFormWrap::ApplyEnabled()
{
    TCustomLabeledEditWrap::ApplyEnabled();
    // The panel gets a single flag, so a disabled row is shown as a read-only one.
    if (TImageSubForm *panel = ImageSubForm())
        panel->SetReadOnly(!Enabled() || ReadOnly());
}

// ---- field adders

TCustomWrap *AddFieldAsBoolean(TCustomWrapContainer *AContainer, TTlmField *AField,
                               TWrapOptions AOptions)
{
    auto *field = WrapperDBCast<TTlmBooleanField>(AField);
    const WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    TCheckBoxWrap *wrap = AContainer->AddCheckBox(AField->ControlCaption(), row.Options,
                                                  row.Description);
    auto *bind = new TBooleanInCheckBoxBind(field, wrap, wrap->CheckBox(), row.BindOptions);
    // The caption belongs to the check box itself, so there is no separate label to pass and no
    // width to scale.
    return WrapperDBFinish(row, wrap, bind, nullptr, nullptr, WrapperDBNoWidth, nullptr);
}

TCustomWrap *AddFieldAsColor(TCustomWrapContainer *AContainer, TTlmField *AField,
                             TWrapOptions AOptions)
{
    auto *field = WrapperDBCast<TTlmColorField>(AField);
    const WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    TColorBoxWrap *wrap =
        AContainer->AddColorBox(AField->ControlCaption(), row.Options, row.Description);
    auto *bind = new TColorInColorBoxBind(field, wrap, wrap->ColorBox(), row.BindOptions);
    // Starts from the color box's own width, so only the field's width options change it.
    return WrapperDBFinish(row, wrap, bind, wrap->PreLabel(), nullptr, WrapperDBOwnWidth,
                           wrap->ColorBox());
}

namespace {
// A row of one edit with the field's measure after it, bound by TBind.
template <class TField, class TBind>
TCustomWrap *WrapperDBMeasuredEdit(TCustomWrapContainer *AContainer, TTlmField *AField,
                                   TWrapOptions AOptions, int ABaseWidth)
{
    auto *field = WrapperDBCast<TField>(AField);
    const WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    TEditWrap *wrap = WrapperDBEdit(AContainer, row, AField->Measure());
    auto *bind = new TBind(field, wrap, wrap->Edit(), row.BindOptions);
    return WrapperDBFinish(row, wrap, bind, wrap->PreLabel(), wrap->MeasureLabel(), ABaseWidth,
                           wrap->Edit());
}
} // namespace

TCustomWrap *AddFieldAsCurrency(TCustomWrapContainer *AContainer, TTlmField *AField,
                                TWrapOptions AOptions)
{
    auto *field = WrapperDBCast<TTlmCurrencyField>(AField);
    const WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    // A field without a measure shows the session's currency. The measure label is not handed to
    // the binds here, unlike in WrapperDBMeasuredEdit.
    const QString measure =
        AField->Measure().isEmpty() ? ApplicationSession()->CurrencyString() : AField->Measure();
    TEditWrap *wrap = WrapperDBEdit(AContainer, row, measure);
    auto *bind = new TCurrencyInEditBind(field, wrap, wrap->Edit(), row.BindOptions);
    return WrapperDBFinish(row, wrap, bind, wrap->PreLabel(), nullptr, 100, wrap->Edit());
}

TCustomWrap *AddFieldAsDate(TCustomWrapContainer *AContainer, TTlmField *AField,
                            TWrapOptions AOptions)
{
    auto *field = WrapperDBCast<TTlmDateField>(AField);
    const WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    TEditWrap *wrap = WrapperDBEdit(AContainer, row, QString());
    auto *bind = new TDateInEditBind(field, wrap, wrap->Edit(), row.BindOptions);
    return WrapperDBFinish(row, wrap, bind, wrap->PreLabel(), nullptr, 150, wrap->Edit());
}

TCustomWrap *AddFieldAsEnum(TCustomWrapContainer *AContainer, TTlmField *AField,
                            TWrapOptions AOptions)
{
    auto *field = WrapperDBCast<TTlmEnumField>(AField);
    const WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    TComboBoxFixedWrap *wrap = AContainer->AddComboBoxFixed(AField->ControlCaption(), row.Options,
                                                            QString(), row.Description);
    auto *bind = new TEnumInComboBoxBind(field, wrap, wrap->ComboBox(), row.BindOptions);
    // Dependencies compare the enumeration's value, not the item's index.
    wrap->OnGetValue = [bind](TCustomWrap *, TVariant &AValue) { AValue = bind->AsVariant(); };
    return WrapperDBFinish(row, wrap, bind, wrap->PreLabel(), nullptr, WrapperDBOwnWidth,
                           wrap->ComboBox());
}

TCustomWrap *AddFieldAsFloat(TCustomWrapContainer *AContainer, TTlmField *AField,
                             TWrapOptions AOptions)
{
    return WrapperDBMeasuredEdit<TTlmFloatField, TFloatInEditBind>(AContainer, AField, AOptions,
                                                                    100);
}

TCustomWrap *AddFieldAsInteger(TCustomWrapContainer *AContainer, TTlmField *AField,
                               TWrapOptions AOptions)
{
    return WrapperDBMeasuredEdit<TTlmCustomIntegerField, TIntegerInEditBind>(AContainer, AField,
                                                                            AOptions, 100);
}

TCustomWrap *AddFieldAsMemo(TCustomWrapContainer *AContainer, TTlmField *AField,
                            TWrapOptions AOptions)
{
    // Casts to the common string class, so an ordinary string field can be shown as a memo too,
    // not just TTlmMemoField.
    auto *field = WrapperDBCast<TTlmCustomStringField>(AField);
    const WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    TMemoWrap *wrap = AContainer->AddMemo(AField->ControlCaption(), row.Options, row.Description);
    auto *bind = new TMemoInMemoBind(field, wrap, wrap->Memo(), row.BindOptions);
    return WrapperDBFinish(row, wrap, bind, wrap->PreLabel(), nullptr, WrapperDBOwnWidth,
                           wrap->Memo());
}

TCustomWrap *AddFieldAsPercent(TCustomWrapContainer *AContainer, TTlmField *AField,
                               TWrapOptions AOptions)
{
    return WrapperDBMeasuredEdit<TTlmPercentField, TPercentInEditBind>(AContainer, AField,
                                                                        AOptions, 100);
}

TCustomWrap *AddFieldAsPrices(TCustomWrapContainer *AContainer, TTlmField *AField,
                              TWrapOptions AOptions)
{
    auto *field = WrapperDBCast<TTlmPricesField>(AField);
    const WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    TEditWrap *wrap = WrapperDBEdit(AContainer, row, QString());
    auto *bind = new TPriceInEditBind(field, wrap, wrap->Edit(), row.BindOptions);
    // The edit is never typed into; its button opens the tariffs.
    wrap->SetReadOnly(true);
    return WrapperDBFinish(row, wrap, bind, wrap->PreLabel(), nullptr, 100, wrap->Edit());
}

TCustomWrap *AddFieldAsRef(TCustomWrapContainer *AContainer, TTlmField *AField,
                           TWrapOptions AOptions)
{
    auto *field = WrapperDBCast<TTlmRefField>(AField);
    const WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    TEditWrap *wrap = WrapperDBEdit(AContainer, row, QString());
    // The date comes from the binds of the whole record, so the reference rows of one form work
    // with the same date.
    auto *bind = new TRefInEditBind(field, wrap, wrap->Edit(), row.BindOptions,
                                    row.Binds->ActualOnDate());
    return WrapperDBFinish(row, wrap, bind, wrap->PreLabel(), nullptr, WrapperDBOwnWidth,
                           wrap->Edit());
}

TCustomWrap *AddFieldAsRefs(TCustomWrapContainer *AContainer, TTlmField *AField,
                            TWrapOptions AOptions)
{
    // The field's own options choose between the two forms. AddRefsFieldAsEdit is never chosen
    // here and has to be called directly.
    if (AField->Options().Contains(foRefsCheck))
        return AddRefsFieldAsCheckList(AContainer, AField, AOptions);
    return AddRefsFieldAsSubForm(AContainer, AField, AOptions);
}

TCustomWrap *AddRefsFieldAsCheckList(TCustomWrapContainer *AContainer, TTlmField *AField,
                                     TWrapOptions AOptions)
{
    auto *field = WrapperDBCast<TTlmRefsField>(AField);
    const WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    TCheckListBoxWrap *wrap =
        AContainer->AddCheckListBox(AField->ControlCaption(), row.Options, row.Description);
    auto *bind = new TRefsInCheckListBoxBind(field, wrap, wrap->TheCheckListBox(),
                                             row.BindOptions, row.Binds->ActualOnDate());
    return WrapperDBFinish(row, wrap, bind, wrap->PreLabel(), nullptr, WrapperDBOwnWidth,
                           wrap->TheCheckListBox());
}

// Makes the row alone, without a field, a bind or a TWrapperDB above it; AddRefsFieldAsSubForm
// adds these on top. SetLocation is what puts the new wrap into the container.
TRefsSubFormWrap *AddRefsSubForm(TCustomWrapContainer *AContainer, const QString &APreLabel,
                                 TWrapOptions AOptions, const QString &ADescription)
{
    auto *wrap =
        new TRefsSubFormWrap(AContainer->GetParentControl(), AOptions, APreLabel, ADescription);
    wrap->SetLocation(AContainer, nullptr);
    return wrap;
}

TRefsSubFormWrap *AddRefsFieldAsSubForm(TCustomWrapContainer *AContainer, TTlmField *AField,
                                        TWrapOptions AOptions)
{
    auto *field = WrapperDBCast<TTlmRefsField>(AField);
    const WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    TRefsSubFormWrap *wrap =
        AddRefsSubForm(AContainer, AField->ControlCaption(), row.Options, row.Description);
    // The sub form learns its field before it is handed to the bind.
    wrap->RefsSubForm()->Initialize(field);
    auto *bind = new TRefsInRefSubFormBind(field, wrap, wrap->RefsSubForm(), row.BindOptions);
    // No width is passed because PlaceControls works out the list's width from the row each time.
    return WrapperDBFinish(row, wrap, bind, wrap->PreLabel(), nullptr, WrapperDBNoWidth,
                           nullptr);
}

TCustomWrap *AddRefsFieldAsEdit(TCustomWrapContainer *AContainer, TTlmField *AField,
                                TWrapOptions AOptions)
{
    auto *field = WrapperDBCast<TTlmRefsField>(AField);
    const WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    TEditWrap *wrap = WrapperDBEdit(AContainer, row, QString());
    auto *bind = new TRefsInEditBind(field, wrap, wrap->Edit(), row.BindOptions,
                                     row.Binds->ActualOnDate());
    return WrapperDBFinish(row, wrap, bind, wrap->PreLabel(), nullptr, WrapperDBOwnWidth,
                           wrap->Edit());
}

namespace {
// Keeps the string and phone rows identical except for the base width.
TCustomWrap *WrapperDBStringRow(TCustomWrapContainer *AContainer, TTlmField *AField,
                                TWrapOptions AOptions, int ABaseWidth)
{
    return WrapperDBMeasuredEdit<TTlmCustomStringField, TStringInEditBind>(AContainer, AField,
                                                                           AOptions, ABaseWidth);
}
} // namespace

TCustomWrap *AddFieldAsString(TCustomWrapContainer *AContainer, TTlmField *AField,
                              TWrapOptions AOptions)
{
    return WrapperDBStringRow(AContainer, AField, AOptions, WrapperDBOwnWidth);
}

TCustomWrap *AddFieldAsPhone(TCustomWrapContainer *AContainer, TTlmField *AField,
                             TWrapOptions AOptions)
{
    // Starts from 150 pixels instead of the edit's own width; the field's width options still
    // scale it.
    return WrapperDBStringRow(AContainer, AField, AOptions, 150);
}

TCustomWrap *AddFieldAsTime(TCustomWrapContainer *AContainer, TTlmField *AField,
                            TWrapOptions AOptions)
{
    auto *field = WrapperDBCast<TTlmTimeField>(AField);
    const WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    TEditWrap *wrap = WrapperDBEdit(AContainer, row, QString());
    auto *bind = new TTimeInEditBind(field, wrap, wrap->Edit(), row.BindOptions);
    // A base of 70 with foWidthLonger gives 87.5, rounded to 88.
    return WrapperDBFinish(row, wrap, bind, wrap->PreLabel(), nullptr, 70, wrap->Edit());
}

TCustomWrap *AddFieldAsTableName(TCustomWrapContainer *AContainer, TTlmField *AField,
                                 TWrapOptions AOptions)
{
    auto *field = WrapperDBCast<TTlmTableNameField>(AField);
    const WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    // The same image list goes to the wrap and to the bind; it is nullptr when there is no global
    // object.
    TComboBoxFixedImagedWrap *wrap = AContainer->AddComboBoxFixedImaged(
        AField->ControlCaption(), WrapperDBImages16(), row.Options, QString(), row.Description);
    auto *bind = new TTableNameInComboBoxBind(field, wrap, wrap->ComboBox(), row.BindOptions,
                                              WrapperDBImages16());
    return WrapperDBFinish(row, wrap, bind, wrap->PreLabel(), nullptr, WrapperDBOwnWidth,
                           wrap->ComboBox());
}

TCustomWrap *AddFieldAsFormula(TCustomWrapContainer *AContainer, TTlmField *AField,
                               TWrapOptions AOptions)
{
    auto *field = WrapperDBCast<TTlmFormulaField>(AField);
    // Not const, unlike in the other adders, since the options are still changed before the wrap
    // is made.
    WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    // A formula takes the whole row unless the caller asked for a half or a third.
    if (!(row.Options & (woWidthHalf | woWidthThird)))
        row.Options |= woWidthFull;
    auto *wrap = new TEditWrap(AContainer->GetParentControl(), row.Options,
                               AField->ControlCaption(), QString(), row.Description);
    wrap->SetLocation(AContainer, nullptr);
    auto *bind = new TFormulaInEditBind(field, wrap, wrap->Edit(), row.BindOptions);
    return WrapperDBFinish(row, wrap, bind, wrap->PreLabel(), nullptr, WrapperDBNoWidth, nullptr);
}

TImageSubFormWrap *AddFieldAsImage(TCustomWrapContainer *AContainer, TTlmField *AField,
                                   TWrapOptions AOptions)
{
    auto *field = WrapperDBCast<TTlmImageField>(AField);
    const WrapperDBRow row = WrapperDBBegin(AContainer, AField, AOptions);
    auto *wrap = new TImageSubFormWrap(AContainer->GetParentControl(), row.Options,
                                       AField->ControlCaption(), row.Description);
    wrap->SetLocation(AContainer, nullptr);
    TImageSubForm *panel = wrap->ImageSubForm();
    // The caller's woImageIsCompany overrides the field's foImageIsPerson, so one field can serve
    // both kinds of record.
    panel->Initialize(AField->Options().Contains(foImageIsPerson) &&
                          !(AOptions & woImageIsCompany),
                      field->ImageMaxWidth(), field->ImageMaxHeight());
    // Follows Initialize, so the starting height is 150 whatever size the panel had before.
    panel->resize(panel->width(), WrapperDBPanelHeight);
    auto *bind = new TImageInImageSubFormBind(field, wrap, panel, row.BindOptions);
    return WrapperDBFinish(row, wrap, bind, wrap->PreLabel(), nullptr, WrapperDBNoWidth, nullptr);
}

TCustomWrap *AddLookupField(TCustomWrapContainer *AContainer, TTlmLookupField *ALookupField,
                            TWrapOptions AOptions)
{
    // The row is bound to the lookup's ID field, not to the lookup field itself, so the ID field's
    // caption and options apply.
    return AddFieldAsRef(AContainer, ALookupField->ID(), AOptions);
}

TCustomWrap *AddLookupArrField(TCustomWrapContainer *AContainer,
                               TTlmLookupArrField *ALookupArrField, TWrapOptions AOptions)
{
    // Works on the IDs field, whose foRefsCheck then decides between a check list and a sub form.
    return AddFieldAsRefs(AContainer, ALookupArrField->IDs(), AOptions);
}

// Does not go through WrapperDBBegin and WrapperDBFinish: there is no overrider box, no caption
// label and no width scaling, and the forced options are translated here.
TRadioButtonsWrap *AddEnumFieldAsRadio(TCustomWrapContainer *AContainer, TTlmField *AField,
                                       int AColumns, TWrapOptions AOptions)
{
    auto *field = WrapperDBCast<TTlmEnumField>(AField);
    TBinds *binds = WrapBinds(AContainer);
    // Parallel lists: the caption and the value at one index make one button, so they must be
    // extended together.
    QStringList captions;
    TIntegerDynArray values;
    // An optional field gets a first button meaning no value. With active items 1 and 3 and
    // inactive item 2, the values are RadioNoValueTag, 1, 3.
    if (!AField->Options().Contains(foRequired)) {
        captions << QStringLiteral("(не выбрано)");
        values << RadioNoValueTag;
    }
    const TEnum &items = field->Enum();
    for (int i = 0; i < items.Count(); ++i)
        if (items.Items(i).Active()) {
            captions << items.Items(i).Caption();
            values << items.Items(i).ID();
        }
    const QString description = AOptions & woDescription ? AField->Description() : QString();
    TRadioButtonsWrap *wrap =
        AContainer->AddRadioButtons(captions, values, AColumns, AOptions, description);
    TBindOptions options = 0;
    if (AOptions & woForceReadOnly)
        options |= boForceReadOnly;
    if (AOptions & woForceRequired)
        options |= boForceRequired;
    auto *bind = new TEnumInRadioBind(field, wrap, wrap->Panel(), options);
    binds->Add(bind);
    if (bind->ReadOnly())
        wrap->SetReadOnly(true);
    return wrap;
}

// Compares the exact class, so a descendant of a listed class does not match its parent's branch
// and needs its own line. The order of the tests therefore does not affect the result. Fields of
// other classes, TTlmImageField among them, give nullptr, which callers must expect. AField must
// not be null.
TCustomWrap *AddField(TCustomWrapContainer *AContainer, TTlmField *AField, TWrapOptions AOptions)
{
    const std::type_info &kind = typeid(*AField);
    if (kind == typeid(TTlmRefsField))
        return AddFieldAsRefs(AContainer, AField, AOptions);
    if (kind == typeid(TTlmRefField))
        return AddFieldAsRef(AContainer, AField, AOptions);
    if (kind == typeid(TTlmBooleanField))
        return AddFieldAsBoolean(AContainer, AField, AOptions);
    if (kind == typeid(TTlmStringField))
        return AddFieldAsString(AContainer, AField, AOptions);
    if (kind == typeid(TTlmEnumField))
        return AddFieldAsEnum(AContainer, AField, AOptions);
    if (kind == typeid(TTlmIntegerField))
        return AddFieldAsInteger(AContainer, AField, AOptions);
    if (kind == typeid(TTlmFloatField))
        return AddFieldAsFloat(AContainer, AField, AOptions);
    if (kind == typeid(TTlmCurrencyField))
        return AddFieldAsCurrency(AContainer, AField, AOptions);
    if (kind == typeid(TTlmPercentField))
        return AddFieldAsPercent(AContainer, AField, AOptions);
    if (kind == typeid(TTlmColorField))
        return AddFieldAsColor(AContainer, AField, AOptions);
    if (kind == typeid(TTlmDateField))
        return AddFieldAsDate(AContainer, AField, AOptions);
    if (kind == typeid(TTlmTimeField))
        return AddFieldAsTime(AContainer, AField, AOptions);
    if (kind == typeid(TTlmPricesField))
        return AddFieldAsPrices(AContainer, AField, AOptions);
    // A phone gets the ordinary string row here; AddFieldAsPhone gives its width.
    if (kind == typeid(TTlmPhoneField))
        return AddFieldAsString(AContainer, AField, AOptions);
    if (kind == typeid(TTlmFormulaField))
        return AddFieldAsFormula(AContainer, AField, AOptions);
    if (kind == typeid(TTlmMemoField))
        return AddFieldAsMemo(AContainer, AField, AOptions);
    if (kind == typeid(TTlmTableNameField))
        return AddFieldAsTableName(AContainer, AField, AOptions);
    return nullptr;
}

void AddMarksAndNotesRows(TWrapperDB *AWrapper, TTlmTable *ATable)
{
    auto *marks = dynamic_cast<TMarksTable *>(ATable->MarksTable());
    // Marks get a row only when the marks field exists and is active and the marks table reports
    // manual marks.
    if (marks && ATable->Marks() && ATable->Marks()->Active() && marks->HasManualMarks(0)) {
        // The marks take a third of the row and the notes continue it over the rest; both stretch
        // to the full height. Without marks, the notes start a row of their own.
        AddField(AWrapper, ATable->Marks(), TWrapOptions(woWidthThird) | woHeightFull);
        if (ATable->Notes())
            AddFieldAsMemo(AWrapper, ATable->Notes(),
                           TWrapOptions(woWidthFull) | woHeightFull | woContinuesRow);
    } else if (ATable->Notes()) {
        AddFieldAsMemo(AWrapper, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
    }
}

// Appends the active events and does not clear the box first, so a second call would list them
// twice.
void FillTriggerEventsComboBox(TComboBoxFixedImagedWrap *AWrap)
{
    QComboBox *combo = AWrap->ComboBox();
    if (!combo)
        return;
    // Repainting is held back while items are added; the early return above comes before this, so
    // updates are always switched on again.
    combo->setUpdatesEnabled(false);
    const TTriggerEvents &events = TriggerEvents();
    for (int i = 0; i < events.Count(); ++i) {
        const TTriggerEvent *event = events.Items(i);
        if (!event->Active())
            continue;
        const TTlmTable *table = event->BaseTable();
        // An event without a base table gets image index -1. The event's ID is stored in the
        // pointer-sized item data as a number: read it back through qintptr and never dereference
        // it.
        AWrap->AddItem(table ? table->ImageIndex() : -1, event->Caption(),
                       reinterpret_cast<void *>(qintptr(event->ID())));
    }
    combo->setUpdatesEnabled(true);
}

/*
 * Joins editing controls to database fields: ShowValue carries the field's value into the control,
 * and ApplyValue writes the control's content back. A user's change reaches DoControlChange
 * through Qt signals. The binds other than the radio button one keep a counter, FValueSetting,
 * which is above zero while code changes the control, so that the signals raised by that change
 * are not taken for user input. The text binds also watch for loss of focus, to tidy the text when
 * the user leaves. ApplyValue does not call CheckValue, so a caller that needs the required check
 * has to run it first.
 */
#include "forms/binds/unChoiceBinds.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuEnum.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/widgets/baDatePicker.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTable.h"
#include "shell/unGlobal.h"
#include "shell/unWebLinks.h"

#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextCursor>

#include <algorithm>

namespace {
constexpr int ChoiceBindsLines = 12;
// The marker of the colour box's item that opens the colour dialog.
constexpr TColor ChoiceBindsCustomMarker = 0x7FFFFFFE;

// The text in the field's case (upper, else lower, else as typed).
QString ChoiceBindsCased(const TTlmFieldOptions &AOptions, const QString &AText)
{
    // Upper case is tested first, so it wins when a field has both options.
    if (AOptions.Contains(foUpperCase))
        return AText.toUpper();
    if (AOptions.Contains(foLowerCase))
        return AText.toLower();
    return AText;
}
} // namespace

TVariant FirstActiveEnumValue(const TTlmEnumField *AField)
{
    // Enum() is called here on a non-const field, hence the cast; the items are only read. The
    // loop returns the first fit in list order: with item 1 inactive, item 2 a union and item 3
    // active, the result is the ID of item 3.
    const TEnum &items = const_cast<TTlmEnumField *>(AField)->Enum();
    for (int i = 0; i < items.Count(); ++i)
        if (items.Items(i).Active() && !items.Items(i).IsUnion())
            return TVariant(items.Items(i).ID());
    return {};
}

// ---- TEnumInRadioBind

TEnumInRadioBind::TEnumInRadioBind(TTlmEnumField *AField, TCustomWrap *AWrap, QWidget *AControl,
                                   TBindOptions AOptions)
    : TBindOf(AField, AWrap, AControl, AOptions)
{
    // Connects the buttons that exist at this moment. Buttons() searches the panel anew on each
    // call, so a tagged button added later would be read and set but its clicks would not be
    // reported. The lambda holds this bind while the connection's context is the panel, so Qt
    // alone ends the connection with the panel, not with the bind; the handle goes to
    // KeepConnection.
    for (QRadioButton *button : Buttons()) {
        button->setEnabled(!ReadOnly());
        KeepConnection(QObject::connect(button, &QRadioButton::clicked, AControl,
                                        [this] { DoControlChange(); }));
    }
}

// Takes direct children that carry the tag property. Radio buttons nested deeper or without a tag
// do not belong to the group and are never read or changed by the bind.
QList<QRadioButton *> TEnumInRadioBind::Buttons() const
{
    QList<QRadioButton *> result;
    for (QRadioButton *button :
         Control()->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly))
        if (button->property(RadioButtonTagProperty).isValid())
            result << button;
    return result;
}

void TEnumInRadioBind::ShowValue(bool)
{
    // An empty required field shows the first active item instead of nothing. The field itself
    // stays empty until ApplyValue, and the flag marks the shown value as not yet stored. If the
    // enumeration has no usable item, the flag stays off and the value set is Null.
    const bool substitute = Field()->IsNull() && Required();
    const TVariant first = substitute ? FirstActiveEnumValue(Field()) : TVariant();
    // Set before the value, because SetAsVariantValue calls DoControlChange and the flag is then
    // already right.
    SetShowsUnsavedValue(substitute && !first.IsNull());
    SetAsVariantValue(substitute ? first : Field()->AsVariant());
}

TVariant TEnumInRadioBind::GetAsVariant()
{
    // Null has two sources: the button tagged RadioNoValueTag is checked, or no button is checked.
    for (QRadioButton *button : Buttons())
        if (button->isChecked()) {
            const int tag = button->property(RadioButtonTagProperty).toInt();
            return tag == RadioNoValueTag ? TVariant() : TVariant(tag);
        }
    return {};
}

void TEnumInRadioBind::SetAsVariantValue(const TVariant &AValue)
{
    // Null is turned into the tag of the no-value button, so one search serves both cases. An
    // enumeration item must therefore never have 2147483647 as its ID.
    const int tag = AValue.IsNull() ? RadioNoValueTag : AValue.ToInteger();
    QRadioButton *match = nullptr;
    for (QRadioButton *button : Buttons()) {
        // Qt does not let the checked button of an auto-exclusive group be unchecked directly.
        // Exclusivity is lifted for the moment of clearing and then restored, so that a value
        // without a button leaves the whole group unchecked.
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
        // With duplicate tags the first button wins. Checking waits until the loop is over, as a
        // later pass would otherwise act on a group that already has its new choice.
        if (!match && button->property(RadioButtonTagProperty).toInt() == tag)
            match = button;
    }
    // setChecked does not raise clicked, the signal the constructor listens to, so the change is
    // reported by hand. Without a matching button nothing is reported.
    if (match) {
        match->setChecked(true);
        // As a click on the button.
        DoControlChange();
    }
}

void TEnumInRadioBind::CheckValue()
{
    if (GetAsVariant().IsNull())
        CheckRequired();
}

void TEnumInRadioBind::ApplyValue()
{
    Field()->SetAsVariant(GetAsVariant());
}

// ---- TColorInColorBoxBind

QString TColorInColorBoxBind::CustomColorCaption()
{
    return QStringLiteral("Другой цвет...");
}

TColorInColorBoxBind::TColorInColorBoxBind(TTlmColorField *AField, TCustomWrap *AWrap,
                                           TColorBox *AControl, TBindOptions AOptions)
    : TBindOf(AField, AWrap, AControl, AOptions)
{
    AControl->setMaxVisibleItems(ChoiceBindsLines);
    AControl->setEnabled(!ReadOnly());
    // Filled before the signals are connected and before any value is shown, since
    // SetAsVariantValue looks for its colour among these items.
    FillItems();
    KeepConnection(QObject::connect(AControl, &QComboBox::activated, AControl,
                                    [this](int AIndex) { Activated(AIndex); }));
    // Passing over the dialog item is deliberately not recorded: FLastIndex keeps the item chosen
    // before it, and Activated needs that index to go back after a cancel. The change is reported
    // later, once a real colour is known.
    KeepConnection(QObject::connect(AControl, &QComboBox::currentIndexChanged, AControl,
                                    [this](int AIndex) {
                                        if (FValueSetting == 0 &&
                                            Control()->Selected() != ChoiceBindsCustomMarker) {
                                            FLastIndex = AIndex;
                                            DoControlChange();
                                        }
                                    }));
}

void TColorInColorBoxBind::FillItems()
{
    // The counter goes up and down rather than being a flag, so nested settings stay silent until
    // the outermost one ends.
    ++FValueSetting;
    const QList<QPair<QString, TColor>> standard = {
        {QStringLiteral("Black"), clBlack},     {QStringLiteral("Maroon"), clMaroon},
        {QStringLiteral("Green"), clGreen},     {QStringLiteral("Olive"), clOlive},
        {QStringLiteral("Navy"), clNavy},       {QStringLiteral("Purple"), clPurple},
        {QStringLiteral("Teal"), clTeal},       {QStringLiteral("Gray"), clGray},
        {QStringLiteral("Silver"), clSilver},   {QStringLiteral("Red"), clRed},
        {QStringLiteral("Lime"), clLime},       {QStringLiteral("Yellow"), clYellow},
        {QStringLiteral("Blue"), clBlue},       {QStringLiteral("Fuchsia"), clFuchsia},
        {QStringLiteral("Aqua"), clAqua},       {QStringLiteral("White"), clWhite}};
    Control()->clear();
    // The empty item has to stay first, as SetAsVariantValue selects it by index 0. An optional
    // field thus has it at 0, the sixteen colours at 1 to 16 and the dialog item at 17; for a
    // required field the colours start at 0 and the dialog item is at 16.
    if (!Required())
        Control()->AddColor(clNone, QStringLiteral("(не выбрано)"));
    for (const auto &[name, color] : standard)
        Control()->AddColor(color, name);
    Control()->AddColor(ChoiceBindsCustomMarker, CustomColorCaption());
    // A combo box selects its first item by itself when filled, so the selection is taken away
    // again; otherwise a required field would seem to hold Black.
    Control()->setCurrentIndex(-1);
    FLastIndex = -1;
    --FValueSetting;
}

void TColorInColorBoxBind::Activated(int AIndex)
{
    // Qt raises activated even when the user picks the current item again. Ordinary colours are
    // left to the currentIndexChanged handler, which has already dealt with them if the index
    // moved.
    if (Control()->Selected() != ChoiceBindsCustomMarker)
        return;
    // The last item asks for any colour; a cancel goes back to the former one.
    const int former = FLastIndex;
    // The dialog opens on the colour selected before, or on white when that was the empty item.
    const TColor formerColor = Control()->ItemColor(former);
    const QColor chosen =
        QColorDialog::getColor(ToQColor(formerColor == clNone ? clWhite : formerColor), Control());
    // Leaving the dialog item changes the index, on a choice and on a cancel alike. The counter
    // keeps the handler quiet, so a choice is reported once at the end and a cancel not at all.
    ++FValueSetting;
    if (chosen.isValid())
        Control()->SetSelected(FromQColor(chosen));
    else
        Control()->setCurrentIndex(former);
    // Read back from the box instead of being computed, because the position of the chosen colour
    // is up to SetSelected. The signal handler would normally store it, but the counter has
    // switched it off.
    FLastIndex = Control()->currentIndex();
    --FValueSetting;
    Q_UNUSED(AIndex);
    if (chosen.isValid())
        DoControlChange();
}

void TColorInColorBoxBind::ShowValue(bool)
{
    SetAsVariantValue(Field()->AsVariant());
}

TVariant TColorInColorBoxBind::GetAsVariant()
{
    // No selection, the empty item and the dialog item all read as Null, so the marker can never
    // reach the field as a colour.
    const TColor color = Control()->currentIndex() < 0 ? clNone : Control()->Selected();
    if (color == clNone || color == ChoiceBindsCustomMarker)
        return {};
    return TVariant(qint32(color));
}

void TColorInColorBoxBind::SetAsVariantValue(const TVariant &AValue)
{
    ++FValueSetting;
    const TColor color = AValue.IsNull() ? clNone : TColor(AValue.ToInteger());
    if (color == clNone) {
        // A required field has no empty item, and index 0 there would be Black, so the box is left
        // without a selection.
        const int none = Required() ? -1 : 0;
        Control()->setCurrentIndex(none);
    } else {
        Control()->SetSelected(color);
    }
    // Kept in step by hand while the handler is silent. Unlike the radio and table name binds,
    // setting a value here does not call DoControlChange.
    FLastIndex = Control()->currentIndex();
    --FValueSetting;
}

void TColorInColorBoxBind::CheckValue()
{
    if (GetAsVariant().IsNull())
        CheckRequired();
}

void TColorInColorBoxBind::ApplyValue()
{
    const TVariant value = GetAsVariant();
    // The box marks emptiness with clNone, while the field is given clNoColor.
    Field()->SetValueColor(value.IsNull() ? clNoColor : TColor(value.ToInteger()));
}

// ---- TStringInComboBoxBind

class TStringInComboBoxBind::TEventFilter : public QObject
{
public:
    explicit TEventFilter(TStringInComboBoxBind *ABind) : FBind(ABind) {}

protected:
    // Installed on both the combo box and its line edit, so it sees events of either. It only
    // observes: the base method returns false, and the event goes on to the control as usual.
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::FocusOut)
            FBind->Exit();
        else if (AEvent->type() == QEvent::MouseButtonDblClick &&
                 FBind->FieldOptions().Contains(foWebAddress)) {
            const QString link = FBind->Text().trimmed();
            if (!link.isEmpty())
                OpenWebLink(link);
        }
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    // Not owned. The bind's destructor removes and deletes the filter, so this pointer does not
    // outlive the bind.
    TStringInComboBoxBind *FBind;
};

TStringInComboBoxBind::TStringInComboBoxBind(TTlmCustomStringField *AField, TCustomWrap *AWrap,
                                             QComboBox *AControl, TBindOptions AOptions)
    : TBindOf(AField, AWrap, AControl, AOptions)
{
    // Has to come before the uses of lineEdit() below, which is null for a box that is not
    // editable. NoInsert stops Enter from adding the typed text to the list.
    AControl->setEditable(true);
    AControl->setInsertPolicy(QComboBox::NoInsert);
    AControl->setEnabled(!ReadOnly());
    // The parameter is the wider string field type, and the predefined values belong to
    // TTlmStringField, hence the cast. Items that the box already holds are kept and no predefined
    // ones are added.
    if (auto *field = dynamic_cast<TTlmStringField *>(AField);
        field && !field->PredefinedValues().isEmpty() && AControl->count() == 0)
        AControl->addItems(field->PredefinedValues());
    if (FieldOptions().Contains(foWebAddress))
        SetupWebLinkComboBox(AControl);
    FFilter = new TEventFilter(this);
    FFilter->setParent(AControl);
    AControl->installEventFilter(FFilter);
    if (QLineEdit *edit = AControl->lineEdit()) {
        edit->installEventFilter(FFilter);
        // textEdited is raised by typing and not by setText, so texts set by code stay silent. A
        // pick from the list does not raise it either and is covered by activated below.
        KeepConnection(
            QObject::connect(edit, &QLineEdit::textEdited, AControl, [this] { TextEdited(); }));
    }
    KeepConnection(QObject::connect(AControl, &QComboBox::activated, AControl,
                                    [this] { DoControlChange(); }));
}

TStringInComboBoxBind::~TStringInComboBoxBind()
{
    // The control must still exist here, as the filter is taken off it and off its line edit
    // before being deleted.
    if (QLineEdit *edit = Control()->lineEdit())
        edit->removeEventFilter(FFilter);
    Control()->removeEventFilter(FFilter);
    delete FFilter;
}

QString TStringInComboBoxBind::Text() const
{
    return Control()->currentText();
}

void TStringInComboBoxBind::SetText(const QString &AText)
{
    ++FValueSetting;
    if (QLineEdit *edit = Control()->lineEdit())
        edit->setText(AText);
    else
        Control()->setCurrentText(AText);
    --FValueSetting;
}

void TStringInComboBoxBind::TextEdited()
{
    if (FValueSetting > 0)
        return;
    QLineEdit *edit = Control()->lineEdit();
    // Setting the text moves the cursor to the end, so its position is restored. With foUpperCase,
    // a b typed into AC gives AbC with the cursor at 2; the text becomes ABC and the cursor
    // returns to 2 instead of 3, so typing goes on in the middle.
    const QString cased = ChoiceBindsCased(FieldOptions(), edit->text());
    if (cased != edit->text()) {
        const int pos = edit->cursorPosition();
        SetText(cased);
        edit->setCursorPosition(pos);
    }
    DoControlChange();
}

void TStringInComboBoxBind::Exit()
{
    // Text the user has not changed is not transformed, so merely passing through the box does not
    // alter a stored value. The result is set without a call to DoControlChange; ApplyValue picks
    // it up because it reads the text from the box.
    if (!Changed())
        return;
    const QString text = Field()->TransformEditingString(Text());
    if (text != Text())
        SetText(text);
}

void TStringInComboBoxBind::ShowValue(bool)
{
    SetText(Field()->AsDisplayText());
}

TVariant TStringInComboBoxBind::GetAsVariant()
{
    const QString text = Text();
    return text.isEmpty() ? TVariant() : TVariant(text);
}

void TStringInComboBoxBind::SetAsVariantValue(const TVariant &AValue)
{
    SetText(AValue.IsNull() ? QString() : AValue.ToText());
}

void TStringInComboBoxBind::CheckValue()
{
    if (Text().isEmpty())
        CheckRequired();
}

void TStringInComboBoxBind::ApplyValue()
{
    // An empty box hands the field an empty string here, not the Null that GetAsVariant would
    // return.
    Field()->SetAsVariant(TVariant(Text()));
}

// ---- TTableNameInComboBoxBind

TTableNameInComboBoxBind::TTableNameInComboBoxBind(TTlmTableNameField *AField, TCustomWrap *AWrap,
                                                   QComboBox *AControl, TBindOptions AOptions,
                                                   TImageList *AImages)
    : TBindOf(AField, AWrap, AControl, AOptions)
{
    AControl->setMaxVisibleItems(ChoiceBindsLines);
    AControl->setEnabled(!ReadOnly());
    // Filled once, at construction: tables activated or renamed afterwards do not show up in the
    // list.
    FillItems(AImages);
    KeepConnection(QObject::connect(AControl, &QComboBox::currentIndexChanged, AControl,
                                    [this] {
                                        if (FValueSetting == 0)
                                            DoControlChange();
                                    }));
}

void TTableNameInComboBoxBind::FillItems(TImageList *AImages)
{
    ++FValueSetting;
    Control()->clear();
    // The empty item has an empty string as its data, which is what SetAsVariantValue searches for
    // when the value is Null.
    if (!Required())
        Control()->addItem(QString(), QString());
    QList<TTlmTable *> tables;
    if (TTlmCustomDataBase *db = ActiveDataBase())
        for (int i = 0; i < db->TableCount(); ++i) {
            TTlmTable *table = db->Tables(i);
            // RootTableClass is a test called with the table; a field without one accepts every
            // active table.
            if (table->Active() &&
                (!Field()->RootTableClass() || Field()->RootTableClass()(table)))
                tables << table;
        }
    // Sorts by the caption the user sees, by the rules of the locale. Tables with equal captions
    // keep their order in the database.
    std::stable_sort(tables.begin(), tables.end(), [](TTlmTable *A, TTlmTable *B) {
        return QString::localeAwareCompare(A->TableCaption(), B->TableCaption()) < 0;
    });
    for (TTlmTable *table : std::as_const(tables)) {
        QIcon icon;
        if (AImages && table->ImageIndex() >= 0)
            icon = QIcon(QPixmap::fromImage(AImages->Image(table->ImageIndex())));
        // The caption is shown, but the table name is kept as the item's data, and that name is
        // what the bind reads, searches and stores.
        Control()->addItem(icon, table->TableCaption(), table->TableName());
    }
    Control()->setCurrentIndex(-1);
    --FValueSetting;
}

TTlmTable *TTableNameInComboBoxBind::SelectedTable() const
{
    // Without a selection the data is an invalid variant, which gives an empty name and so
    // nullptr.
    const QString name = Control()->currentData().toString();
    TTlmCustomDataBase *db = ActiveDataBase();
    if (name.isEmpty() || !db)
        return nullptr;
    return dynamic_cast<TTlmTable *>(db->TableByName(name));
}

void TTableNameInComboBoxBind::ShowValue(bool)
{
    SetAsVariantValue(Field()->AsVariant());
}

TVariant TTableNameInComboBoxBind::GetAsVariant()
{
    const QString name = Control()->currentData().toString();
    return name.isEmpty() ? TVariant() : TVariant(name);
}

void TTableNameInComboBoxBind::SetAsVariantValue(const TVariant &AValue)
{
    const QString name = AValue.IsNull() ? QString() : AValue.ToText();
    ++FValueSetting;
    // A name that is not in the list, such as that of an inactive table, gives -1: nothing is
    // selected and the bind then reads as Null. Null finds the empty item, or gives -1 when the
    // field is required. The counter holds back the signal, so the call below reports exactly
    // once, whether or not the index moved.
    Control()->setCurrentIndex(Control()->findData(name));
    --FValueSetting;
    // Setting a value counts as a change of the box.
    DoControlChange();
}

void TTableNameInComboBoxBind::CheckValue()
{
    if (GetAsVariant().IsNull())
        CheckRequired();
}

void TTableNameInComboBoxBind::ApplyValue()
{
    Field()->SetAsVariant(GetAsVariant());
}

// ---- TMemoInMemoBind

class TMemoInMemoBind::TExitFilter : public QObject
{
public:
    explicit TExitFilter(TMemoInMemoBind *ABind) : FBind(ABind) {}

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::FocusOut)
            FBind->Exit();
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    TMemoInMemoBind *FBind;
};

TMemoInMemoBind::TMemoInMemoBind(TTlmCustomStringField *AField, TCustomWrap *AWrap,
                                 QPlainTextEdit *AControl, TBindOptions AOptions)
    : TBindOf(AField, AWrap, AControl, AOptions)
{
    // Read-only rather than disabled as in the other binds, so that a long text can still be
    // scrolled, selected and copied.
    AControl->setReadOnly(ReadOnly());
    if (FieldOptions().Contains(foMemoHTML))
        AControl->setFont(MonospaceFont());
    else
        IncFontSizeIfParentFont(AControl);
    FFilter = new TExitFilter(this);
    FFilter->setParent(AControl);
    AControl->installEventFilter(FFilter);
    KeepConnection(QObject::connect(AControl, &QPlainTextEdit::textChanged, AControl,
                                    [this] { TextChanged(); }));
}

TMemoInMemoBind::~TMemoInMemoBind()
{
    Control()->removeEventFilter(FFilter);
    delete FFilter;
}

void TMemoInMemoBind::SetText(const QString &AText)
{
    // setPlainText raises textChanged, which does not tell code from user. Without the counter
    // every shown value would count as an edit, and the case correction in TextChanged would call
    // itself again.
    ++FValueSetting;
    Control()->setPlainText(AText);
    --FValueSetting;
}

void TMemoInMemoBind::TextChanged()
{
    if (FValueSetting > 0)
        return;
    const QString text = Control()->toPlainText();
    const QString cased = ChoiceBindsCased(FieldOptions(), text);
    if (cased != text) {
        // setPlainText puts the cursor at the start, so the position is saved first. Changing case
        // can change the length, as when ß becomes SS, and the position is therefore limited to
        // the new text.
        const int pos = Control()->textCursor().position();
        SetText(cased);
        QTextCursor cursor = Control()->textCursor();
        cursor.setPosition(std::min(pos, int(cased.size())));
        Control()->setTextCursor(cursor);
    }
    DoControlChange();
}

void TMemoInMemoBind::Exit()
{
    // Same rule as in the combo box: only an edited text is transformed, and it is replaced only
    // if the result differs, which spares the cursor and the undo history.
    if (!Changed())
        return;
    const QString text = Field()->TransformEditingString(Control()->toPlainText());
    if (text != Control()->toPlainText())
        SetText(text);
}

void TMemoInMemoBind::ShowValue(bool)
{
    SetText(Field()->AsDisplayText());
}

TVariant TMemoInMemoBind::GetAsVariant()
{
    const QString text = Control()->toPlainText();
    return text.isEmpty() ? TVariant() : TVariant(text);
}

void TMemoInMemoBind::SetAsVariantValue(const TVariant &AValue)
{
    SetText(AValue.IsNull() ? QString() : AValue.ToText());
}

void TMemoInMemoBind::CheckValue()
{
    if (Control()->toPlainText().isEmpty())
        CheckRequired();
}

void TMemoInMemoBind::ApplyValue()
{
    // As in the combo box, an empty memo is stored as an empty string and not as Null.
    Field()->SetAsVariant(TVariant(Control()->toPlainText()));
}

// ---- TDateInDatePickerBind

TDateInDatePickerBind::TDateInDatePickerBind(TTlmDateField *AField, TDatePicker *AControl,
                                             TBindOptions AOptions)
    : TBindOf(AField, nullptr, AControl, AOptions)
{
    AControl->setEnabled(!ReadOnly());
    KeepConnection(QObject::connect(AControl, &TDatePicker::Changed, AControl, [this] {
        if (FValueSetting == 0)
            DoControlChange();
    }));
}

void TDateInDatePickerBind::ShowValue(bool)
{
    // Null is tested first, since a plain number could not say that there is no date. ValueLocal
    // here and SetValueLocal in ApplyValue are a pair, so the picker works in local dates both
    // ways.
    SetAsVariantValue(Field()->IsNull() ? TVariant() : TVariant(double(Field()->ValueLocal())));
}

TVariant TDateInDatePickerBind::GetAsVariant()
{
    // The check state alone decides about Null; the date shown beside a cleared check box is
    // ignored.
    if (!Control()->Checked())
        return {};
    return TVariant(double(Control()->Date()));
}

void TDateInDatePickerBind::SetAsVariantValue(const TVariant &AValue)
{
    // Setting the date and the check state are two changes of the picker, and neither may pass for
    // user input. The check state is set last, so it holds whatever the date setting did to it.
    ++FValueSetting;
    if (AValue.IsNull()) {
        // With a check box: today, unchecked.
        Control()->SetDate(DateOf(LocalDateToday()));
        Control()->SetChecked(false);
    } else {
        Control()->SetDate(DateOf(AValue.ToFloat()));
        Control()->SetChecked(true);
    }
    --FValueSetting;
}

void TDateInDatePickerBind::ApplyValue()
{
    const TVariant value = GetAsVariant();
    // Clearing the check box empties the field, even though the picker still holds today's date.
    if (value.IsNull())
        Field()->Clear();
    else
        Field()->SetValueLocal(DateOf(value.ToFloat()));
}

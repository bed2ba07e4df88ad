/*
 * Carries values between a field and the check box, combo box or edit that shows it. ShowValue
 * fills the control, a user's edit reaches DoControlChange and marks the bind changed, CheckValue
 * raises on unacceptable input, and ApplyValue writes the control's value into the field. Where
 * the connected signal also fires for changes made by code, FValueSetting is raised around them to
 * silence the handler. In the text edits GetAsVariant is the lenient reading, where unreadable
 * text gives Null, while CheckValue and ApplyValue let the conversion raise.
 */
#include "forms/binds/unBindClasses.h"

#include "base/process/cuEnum.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuPeriods.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baComEditRules.h"
#include "base/process/cuExceptions.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmCustomTable.h"
#include "forms/binds/unBindChecks.h"
#include "shell/unPopupForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>

#include <cmath>
#include <limits>

namespace {
constexpr int BindClassesEnumLines = 12;

// A masked edit keeps its separators in text() with nothing typed, so emptiness is judged by
// digits: "12:30" has some, a bare ":" has none.
bool BindClassesHasDigit(const QString &AText)
{
    return std::any_of(AText.begin(), AText.end(), [](QChar c) { return c.isDigit(); });
}
} // namespace

// ---- TBooleanInCheckBoxBind

TBooleanInCheckBoxBind::TBooleanInCheckBoxBind(TTlmBooleanField *AField, TCustomWrap *AWrap,
                                               QCheckBox *AControl, TBindOptions AOptions)
    : TBindOf(AField, AWrap, AControl, AOptions)
{
    // A check box has no read-only state of its own, so it is disabled instead.
    AControl->setEnabled(!ReadOnly());
    // The lambda captures the bind, but its context is the control, so Qt alone would not cut the
    // connection when the bind goes first; ~TBind does it through KeepConnection.
    KeepConnection(QObject::connect(AControl, &QCheckBox::clicked, AControl,
                                    [this] { DoControlChange(); }));
}

void TBooleanInCheckBoxBind::ShowValue(bool)
{
    Control()->setChecked(Field()->Value());
}

TVariant TBooleanInCheckBoxBind::GetAsVariant()
{
    return TVariant(Control()->isChecked());
}

void TBooleanInCheckBoxBind::SetAsVariantValue(const TVariant &AValue)
{
    // A two-state box cannot show Null, so Null appears as unchecked.
    Control()->setChecked(!AValue.IsNull() && AValue.ToBoolean());
}

void TBooleanInCheckBoxBind::ApplyValue()
{
    Field()->SetValue(Control()->isChecked());
}

// ---- TDateInEditBind

TDateInEditBind::TDateInEditBind(TTlmDateField *AField, TCustomWrap *AWrap, TComEdit *AControl,
                                 TBindOptions AOptions)
    : TBindOf(AField, AWrap, AControl, AOptions)
{
    AControl->setReadOnly(ReadOnly());
    SetupDateEdit(AControl);
    // Typing, the calendar and the step keys all change the text.
    KeepConnection(QObject::connect(AControl, &QLineEdit::textChanged, AControl, [this] {
        // setText and clear fire textChanged too; above 0 the change comes from SetAsVariantValue
        // and not from the user.
        if (FValueSetting == 0)
            DoControlChange();
    }));
}

bool TDateInEditBind::HasDigit() const
{
    return BindClassesHasDigit(Control()->text());
}

void TDateInEditBind::ShowValue(bool)
{
    SetAsVariantValue(Field()->IsNull() ? TVariant() : TVariant(double(Field()->ValueLocal())));
}

TVariant TDateInEditBind::GetAsVariant()
{
    TDateTime date = 0;
    if (!HasDigit() || !TryTextToDate(Control()->text(), date))
        return {};
    return TVariant(double(date));
}

// Shows the date part alone: 45000.75 becomes 45000 through DateOf before it turns into text.
void TDateInEditBind::SetAsVariantValue(const TVariant &AValue)
{
    ++FValueSetting;
    if (AValue.IsNull())
        Control()->clear();
    else
        Control()->setText(DateToStr(DateOf(AValue.ToFloat())));
    --FValueSetting;
}

// EnteredDate is called here for its exception; the date it returns is dropped, and ApplyValue
// converts the text again.
void TDateInEditBind::CheckValue()
{
    if (!HasDigit())
        CheckRequired();
    else
        Field()->EnteredDate(Control()->text(), Control()->TypedText());
}

void TDateInEditBind::ApplyValue()
{
    if (!HasDigit())
        Field()->Clear();
    else
        Field()->SetValueLocal(Field()->EnteredDate(Control()->text(), Control()->TypedText()));
}

// ---- TEnumInComboBoxBind

TEnumInComboBoxBind::TEnumInComboBoxBind(TTlmEnumField *AField, TCustomWrap *AWrap,
                                         QComboBox *AControl, TBindOptions AOptions)
    : TBindOf(AField, AWrap, AControl, AOptions)
{
    AControl->setMaxVisibleItems(BindClassesEnumLines);
    AControl->setEnabled(!ReadOnly());
    FillItems();
    KeepConnection(QObject::connect(AControl, &QComboBox::currentIndexChanged, AControl,
                                    [this] {
                                        if (FValueSetting == 0)
                                            DoControlChange();
                                    }));
}

void TEnumInComboBoxBind::FillItems()
{
    ++FValueSetting;
    Control()->clear();
    // The empty item carries an invalid QVariant, which is how GetAsVariant and SetAsVariantValue
    // recognise Null.
    if (!Required())
        Control()->addItem(QString(), QVariant());
    const TEnum &items = Field()->Enum();
    for (int i = 0; i < items.Count(); ++i) {
        const TEnumItem &item = items.Items(i);
        if (item.Active() && !item.IsUnion())
            Control()->addItem(item.Caption(), item.ID());
    }
    // Adding the first item to an empty combo box selects it, so the selection is taken back; the
    // value is set in a separate step.
    Control()->setCurrentIndex(-1);
    --FValueSetting;
}

void TEnumInComboBoxBind::ApplyFieldOptions()
{
    // Must be read before FillItems, which leaves nothing selected.
    const TVariant value = GetAsVariant();
    FillItems();
    SetAsVariantValue(value);
}

void TEnumInComboBoxBind::ShowValue(bool)
{
    const bool substitute = Field()->IsNull() && Required() && Control()->count() > 0;
    // Set on every show, so that a record with a value clears the flag left by an earlier one
    // without.
    SetShowsUnsavedValue(substitute);
    if (substitute)
        SetAsVariantValue(Control()->itemData(0).toInt());
    else
        SetAsVariantValue(Field()->AsVariant());
}

TVariant TEnumInComboBoxBind::GetAsVariant()
{
    const QVariant data = Control()->currentData();
    if (!data.isValid())
        return {};
    return TVariant(data.toInt());
}

void TEnumInComboBoxBind::SetAsVariantValue(const TVariant &AValue)
{
    int index = AValue.IsNull() ? Control()->findData(QVariant())
                                : Control()->findData(AValue.ToInteger());
    // A required box has no empty item to find, so Null falls on the first one: with the IDs 3, 5
    // and 8 listed, index 0 selects 3.
    if (AValue.IsNull() && Required() && Control()->count() > 0)
        index = 0;
    // Silenced here and reported once below, so the change also counts when the index stays the
    // same and Qt sends no signal.
    ++FValueSetting;
    Control()->setCurrentIndex(index);
    --FValueSetting;
    // Setting a value counts as a change of the box.
    DoControlChange();
}

void TEnumInComboBoxBind::CheckValue()
{
    if (GetAsVariant().IsNull())
        CheckRequired();
}

void TEnumInComboBoxBind::ApplyValue()
{
    Field()->SetAsVariant(GetAsVariant());
}

// ---- TCustomNumberInEditBind

TCustomNumberInEditBind::TCustomNumberInEditBind(TTlmField *AField, TCustomWrap *AWrap,
                                                 TComEdit *AControl, TBindOptions AOptions)
    : TBindOf(AField, AWrap, AControl, AOptions)
{
    AControl->setReadOnly(ReadOnly());
    AControl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // textEdited fires for typing but not for setText, so no FValueSetting guard is needed.
    KeepConnection(QObject::connect(AControl, &QLineEdit::textEdited, AControl,
                                    [this] { DoControlChange(); }));
}

void TCustomNumberInEditBind::ShowValue(bool)
{
    Control()->setText(Field()->IsNull() ? QString() : Field()->AsDisplayText(dvoEditControl));
}

TVariant TCustomNumberInEditBind::GetAsVariant()
{
    return ReadText(Control()->text(), false);
}

void TCustomNumberInEditBind::SetAsVariantValue(const TVariant &AValue)
{
    Control()->setText(AValue.IsNull() ? QString() : AValue.ToText());
}

void TCustomNumberInEditBind::CheckValue()
{
    const QString text = Control()->text().trimmed();
    if (text.isEmpty())
        CheckRequired();
    else
        ReadText(text, true);
}

void TCustomNumberInEditBind::ApplyValue()
{
    // Spaces alone count as empty and clear the field instead of raising a conversion error.
    const QString text = Control()->text().trimmed();
    if (text.isEmpty())
        Field()->Clear();
    else
        Field()->SetAsVariant(ReadText(text, true));
}

TVariant TFloatInEditBind::ReadText(const QString &AText, bool AOrRaise) const
{
    // The raising mode serves CheckValue and ApplyValue, the other one GetAsVariant.
    if (AOrRaise)
        return TVariant(TextToFloat(AText));
    double value = 0;
    return TryTextToFloat(AText, value) ? TVariant(value) : TVariant();
}

TVariant TCurrencyInEditBind::ReadText(const QString &AText, bool AOrRaise) const
{
    if (AOrRaise)
        return TVariant(TextToCurr(AText));
    TMoney value;
    return TryTextToCurr(AText, value) ? TVariant(value) : TVariant();
}

TIntegerInEditBind::TIntegerInEditBind(TTlmCustomIntegerField *AField, TCustomWrap *AWrap,
                                       TComEdit *AControl, TBindOptions AOptions)
    : TCustomNumberInEditBind(AField, AWrap, AControl, AOptions)
{
}

TVariant TIntegerInEditBind::ReadText(const QString &AText, bool AOrRaise) const
{
    // The lenient read ignores the limits: with a maximum of 100, the text 250 still reads as 250
    // here, and the limited check below refuses it.
    if (!AOrRaise) {
        int value = 0;
        return TryTextToInt(AText, value) ? TVariant(value) : TVariant();
    }
    // The downcast holds because the constructor accepts no other kind of field.
    const auto *field = static_cast<const TTlmCustomIntegerField *>(Field());
    if (!ChecksLimits())
        return TVariant(int(CheckIntegerText(field->Caption(), AText)));
    return TVariant(
        int(CheckIntegerText(field->Caption(), AText, field->MinValue(), field->MaxValue())));
}

// ---- TTimeInEditBind

TTimeInEditBind::TTimeInEditBind(TTlmTimeField *AField, TCustomWrap *AWrap, TComEdit *AControl,
                                 TBindOptions AOptions)
    : TBindOf(AField, AWrap, AControl, AOptions)
{
    AControl->setReadOnly(ReadOnly());
    SetupHourEdit(AControl);
    KeepConnection(QObject::connect(AControl, &QLineEdit::textChanged, AControl, [this] {
        if (FValueSetting == 0)
            DoControlChange();
    }));
}

void TTimeInEditBind::ShowValue(bool)
{
    SetAsVariantValue(Field()->IsNull() ? TVariant() : TVariant(double(Field()->ValueLocal())));
}

TVariant TTimeInEditBind::GetAsVariant()
{
    if (!BindClassesHasDigit(Control()->text()))
        return {};
    // CheckTimeText reports bad text by raising; turning that into Null lets a half-typed time be
    // read.
    try {
        return TVariant(CheckTimeText(Control()->text()));
    } catch (const Exception &) {
        return {};
    }
}

void TTimeInEditBind::SetAsVariantValue(const TVariant &AValue)
{
    ++FValueSetting;
    if (AValue.IsNull()) {
        Control()->clear();
    } else {
        // Rounded, because a fraction of a day is seldom exact: 13:05 is 785/1440, and truncation
        // could give 784. A time of 0.9999 rounds to 1440, which the remainder turns into 0, shown
        // as 00:00 and not 24:00.
        const int minutes = int(std::lround(TimeOf(AValue.ToFloat()) * 24 * 60)) % (24 * 60);
        Control()->setText(QStringLiteral("%1:%2")
                               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                               .arg(minutes % 60, 2, 10, QLatin1Char('0')));
    }
    --FValueSetting;
}

void TTimeInEditBind::CheckValue()
{
    if (!BindClassesHasDigit(Control()->text()))
        CheckRequired();
    else
        CheckTimeText(Control()->text());
}

// Converts the text again without relying on an earlier CheckValue, so bad text raises here too
// and is not written.
void TTimeInEditBind::ApplyValue()
{
    if (!BindClassesHasDigit(Control()->text()))
        Field()->Clear();
    else
        Field()->SetValueLocal(CheckTimeText(Control()->text()));
}

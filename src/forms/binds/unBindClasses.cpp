#include "forms/binds/unBindClasses.h"

#include "base/cuEnum.h"
#include "base/cuFormatSettings.h"
#include "base/cuMoneyText.h"
#include "base/cuPeriods.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baComEditRules.h"
#include "base/cuExceptions.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmCustomTable.h"
#include "forms/binds/unBindChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>

#include <cmath>
#include <limits>

namespace {
const QString BindClassesDateMask = QStringLiteral("!99/99/0000;1;_");
const QString BindClassesTimeMask = QStringLiteral("!90:00;1;_");
constexpr int BindClassesEnumLines = 12;

bool BindClassesHasDigit(const QString &AText)
{
    return std::any_of(AText.begin(), AText.end(), [](QChar c) { return c.isDigit(); });
}
} // namespace

// ---- TStringInEditBind

class TStringInEditBind::TKeyFilter : public QObject
{
public:
    explicit TKeyFilter(TStringInEditBind *ABind) : FBind(ABind) {}

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::KeyPress)
            return FBind->KeyPressed(static_cast<QKeyEvent *>(AEvent)->text());
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    TStringInEditBind *FBind;
};

TStringInEditBind::TStringInEditBind(TTlmCustomStringField *AField, TCustomWrap *AWrap,
                                     TComEdit *AControl, TBindOptions AOptions)
    : TBindOf(AField, AWrap, AControl, AOptions)
{
    AControl->setReadOnly(ReadOnly());
    if (auto *field = dynamic_cast<TTlmStringField *>(AField);
        field && !field->PredefinedValues().isEmpty())
        AControl->SetItems(field->PredefinedValues());
    ApplyFieldOptions();
    FKeyFilter = new TKeyFilter(this);
    FKeyFilter->setParent(AControl);
    AControl->installEventFilter(FKeyFilter);
    KeepConnection(QObject::connect(AControl, &QLineEdit::textEdited, AControl,
                                    [this] { ControlTextEdited(); }));
    KeepConnection(QObject::connect(AControl, &QLineEdit::editingFinished, AControl,
                                    [this] { ControlExit(); }));
}

TStringInEditBind::~TStringInEditBind()
{
    Control()->removeEventFilter(FKeyFilter);
    delete FKeyFilter;
}

void TStringInEditBind::ApplyFieldOptions()
{
    Control()->setEchoMode(FieldOptions().Contains(foPassword) ? QLineEdit::Password
                                                               : QLineEdit::Normal);
    Control()->SetItemsFilterMethod(FieldOptions().Contains(foUseSuggestions) ? ifmNone
                                                                              : ifmByText);
}

void TStringInEditBind::ControlTextEdited()
{
    // The case options turn what is typed at once.
    QString text = Control()->text();
    if (FieldOptions().Contains(foUpperCase))
        text = text.toUpper();
    else if (FieldOptions().Contains(foLowerCase))
        text = text.toLower();
    if (text != Control()->text()) {
        const int pos = Control()->cursorPosition();
        Control()->setText(text);
        Control()->setCursorPosition(pos);
    }
    DoControlChange();
}

bool TStringInEditBind::KeyPressed(const QString &AText)
{
    if (!FieldOptions().Contains(foWordsFirstCaps) || AText.size() != 1 || !AText[0].isLetter() ||
        !AText[0].isLower() || Control()->isReadOnly())
        return false;
    const QString text = Control()->text();
    if (Control()->hasSelectedText() || Control()->cursorPosition() != text.size())
        return false;
    if (!text.isEmpty() && !text.endsWith(u' '))
        return false;
    Control()->insert(AText.toUpper());
    ControlTextEdited();
    return true;
}

void TStringInEditBind::ControlExit()
{
    if (!Changed())
        return;
    const QString text = Field()->TransformEditingString(Control()->text());
    if (text != Control()->text())
        Control()->setText(text);
}

void TStringInEditBind::ShowValue(bool AIsRecordCopy)
{
    QString text = Field()->AsDisplayText();
    auto *table = dynamic_cast<TTlmCustomTable *>(Field()->Table());
    if (AIsRecordCopy && table && table->NameField() == Field())
        text = QStringLiteral("Копия ") + text;
    Control()->setText(text);
}

TVariant TStringInEditBind::GetAsVariant()
{
    const QString text = Control()->text();
    return text.isEmpty() ? TVariant() : TVariant(text);
}

void TStringInEditBind::SetAsVariantValue(const TVariant &AValue)
{
    Control()->setText(AValue.IsNull() ? QString() : AValue.ToText());
}

void TStringInEditBind::CheckValue()
{
    if (Control()->text().isEmpty())
        CheckRequired();
}

void TStringInEditBind::ApplyValue()
{
    Field()->SetAsVariant(TVariant(Control()->text()));
}

// ---- TBooleanInCheckBoxBind

TBooleanInCheckBoxBind::TBooleanInCheckBoxBind(TTlmBooleanField *AField, TCustomWrap *AWrap,
                                               QCheckBox *AControl, TBindOptions AOptions)
    : TBindOf(AField, AWrap, AControl, AOptions)
{
    AControl->setEnabled(!ReadOnly());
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
    AControl->SetEditMask(BindClassesDateMask);
    KeepConnection(QObject::connect(AControl, &QLineEdit::textEdited, AControl,
                                    [this] { DoControlChange(); }));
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

void TDateInEditBind::SetAsVariantValue(const TVariant &AValue)
{
    if (AValue.IsNull())
        Control()->clear();
    else
        Control()->setText(DateToStr(DateOf(AValue.ToFloat())));
}

void TDateInEditBind::CheckValue()
{
    if (!HasDigit())
        CheckRequired();
    else
        TextToDate(Control()->text());
}

void TDateInEditBind::ApplyValue()
{
    if (!HasDigit())
        Field()->Clear();
    else
        Field()->SetValueLocal(TextToDate(Control()->text()));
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
    if (!Required())
        Control()->addItem(QString(), QVariant());
    const TEnum &items = Field()->Enum();
    for (int i = 0; i < items.Count(); ++i) {
        const TEnumItem &item = items.Items(i);
        if (item.Active() && !item.IsUnion())
            Control()->addItem(item.Caption(), item.ID());
    }
    Control()->setCurrentIndex(-1);
    --FValueSetting;
}

void TEnumInComboBoxBind::ApplyFieldOptions()
{
    const TVariant value = GetAsVariant();
    FillItems();
    SetAsVariantValue(value);
}

void TEnumInComboBoxBind::ShowValue(bool)
{
    const bool substitute = Field()->IsNull() && Required() && Control()->count() > 0;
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
    if (AValue.IsNull() && Required() && Control()->count() > 0)
        index = 0;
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
    const QString text = Control()->text().trimmed();
    if (text.isEmpty())
        Field()->Clear();
    else
        Field()->SetAsVariant(ReadText(text, true));
}

TVariant TFloatInEditBind::ReadText(const QString &AText, bool AOrRaise) const
{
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
    if (!AOrRaise) {
        int value = 0;
        return TryTextToInt(AText, value) ? TVariant(value) : TVariant();
    }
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
    AControl->SetEditMask(BindClassesTimeMask);
    QStringList hours;
    for (int h = 0; h < 24; ++h)
        hours << QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
    AControl->SetItems(hours);
    KeepConnection(QObject::connect(AControl, &QLineEdit::textEdited, AControl,
                                    [this] { DoControlChange(); }));
}

void TTimeInEditBind::ShowValue(bool)
{
    SetAsVariantValue(Field()->IsNull() ? TVariant() : TVariant(double(Field()->ValueLocal())));
}

TVariant TTimeInEditBind::GetAsVariant()
{
    if (!BindClassesHasDigit(Control()->text()))
        return {};
    try {
        return TVariant(CheckTimeText(Control()->text()));
    } catch (const Exception &) {
        return {};
    }
}

void TTimeInEditBind::SetAsVariantValue(const TVariant &AValue)
{
    if (AValue.IsNull()) {
        Control()->clear();
        return;
    }
    const int minutes = int(std::lround(TimeOf(AValue.ToFloat()) * 24 * 60)) % (24 * 60);
    Control()->setText(QStringLiteral("%1:%2")
                           .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                           .arg(minutes % 60, 2, 10, QLatin1Char('0')));
}

void TTimeInEditBind::CheckValue()
{
    if (!BindClassesHasDigit(Control()->text()))
        CheckRequired();
    else
        CheckTimeText(Control()->text());
}

void TTimeInEditBind::ApplyValue()
{
    if (!BindClassesHasDigit(Control()->text()))
        Field()->Clear();
    else
        Field()->SetValueLocal(CheckTimeText(Control()->text()));
}

#pragma once
// The bind classes on choosing controls and on multi-line text: enumerations
// as radio buttons, colours in a colour box, strings in an editable combo
// box, table names in a combo box with images, texts in a memo and dates in a
// date picker.
#include "forms/binds/unBindClasses.h"

#include <QPointer>

class QPlainTextEdit;
class QRadioButton;
class TColorBox;
class TDatePicker;
class TImageList;
class TTlmColorField;
class TTlmMemoField;
class TTlmStringField;
class TTlmTableNameField;

// The property of a radio button of a group panel that holds its value.
inline constexpr char RadioButtonTagProperty[] = "Tag";
// The value of the group's "(не выбрано)" button.
inline constexpr int RadioNoValueTag = 2147483647;

// The first active item of an enumeration that is no union; Null when none.
TVariant FirstActiveEnumValue(const TTlmEnumField *AField);

// An enumeration as a panel of radio buttons, each tagged with its item's
// identifier (RadioNoValueTag for no value). Setting a value checks the
// matching button as a click would.
class TEnumInRadioBind : public TBindOf<TTlmEnumField, QWidget>
{
public:
    TEnumInRadioBind(TTlmEnumField *AField, TCustomWrap *AWrap, QWidget *AControl,
                     TBindOptions AOptions);

    void ApplyValue() override;
    void CheckValue() override;
    void ShowValue(bool AIsRecordCopy) override;

protected:
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant &AValue) override;

private:
    QList<QRadioButton *> Buttons() const;
};

// A colour: "(не выбрано)" unless required, the sixteen standard colours and
// a choice of any other colour.
class TColorInColorBoxBind : public TBindOf<TTlmColorField, TColorBox>
{
public:
    TColorInColorBoxBind(TTlmColorField *AField, TCustomWrap *AWrap, TColorBox *AControl,
                         TBindOptions AOptions);

    void ApplyValue() override;
    void CheckValue() override;
    void ShowValue(bool AIsRecordCopy) override;

    // The text of the item that opens the colour dialog.
    static QString CustomColorCaption();

protected:
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant &AValue) override;

private:
    void FillItems();
    void Activated(int AIndex);
    int FValueSetting = 0;
    int FLastIndex = -1;
};

// A string in an editable combo box: case options, web addresses opened by a
// double click, the editing transformation on leaving.
class TStringInComboBoxBind : public TBindOf<TTlmCustomStringField, QComboBox>
{
public:
    TStringInComboBoxBind(TTlmCustomStringField *AField, TCustomWrap *AWrap, QComboBox *AControl,
                          TBindOptions AOptions);
    ~TStringInComboBoxBind() override;

    void ApplyValue() override;
    void CheckValue() override;
    void ShowValue(bool AIsRecordCopy) override;

protected:
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant &AValue) override;

private:
    class TEventFilter;
    void TextEdited();
    void Exit();
    QString Text() const;
    void SetText(const QString &AText);
    TEventFilter *FFilter = nullptr;
    int FValueSetting = 0;
};

// The name of a table of the open database, chosen from its active tables
// (those of the field's root class when it has one), sorted by caption.
class TTableNameInComboBoxBind : public TBindOf<TTlmTableNameField, QComboBox>
{
public:
    TTableNameInComboBoxBind(TTlmTableNameField *AField, TCustomWrap *AWrap, QComboBox *AControl,
                             TBindOptions AOptions, TImageList *AImages = nullptr);

    // The table of the selected item, nullptr for none.
    TTlmTable *SelectedTable() const;
    void ApplyValue() override;
    void CheckValue() override;
    void ShowValue(bool AIsRecordCopy) override;

protected:
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant &AValue) override;

private:
    void FillItems(TImageList *AImages);
    int FValueSetting = 0;
};

// A text in a memo: case options, the fixed-pitch font for HTML texts, the
// editing transformation on leaving.
class TMemoInMemoBind : public TBindOf<TTlmCustomStringField, QPlainTextEdit>
{
public:
    TMemoInMemoBind(TTlmCustomStringField *AField, TCustomWrap *AWrap, QPlainTextEdit *AControl,
                    TBindOptions AOptions);
    ~TMemoInMemoBind() override;

    void ApplyValue() override;
    void CheckValue() override;
    void ShowValue(bool AIsRecordCopy) override;

protected:
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant &AValue) override;

private:
    class TExitFilter;
    void TextChanged();
    void Exit();
    void SetText(const QString &AText);
    TExitFilter *FFilter = nullptr;
    int FValueSetting = 0;
};

// A date in a date picker (no field row): with a check box, unchecked stands
// for no date.
class TDateInDatePickerBind : public TBindOf<TTlmDateField, TDatePicker>
{
public:
    TDateInDatePickerBind(TTlmDateField *AField, TDatePicker *AControl, TBindOptions AOptions);

    void ApplyValue() override;
    void ShowValue(bool AIsRecordCopy) override;

protected:
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant &AValue) override;

private:
    int FValueSetting = 0;
};

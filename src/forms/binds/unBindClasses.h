#pragma once
// The bind classes for plain values: strings, whole numbers, Booleans, dates
// and enumerations, each on the toolkit's control for its field row.
#include "forms/binds/unBinds.h"
#include "forms/binds/unSuggestions.h"

#include <QStyle>

class QCheckBox;
class TCanvas;
class QComboBox;
class TComEdit;
class TTlmBooleanField;
class TTlmCustomIntegerField;
class TTlmCustomStringField;
class TTlmDateField;
class TTlmEnumField;

// A bind whose field and control are read as their own classes.
template <class TField, class TControl> class TBindOf : public TBind
{
public:
    TBindOf(TField *AField, TCustomWrap *AWrap, TControl *AControl, TBindOptions AOptions)
        : TBind(AField, AWrap, AControl, AOptions)
    {
    }
    TField *Field() const { return static_cast<TField *>(TBind::Field()); }
    TControl *Control() const { return static_cast<TControl *>(TBind::Control()); }
};

// A string in the system's edit: case and password options, capital word
// initials while typing, the field's editing transformation on leaving, web
// addresses opened by a double click, the dictionaries of countries, regions
// and cities, and suggestions while typing (countries, regions, cities,
// street addresses and e-mail addresses, after a pause in typing).
class TStringInEditBind : public TBindOf<TTlmCustomStringField, TComEdit>
{
public:
    TStringInEditBind(TTlmCustomStringField *AField, TCustomWrap *AWrap, TComEdit *AControl,
                      TBindOptions AOptions);
    ~TStringInEditBind() override;
    void ApplyFieldOptions() override;
    void ApplyValue() override;
    void CheckValue() override;
    void ShowValue(bool AIsRecordCopy) override;

    // The suggestions the drop-down list shows (parallel to its items).
    const TSuggestionList &Suggestions() const { return FSuggestions; }
    // Starts a lookup of the edit's text (what a pause in typing does).
    void StartSuggestions();
    // Whether a lookup is running.
    bool SuggestionsRunning() const;
    // The edit bound to the country, region or city field of the same
    // address group; nullptr without one.
    TStringInEditBind *AddressNeighbour(int APart) const;
    enum { apCountry, apRegion, apCity };

protected:
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant &AValue) override;
    // The edit's double click, before the edit's own handling.
    virtual void DoubleClicked();

private:
    void ControlTextEdited();
    void ControlExit();
    // A letter typed at the end of an empty text, or after a space, in capital.
    bool KeyPressed(const QString &AText);
    void SuggestionsDone(const TSuggestionList &AList);
    void SuggestionChosen(int AIndex);
    void DrawItem(int AIndex, TCanvas &ACanvas, const QRect &ARect, QStyle::State AState);
    void PickCountry();
    void PickRegion();
    void PickCity();
    // Sets a neighbour's text as the user would.
    static void SetNeighbourText(TStringInEditBind *ANeighbour, const QString &AText);

    std::shared_ptr<std::atomic_bool> FFillTask;
    TSuggestionList FSuggestions;
};

class TBooleanInCheckBoxBind : public TBindOf<TTlmBooleanField, QCheckBox>
{
public:
    TBooleanInCheckBoxBind(TTlmBooleanField *AField, TCustomWrap *AWrap, QCheckBox *AControl,
                           TBindOptions AOptions);

    void ApplyValue() override;
    void ShowValue(bool AIsRecordCopy) override;

protected:
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant &AValue) override;
};

// A date in the system's edit with the date mask: an edit with no digit
// typed (only the mask showing) is empty; a date out of the field's entry
// range (TTlmDateField::EnteredDate) is refused with its reason.
class TDateInEditBind : public TBindOf<TTlmDateField, TComEdit>
{
public:
    TDateInEditBind(TTlmDateField *AField, TCustomWrap *AWrap, TComEdit *AControl,
                    TBindOptions AOptions);

    void ApplyValue() override;
    void CheckValue() override;
    void ShowValue(bool AIsRecordCopy) override;

protected:
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant &AValue) override;

private:
    bool HasDigit() const;
    int FValueSetting = 0;
};

// An enumeration in a fixed combo box: an empty first item unless required,
// then the active items that are no unions. A required field without a value
// shows its first item, and counts as changed so that it is written.
class TEnumInComboBoxBind : public TBindOf<TTlmEnumField, QComboBox>
{
public:
    TEnumInComboBoxBind(TTlmEnumField *AField, TCustomWrap *AWrap, QComboBox *AControl,
                        TBindOptions AOptions);

    void ApplyFieldOptions() override;
    void ApplyValue() override;
    void CheckValue() override;
    void ShowValue(bool AIsRecordCopy) override;

protected:
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant &AValue) override;

private:
    void FillItems();
    int FValueSetting = 0;
};

// A number in an edit, right-aligned: Null when the text is no number; the
// check raises the conversion's message; an empty edit clears the field.
class TCustomNumberInEditBind : public TBindOf<TTlmField, TComEdit>
{
public:
    TCustomNumberInEditBind(TTlmField *AField, TCustomWrap *AWrap, TComEdit *AControl,
                            TBindOptions AOptions);

    void ApplyValue() override;
    void CheckValue() override;
    void ShowValue(bool AIsRecordCopy) override;

protected:
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant &AValue) override;
    // The number of a text, Null when it is none; AOrRaise raises instead.
    virtual TVariant ReadText(const QString &AText, bool AOrRaise) const = 0;
};

// A point or a comma serves as decimal separator.
class TFloatInEditBind : public TCustomNumberInEditBind
{
public:
    using TCustomNumberInEditBind::TCustomNumberInEditBind;

protected:
    TVariant ReadText(const QString &AText, bool AOrRaise) const override;
};

class TCurrencyInEditBind : public TCustomNumberInEditBind
{
public:
    using TCustomNumberInEditBind::TCustomNumberInEditBind;

protected:
    TVariant ReadText(const QString &AText, bool AOrRaise) const override;
};

// A whole number: the integer conversion, then the field's limits.
class TIntegerInEditBind : public TCustomNumberInEditBind
{
public:
    TIntegerInEditBind(TTlmCustomIntegerField *AField, TCustomWrap *AWrap, TComEdit *AControl,
                       TBindOptions AOptions);

protected:
    TVariant ReadText(const QString &AText, bool AOrRaise) const override;
    virtual bool ChecksLimits() const { return true; }
};

// A percentage checks the integer conversion only.
class TPercentInEditBind : public TIntegerInEditBind
{
public:
    using TIntegerInEditBind::TIntegerInEditBind;

protected:
    bool ChecksLimits() const override { return false; }
};

class TTlmTimeField;

// A time of day "hh:nn" in the system's edit with the hour mask and the 24
// whole hours as drop-down items; only the mask showing is empty.
class TTimeInEditBind : public TBindOf<TTlmTimeField, TComEdit>
{
public:
    TTimeInEditBind(TTlmTimeField *AField, TCustomWrap *AWrap, TComEdit *AControl,
                    TBindOptions AOptions);

    void ApplyValue() override;
    void CheckValue() override;
    void ShowValue(bool AIsRecordCopy) override;

protected:
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant &AValue) override;

private:
    int FValueSetting = 0;
};

#pragma once
// The field rows of record dialogs. A TWrapperDB is the root wrap container of
// one tab of a record window and carries the window's binds; the field adders
// add to any container inside it the labelled row that suits a field's class
// (edit, combo box, check box, colour box, check list, references panel,
// image panel, memo, radio group) and bind the row's control to the field.
//
//   auto *wrapper = new TWrapperDB(panel, &binds);
//   AddField(wrapper, table->NameField(), woWidthFull);
//   AddFieldAsImage(wrapper, table->Photo(), {});
//   wrapper->Render();
#include "controls/layout/baWrapEdits.h"
#include "forms/binds/unBinds.h"
#include "forms/binds/unRefsSubForm.h"
#include "shell/unFieldRows.h"

class TImageSubForm;
class TRefsSubForm;
class TTlmField;
class TTlmLookupArrField;
class TTlmLookupField;
class TTlmRefsField;

class TWrapperDB : public TWrapper
{
public:
    TWrapperDB(QWidget *AParent, TBinds *ABinds, TWrapOptions AOptions = {});
    TBinds *Binds() const { return FBinds; }
    // Expands every group around a row that holds a value (a bound check
    // box when it differs from its field's default for new records).
    void ExpandGroupsWithValues();

private:
    TBinds *FBinds;
};

// The binds of the first TWrapperDB among AContainer and its owners; raises
// when there is none.
TBinds *WrapBinds(TCustomWrapContainer *AContainer);

// A multi-reference as the references panel with an "Добавить" button.
class TRefsSubFormWrap : public TCustomWrapWithDescription
{
public:
    TRefsSubFormWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
                     const QString &ADescription);
    ~TRefsSubFormWrap() override;

    QLabel *PreLabel() const { return FPreLabel; }
    TRefsSubForm *RefsSubForm() const { return FRefsSubForm; }
    TUserWinButton *AddButton() const { return FAddButton; }

    int GetHeight() const override;
    int GetWidth() const override { return 0; }
    QWidget *GetControl() const override;
    void FreeControls() override;
    void PlaceControls(const TWrapBounds &ABounds, TWrapCursor &ACursor) override;
    void ApplyEnabled() override;
    void ApplyVisible() override;

private:
    QPointer<QLabel> FPreLabel;
    QPointer<TRefsSubForm> FRefsSubForm;
    QPointer<TUserWinButton> FAddButton;
};

// An image field as the image panel under its caption.
class TImageSubFormWrap : public TCustomLabeledEditWrap
{
public:
    TImageSubFormWrap(QWidget *AParent, TWrapOptions AOptions, const QString &APreLabel,
                      const QString &ADescription);
    TImageSubForm *ImageSubForm() const;
    void FreeControls() override;
    void ApplyEnabled() override;
};

// Whether a row holds a value, its bind taken into account.
bool WrapDBHasValue(TCustomWrap *AWrap);

// ---- the field adders: each adds one row for the field and binds it
TCustomWrap *AddFieldAsBoolean(TCustomWrapContainer *AContainer, TTlmField *AField,
                               TWrapOptions AOptions = {});
TCustomWrap *AddFieldAsColor(TCustomWrapContainer *AContainer, TTlmField *AField,
                             TWrapOptions AOptions = {});
TCustomWrap *AddFieldAsCurrency(TCustomWrapContainer *AContainer, TTlmField *AField,
                                TWrapOptions AOptions = {});
TCustomWrap *AddFieldAsDate(TCustomWrapContainer *AContainer, TTlmField *AField,
                            TWrapOptions AOptions = {});
TCustomWrap *AddFieldAsEnum(TCustomWrapContainer *AContainer, TTlmField *AField,
                            TWrapOptions AOptions = {});
TCustomWrap *AddFieldAsFloat(TCustomWrapContainer *AContainer, TTlmField *AField,
                             TWrapOptions AOptions = {});
TCustomWrap *AddFieldAsInteger(TCustomWrapContainer *AContainer, TTlmField *AField,
                               TWrapOptions AOptions = {});
TCustomWrap *AddFieldAsMemo(TCustomWrapContainer *AContainer, TTlmField *AField,
                            TWrapOptions AOptions = {});
TCustomWrap *AddFieldAsPercent(TCustomWrapContainer *AContainer, TTlmField *AField,
                               TWrapOptions AOptions = {});
TCustomWrap *AddFieldAsPrices(TCustomWrapContainer *AContainer, TTlmField *AField,
                              TWrapOptions AOptions = {});
TCustomWrap *AddFieldAsRef(TCustomWrapContainer *AContainer, TTlmField *AField,
                           TWrapOptions AOptions = {});
// A check list with foRefsCheck, else the references panel.
TCustomWrap *AddFieldAsRefs(TCustomWrapContainer *AContainer, TTlmField *AField,
                            TWrapOptions AOptions = {});
TCustomWrap *AddRefsFieldAsCheckList(TCustomWrapContainer *AContainer, TTlmField *AField,
                                     TWrapOptions AOptions = {});
TRefsSubFormWrap *AddRefsFieldAsSubForm(TCustomWrapContainer *AContainer, TTlmField *AField,
                                        TWrapOptions AOptions = {});
TCustomWrap *AddRefsFieldAsEdit(TCustomWrapContainer *AContainer, TTlmField *AField,
                                TWrapOptions AOptions = {});
TCustomWrap *AddFieldAsString(TCustomWrapContainer *AContainer, TTlmField *AField,
                              TWrapOptions AOptions = {});
TCustomWrap *AddFieldAsTime(TCustomWrapContainer *AContainer, TTlmField *AField,
                            TWrapOptions AOptions = {});
TCustomWrap *AddFieldAsPhone(TCustomWrapContainer *AContainer, TTlmField *AField,
                             TWrapOptions AOptions = {});
TCustomWrap *AddFieldAsTableName(TCustomWrapContainer *AContainer, TTlmField *AField,
                                 TWrapOptions AOptions = {});
TCustomWrap *AddFieldAsFormula(TCustomWrapContainer *AContainer, TTlmField *AField,
                               TWrapOptions AOptions = {});
TImageSubFormWrap *AddFieldAsImage(TCustomWrapContainer *AContainer, TTlmField *AField,
                                   TWrapOptions AOptions = {});
// The reference row of a lookup field's identifier, and the references row of
// a lookup array's identifier list.
TCustomWrap *AddLookupField(TCustomWrapContainer *AContainer, TTlmLookupField *ALookupField,
                            TWrapOptions AOptions = {});
TCustomWrap *AddLookupArrField(TCustomWrapContainer *AContainer,
                               TTlmLookupArrField *ALookupArrField, TWrapOptions AOptions = {});
// A group of radio buttons in AColumns columns, "(не выбрано)" first unless
// the field is required.
TRadioButtonsWrap *AddEnumFieldAsRadio(TCustomWrapContainer *AContainer, TTlmField *AField,
                                       int AColumns, TWrapOptions AOptions = {});

// The row of the field's exact class (a subclass does not match): references,
// reference, Boolean, string, enumeration, integer, float, currency, percent,
// colour, date, time, prices, phone (as a plain string row), formula, memo,
// table name; nullptr for any other class.
TCustomWrap *AddField(TCustomWrapContainer *AContainer, TTlmField *AField,
                      TWrapOptions AOptions = {});

// The marks list (a third of the width) beside the notes when the table has
// marks set by hand, else the notes alone; both fill the rest of the height.
void AddMarksAndNotesRows(TWrapperDB *AWrapper, TTlmTable *ATable);

// An empty references panel row.
TRefsSubFormWrap *AddRefsSubForm(TCustomWrapContainer *AContainer, const QString &APreLabel,
                                 TWrapOptions AOptions = {}, const QString &ADescription = {});

// One item per active registered trigger event: the image of its base table,
// its caption, its number as the item's data.
void FillTriggerEventsComboBox(TComboBoxFixedImagedWrap *AWrap);

// The row width from the base width and the field's width options (35 %,
// 50 %, 75 %, 125 %, 200 %, 300 %, 500 %; the first that is set), rounded.
int FieldRowWidth(int ABaseWidth, const TTlmFieldOptions &AOptions);

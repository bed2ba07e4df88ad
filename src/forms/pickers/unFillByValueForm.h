#pragma once
// The dialog that writes one value into one field of the records selected in
// a grid ("Заполнить столбец значением..." of the column header menu). The
// user picks a fill mode that suits the field's class and its parameters; OK
// changes the records one after another (unFillByValueRules).
//
//   if (FillByValueFormExecute(u"Изменение значений в Цена"_s, prices, ids))
//       grid.SetSelectedIDs(ids);
#include "controls/layout/baWrappedForm.h"
#include "forms/binds/unBinds.h"
#include "forms/pickers/unFillByValueRules.h"

#include <array>

class TCheckBoxWrap;
class TComboBoxFixedImagedWrap;
class TComboBoxFixedWrap;
class TEditWrap;
class TCustomWrapContainer;
class TUserButton;

// The body of the dialog: the rows for one field, appended to a container
// of a wrapper that carries the binds.
class TFillByValueSubForm
{
public:
    TFillByValueSubForm(TCustomWrapContainer *AContainer, TBinds *ABinds);

    // Builds the rows for the field (earlier rows and binds go), proposing
    // the values of the record ARecord when given.
    void ShowValues(TTlmField *AField, const TID &ARecord);
    // The new value's check (when the mode writes it); in the copy mode
    // "Нужно выбрать поле-источник" without a source.
    void CheckValues();
    // Changes the field of the records in their order (the parameters are
    // read first: a bad number changes nothing).
    void ApplyValues(const TIDs &AIDs);

    TTlmField *Field() const { return FField; }
    TComboBoxFixedWrap *FillMode() const { return FFillMode; }
    // The mode's position in the list, -1 when it is not offered.
    int ModePosition(TFillByValueFillMode AMode) const { return FModePositions[AMode]; }
    TFillByValueFillMode SelectedMode() const;
    void SelectMode(TFillByValueFillMode AMode);
    const QList<TTlmField *> &SourceFields() const { return FSourceFields; }
    TComboBoxFixedImagedWrap *CopyFromField() const { return FCopyFromField; }
    TEditWrap *SearchSubStr() const { return FSearchSubStr; }
    TCheckBoxWrap *SearchSubStrCaseSensitive() const { return FSearchSubStrCaseSensitive; }
    TEditWrap *NumberDelta() const { return FNumberDelta; }
    TEditWrap *IncrementStep() const { return FIncrementStep; }
    // The new-value row and its bind (nullptr for a field of a class
    // without an edit row).
    TCustomWrap *NewValue() const { return FNewValue; }
    TBind *NewValueBind() const;

private:
    void ClearRows();
    // The parameters of the walk, read from the rows.
    TFillByValueParams ReadParams() const;

    // Appends a row made by AAdd and keeps it among the rows.
    template <class T> T *Row(T *AWrap)
    {
        if (AWrap)
            FRows.append(AWrap);
        return AWrap;
    }

    TCustomWrapContainer *FContainer;
    TBinds *FBinds;
    QList<TCustomWrap *> FRows;
    TTlmTable *FTable = nullptr;
    TTlmField *FField = nullptr;
    QList<TTlmField *> FSourceFields;
    std::array<int, fbvfmNumberSetPercent + 1> FModePositions{};
    QList<TFillByValueFillMode> FModes;
    TComboBoxFixedWrap *FFillMode = nullptr;
    TComboBoxFixedImagedWrap *FCopyFromField = nullptr;
    TEditWrap *FSearchSubStr = nullptr;
    TCheckBoxWrap *FSearchSubStrCaseSensitive = nullptr;
    TEditWrap *FNumberDelta = nullptr;
    TEditWrap *FIncrementStep = nullptr;
    TCustomWrap *FNewValue = nullptr;
};

class TFillByValueForm : public TWrappedForm
{
public:
    explicit TFillByValueForm(const QString &ACaption);
    ~TFillByValueForm() override;

    // Keeps the records, tells their count and shows the field's rows with
    // the values of the last record.
    void Initialize(TTlmField *AField, const TIDs &AIDs);
    TFillByValueSubForm *SubForm() const { return FSubForm.get(); }
    TUserButton *Info() const { return FInfo; }

protected:
    std::unique_ptr<TWrapper> CreateWrapper(QWidget *AParent, TWrapOptions AOptions) override;
    // Checks, then changes the records; a failure keeps the dialog open.
    void DoOK() override;
    void DoShow() override;

private:
    TBinds FBinds;
    TIDs FIDs;
    TUserButton *FInfo = nullptr;
    std::unique_ptr<TFillByValueSubForm> FSubForm;
};

// Logs, shows the dialog and answers whether OK changed the records.
bool FillByValueFormExecute(const QString &ACaption, TTlmField *AField, const TIDs &AIDs);

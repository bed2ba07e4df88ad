#pragma once
// Binds whose value is edited in a dialog opened from the edit's button: a
// formula in the formula editor and a priced field's tariffs in the tariff
// dialog.
#include "forms/binds/unBindClasses.h"
#include "forms/prices/unPricePackets.h"

class TTlmFieldHostTable;
class TTlmFormulaField;
class TTlmPricesField;
class TTlmTableFormula;

// A formula: the fixed-pitch font; the button and a double click open the
// formula editor; the check parses the trimmed text against the links table
// ("Ошибка в формуле. " and the error). A field whose links table depends on
// other fields takes their values from their binds in the same set.
class TFormulaInEditBind : public TStringInEditBind
{
public:
    TFormulaInEditBind(TTlmFormulaField *AField, TCustomWrap *AWrap, TComEdit *AControl,
                       TBindOptions AOptions);

    TTlmFormulaField *FormulaField() const;
    // The table whose fields the formula may name, for the current values.
    TTlmFieldHostTable *LinksTable();
    // Makes LinksTable ATable whatever the field says (a rule's formula names
    // the fields of its event's table, which the window knows).
    void SetFixedLinksTable(TTlmFieldHostTable *ATable)
    {
        FFixedLinksTable = ATable;
        FLinksTableFixed = true;
    }
    void CheckValue() override;
    // Opens the formula editor on the edit's text; true when it was taken.
    bool EditFormula();

    static QString ErrorPrefix() { return QStringLiteral("Ошибка в формуле. "); }

protected:
    void DoubleClicked() override;

private:
    // A formula object of the field's class on ALinksTable.
    std::unique_ptr<TTlmTableFormula> NewFormula(TTlmFieldHostTable *ALinksTable);

    TTlmFieldHostTable *FFixedLinksTable = nullptr;
    bool FLinksTableFixed = false;
};

// A priced field: the edit shows the tariffs' display text and is never
// typed into; the button and a double click open the tariff dialog. The
// record's tariff rows are written with the record, in the tariff table.
class TPriceInEditBind : public TBindOf<TTlmPricesField, TComEdit>
{
public:
    TPriceInEditBind(TTlmPricesField *AField, TCustomWrap *AWrap, TComEdit *AControl,
                     TBindOptions AOptions, const QString &APricesFormCaption = {});

    const QString &PricesFormCaption() const { return FPricesFormCaption; }
    const TPricePacket &PricePacket() const { return FPricePacket; }
    // Opens the tariff dialog; true when its result was taken.
    bool EditPrices();

    void ApplyValue() override;
    void GetAdditEditingTables(QList<TTlmTable *> &ATables) override;
    void ShowValue(bool AIsRecordCopy) override;

protected:
    TVariant GetAsVariant() override { return {}; }
    void SetAsVariantValue(const TVariant &) override {}

private:
    QString FPricesFormCaption;
    TPricePacket FPricePacket;
};

// The tariff dialog as the price bind opens it; tests replace it. Empty: the
// dialog of the tariff forms.
using TPriceBindDialog =
    std::function<bool(const QString &ACaption, TPriceFieldMode AMode,
                       const TTlmFieldOptions &AOptions, QString &AValueStr,
                       TPricePacket &APacket, bool AReadOnly)>;
void SetPriceBindDialog(TPriceBindDialog ADialog);
// The formula editor as the formula bind opens it; tests replace it.
using TFormulaBindDialog =
    std::function<bool(const QString &ACaption, bool AReadOnly, TTlmTableFormula *AFormula)>;
void SetFormulaBindDialog(TFormulaBindDialog ADialog);

/*
 * Connects two edit controls to dialogs that change their contents, with replaceable functions
 * standing between the binds and the real dialogs. Both binds follow one path: the dialog works on
 * a temporary copy, and an accepted result goes back into the edit and is marked as changed,
 * unless the bind is read-only. The formula bind builds a new formula object for each check or
 * edit and first works out which table its names refer to. The price bind keeps a packet of tariff
 * rows beside the displayed text: showing a record loads both, and applying writes both, so the
 * two must change together.
 */
#include "forms/binds/unDialogBinds.h"

#include "base/process/cuExceptions.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/prices/unFormulaForm.h"
#include "forms/prices/unPricesForm.h"
#include "orders/pricing/unPricesTable.h"
#include "shell/unGlobal.h"

#include <QEvent>

namespace {
// The function-local static is built on first use, so a setter may run at any moment of start-up.
// An empty function tests as false, which is how EditPrices knows to open the real dialog.
TPriceBindDialog &DialogBindsPriceDialog()
{
    static TPriceBindDialog dialog;
    return dialog;
}

TFormulaBindDialog &DialogBindsFormulaDialog()
{
    static TFormulaBindDialog dialog;
    return dialog;
}
} // namespace

void SetPriceBindDialog(TPriceBindDialog ADialog)
{
    DialogBindsPriceDialog() = std::move(ADialog);
}

void SetFormulaBindDialog(TFormulaBindDialog ADialog)
{
    DialogBindsFormulaDialog() = std::move(ADialog);
}

// ---- TFormulaInEditBind

TFormulaInEditBind::TFormulaInEditBind(TTlmFormulaField *AField, TCustomWrap *AWrap,
                                       TComEdit *AControl, TBindOptions AOptions)
    : TStringInEditBind(AField, AWrap, AControl, AOptions)
{
    AControl->setFont(MonospaceFont());
    AControl->SetEditKind(ekEllipsis);
    // The lambda holds the bind's address, so the bind must outlive any click on the control.
    AControl->OnButtonClick = [this](TCustomComEdit *) { EditFormula(); };
}

TTlmFormulaField *TFormulaInEditBind::FormulaField() const
{
    return static_cast<TTlmFormulaField *>(Field());
}

// A fixed table wins even when it is null, because the flag is tested and not the pointer. Next
// comes the field's own table if it has no callback; otherwise the callback picks the table from
// the current values.
TTlmFieldHostTable *TFormulaInEditBind::LinksTable()
{
    if (FLinksTableFixed)
        return FFixedLinksTable;
    TTlmFormulaField *field = FormulaField();
    if (!field->OnGetLinksTable())
        return field->LinksTable();
    // The links table follows the values the other binds of the set show.
    auto *binds = dynamic_cast<TBinds *>(Owner());
    QList<TVariant> values;
    for (TTlmField *dependent : field->LinksTableDependentOnFields()) {
        TBind *bind = binds ? binds->FindByField(dependent) : nullptr;
        // A field without a bind still adds an empty value, so positions in the list keep matching
        // the field's list of dependencies. With fields A and B and a bind for B alone, the
        // callback gets an empty value and then B's.
        values << (bind ? bind->AsVariant() : TVariant());
    }
    return field->OnGetLinksTable()(values);
}

// The field's factory chooses the formula class, with the plain one as fallback. Callers set the
// text afterwards, when the links table is already in place for resolving names. The caller owns
// the result.
std::unique_ptr<TTlmTableFormula> TFormulaInEditBind::NewFormula(TTlmFieldHostTable *ALinksTable)
{
    TTlmFormulaField *field = FormulaField();
    std::unique_ptr<TTlmTableFormula> formula(
        field->FormulaClass() ? field->FormulaClass()(field) : new TTlmTableFormula(field));
    formula->SetLinksTable(ALinksTable);
    return formula;
}

// The base check runs first and may throw before any parsing. Blank text counts as no formula and
// passes.
void TFormulaInEditBind::CheckValue()
{
    TStringInEditBind::CheckValue();
    const QString text = Control()->text().trimmed();
    if (text.isEmpty())
        return;
    std::unique_ptr<TTlmTableFormula> formula = NewFormula(LinksTable());
    formula->SetFormula(text);
    if (!formula->Error().isEmpty())
        throw Exception(ErrorPrefix() + formula->Error());
}

// The dialog gets the text as typed, untrimmed and unchecked, so a formula with an error can be
// opened and corrected. On cancel the temporary object is dropped and the edit stays as it was.
bool TFormulaInEditBind::EditFormula()
{
    std::unique_ptr<TTlmTableFormula> formula = NewFormula(LinksTable());
    formula->SetFormula(Control()->text());
    const QString caption = Field()->Caption();
    const bool accepted = DialogBindsFormulaDialog()
                              ? DialogBindsFormulaDialog()(caption, ReadOnly(), formula.get())
                              : FormulaFormExecute(caption, ReadOnly(), formula.get());
    // A read-only bind still opens the dialog for viewing, but its result is discarded even if the
    // dialog reports acceptance.
    if (!accepted || ReadOnly())
        return false;
    Control()->setText(formula->Formula());
    MarkChanged();
    return true;
}

void TFormulaInEditBind::DoubleClicked()
{
    EditFormula();
}

// ---- TPriceInEditBind

TPriceInEditBind::TPriceInEditBind(TTlmPricesField *AField, TCustomWrap *AWrap,
                                   TComEdit *AControl, TBindOptions AOptions,
                                   const QString &APricesFormCaption)
    : TBindOf(AField, AWrap, AControl, AOptions), FPricesFormCaption(APricesFormCaption)
{
    // This bars typing into the widget whatever the bind's own ReadOnly() says; the latter decides
    // whether the dialog's result is taken.
    AControl->setReadOnly(true);
    AControl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AControl->SetEditKind(ekEllipsis);
    AControl->OnButtonClick = [this](TCustomComEdit *) { EditPrices(); };
    KeepEventFilter(AControl, [this](QEvent *AEvent) {
        if (AEvent->type() == QEvent::MouseButtonDblClick)
            EditPrices();
        // Returning false lets the edit process the event as well.
        return false;
    });
}

bool TPriceInEditBind::EditPrices()
{
    const QString caption =
        FPricesFormCaption.isEmpty() ? Field()->Caption() : FPricesFormCaption;
    QString text = Control()->text();
    // Text and packet are copied so that a cancelled dialog leaves the bind's state untouched.
    TPricePacket packet = FPricePacket;
    const bool accepted =
        DialogBindsPriceDialog()
            ? DialogBindsPriceDialog()(caption, Field()->Mode(), FieldOptions(), text, packet,
                                       ReadOnly())
            : PricesFormExecuteEx(caption, Field()->Mode(), FieldOptions(), text, packet,
                                  ReadOnly());
    if (!accepted || ReadOnly())
        return false;
    Control()->setText(text);
    FPricePacket = packet;
    MarkChanged();
    return true;
}

void TPriceInEditBind::ShowValue(bool)
{
    Control()->setText(Field()->ValueStr());
    // Clearing first keeps the previous record's tariffs from lingering when there is no table to
    // load from.
    FPricePacket.clear();
    auto *table = dynamic_cast<TTlmTable *>(Field()->Table());
    if (table && PricesTable)
        FPricePacket = LoadPricePacket(table, Field(), table->Cur());
}

// ApplyValue also writes to the tariff table, so that table is reported alongside the record's
// own.
void TPriceInEditBind::GetAdditEditingTables(QList<TTlmTable *> &ATables)
{
    if (PricesTable)
        ATables << PricesTable;
}

// The packet is saved against the table's current record, so the cursor must stand on the record
// being edited.
void TPriceInEditBind::ApplyValue()
{
    Field()->SetValueStr(Control()->text());
    auto *table = dynamic_cast<TTlmTable *>(Field()->Table());
    if (table && PricesTable)
        SavePricePacket(table, Field(), table->Cur(), FPricePacket);
}

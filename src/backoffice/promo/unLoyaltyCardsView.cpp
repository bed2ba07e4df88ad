/*
 * Shows the loyalty cards with their types and accrual rules, and adds numbered cards in batches.
 * For a batch, the first name and the count are parsed into a prefix, a start number, a digit
 * width and a count; the result is checked by itself, then against the names in the table, and
 * then appended card by card. The batch form parses its fields on each change to show the last
 * name and once more on OK, so the preview and the stored names follow the same rule. The
 * section's command opens that form and selects the added cards in the grid.
 */
#include "backoffice/promo/unLoyaltyCardsView.h"

#include "backoffice/sections/unBackOfficeForms.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLayerImageIndexes.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridColumns.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unLoyaltyCardsTables.h"
#include "model/rights/unAccessItems.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>

namespace
{

constexpr int kLcViewOrder = 9000;
constexpr int kLcModuleBarcodeScanner = 19;
// Only this many digits at the end of a name are counted up; the rest stays in the prefix.
// "4600000012345" gives the prefix "460000", the width 7 and the start 12345.
constexpr int kLcTailMax = 7;
constexpr TLocalizedString sLcOrders{u"Orders", u"Заказы"};

TLoyaltyCardsTable *LcCards()
{
    auto *cards = dynamic_cast<TLoyaltyCardsTable *>(LoyaltyCardsTable);
    return cards && cards->Active() ? cards : nullptr;
}

bool LcReadable(TTlmTable *ATable)
{
    return ATable && ATable->Active() && ATable->UserHasReadAccess();
}

// A null table or one without a database counts as the module being off.
bool LcModuleOn(TTlmTable *ATable, int AModule)
{
    TTlmCustomDataBase *db = ATable ? ATable->DataBase() : nullptr;
    return db && db->EnabledModules().contains(AModule);
}

// A read-only sub-table tab with its grid caption.
TEditFormSubTable *LcReadOnlyTab(TEditForm *AForm, const QString &ACaption, TTlmRefField *ALink,
                                 const QString &AInfo,
                                 std::function<void(TGridSubForm *)> AInit = {})
{
    AForm->AddSubTableTab(ACaption, -1, ALink, std::move(AInit));
    // The tab just added is the last one, so it is fetched by the count.
    TEditFormSubTable *sub = AForm->SubTables(AForm->SubTableCount() - 1);
    sub->Info = AInfo;
    // The records here are a history to look at, so adding, copying, deleting, importing and
    // opening by double click are switched off.
    sub->Options = {gfoHideAddButton, gfoHideAddCopyButton, gfoHideDeleteButton,
                    gfoHideImportButton, gfoNoEditFormByDblClick};
    return sub;
}

} // namespace

// ---- the batch rules

QString TLoyaltyCardsBatch::NameAt(qint64 AIndex) const
{
    // Zeros fill the number up to Width: start 8 with width 3 gives "008", and index 2 gives
    // "010". The width is a minimum, so after "A99" comes "A100". The prefix is joined on
    // afterwards, so a "%1" inside it is not taken for a placeholder.
    return Prefix + QStringLiteral("%1").arg(Start + AIndex, Width, 10, QLatin1Char('0'));
}

QString TLoyaltyCardsBatch::LastName() const
{
    // The first card has index 0, so the last has Count - 1. An invalid batch gives an empty text,
    // which leaves the preview blank.
    return Valid ? NameAt(Count - 1) : QString();
}

TLoyaltyCardsBatch ParseLoyaltyCardsBatch(const QString &AFirstName, const QString &ACount)
{
    TLoyaltyCardsBatch batch;
    qsizetype tail = 0;
    // Counts digits back from the end of the name. isDigit() also accepts digits of other scripts,
    // so the test of the code keeps to 0 to 9.
    while (tail < kLcTailMax && tail < AFirstName.size() &&
           AFirstName.at(AFirstName.size() - 1 - tail).isDigit() &&
           AFirstName.at(AFirstName.size() - 1 - tail).unicode() < 128)
        ++tail;
    batch.Prefix = AFirstName.left(AFirstName.size() - tail);
    batch.Width = int(tail);
    bool numberOk = false;
    // Seven digits at most cannot overflow a qint64. With no digit at the end numberOk stays
    // false, so a name such as "CARD" makes the batch invalid.
    batch.Start = tail > 0 ? AFirstName.right(tail).toLongLong(&numberOk) : 0;
    QString count = ACount;
    // Drops spaces, including no-break ones, and the marks used between thousands, so "1 000",
    // "1,000" and "1.000" all give 1000.
    count.remove(QRegularExpression(QStringLiteral("[\\s\\x{00A0}\\x{202F},.']")));
    bool countOk = false;
    batch.Count = count.toLongLong(&countOk);
    if (!countOk)
        batch.Count = 0;
    // The upper limit is not part of Valid: a count of 5000 still shows its last name in the form
    // and is turned down by CheckLoyaltyCardsBatch.
    batch.Valid = numberOk && batch.Count > 0;
    return batch;
}

void CheckLoyaltyCardsBatch(const TLoyaltyCardsBatch &ABatch)
{
    if (!ABatch.Valid)
        throw Exception(QStringLiteral(
            "Данные введены некорректно. Нужно указать начальное наименование (например, "
            "штрихкод) и количество добавляемых карт."));
    // The message spells out the limit as text, so a new value of LoyaltyCardsBatchMax has to be
    // written there as well.
    if (ABatch.Count > LoyaltyCardsBatchMax)
        throw Exception(QStringLiteral(
            "Слишком большое количество. Разрешено не более 1000 за одну операцию добавления."));
}

QStringList LoyaltyCardsBatchClashes(TLoyaltyCardsTable *ACards, const TLoyaltyCardsBatch &ABatch)
{
    QStringList clashes;
    // An invalid batch yields no clashes, so an empty answer means free names only after
    // CheckLoyaltyCardsBatch has passed; both places that check for clashes call it first.
    if (!ACards || !ABatch.Valid)
        return clashes;
    // The stored names are gathered once into a set, so each new name costs one lookup and not a
    // pass over the table. The lock covers the gathering alone, as the comparison works on the
    // copy.
    QSet<QString> taken;
    {
        TTableReadLock lock(ACards);
        taken.reserve(ACards->RecordCount());
        // Outer spaces and case are ignored in stored names: an existing "ab01 " blocks a new
        // "AB01".
        ACards->NameField()->ForEachStoredText(
            [&taken](const QString &AName) { taken.insert(AName.trimmed().toCaseFolded()); });
    }
    for (qint64 k = 0; k < ABatch.Count; ++k)
        if (const QString name = ABatch.NameAt(k); taken.contains(name.toCaseFolded()))
            clashes << name;
    return clashes;
}

void CheckLoyaltyCardsBatchFree(TLoyaltyCardsTable *ACards, const TLoyaltyCardsBatch &ABatch)
{
    const QStringList clashes = LoyaltyCardsBatchClashes(ACards, ABatch);
    if (clashes.isEmpty())
        return;
    // Keeps the message short: of 25 clashes it lists ten names and adds " и еще 15".
    constexpr int shown = 10;
    QString list = clashes.mid(0, shown).join(QStringLiteral(", "));
    if (clashes.size() > shown)
        list += QStringLiteral(" и еще %1").arg(clashes.size() - shown);
    throw Exception(QStringLiteral("Карты лояльности с такими наименованиями уже есть: %1.\r\n\r\n"
                                   "Карту выбирают по ее наименованию (номеру), поэтому оно не "
                                   "должно повторяться. Укажите другое начальное наименование "
                                   "или количество карт.")
                        .arg(list));
}

TIDs AddLoyaltyCards(TLoyaltyCardsTable *ACards, const TLoyaltyCardsBatch &ABatch)
{
    // The form has made both checks already, but they are repeated so that the function also holds
    // for a caller that made none. Both come before the first Append, so a refused batch adds no
    // card.
    CheckLoyaltyCardsBatch(ABatch);
    CheckLoyaltyCardsBatchFree(ACards, ABatch);
    TIDs added;
    TTableUpdateLock lock(ACards, false);
    for (qint64 k = 0; k < ABatch.Count; ++k) {
        ACards->Append();
        ACards->NameField()->SetValue(ABatch.NameAt(k));
        ACards->Post();
        // Read straight after Post, while the new record is still the current one. The IDs
        // therefore stand in the order of the names.
        added << ACards->Cur();
    }
    return added;
}

// ---- the batch dialog

namespace
{

// Enter in the first name does not press OK: a scanner ends its code with it.
class TLcEnterFilter : public QObject
{
public:
    // The watched edit is passed as the parent, so the filter is freed together with it.
    TLcEnterFilter(QObject *AParent, QWidget *ANext) : QObject(AParent), FNext(ANext) {}

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(AEvent);
            // Qt reports the main Enter key and the one on the keypad as different keys.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (FNext)
                    FNext->setFocus(Qt::TabFocusReason);
                // True stops the key here, so it does not reach the dialog's default button.
                return true;
            }
        }
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    // Becomes null by itself if the widget is destroyed first, which the test in eventFilter
    // relies on.
    QPointer<QWidget> FNext;
};

} // namespace

// Lays out the two inputs and the computed last name. Without a table from the caller, as in
// AddLoyaltyCardsFormExecute, the form takes the global one.
TAddLoyaltyCardsForm::TAddLoyaltyCardsForm(const QString &ACaption, TLoyaltyCardsTable *ACards)
    : TWrappedForm(ACaption, 340, 220),
      FCards(ACards ? ACards : dynamic_cast<TLoyaltyCardsTable *>(LoyaltyCardsTable))
{
    if (Global() && FCards)
        SetCaptionImage(Global()->iml16(), FCards->ImageIndex());
    Wrapper()->SetPaddingLeft(8);
    Wrapper()->SetPaddingTop(16);
    Wrapper()->SetPaddingRight(8);
    FFirstName = Wrapper()->AddEdit(FCards ? FCards->NameField()->Caption() : QStringLiteral("Наименование"),
                                    woWidthFull);
    FAddCount = Wrapper()->AddEdit(QStringLiteral("Количество карт"), woWidthFull);
    FFirstName->Edit()->installEventFilter(new TLcEnterFilter(FFirstName->Edit(), FAddCount->Edit()));
    // Set before OnChange is assigned, so it does not refresh the preview; the UpdateLast call at
    // the end of the constructor does that.
    FAddCount->SetValue(QStringLiteral("10"));
    FAddCount->Edit()->setToolTip(
        QStringLiteral("Будет добавлено соответствующее число записей карт лояльности."));
    FLastName = Wrapper()->AddEdit(QStringLiteral("Последнее наименование"), woWidthFull);
    FLastName->SetReadOnly(true);
    FLastName->Edit()->setReadOnly(true);
    QPalette palette = FLastName->Edit()->palette();
    // The window's own colour as background shows that the field is a result and not an input.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    FLastName->Edit()->setPalette(palette);
    AddFooterWithOKCancelButtons();
    // A user who may not write to the cards can open the form and see the preview but cannot
    // confirm it.
    if (FCards)
        OKButton()->SetCustomEnabled(FCards->UserHasWriteAccess());
    FFirstName->OnChange = [this](TCustomWrap *) { UpdateLast(); };
    FAddCount->OnChange = [this](TCustomWrap *) { UpdateLast(); };
    SetInitialControl(FFirstName);
    UpdateLast();
}

void TAddLoyaltyCardsForm::UpdateLast()
{
    // "A098" with a count of 10 shows "A107": the number starts at 98, the tenth card is 98 + 9,
    // and the width is 3.
    FLastName->SetValue(ParseLoyaltyCardsBatch(FFirstName->Value(), FAddCount->Value()).LastName());
}

void TAddLoyaltyCardsForm::DoOK()
{
    LogInfo(QStringLiteral("AddLoyaltyCardsForm.OK"));
    // Parsed again from the fields, so what is added matches the text at the moment of OK.
    const TLoyaltyCardsBatch batch = ParseLoyaltyCardsBatch(FFirstName->Value(), FAddCount->Value());
    CheckLoyaltyCardsBatch(batch);
    // Both checks run before the transaction begins, so a refused batch does not open one.
    CheckLoyaltyCardsBatchFree(FCards, batch);
    TTlmCustomDataBase *db = FCards->DataBase();
    db->BeginTransaction(etpNormal);
    try {
        FAdded = AddLoyaltyCards(FCards, batch);
    } catch (...) {
        // Each BeginTransaction is matched by one EndTransaction, on this path as on the normal
        // one, and then the error goes on to the caller.
        db->EndTransaction();
        FAdded.clear();
        throw;
    }
    db->EndTransaction();
}

bool AddLoyaltyCardsFormExecute(const QString &ACaption, TIDs &AAdded)
{
    LogInfo(QStringLiteral("AddLoyaltyCardsForm.Execute"));
    TAddLoyaltyCardsForm form(ACaption);
    // AAdded is left as it was unless the form is confirmed.
    if (form.ShowModal() != mrOk)
        return false;
    AAdded = form.Added();
    return true;
}

// ---- the card and rule dialogs

void TLoyaltyCardForm::Build(TTlmTable *ATable)
{
    TWaitCursor wait;
    auto *cards = dynamic_cast<TLoyaltyCardsTable *>(ATable);
    // Build returns nothing, so an exception is its way to report a wrong table; the cast also
    // turns a null table into this case.
    if (!cards)
        throw Exception(QStringLiteral("Не задана таблица карт лояльности"));
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
    TCustomWrap *name = AddField(main, cards->NameField(), woWidthFull);
    // With the scanner module on, the name's control becomes the form's barcode control, since a
    // card's name may be its barcode.
    if (name && LcModuleOn(cards, kLcModuleBarcodeScanner))
        SetBarcodeControl(name->GetControl());
    AddField(main, cards->Owner(), woWidthFull);
    AddField(main, cards->LoyaltyCardType(), woWidthFull);
    auto *marks = dynamic_cast<TMarksTable *>(cards->MarksTable());
    // The marks row needs a marks table, an active marks field and at least one manual mark;
    // otherwise the user would have nothing to choose from.
    if (marks && cards->Marks() && cards->Marks()->Active() && marks->HasManualMarks(0))
        AddField(main, cards->Marks(), woWidthFull);
    if (cards->Notes())
        AddFieldAsMemo(main, cards->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
    AddValidityTab(this, cards);

    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    // The order of the tests matters: LcReadable turns down a null, inactive or unreadable cash
    // box before its fields are touched. The orders below are tested the same way.
    if (LcReadable(cashbox) && cashbox->LoyaltyCard()) {
        TEditFormSubTable *sub = LcReadOnlyTab(
            this, QStringLiteral("Транзакции"), cashbox->LoyaltyCard(),
            QStringLiteral("История начислений и списаний баллов по карте лояльности."),
            [cashbox](TGridSubForm *AGrid) {
                // Makes the points visible in this grid, as they are what the tab is about; a grid
                // without such a column is left as it is.
                if (TGridColumn *points = AGrid->Core().FieldToColumn(cashbox->LoyaltyScores()))
                    points->Visible = true;
            });
        if (cashbox->Client())
            sub->HiddenFields = {cashbox->Client()};
    }
    TOrdersTable *orders = Orders();
    if (LcReadable(orders) && orders->LoyaltyCard())
        LcReadOnlyTab(this, LoadLocalizedString(sLcOrders), orders->LoyaltyCard(),
                      QStringLiteral("Использование этой карты лояльности в заказах."));
}

void TLoyaltyCardChargerForm::Build(TTlmTable *ATable)
{
    TWaitCursor wait;
    auto *rules = dynamic_cast<TLoyaltyCardChargersTable *>(ATable);
    if (!rules)
        throw Exception(QStringLiteral("Не задана таблица правил начисления баллов"));
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
    AddHeaderLabel(main, QStringLiteral("Условия"), woWidthFull);
    // The two dates are treated as a pair: the test of the first stands for both.
    if (rules->ActualFrom()) {
        AddField(main, rules->ActualFrom());
        AddField(main, rules->ActualTo(), woContinuesRow);
    }
    AddField(main, rules->LoyaltyCardType(), woWidthFull);
    AddField(main, rules->ByCash());
    AddField(main, rules->ByCard(), woContinuesRow);
    AddField(main, rules->ByInvoice(), woContinuesRow);
    // Lower and upper bound share a row: the first field begins it and the second continues it.
    // The result limits below are laid out the same way.
    AddField(main, rules->PriceReceivedMin());
    AddField(main, rules->PriceReceivedMax(), woContinuesRow);
    AddHeaderLabel(main, QStringLiteral("Преобразование оплаченной суммы в баллы"), woWidthFull);
    AddField(main, rules->Coef());
    AddField(main, rules->RoundMode(), woContinuesRow);
    AddField(main, rules->ResultMin());
    AddField(main, rules->ResultMax(), woContinuesRow);
    if (rules->Notes())
        AddFieldAsMemo(main, rules->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
}

bool LoyaltyCardFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("LoyaltyCardFormExecuteAdd"));
    // The form comes back from BuildEditForm already built for the table, so it can be run at
    // once.
    return BuildEditForm<TLoyaltyCardForm>(AParams.Table)
        ->ExecuteAdd(AParams, QStringLiteral("Добавление карты лояльности"));
}

bool LoyaltyCardFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("LoyaltyCardFormExecuteEdit"));
    BuildEditForm<TLoyaltyCardForm>(AParams.Table)->ExecuteEdit(AParams, QStringLiteral("Карта лояльности"));
    // False whatever the user did, as in the other edit executor.
    return false;
}

bool LoyaltyCardChargerFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("LoyaltyCardChargerFormExecuteAdd"));
    return BuildEditForm<TLoyaltyCardChargerForm>(AParams.Table)
        ->ExecuteAdd(AParams, QStringLiteral("Добавление правила"));
}

bool LoyaltyCardChargerFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("LoyaltyCardChargerFormExecuteEdit"));
    BuildEditForm<TLoyaltyCardChargerForm>(AParams.Table)->ExecuteEdit(AParams, QStringLiteral("Правило"));
    return false;
}

// ---- the section

void TLoyaltyCardsView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (TLoyaltyCardsTable *cards = LcCards())
        AItems.Add(cards);
}

void TLoyaltyCardsView::CreateNodes()
{
    TView::CreateNodes();
    TLoyaltyCardsTable *cards = LcCards();
    // Without active cards the section stays empty, even if card types or rules are active, since
    // their nodes hang under the cards.
    if (!cards)
        return;
    cards->SetAddFormExecute(&LoyaltyCardFormExecuteAdd);
    cards->SetEditFormExecute(&LoyaltyCardFormExecuteEdit);
    TViewCell *cell = Container()->Columns(1)->AddCell();
    TViewItem *item = cell->Add(cards);
    item->AddCommand(
        QStringLiteral("Множество"), QStringLiteral("Добавить множество карт лояльности..."),
        cards->ImageIndex40(),
        [](QObject *ASender) {
            // The sender is captured by value, and an error from opening the form is handled here
            // and not thrown into Qt's event processing.
            RunHandlingExceptions([ASender] {
                TIDs added;
                if (!AddLoyaltyCardsFormExecute(QStringLiteral("Добавление множества карт лояльности"),
                                                added))
                    return;
                // Selecting the new cards shows the user the batch just added. A sender without a
                // grid skips this, but the cards are stored all the same.
                if (TGridSubForm *grid = GridSubFormFromSender(ASender))
                    grid->Core().SetSelectedIDs(added);
            });
        },
        cpAfterAdd, coNeedWriteAccess);
    TViewNode *node = AddNode(item);
    // The types are shown without a dialog being set for them here, unlike the cards and the
    // rules.
    if (LoyaltyCardTypesTable && LoyaltyCardTypesTable->Active())
        AddNode(cell->Add(LoyaltyCardTypesTable), node);
    if (LoyaltyCardChargersTable && LoyaltyCardChargersTable->Active()) {
        LoyaltyCardChargersTable->SetAddFormExecute(&LoyaltyCardChargerFormExecuteAdd);
        LoyaltyCardChargersTable->SetEditFormExecute(&LoyaltyCardChargerFormExecuteEdit);
        AddNode(cell->Add(LoyaltyCardChargersTable), node);
    }
}

void RegisterLoyaltyCardsView()
{
    RegisterView(kLcViewOrder, ViewClassOf<TLoyaltyCardsView>());
}

/*
 * Shows one money movement for editing and gives the entered values back to the caller's
 * transaction. The executors at the end choose the table, the operation filter and the mode, and
 * PaymentFormExecuteEx runs either the window or the answer function installed for tests. The
 * window keeps a TPaymentFormModel: Initialize fills the controls from it, the handlers pass
 * changes to it and redraw what depends on them, and OKClicked reads the remaining controls before
 * the model checks them. WriteBack comes last, after a successful check, so a cancelled dialog
 * leaves the transaction as it was.
 */
#include "forms/money/unPaymentForm.h"
#include "shell/unPopupForms.h"

#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/process/cuApplicationSession.h"
#include "controls/paint/baButtonTexts.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baActions.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/widgets/baPlatform.h"
#include "forms/pickers/unSelectClient.h"
#include "model/money/unBudgetTable.h"
#include "model/money/unCashboxDictionaries.h"
#include "model/money/unCashboxTables.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace
{

// Pixel sizes of the subtype list. A row takes 28 + 2 = 30, so five rows fill the 150 limit
// exactly and a sixth makes the list scroll.
constexpr int kPfSubtypeHeight = 28;
constexpr int kPfSubtypeGap = 2;
constexpr int kPfSubtypesMaxHeight = 150;
constexpr int kPfNotesHeight = 90;
constexpr int kPfMoneyPointSize = 14;

// Holds the answer function as a local static, created on first use, so it can be set at any
// moment of the start without depending on the order of global initialisation.
TPaymentFormAnswer &PaymentFormAnswer()
{
    static TPaymentFormAnswer answer;
    return answer;
}

// A row: a caption above its control.
QWidget *PfCaptionedRow(const QString &ACaption, QWidget *AControl, QLabel **ALabel = nullptr)
{
    // The row needs no parent here, because the layout it is added to gives it one. AControl is
    // moved under the row as well, so hiding the row hides the caption and the control together.
    auto *row = new QWidget;
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    auto *label = new QLabel(ACaption, row);
    label->setBuddy(AControl);
    layout->addWidget(label);
    layout->addWidget(AControl);
    if (ALabel)
        *ALabel = label;
    return row;
}

} // namespace

// The function stays in force for later dialogs too, until another one, or an empty one, replaces
// it.
void SetPaymentFormAnswer(TPaymentFormAnswer AAnswer)
{
    PaymentFormAnswer() = std::move(AAnswer);
}

// Builds the controls once, without data. Which rows are seen and what they hold is decided in
// Initialize, so the window must not be shown before that call.
TPaymentForm::TPaymentForm(QWidget *AParent) : TBaseForm(AParent)
{
    setFont(QApplication::font());
    setMinimumWidth(409);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    FModeBar = new TButtonsControl(this);
    FModeBar->setObjectName(QStringLiteral("bcMode"));
    FModeBar->SetDirection(bdHorzAllStretched);
    FModeBar->SetOptions(bcoAutoHeight | bcoEqualWidths);
    if (TGlobal *global = Global())
        FModeBar->SetPainter(global->LargeButtonPainter);
    // A button's index here is the model's button index, which also selects its caption, hint and
    // cash mode; the order must stay the same in those places.
    FModeBar->Buttons().SetCount(PaymentFormButtonCount);
    for (int i = 0; i < PaymentFormButtonCount; ++i) {
        TDifButton *button = FModeBar->Buttons().Items(i);
        button->SetCaption(PaymentFormButtonCaption(i));
        button->SetHint(PaymentFormButtonHint(i));
        // The shared group index ties the buttons together as one choice. The code here checks the
        // new button and never unchecks the previous one itself.
        button->SetGroupIndex(1);
    }
    FModeBar->Buttons().Items(0)->SetChecked(true);
    FModeBar->OnButtonClick = [this](QObject *, TDifButton *AButton) {
        RunHandlingExceptions([&] { ModeButtonClick(AButton->Index()); });
    };
    layout->addWidget(FModeBar);

    auto *amountCaption = new QLabel(QStringLiteral("Сумма"), this);
    layout->addWidget(amountCaption);
    auto *amountRow = new QHBoxLayout;
    amountRow->setSpacing(6);
    FMoney = new QLineEdit(this);
    FMoney->setObjectName(QStringLiteral("edMoney"));
    FMoney->setAlignment(Qt::AlignRight);
    QFont big = font();
    big.setPointSize(kPfMoneyPointSize);
    FMoney->setFont(big);
    amountCaption->setBuddy(FMoney);
    FSuffix = new QLabel(this);
    FSuffix->setFont(big);
    amountRow->addWidget(FMoney, 1);
    amountRow->addWidget(FSuffix);
    layout->addLayout(amountRow);
    FMoneyText = new QLabel(this);
    FMoneyText->setWordWrap(true);
    FMoneyText->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(FMoneyText);
    // textEdited comes from typing and not from setText, so MoneyExit can rewrite the field
    // without starting MoneyChanged, and Initialize has to call MoneyChanged itself.
    connect(FMoney, &QLineEdit::textEdited, this, [this] { MoneyChanged(); });
    connect(FMoney, &QLineEdit::editingFinished, this, [this] { MoneyExit(); });

    FBack = new QCheckBox(QStringLiteral("Возврат"), this);
    FBack->setObjectName(QStringLiteral("cbBack"));
    // Qt does not support exceptions that leave a slot, hence the wrapper round handlers that
    // reach the tables through the model.
    connect(FBack, &QCheckBox::clicked, this,
            [this] { RunHandlingExceptions([&] { BackClicked(true); }); });
    layout->addWidget(FBack);

    FClient = new QComboBox(this);
    FClientRow = PfCaptionedRow(QStringLiteral("Клиент"), FClient);
    // The activated signal comes from the user's choice and not from filling the box. It also
    // comes when the current entry is chosen again, which lets the last entry open the client
    // picker a second time.
    connect(FClient, &QComboBox::activated, this,
            [this](int AIndex) { RunHandlingExceptions([&] { ClientChanged(AIndex); }); });
    layout->addWidget(FClientRow);

    FPoints = new QLabel(this);
    FPoints->setWordWrap(true);
    layout->addWidget(FPoints);

    FOperation = new QComboBox(this);
    FOperation->setObjectName(QStringLiteral("cbOperation"));
    FOperation->setMaxVisibleItems(12);
    FOperationRow = PfCaptionedRow(QStringLiteral("Операция"), FOperation);
    FOperationRow->setObjectName(QStringLiteral("pnOperation"));
    // Unlike activated, currentIndexChanged is also sent while the box is cleared and filled;
    // OperationChanged ignores those signals by FUpdating.
    connect(FOperation, &QComboBox::currentIndexChanged, this,
            [this](int AIndex) { RunHandlingExceptions([&] { OperationChanged(AIndex); }); });
    layout->addWidget(FOperationRow);

    FSubtypesArea = new QScrollArea(this);
    FSubtypesArea->setObjectName(QStringLiteral("sbxSubtypes"));
    FSubtypesArea->setFrameShape(QFrame::NoFrame);
    // The host has no layout: RebuildSubtypes places the boxes by hand and sets the host's minimum
    // size, and from that the scroll area learns how much there is to scroll.
    FSubtypesArea->setWidgetResizable(true);
    FSubtypesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FSubtypesHost = new QWidget;
    FSubtypesArea->setWidget(FSubtypesHost);
    layout->addWidget(FSubtypesArea);

    FMoreButton = new QPushButton(QStringLiteral("Дополнительно ▾"), this);
    FMoreButton->setFlat(true);
    FMoreButton->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 0px;"));
    FMoreButton->setCursor(Qt::PointingHandCursor);
    connect(FMoreButton, &QPushButton::clicked, this, [this] { ExpandMore(); });
    layout->addWidget(FMoreButton);
    FMoreGroup = new QWidget(this);
    auto *more = new QVBoxLayout(FMoreGroup);
    more->setContentsMargins(0, 0, 0, 0);
    more->setSpacing(8);
    FEmployee = new QComboBox(FMoreGroup);
    FEmployeeRow = PfCaptionedRow(QStringLiteral("Сотрудник"), FEmployee);
    more->addWidget(FEmployeeRow);
    FInvoiceDate = new TDateEdit(FMoreGroup);
    FInvoiceDate->setObjectName(QStringLiteral("ceDate"));
    FInvoiceRow = PfCaptionedRow(QStringLiteral("Дата оплаты счета"), FInvoiceDate);
    FInvoiceRow->setObjectName(QStringLiteral("pnInvoice"));
    more->addWidget(FInvoiceRow);
    FPrintCheck = new QCheckBox(QStringLiteral("Распечатать чек через кассовый аппарат"), FMoreGroup);
    more->addWidget(FPrintCheck);
    // Hidden until ExpandMore, but its controls are filled by Initialize and read by ReadControls
    // whether the user opened the group or not.
    FMoreGroup->hide();
    layout->addWidget(FMoreGroup);

    FNotes = new QPlainTextEdit(this);
    FNotes->setFixedHeight(kPfNotesHeight);
    // Tab moves on to the buttons and does not enter a tab character into the notes.
    FNotes->setTabChangesFocus(true);
    FNotesRow = PfCaptionedRow(QString(), FNotes, &FNotesLabel);
    layout->addWidget(FNotesRow);

    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FOK = new QPushButton(LoadLocalizedString(sButtonOK), this);
    // As the default button, OK also answers Enter in the amount field. The field sends
    // editingFinished first, so MoneyExit has reformatted the amount before OKClicked reads it.
    FOK->setDefault(true);
    FCancel = new QPushButton(LoadLocalizedString(sButtonCancel), this);
    connect(FOK, &QPushButton::clicked, this, [this] { OKClicked(); });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(FOK);
    buttons->addWidget(FCancel);
    layout->addLayout(buttons);
}

TPaymentForm::~TPaymentForm() = default;

void TPaymentForm::Initialize(const QString &ACaption, TCustomCashboxTable *ATarget,
                              const TMoneyTransaction &ATransaction, const TIDs *AClients,
                              TPaymentFormOptions AOptions, TPaymentFormMode AMode,
                              TTlmBooleanField *AFilterField)
{
    // Guards the filling of the operation box. Its first addItem makes entry 0 current, and
    // without the guard OperationChanged would store that 0 in the model; a preselected operation
    // 3 would be lost before setCurrentIndex reads it.
    ++FUpdating;
    FModel.Initialize(ACaption, ATarget, ATransaction, AClients, AOptions, AMode, AFilterField);
    setWindowTitle(ACaption);
    FSuffix->setText(ApplicationSession()->CurrencyString());
    FBack->setText(FModel.BackCaption);
    FBack->setToolTip(FModel.BackHint);
    FBack->setVisible(FModel.BackVisible);
    FBack->setChecked(FModel.BackChecked);
    FBack->setEnabled(FModel.BackEnabled);
    for (int i = 0; i < PaymentFormButtonCount; ++i) {
        TDifButton *button = FModeBar->Buttons().Items(i);
        button->SetVisible(FModel.ButtonVisible[i]);
        button->SetEnabled(FModel.ButtonEnabled[i]);
    }
    FModeBar->Buttons().Items(FModel.CheckedButton)->SetChecked(true);
    FModeBar->setEnabled(FModel.BarEnabled);
    // The bar lays its buttons out itself; the dialog's layout needs its height.
    FModeBar->MeasureButtons();
    // Takes the tallest button as the bar's height, but at least two text lines, plus 4. With a
    // font height of 16 and buttons of 30 the bar gets 32 + 4 = 36; with buttons of 40 it gets 44.
    int barHeight = 0;
    for (int i = 0; i < PaymentFormButtonCount; ++i)
        barHeight = std::max(barHeight, FModeBar->Buttons().Items(i)->OriginalSize().y());
    FModeBar->setFixedHeight(std::max(barHeight, fontMetrics().height() * 2) + 4);
    FMoney->setText(FModel.AmountText);
    FMoney->setReadOnly(FModel.AmountReadOnly);
    if (FModel.AmountReadOnly)
        FMoney->setBackgroundRole(QPalette::Window);
    // The format must be the one the model writes InvoiceDateText in, otherwise fromString gives
    // an invalid date.
    FInvoiceDate->setDate(QDate::fromString(FModel.InvoiceDateText, QStringLiteral("dd.MM.yyyy")));
    // The client list.
    FClient->clear();
    for (const TPaymentFormEntry &e : FModel.Clients)
        FClient->addItem(e.Caption, e.ID);
    // An index of -1, used when the list holds nothing but the picker entry, leaves the box
    // without a selection.
    FClient->setCurrentIndex(FModel.ClientIndex);
    FOperation->clear();
    for (const TPaymentFormEntry &e : FModel.Operations)
        FOperation->addItem(e.Caption, e.ID);
    FOperation->setCurrentIndex(FModel.OperationIndex);
    FOperationRow->setVisible(FModel.HasOperationRow);
    FEmployee->clear();
    for (const TPaymentFormEntry &e : FModel.Employees)
        FEmployee->addItem(e.Caption, e.ID);
    // findData gives -1 for an employee who is not in the list, and the box then shows no
    // selection.
    FEmployee->setCurrentIndex(FEmployee->findData(FModel.Employee));
    FEmployeeRow->setVisible(FModel.HasEmployeeRow);
    FPrintCheck->setVisible(FModel.HasPrintCheck);
    FPrintCheck->setChecked(FModel.PrintCheck);
    FPrintCheck->setEnabled(FModel.PrintCheckEnabled);
    FMoreButton->setVisible(FModel.CashboxOn);
    FNotesRow->setVisible(FModel.HasNotes);
    FNotesLabel->setText(FModel.NotesCaption);
    FOK->setEnabled(FModel.OKEnabled);
    // From here on the handlers may work. They read the amount and the refund box back into the
    // model, so they must run after the controls are filled.
    --FUpdating;
    MoneyChanged();
    // Passing false skips the log entry but does the rest: it tints the window, creates the
    // subtype boxes for the first time and sets the rows.
    BackClicked(false);
    FMoney->selectAll();
}

QColor TPaymentForm::BackgroundColor() const
{
    // A light face of (240, 240, 240) becomes (242, 206, 206): red is (240 * 220 + 255 * 36) /
    // 256, while green and blue are 240 * 220 / 256. The weights 220 and 36 add up to 256, so no
    // channel can exceed 255.
    const QColor face = QApplication::palette().color(QPalette::Button);
    if (!FModel.Tinted())
        return face;
    // The button face blended with pure red, 220 of 256 parts face.
    return QColor((face.red() * 220 + 255 * 36) / 256, (face.green() * 220) / 256,
                  (face.blue() * 220) / 256);
}

// The way of payment, the operation and the client are not read here, since their handlers store
// them in the model at the moment of the change.
void TPaymentForm::ReadControls()
{
    FModel.AmountText = FMoney->text();
    FModel.BackChecked = FBack->isChecked();
    // Box i belongs to subtype i, because RebuildSubtypes creates the boxes in the order of the
    // model's list. The double bound keeps the loop inside both lists.
    for (int i = 0; i < FSubtypeBoxes.size() && i < FModel.Subtypes.size(); ++i)
        FModel.Subtypes[i].Checked = FSubtypeBoxes[i]->isChecked();
    // When the row is not offered, the model keeps the employee it took from the transaction.
    if (FModel.HasEmployeeRow)
        FModel.Employee = FEmployee->currentData().toString();
    FModel.InvoiceDateText = FInvoiceDate->text();
    FModel.PrintCheck = FPrintCheck->isChecked();
    FModel.Notes = FNotes->toPlainText();
}

void TPaymentForm::ModeButtonClick(int AButton)
{
    if (AButton >= 0 && AButton < PaymentFormButtonCount)
        FModeBar->Buttons().Items(AButton)->SetChecked(true);
    // The model must know the new button before the panels are updated, as it selects the subtypes
    // by it. MoneyChanged follows because the points text also depends on the way of payment.
    FModel.CheckedButton = AButton;
    UpdatePanels();
    MoneyChanged();
}

// Refreshes the two texts derived from the amount while the user types. Text that is not yet a
// number is no error here; the line with the amount in words just goes empty.
void TPaymentForm::MoneyChanged()
{
    FModel.AmountText = FMoney->text();
    FMoneyText->setText(FModel.MoneyWordsText());
    FPoints->setVisible(FModel.HasPointsLabel);
    if (FModel.HasPointsLabel)
        FPoints->setText(FModel.PointsText());
}

// Puts the amount into its display form once the user leaves the field. Text that cannot be read
// as an amount comes back unchanged, so the user can correct it.
void TPaymentForm::MoneyExit()
{
    FModel.AmountText = FMoney->text();
    FMoney->setText(FModel.AmountDisplayText());
}

void TPaymentForm::BackClicked(bool AByUser)
{
    if (AByUser)
        LogInfo(QStringLiteral("PaymentForm.BackClick ") +
                (FBack->isChecked() ? QStringLiteral("1") : QStringLiteral("0")));
    // The model gets the flag first, because both the tint and the points text computed below
    // depend on it.
    FModel.BackChecked = FBack->isChecked();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, BackgroundColor());
    setPalette(palette);
    setAutoFillBackground(true);
    // Runs the click of the current button again to rebuild the panels and the texts for the new
    // direction of the money.
    ModeButtonClick(FModel.CheckedButton);
    // During Initialize the window is not shown yet, so isVisible is false and the focus is left
    // alone.
    if (FMoney->isEnabled() && FMoney->isVisible())
        FMoney->setFocus();
    FMoney->selectAll();
}

void TPaymentForm::OperationChanged(int AIndex)
{
    if (FUpdating)
        return;
    // A cleared selection (-1) counts as entry 0, the blank one that stands for no operation.
    FModel.OperationIndex = AIndex < 0 ? 0 : AIndex;
    UpdatePanels();
}

void TPaymentForm::ClientChanged(int AIndex)
{
    // The model decides whether the picker is needed and returns false when nothing was chosen. On
    // success the last item is rewritten, since a picked client takes the place of the picker
    // entry there.
    if (FModel.ChooseClient(AIndex, [](TID &AID) { return SelectClient(AID); })) {
        const TPaymentFormEntry &last = FModel.Clients.last();
        FClient->setItemText(int(FModel.Clients.size()) - 1, last.Caption);
        FClient->setItemData(int(FModel.Clients.size()) - 1, last.ID);
    }
}

// The order matters: the model makes its new subtype list, the boxes are built from it, and the
// rows and the window size are settled last.
void TPaymentForm::UpdatePanels()
{
    FModel.UpdatePanels();
    RebuildSubtypes();
    UpdateRows();
}

// Replaces the boxes completely, and the new ones start unticked like the model's fresh entries. A
// change of button, refund box or operation therefore drops the ticks made before.
void TPaymentForm::RebuildSubtypes()
{
    qDeleteAll(FSubtypeBoxes);
    FSubtypeBoxes.clear();
    int top = 0;
    int width = 0;
    for (const TPaymentFormSubtype &s : FModel.Subtypes) {
        // QCheckBox takes an ampersand as a mnemonic mark, so the caption is escaped for display,
        // while the width below is measured on the plain text.
        auto *box = new QCheckBox(EscapeMnemonics(s.Caption), FSubtypesHost);
        box->setProperty("SubtypeID", s.ID);
        top += kPfSubtypeGap;
        const int w = box->fontMetrics().horizontalAdvance(s.Caption) + 48;
        box->setGeometry(0, top, w, kPfSubtypeHeight);
        // A child added to a window that is already shown stays hidden until show is called.
        box->show();
        top += kPfSubtypeHeight;
        width = std::max(width, w);
        FSubtypeBoxes << box;
    }
    FSubtypesHost->setMinimumSize(width, top);
    // Three subtypes give a height of 90 and no forced scroll bar. Six need 180, so the area stops
    // at 150 and the bar is always on. Without subtypes the height is 0.
    FSubtypesArea->setFixedHeight(std::min(top, kPfSubtypesMaxHeight));
    FSubtypesArea->setVerticalScrollBarPolicy(top > kPfSubtypesMaxHeight ? Qt::ScrollBarAlwaysOn
                                                                         : Qt::ScrollBarAsNeeded);
}

void TPaymentForm::UpdateRows()
{
    FSubtypesArea->setVisible(FModel.SubtypesRowVisible());
    FClientRow->setVisible(FModel.ClientRowVisible());
    FInvoiceRow->setVisible(FModel.InvoiceRowVisible());
    // Applies the changed visibility to the layout at once; adjustSize could otherwise work from
    // the old size hint.
    if (layout())
        layout()->activate();
    adjustSize();
}

// Works one way: the button hides itself and nothing here closes the group again.
void TPaymentForm::ExpandMore()
{
    FMoreButton->hide();
    FMoreGroup->show();
    UpdateRows();
}

void TPaymentForm::OKClicked()
{
    // A failed check arrives either as false or as an exception, and accept is reached in neither
    // case. Catching everything keeps exceptions out of Qt's event loop.
    try {
        ReadControls();
        if (FModel.CheckOK())
            accept();
    } catch (...) {
        ApplicationHandleException();
    }
}

// ---------------------------------------------------------------- executors

bool PaymentFormExecuteEx(const QString &ACaption, TCustomCashboxTable *ATarget,
                          TTlmBooleanField *AFilterField, bool *APrintCheck,
                          TMoneyTransaction &ATransaction, const TIDs *AClients,
                          TPaymentFormOptions AOptions, TPaymentFormMode AMode)
{
    LogInfo(QStringLiteral("PaymentFormExecuteEx.Begin ") +
            (ATarget ? ATarget->TableName() : QString()));
    bool result = false;
    // Cleared first, so the caller finds false there after a cancelled dialog.
    if (APrintCheck)
        *APrintCheck = false;
    // An empty function tests as false and leads to the window.
    if (const TPaymentFormAnswer &answer = PaymentFormAnswer()) {
        TPaymentFormModel model;
        model.Initialize(ACaption, ATarget, ATransaction, AClients, AOptions, AMode, AFilterField);
        // CheckOK must follow a confirmed answer, because it stores the amount WriteBack uses. An
        // exception from it goes on to the caller here, while the window catches it in OKClicked.
        result = answer(model) && model.CheckOK();
        if (result) {
            model.WriteBack(ATransaction);
            if (APrintCheck)
                *APrintCheck = model.PrintCheckResult();
        }
    } else {
        TPaymentForm form(QApplication::activeWindow());
        form.Initialize(ACaption, ATarget, ATransaction, AClients, AOptions, AMode, AFilterField);
        // Closing a dialog that lives on the stack only hides it, so its model can still be read
        // after exec.
        result = form.exec() == QDialog::Accepted;
        if (result) {
            form.Model().WriteBack(ATransaction);
            if (APrintCheck)
                *APrintCheck = form.Model().PrintCheckResult();
        }
    }
    LogInfo(QStringLiteral("PaymentFormExecuteEx.End ") +
            (result ? QStringLiteral("1") : QStringLiteral("0")));
    return result;
}

namespace
{

// Gives nullptr when the table does not exist or has another type; the model then leaves OK
// disabled.
TCustomCashboxTable *PfCashbox()
{
    return dynamic_cast<TCustomCashboxTable *>(CashboxTable);
}

TCustomCashboxTable *PfBudget()
{
    return dynamic_cast<TCustomCashboxTable *>(BudgetTable);
}

// Without the operations table the result is nullptr, which the model takes as no extra filter.
TTlmBooleanField *PfUseInBudget()
{
    auto *ops = dynamic_cast<TCashboxOperationsTable *>(CashboxOperationsTable);
    return ops ? ops->UseInBudget() : nullptr;
}

} // namespace

bool PaymentFormExecuteCashboxAddition(const QString &ACaption, TPaymentFormOptions AOptions,
                                       TMoneyTransaction &ATransaction)
{
    LogInfo(QStringLiteral("PaymentFormExecuteCashboxAddition ") + ACaption);
    return PaymentFormExecuteEx(ACaption, PfCashbox(), nullptr, nullptr, ATransaction, nullptr,
                                AOptions, pfmAddition);
}

// In this mode the user enters a positive amount and the transaction gets it negative: 100 comes
// back as -100.
bool PaymentFormExecuteCashboxDeletion(const QString &ACaption, TPaymentFormOptions AOptions,
                                       TMoneyTransaction &ATransaction)
{
    LogInfo(QStringLiteral("PaymentFormExecuteCashboxDeletion ") + ACaption);
    return PaymentFormExecuteEx(ACaption, PfCashbox(), nullptr, nullptr, ATransaction, nullptr,
                                AOptions, pfmDeletion);
}

// Of these executors this one alone passes a client list and asks for the receipt flag.
bool PaymentFormExecuteCashboxPayment(const QString &ACaption, TPaymentFormOptions AOptions,
                                      const TIDs &AClients, bool &APrintCheck,
                                      TMoneyTransaction &ATransaction)
{
    LogInfo(QStringLiteral("PaymentFormExecuteCashboxPayment ") + ACaption);
    return PaymentFormExecuteEx(ACaption, PfCashbox(), nullptr, &APrintCheck, ATransaction,
                                &AClients, AOptions, pfmPayment);
}

bool PaymentFormExecuteBudgetAddition(const QString &ACaption, TMoneyTransaction &ATransaction,
                                      TPaymentFormOptions AOptions)
{
    return PaymentFormExecuteEx(ACaption, PfBudget(), PfUseInBudget(), nullptr, ATransaction,
                                nullptr, AOptions, pfmAddition);
}

bool PaymentFormExecuteBudgetDeletion(const QString &ACaption, TMoneyTransaction &ATransaction,
                                      TPaymentFormOptions AOptions)
{
    return PaymentFormExecuteEx(ACaption, PfBudget(), PfUseInBudget(), nullptr, ATransaction,
                                nullptr, AOptions, pfmDeletion);
}

// Passes no clients, so when the client row is offered its list starts with nothing but the picker
// entry.
bool PaymentFormExecuteBudgetPayment(const QString &ACaption, TMoneyTransaction &ATransaction,
                                     TPaymentFormOptions AOptions)
{
    return PaymentFormExecuteEx(ACaption, PfBudget(), PfUseInBudget(), nullptr, ATransaction,
                                nullptr, AOptions, pfmPayment);
}

/*
 * Two modal dialogs work on the cash box: one records a cash count, the other shows and prints the
 * totals of a shift. The count dialog asks the table for the expected cash once, when it opens,
 * and on OK writes that figure or the typed one in a single transaction. The totals window keeps
 * its own totals object with three tables, shows each in a grid, and recomputes them whenever a
 * day or time changes and again just before printing. The grids depend on those tables, so they
 * have to go before the totals object does.
 */
#include "forms/money/unCashboxTotalsForm.h"

#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/process/cuProgress.h"
#include "documents/unWordWriter.h"
#include "engine/tables/unTemplates.h"
#include "forms/print/unPrintForm.h"
#include "controls/paint/baButtonTexts.h"
#include "controls/widgets/baPlatform.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "model/money/unCashboxTables.h"
#include "forms/money/unCashboxDocuments.h"
#include "forms/money/unCashboxView.h"
#include "forms/money/unPaymentsFormTable.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace
{

constexpr int kCtfBigPointSize = 14;

// Null when the global table is unset or of another class, so both users of this function test the
// result first.
TCashboxTable *CtfCashbox()
{
    return dynamic_cast<TCashboxTable *>(CashboxTable);
}

TCashboxExamExecute &CtfExamExecute();

QFont CtfBigFont(const QFont &AFont)
{
    QFont big = AFont;
    big.setPointSize(kCtfBigPointSize);
    return big;
}

} // namespace

// ---------------------------------------------------------------- the cash count

TCashboxExamForm::TCashboxExamForm(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Сверка по кассе"));
    setFont(QApplication::font());
    TCashboxTable *cashbox = CtfCashbox();
    TMoney cash, diff;
    // The expected amount is read once and kept in FExpected. The label, the prefilled edit and
    // the later recording all use this one value, so a payment entered while the dialog is open
    // does not change what the user was asked to confirm. The other two results are not used.
    if (cashbox)
        cashbox->TotalCash(nullptr, cash, FExpected, diff);
    LogInfo(QStringLiteral("CashboxExamForm.TotalCash"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    auto *intro =
        new QLabel(QStringLiteral("Чтобы произвести сверку, пересчитайте наличные деньги в кассе."),
                   this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addWidget(new QLabel(QStringLiteral("По подсчетам в кассе сейчас должно быть:"), this));
    FExpectedLabel = new QLabel(CurrToDisplayStr(FExpected, true, false), this);
    FExpectedLabel->setFont(CtfBigFont(font()));
    layout->addWidget(FExpectedLabel);
    FSame = new QRadioButton(QStringLiteral("Да, в кассе такая сумма"), this);
    FSame->setChecked(true);
    FOther = new QRadioButton(QStringLiteral("Нет, в кассе другая сумма"), this);
    layout->addWidget(FSame);
    layout->addWidget(FOther);
    auto *moneyRow = new QHBoxLayout;
    moneyRow->setContentsMargins(24, 0, 0, 0);
    // Starts with the expected amount, so a user who chooses the other answer corrects a figure
    // instead of typing it from nothing.
    FMoney = new QLineEdit(CurrToDisplayStr(FExpected, false, false), this);
    FMoney->setAlignment(Qt::AlignRight);
    FSuffix = new QLabel(ApplicationSession()->CurrencyString(), this);
    moneyRow->addWidget(FMoney, 1);
    moneyRow->addWidget(FSuffix);
    layout->addLayout(moneyRow);
    layout->addWidget(new QLabel(QStringLiteral("Комментарий"), this));
    FComment = new QPlainTextEdit(this);
    FComment->setFixedHeight(70);
    // Tab moves on to the buttons instead of putting a tab character into the comment.
    FComment->setTabChangesFocus(true);
    layout->addWidget(FComment);
    auto *note =
        new QLabel(QStringLiteral("Если деньги не были пересчитаны, просто нажмите Отмена."), this);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FOK = new QPushButton(LoadLocalizedString(sButtonOK), this);
    FOK->setDefault(true);
    // Without a cash box table or the right to write to it, the dialog can be read and cancelled
    // but not confirmed.
    FOK->setEnabled(cashbox && cashbox->UserHasWriteAccess());
    auto *cancel = new QPushButton(LoadLocalizedString(sButtonCancel), this);
    buttons->addWidget(FOK);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(FOK, &QPushButton::clicked, this, [this] { OKClicked(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // One connection covers both directions: radio buttons of one parent exclude each other, so
    // choosing either answer toggles this one.
    connect(FSame, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
    // This reacts to clicked, which Qt emits after the toggle has run UpdateEnabled. The edit is
    // therefore already enabled here; a disabled widget would not take the focus.
    connect(FOther, &QRadioButton::clicked, this, [this] {
        FMoney->setFocus();
        FMoney->selectAll();
    });
    // The first answer was checked before the signals were connected, so the initial state has to
    // be set by hand.
    UpdateEnabled();
    setMinimumWidth(380);
}

void TCashboxExamForm::UpdateEnabled()
{
    FMoney->setEnabled(FOther->isChecked());
    FSuffix->setEnabled(FOther->isChecked());
}

// The dialog closes only when the transaction has returned. A negative or unreadable amount makes
// CashboxRecordExam raise; the exception skips accept, is shown by the handler below, and the
// typed text stays for correction. If there is no cash box table, nothing happens and the dialog
// stays open.
void TCashboxExamForm::OKClicked()
{
    try {
        TCashboxTable *cashbox = CtfCashbox();
        if (!cashbox)
            return;
        RunAtomicTransaction(cashbox->DataBase(), etpNormal, [&] {
            CashboxRecordExam(cashbox, FOther->isChecked(), FMoney->text(),
                              FComment->toPlainText(), FExpected);
        });
        accept();
    } catch (...) {
        ApplicationHandleException();
    }
}

namespace
{

// A static inside the function is built at first use, so a replacement can be set at any moment of
// the program's start.
TCashboxExamExecute &CtfExamExecute()
{
    static TCashboxExamExecute execute;
    return execute;
}

} // namespace

// Puts a function in place of the count dialog. Setting an empty one brings the dialog back,
// because CashboxExamFormExecute tests it at each call.
void SetCashboxExamFormExecute(TCashboxExamExecute AExecute)
{
    CtfExamExecute() = std::move(AExecute);
}

// True means the count was confirmed: the result of the replacement if one is set, otherwise
// whether the dialog was accepted.
bool CashboxExamFormExecute()
{
    LogInfo(QStringLiteral("CashboxExamFormExecute"));
    if (const TCashboxExamExecute &execute = CtfExamExecute())
        return execute();
    TCashboxExamForm form(QApplication::activeWindow());
    return form.exec() == QDialog::Accepted;
}

// ---------------------------------------------------------------- the totals

TCashboxTotalsForm::TCashboxTotalsForm(const QString &ACaption, QWidget *AParent)
    : QDialog(AParent)
{
    // While this counter is above zero UpdateTotals returns at once, so nothing is computed on a
    // half-built window. It is lowered at the end, just before the first real run.
    ++FUpdating;
    setWindowTitle(ACaption);
    setFont(QApplication::font());
    resize(900, 600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto *cashRow = new QHBoxLayout;
    cashRow->addWidget(new QLabel(QStringLiteral("В кассе на данный момент наличными:"), this));
    FCashLabel = new QLabel(this);
    FCashLabel->setFont(CtfBigFont(font()));
    cashRow->addWidget(FCashLabel);
    cashRow->addStretch(1);
    layout->addLayout(cashRow);
    auto *shift = new QGridLayout;
    shift->setHorizontalSpacing(8);
    auto makeDay = [this] {
        auto *box = new QComboBox(this);
        box->addItems({QStringLiteral("Сегодня"), QStringLiteral("Вчера")});
        return box;
    };
    auto makeTime = [this](bool AFrom) {
        auto *edit = new QTimeEdit(this);
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        QTime time = QTime::fromString(CashboxTotalsTimeSetting(AFrom), QStringLiteral("H:mm"));
        // A stored time that cannot be read becomes 00:00, the same rule CashboxShift follows.
        edit->setTime(time.isValid() ? time : QTime(0, 0));
        return edit;
    };
    FFromDay = makeDay();
    FFromDay->setCurrentIndex(1);
    FToDay = makeDay();
    FToDay->setCurrentIndex(0);
    FFromTime = makeTime(true);
    FToTime = makeTime(false);
    shift->addWidget(new QLabel(QStringLiteral("Начало смены"), this), 0, 0);
    shift->addWidget(FFromDay, 0, 1);
    shift->addWidget(FFromTime, 0, 2);
    shift->addWidget(new QLabel(QStringLiteral("Конец смены"), this), 1, 0);
    shift->addWidget(FToDay, 1, 1);
    shift->addWidget(FToTime, 1, 2);
    shift->setColumnStretch(3, 1);
    layout->addLayout(shift);
    FTabs = new QTabWidget(this);
    const TGridFormOptions common{gfoHideAddButton,     gfoHideEditButton,
                                  gfoHideDeleteButton,  gfoHideMoreCommandsButton,
                                  gfoHideSearchBox,     gfoHideFastFilters,
                                  gfoHideHeaderFilters, gfoHideImportButton,
                                  gfoHideAddCopyButton, gfoHideShowMinorFieldsButton,
                                  gfoHideLoadArchivesButton};
    // The tables belong to FTotals and the grids only display them, which decides the order of the
    // destructor.
    TTlmTable *tables[3] = {FTotals.Payments(), FTotals.ByOperation(), FTotals.BySubtype()};
    const QString captions[3] = {QStringLiteral(" Все действия "), QStringLiteral(" Операции "),
                                 QStringLiteral(" Подвиды операций ")};
    for (int i = 0; i < 3; ++i) {
        FGrids[i] = new TGridSubForm(FTabs);
        FGrids[i]->Core().Initialize(tables[i], i == 0 ? common
                                                       : common + TGridFormOptions{
                                                                      gfoColumnAutoWidth});
        FGrids[i]->Core().SetReadOnly(true);
        FTabs->addTab(FGrids[i], captions[i]);
    }
    layout->addWidget(FTabs, 1);
    auto *buttons = new QHBoxLayout;
    FPrint = new QPushButton(QStringLiteral("Печать"), this);
    // Qt does not support exceptions leaving a signal handler, so this handler and those of the
    // day and time boxes catch and report them inside.
    connect(FPrint, &QPushButton::clicked, this, [this] { RunHandlingExceptions([this] { Print(); }); });
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(FPrint);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Connected after the defaults are set, so that setting them does not start a recomputation
    // for each box.
    for (QComboBox *box : {FFromDay, FToDay})
        connect(box, &QComboBox::currentIndexChanged, this,
                [this] { RunHandlingExceptions([this] { UpdateTotals(); }); });
    for (QTimeEdit *edit : {FFromTime, FToTime})
        connect(edit, &QTimeEdit::timeChanged, this,
                [this] { RunHandlingExceptions([this] { UpdateTotals(); }); });
    --FUpdating;
    UpdateTotals();
    for (TGridSubForm *grid : FGrids)
        grid->SetFormShowing(true);
}

// The grids are deleted here by hand. Members are destroyed before the QDialog base deletes its
// child widgets, so without this loop FTotals and its tables would be gone while the grids still
// pointed at them.
TCashboxTotalsForm::~TCashboxTotalsForm()
{
    for (TGridSubForm *&grid : FGrids) {
        grid->SetFormShowing(false);
        delete grid;
        grid = nullptr;
    }
}

// The index of a day box is the number of days back. With the first box at 1, the second at 0 and
// both times at 09:00, the shift runs from yesterday 09:00 up to, but not including, today 09:00.
// Today's date is read at each call, so a window left open past midnight moves on with its next
// update.
TCashboxShift TCashboxTotalsForm::CurrentShift() const
{
    return CashboxShift(FFromDay->currentIndex(), FFromTime->time().toString(QStringLiteral("HH:mm")),
                        FToDay->currentIndex(), FToTime->time().toString(QStringLiteral("HH:mm")),
                        LocalDateToday());
}

void TCashboxTotalsForm::UpdateTotals()
{
    if (FUpdating)
        return;
    FTotals.Update(CurrentShift());
    // This label does not depend on the chosen shift: it is the cash since the last count, read
    // again by each Update.
    FCashLabel->setText(CurrToDisplayStr(FTotals.CashFromLastExam(), true, false));
}

// Cancelling the print options or the template choice, or having no template group, ends here
// before any document is started.
void TCashboxTotalsForm::Print()
{
    LogInfo(QStringLiteral("CashboxTotalsForm.Print"));
    bool force = false;
    if (!PrintFormExecute(QStringLiteral("Печать итогов по кассе"), false, force))
        return;
    TTemplateGroup *group = Templates().GroupByName(QStringLiteral("CashboxTotals"));
    if (!group)
        return;
    QString stored;
    if (!group->AskUserTemplateFile(QString(), stored))
        return;
    const QString file = Templates().DecodeUserTemplateFile(stored);
    TProgressSession progress(QStringLiteral("Итого по кассе..."), poAllowCancel);
    TProgress::SetProgress(QStringLiteral("Итого по кассе..."));
    // The shift again: the document shows the totals as they are now.
    UpdateTotals();
    TWordWriter writer(DefaultWordWriterMode(), file, QString());
    // The document is filled whatever force says, because the filling stands first in the
    // condition. It goes to the printer only if filling succeeded and direct printing was asked
    // for.
    if (FillCashboxTotalsDocument(&writer, FTotals) && force) {
        writer.SetShowAtFinish(false);
        writer.SendToPrinter();
    }
}

// Closing by the button, Escape or the window frame passes through here, so the times are stored
// each time. The days are not: the next window starts again with yesterday to today.
void TCashboxTotalsForm::done(int AResult)
{
    StoreCashboxTotalsTimeSetting(true, FFromTime->time().toString(QStringLiteral("HH:mm")));
    StoreCashboxTotalsTimeSetting(false, FToTime->time().toString(QStringLiteral("HH:mm")));
    QDialog::done(AResult);
}

void CashboxTotalsFormExecute(const QString &ACaption)
{
    LogInfo(QStringLiteral("CashboxTotalsFormExecute"));
    TCashboxTotalsForm form(ACaption, QApplication::activeWindow());
    form.exec();
}

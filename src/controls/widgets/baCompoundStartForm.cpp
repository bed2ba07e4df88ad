/*
 * Asks whether to compact the database and connects that question to the core.
 * InstallCompoundStartForm registers a TCompoundStartQuestion, whose Execute runs
 * CompoundStartFormExecute; that builds a modal form, loads the options into it and copies two of
 * them back after acceptance. The form's timer drives Tick, which either refreshes the OK caption
 * or accepts the dialog. A mouse press or ShowMore leads to StopCountdown, after which the form
 * waits for an answer.
 */
#include "controls/widgets/baCompoundStartForm.h"

#include "controls/paint/baButtonTexts.h"
#include "base/process/cuLog.h"
#include "controls/images/umProgramIcons.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

constexpr int DialogImage = 49;

// The question installed into the core.
class TCompoundStartQuestion : public TCompoundQuestion
{
public:
    // Nested modal widgets are not counted: one or several give 1.
    int ModalLevel() override { return QApplication::activeModalWidget() ? 1 : 0; }
    void BringToFront() override
    {
        // Only the first visible window without a parent is brought forward. A minimized one is
        // restored first, because raising alone would leave it minimized.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->parentWidget()) {
                if (w->isMinimized())
                    w->showNormal();
                w->raise();
                w->activateWindow();
                break;
            }
    }
    bool Execute(bool AKeepLastDisabled, bool &AForceSaveAllDataFiles,
                 bool &AAcceptFutureTransactions) override
    {
        return CompoundStartFormExecute(AKeepLastDisabled, AForceSaveAllDataFiles,
                                        AAcceptFutureTransactions);
    }
};

} // namespace

TCompoundStartForm::TCompoundStartForm(QWidget *AParent)
    : QDialog(AParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("Обслуживание базы данных"));
    FImage = new QLabel(this);
    FImage->setPixmap(QPixmap::fromImage(ProgramIcon(is40, DialogImage)));
    FImage->setAlignment(Qt::AlignTop);
    FText = new QLabel(
        QStringLiteral("Для ускорения работы программы требуется периодически выполнять "
                       "компоновку базы данных. Этот процесс может занимать несколько минут.\n\n"
                       "Выполнить компоновку сейчас?"),
        this);
    FText->setWordWrap(true);
    FText->setMinimumWidth(360);
    FForceSaveAllDataFiles =
        new QCheckBox(QStringLiteral("Скомпоновать все таблицы, включая неизмененные"), this);
    FAcceptFutureTransactions =
        new QCheckBox(QStringLiteral("Принять транзакции будущих версий"), this);
    FKeepLastTransactions = new QCheckBox(
        QStringLiteral("Не компоновать последние 500 транзакций для возможности отмены действий"),
        this);
    // Hidden boxes still hold their state, so CompoundStartFormExecute can set and read them even
    // when ShowMore never ran.
    for (QCheckBox *box :
         {FForceSaveAllDataFiles, FAcceptFutureTransactions, FKeepLastTransactions})
        box->hide();
    FMore = new QPushButton(QStringLiteral("Дополнительно"), this);
    FMore->setFlat(true);
    FMore->setCursor(Qt::PointingHandCursor);
    FOK = new QPushButton(this);
    FOK->setDefault(true);
    FCancel = new QPushButton(QStringLiteral("Не сейчас"), this);

    auto *top = new QHBoxLayout;
    top->addWidget(FImage);
    auto *texts = new QVBoxLayout;
    texts->addWidget(FText);
    texts->addWidget(FForceSaveAllDataFiles);
    texts->addWidget(FAcceptFutureTransactions);
    texts->addWidget(FKeepLastTransactions);
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(FMore);
    buttons->addStretch(1);
    buttons->addWidget(FOK);
    buttons->addWidget(FCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // This ties the dialog to its size hint, so it grows by itself when ShowMore reveals the check
    // boxes and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(FOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FMore, &QPushButton::clicked, this, [this] { ShowMore(); });
    // A press on a label is delivered to the label first; the filters let eventFilter see it
    // there.
    FImage->installEventFilter(this);
    FText->installEventFilter(this);

    FTimer = new QTimer(this);
    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, [this] { Tick(); });
    // The timer must run before the caption is set, because UpdateOKCaption asks CountingDown
    // whether to add the seconds. The countdown therefore begins at construction, not when the
    // dialog appears.
    FTimer->start();
    UpdateOKCaption();
}

bool TCompoundStartForm::CountingDown() const
{
    return FTimer->isActive();
}

void TCompoundStartForm::UpdateOKCaption()
{
    const QString ok = LoadLocalizedString(sButtonOK);
    FOK->setText(CountingDown() ? QStringLiteral("%1 (%2)").arg(ok).arg(FSecond) : ok);
}

void TCompoundStartForm::Tick()
{
    if (!CountingDown())
        return;
    // FSecond starts at 60, so the caption runs down to 0, and the 61st tick reaches -1 and
    // accepts. The timer stops first so that no further tick arrives while the dialog closes.
    --FSecond;
    if (FSecond < 0) {
        FTimer->stop();
        accept();
        return;
    }
    UpdateOKCaption();
}

void TCompoundStartForm::StopCountdown()
{
    if (!CountingDown())
        return;
    // The timer stops before the caption is rebuilt, which drops the seconds from it; FSecond
    // keeps its value. Repeated calls return above, so one press may come through both eventFilter
    // and mousePressEvent.
    FTimer->stop();
    UpdateOKCaption();
}

void TCompoundStartForm::ShowMore()
{
    StopCountdown();
    FMore->hide();
    for (QCheckBox *box :
         {FForceSaveAllDataFiles, FAcceptFutureTransactions, FKeepLastTransactions})
        box->show();
}

void TCompoundStartForm::mousePressEvent(QMouseEvent *AEvent)
{
    StopCountdown();
    QDialog::mousePressEvent(AEvent);
}

bool TCompoundStartForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::MouseButtonPress)
        StopCountdown();
    // The press is only observed: the base class decides whether it goes on to the label.
    return QDialog::eventFilter(AWatched, AEvent);
}

bool CompoundStartFormExecute(bool AKeepLastDisabled, bool &AForceSaveAllDataFiles,
                              bool &AAcceptFutureTransactions)
{
    LogInfo(QStringLiteral("CompoundStartFormExecute"));
    TCompoundStartForm form;
    form.KeepLastTransactions()->setEnabled(!AKeepLastDisabled);
    form.ForceSaveAllDataFiles()->setChecked(AForceSaveAllDataFiles);
    form.AcceptFutureTransactions()->setChecked(AAcceptFutureTransactions);
    // The size has to be settled before centering, since the move subtracts the form's own center.
    form.adjustSize();
    if (QScreen *screen = form.screen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    // A refusal returns before the copying, so the caller's two values stay as they were. An
    // expired countdown arrives here as Accepted, like a click on OK.
    if (form.exec() != QDialog::Accepted)
        return false;
    AForceSaveAllDataFiles = form.ForceSaveAllDataFiles()->isChecked();
    AAcceptFutureTransactions = form.AcceptFutureTransactions()->isChecked();
    return true;
}

void InstallCompoundStartForm()
{
    // The core is given a pointer, so the object is static and outlives this call.
    static TCompoundStartQuestion question;
    SetCompoundQuestion(&question);
}

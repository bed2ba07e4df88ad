/*
 * Asks where a new data base account keeps its data, adds that account and carries the user to the
 * next step. The dialog's widgets report to KindChanged, which decides what is visible and what
 * may be pressed; OK runs ApplyOK, which leaves the account, the new-or-existing flag and the
 * store counts in members. AttachDataBaseFormExecute reads those members after the dialog closes
 * and either runs the initial values dialog or tells the user that an existing data base is
 * joined. The members mean something only after ApplyOK has returned without an exception.
 */
#include "forms/setup/unAttachDataBaseForm.h"
#include "forms/setup/unGenView.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "controls/widgets/baPlatform.h"
#include "forms/setup/unInitDataBaseForm.h"
#include "shell/dialogs/unClientConnectionPanel.h"
#include "shell/dialogs/unNewDataBase.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{

constexpr TLocalizedString sAttachCaption{u"Adding a data base", u"Добавление базы данных"};
constexpr TLocalizedString sAttachWhere{u"Where the data base is kept",
                                        u"Где хранится база данных"};
constexpr TLocalizedString sAttachLocal{u"On this computer only", u"Только на этом компьютере"};
constexpr TLocalizedString sAttachOwnStore{
    u"On our own server (one data base for several workstations)",
    u"На собственном сервере (одна база данных для нескольких рабочих мест)"};
constexpr TLocalizedString sAttachOwnStoreNote{
    u"When the store already holds a data base, this workstation joins it. Otherwise a new "
    u"data base is created there at the first login.",
    u"Если в хранилище уже есть база данных, рабочее место подключится к ней. Иначе при "
    u"первом входе в хранилище будет создана новая база данных."};
constexpr TLocalizedString sAttachConnection{u"Connection to the server",
                                             u"Подключение к серверу"};
constexpr TLocalizedString sAttachCancel{u"Cancel", u"Отмена"};
constexpr TLocalizedString sAttachTesting{u"Connection test", u"Проверка подключения"};
// JoinedDataBaseText fills %1 with the data file count and %2 with the transaction file count, so
// both translations must keep that numbering even if the word order changes.
constexpr TLocalizedString sAttachJoined{
    u"The store holds a data base (%1 of data and %2 of transactions). This "
    u"workstation joins it at the login: log in with the login and password of a user of "
    u"that data base.",
    u"В хранилище найдена база данных (%1 данных и %2 транзакций). Рабочее "
    u"место подключится к ней при входе: войдите с логином и паролем пользователя этой базы "
    u"данных."};

} // namespace

TAttachDataBaseForm::TAttachDataBaseForm(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("AttachDataBaseForm"));
    setWindowTitle(LoadLocalizedString(sAttachCaption));
    setFont(QApplication::font());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);

    auto *where = new QGroupBox(LoadLocalizedString(sAttachWhere), this);
    auto *whereLayout = new QVBoxLayout(where);
    whereLayout->setSpacing(8);
    FLocal = new QRadioButton(LoadLocalizedString(sAttachLocal), where);
    FLocal->setObjectName(QStringLiteral("rbLocal"));
    FOwnStore = new QRadioButton(LoadLocalizedString(sAttachOwnStore), where);
    FOwnStore->setObjectName(QStringLiteral("rbOwnStore"));
    FOwnStoreNote = new QLabel(LoadLocalizedString(sAttachOwnStoreNote), where);
    FOwnStoreNote->setWordWrap(true);
    FOwnStoreNote->setContentsMargins(24, 0, 0, 0);
    whereLayout->addWidget(FLocal);
    whereLayout->addWidget(FOwnStore);
    whereLayout->addWidget(FOwnStoreNote);
    layout->addWidget(where);

    FConnectionBox = new QGroupBox(LoadLocalizedString(sAttachConnection), this);
    auto *connectionLayout = new QVBoxLayout(FConnectionBox);
    FConnection = new TClientConnectionPanel(FConnectionBox);
    // A folder of the local network is what most hotels have at hand.
    TClientConnectionSettings settings;
    settings.Kind = cckFolder;
    FConnection->SetSettings(settings);
    connectionLayout->addWidget(FConnection);
    layout->addWidget(FConnectionBox);
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FOK = new QPushButton(QStringLiteral("OK"), this);
    FOK->setObjectName(QStringLiteral("btOK"));
    FOK->setDefault(true);
    auto *cancel = new QPushButton(LoadLocalizedString(sAttachCancel), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(FOK);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(FOK, &QPushButton::clicked, this, [this] {
        try {
            // accept() is reached only when ApplyOK returns, so after a failed connection the
            // dialog stays open with its entries for another try. The catch also keeps the
            // exception from travelling through Qt's signal delivery, which does not support it.
            ApplyOK();
            accept();
        } catch (...) {
            ApplicationHandleException();
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Listening to one radio button is enough: both share a parent and are exclusive by default,
    // so choosing the other one toggles this one too. The connections come after all widgets are
    // created because KindChanged uses FOK and the connection panel.
    connect(FLocal, &QRadioButton::toggled, this, [this] { KindChanged(); });
    connect(FConnection, &TClientConnectionPanel::Changed, this, [this] { KindChanged(); });
    connect(FConnection, &TClientConnectionPanel::TestClicked, this, [this] {
        try {
            // A test from the panel only shows its report. It adds no account and leaves FCounts
            // alone; ApplyOK makes a test of its own.
            ShowMessageBox(StoreConnectionReport(FConnection->TestConnection()),
                           LoadLocalizedString(sAttachTesting), MB_OK | MB_ICONINFORMATION);
        } catch (...) {
            ApplicationHandleException();
        }
    });
    FLocal->setChecked(true);
    KindChanged();
    setMinimumWidth(560);
}

void TAttachDataBaseForm::KindChanged()
{
    const bool own = FOwnStore->isChecked();
    FOwnStoreNote->setEnabled(own);
    // isVisibleTo tells whether the box would show with the dialog, so it also works in the
    // constructor, where isVisible would be false for everything. The comparison limits adjustSize
    // to a real switch; without it each edit in the connection panel would reset a size the user
    // had chosen.
    if (FConnectionBox->isVisibleTo(this) != own) {
        FConnectionBox->setVisible(own);
        adjustSize();
    }
    const bool filled = FConnection->Filled();
    FConnection->TestButton()->setEnabled(filled);
    // A local account needs no connection, so OK is available at once. For an own store it waits
    // until the panel is filled: own with an empty panel gives false, own with a filled one gives
    // true.
    FOK->setEnabled(!own || filled);
}

void TAttachDataBaseForm::ApplyOK()
{
    TDataBaseAccounts &accounts = Global()->DataBaseAccounts();
    if (!FOwnStore->isChecked()) {
        FAccount = AddDataBaseAccount(accounts, Global()->DataBasesPath(), NewDataBaseDefaultName(),
                                      rhLocal);
        FCreates = true;
        return;
    }
    // What is stored is what was reached: the settings of the test.
    const TClientConnectionSettings settings = FConnection->Settings(true);
    // The test stands before AddOwnStoreDataBaseAccount so that an exception from it leaves the
    // accounts untouched. Its counts also decide FCreates: a store without a data base gives true
    // and leads to the initial values dialog, a store with one gives false and leads to the
    // joining message.
    FCounts = FConnection->TestConnection();
    FCreates = !FCounts.HoldsDataBase();
    FAccount =
        AddOwnStoreDataBaseAccount(accounts, Global()->DataBasesPath(), settings, FCreates);
}

QString JoinedDataBaseText(const TStoreConnectionCounts &ACounts)
{
    return FormatLocalizedString(sAttachJoined, {PluralCountText(ACounts.DataFiles, StoreFileNoun),
                                                 PluralCountText(ACounts.TransactionFiles, StoreFileNoun)});
}

void ApplyNewDataBaseValues(TDataBaseAccount *AAccount, const TTlmTableInitialValues &AValues)
{
    StartNewDataBase(Global()->DataBaseAccounts(), AAccount, AValues);
}

bool AttachDataBaseFormExecute()
{
    LogInfo(QStringLiteral("AttachDataBaseFormExecute"));
    TAttachDataBaseForm form(QApplication::activeWindow());
    if (form.exec() != QDialog::Accepted)
        return false;
    if (TDataBaseAccount *account = form.Account()) {
        if (form.CreatesDataBase()) {
            TTlmTableInitialValues values;
            // Cancelling the values dialog skips ApplyNewDataBaseValues but does not take the
            // account back. The function still returns true, since its answer is about the account
            // being added.
            if (InitDataBaseFormExecute(values))
                ApplyNewDataBaseValues(account, values);
        } else {
            ShowMessageBox(JoinedDataBaseText(form.StoreCounts()),
                           LoadLocalizedString(sAttachCaption), MB_OK | MB_ICONINFORMATION);
        }
    }
    return true;
}

void RegisterSetupForms()
{
    SetAttachDataBaseFormExecute(&AttachDataBaseFormExecute);
    RegisterGenViews();
}

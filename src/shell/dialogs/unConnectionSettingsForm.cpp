/*
 * Lets the user edit how a network account reaches its server and stores the result in the
 * account's ini file. ConnectionSettingsFormExecute admits only accounts of two server hosts and
 * runs the dialog modally. LoadSettings fills the controls and hides the page that does not belong
 * to the account's host; EditChanged then keeps OK and the test button in step with the input. The
 * controls are written back only when OK runs ApplySettings, which asks for the host again to
 * decide what to write. The own-store page is a TClientConnectionPanel, which holds the controls
 * and carries out the test.
 */
#include "shell/dialogs/unConnectionSettingsForm.h"

#include "base/files/cuIniFile.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "shell/dialogs/unClientConnectionPanel.h"
#include "shell/main/unAccountOpening.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace
{

constexpr TLocalizedString sConnLocalAccount{
    u"Connection settings are available for a network key only. This key is local",
    u"Параметры подключения можно настроить только для сетевого ключа. Данный ключ является "
    u"локальным"};
constexpr TLocalizedString sConnCaption{u"Connection settings of ", u"Параметры подключения к "};
constexpr TLocalizedString sConnCancel{u"Cancel", u"Отмена"};
constexpr TLocalizedString sConnTesting{u"Connection test", u"Проверка подключения"};

const QString kConnSettings = QStringLiteral("Settings");
const QString kConnProtocol = QStringLiteral("ClientConnectionProtocol");
const QString kConnInterval = QStringLiteral("ClientConnectionServerSyncInterval");
// The stored number for each radio button, by index: FTP is button 2 and is stored as 102. The
// order must match the captions in the constructor.
constexpr int kConnProtocols[4] = {0, 101, 102, 103};

QLineEdit *NewConnEdit(QWidget *AParent, const char *AName)
{
    auto *edit = new QLineEdit(AParent);
    edit->setObjectName(QString::fromLatin1(AName));
    IncFontSizeIfParentFont(edit);
    return edit;
}

} // namespace

// The account must not be null and must outlive the dialog, since LoadSettings, EditChanged and
// ApplySettings all go through the pointer kept here.
TConnectionSettingsForm::TConnectionSettingsForm(TDataBaseAccount *AAccount, QWidget *AParent)
    : QDialog(AParent), FAccount(AAccount)
{
    setObjectName(QStringLiteral("ConnectionSettingsForm"));
    setFont(QApplication::font());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("pc1"));
    layout->addWidget(FPages, 1);

    // The maker's store.
    FBrinmoorPage = new QWidget(FPages);
    FBrinmoorPage->setObjectName(QStringLiteral("tsBrinmoor"));
    auto *brinmoor = new QVBoxLayout(FBrinmoorPage);
    brinmoor->setContentsMargins(16, 16, 16, 16);
    auto *group = new QGroupBox(QStringLiteral("Протокол"), FBrinmoorPage);
    group->setObjectName(QStringLiteral("rgProtocol"));
    auto *groupLayout = new QVBoxLayout(group);
    const char *protocols[4] = {"Автоматически", "ETP", "FTP", "HTTP"};
    for (int i = 0; i < 4; ++i) {
        FProtocol[i] = new QRadioButton(QString::fromUtf8(protocols[i]), group);
        groupLayout->addWidget(FProtocol[i]);
    }
    FProtocol[0]->setChecked(true);
    brinmoor->addWidget(group);
    brinmoor->addStretch(1);
    FPages->addTab(FBrinmoorPage, QStringLiteral(" Подключение к серверу разработчика ПО"));

    // The customer's own store.
    FClientPage = new QWidget(FPages);
    FClientPage->setObjectName(QStringLiteral("tsClient"));
    auto *client = new QVBoxLayout(FClientPage);
    client->setContentsMargins(16, 16, 16, 16);
    FClient = new TClientConnectionPanel(FClientPage);
    client->addWidget(FClient);
    client->addStretch(1);
    // The panel only signals the click. An exception must not pass through Qt's event loop, so a
    // failed test is handled here.
    connect(FClient, &TClientConnectionPanel::TestClicked, this, [this] {
        try {
            TestConnection();
        } catch (...) {
            ApplicationHandleException();
        }
    });
    // EditChanged uses FOK, which is created further down, so nothing may change the panel's
    // controls before that.
    connect(FClient, &TClientConnectionPanel::Changed, this, [this] { EditChanged(); });
    FPages->addTab(FClientPage, QStringLiteral(" Подключение к собственному серверу "));

    // The check interval.
    auto *more = new QWidget(FPages);
    auto *moreLayout = new QVBoxLayout(more);
    moreLayout->setContentsMargins(16, 16, 16, 16);
    auto *intervalRow = new QHBoxLayout;
    intervalRow->addWidget(new QLabel(QStringLiteral("Интервал проверки изменений"), more));
    FInterval = NewConnEdit(more, "edInterval");
    // The validator still lets the field be emptied, and a click on OK does not consult it;
    // TextToInt in ApplySettings raises on such a text.
    FInterval->setValidator(new QIntValidator(0, 999999, FInterval));
    FInterval->setMaximumWidth(80);
    intervalRow->addWidget(FInterval);
    intervalRow->addWidget(new QLabel(QStringLiteral("с."), more));
    intervalRow->addStretch(1);
    moreLayout->addLayout(intervalRow);
    auto *note = new QLabel(
        QStringLiteral("Укажите интервал от 5 до 60 секунд, с какой периодичностью программа "
                       "должна проверять появление на сервере изменений от других "
                       "пользователей. Для оперативного получения изменений укажите меньшее "
                       "число. Для уменьшения числа обращений к серверу и экономии трафика "
                       "укажите большее число."),
        more);
    note->setWordWrap(true);
    moreLayout->addWidget(note);
    moreLayout->addStretch(1);
    FPages->addTab(more, QStringLiteral(" Дополнительно "));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FOK = new QPushButton(QStringLiteral("OK"), this);
    FOK->setObjectName(QStringLiteral("btOK"));
    FOK->setDefault(true);
    // The call to accept comes after ApplySettings, so a failure while saving leaves the dialog
    // open with the user's input.
    connect(FOK, &QPushButton::clicked, this, [this] {
        try {
            ApplySettings();
            accept();
        } catch (...) {
            ApplicationHandleException();
        }
    });
    auto *cancel = new QPushButton(LoadLocalizedString(sConnCancel), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(FOK);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    resize(600, 460);
    LoadSettings();
}

void TConnectionSettingsForm::LoadSettings()
{
    setWindowTitle(LoadLocalizedString(sConnCaption) + FAccount->DisplayName());
    TIniFile &ini = FAccount->IniFile();
    const TKeyServerHost host = FAccount->ServerHost();
    const bool brinmoor = host == rhBrinmoor;
    const bool client = host == rhClient;
    // The pages are hidden, not removed, so both exist whatever the host is and EditChanged can
    // always reach the panel.
    FPages->setTabVisible(FPages->indexOf(FBrinmoorPage), brinmoor);
    FPages->setTabVisible(FPages->indexOf(FClientPage), client);
    if (brinmoor) {
        // A stored 103 selects button 3, HTTP. A missing number reads as 0, and one that is not in
        // the table, such as 7, matches nothing; both select button 0.
        const int protocol = ini.ReadInteger(kConnSettings, kConnProtocol, 0);
        int index = 0;
        for (int i = 1; i < 4; ++i)
            if (kConnProtocols[i] == protocol)
                index = i;
        FProtocol[index]->setChecked(true);
    }
    if (client) {
        TClientConnectionSettings settings;
        ReadClientConnectionSettings(settings, ini);
        FClient->SetSettings(settings);
    }
    // For the maker's store no SetSettings has run, so no signal has set the state of the buttons
    // yet.
    EditChanged();
    // A missing interval counts as 12. The number is clamped before it is shown, so the edit may
    // differ from what the file holds.
    FInterval->setText(
        QString::number(ClampServerSyncInterval(ini.ReadInteger(kConnSettings, kConnInterval, 12))));
    FPages->setCurrentWidget(brinmoor ? FBrinmoorPage : FClientPage);
}

// OK and the test button share one condition, so an own store that is not filled in can be neither
// tested nor saved. The panel is asked only for such a store.
void TConnectionSettingsForm::EditChanged()
{
    // The maker's store needs nothing of the own-store panels.
    const bool ok = FAccount->ServerHost() != rhClient || FClient->Filled();
    FOK->setEnabled(ok);
    FClient->TestButton()->setEnabled(ok);
}

TClientConnectionSettings TConnectionSettingsForm::ClientSettings(bool AForTest) const
{
    return FClient->Settings(AForTest);
}

void TConnectionSettingsForm::TestConnection()
{
    const TStoreConnectionCounts counts = FClient->TestConnection();
    ShowMessageBox(StoreConnectionReport(counts), LoadLocalizedString(sConnTesting),
                   MB_OK | MB_ICONINFORMATION);
}

QComboBox *TConnectionSettingsForm::ServiceBox() const { return FClient->ServiceBox(); }
QLineEdit *TConnectionSettingsForm::ETPURL() const { return FClient->ETPURL(); }
QLineEdit *TConnectionSettingsForm::ETPPort() const { return FClient->ETPPort(); }
QLineEdit *TConnectionSettingsForm::ETPAccount() const { return FClient->ETPAccount(); }
QLineEdit *TConnectionSettingsForm::ETPPassword() const { return FClient->ETPPassword(); }
QLineEdit *TConnectionSettingsForm::FTPHost() const { return FClient->FTPHost(); }
QLineEdit *TConnectionSettingsForm::FTPAccount() const { return FClient->FTPAccount(); }
QLineEdit *TConnectionSettingsForm::FTPPassword() const { return FClient->FTPPassword(); }
QLineEdit *TConnectionSettingsForm::YDToken() const { return FClient->YDToken(); }
QLineEdit *TConnectionSettingsForm::YDPath() const { return FClient->YDPath(); }
QLineEdit *TConnectionSettingsForm::FolderPath() const { return FClient->FolderPath(); }
QPushButton *TConnectionSettingsForm::TestButton() const { return FClient->TestButton(); }
QWidget *TConnectionSettingsForm::ServicePanel(int AIndex) const
{
    // AIndex is a position in the kind box and must be from 0 to 4.
    return FClient->ServicePanel(AIndex);
}

void TConnectionSettingsForm::ApplySettings()
{
    // Read first: a text that is not a whole number raises here, before a single value has been
    // written.
    const int interval = TextToInt(FInterval->text());
    TIniFile &ini = FAccount->IniFile();
    if (FAccount->ServerHost() == rhBrinmoor) {
        for (int i = 0; i < 4; ++i)
            if (FProtocol[i]->isChecked())
                ini.WriteInteger(kConnSettings, kConnProtocol, kConnProtocols[i]);
    }
    // Only the group that belongs to the account's host is written; LoadSettings has not filled
    // the controls of the hidden page. An own-store port that is not a number is saved as the
    // default, as AForTest is false.
    if (FAccount->ServerHost() == rhClient)
        WriteClientConnectionSettings(ClientSettings(false), ini);
    ini.WriteInteger(kConnSettings, kConnInterval, interval);
    ini.UpdateFile();
}

bool ConnectionSettingsFormExecute(TDataBaseAccount *AAccount)
{
    LogInfo(QStringLiteral("ConnectionSettingsFormExecute"));
    // A null account is refused with the same message as a local one, so the constructor can use
    // the pointer without a check.
    if (!AAccount || (AAccount->ServerHost() != rhBrinmoor && AAccount->ServerHost() != rhClient))
        throw Exception(LoadLocalizedString(sConnLocalAccount));
    TConnectionSettingsForm form(AAccount, QApplication::activeWindow());
    // True only after OK has saved without an exception; Cancel gives false.
    return form.exec() == QDialog::Accepted;
}

// Hands the entry point over as a function, so a caller can open the dialog without including this
// form.
void RegisterConnectionSettingsForm()
{
    SetConnectionSettingsFormExecute(
        [](TDataBaseAccount *AAccount) { return ConnectionSettingsFormExecute(AAccount); });
}

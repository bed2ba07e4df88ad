#include "shell/dialogs/unConnectionSettingsForm.h"

#include "base/cuExceptions.h"
#include "base/cuIniFile.h"
#include "base/cuLocalization.h"
#include "base/cuLog.h"
#include "base/cuMoneyText.h"
#include "base/cuProgress.h"
#include "base/cuSystemUtils.h"
#include "controls/widgets/baShellUtils.h"
#include "shell/dialogs/unYandexAuthForm.h"
#include "shell/main/unAccountOpening.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

constexpr TLocalizedString sConnLocalAccount{
    u"Connection settings are available for a network key only. This key is local",
    u"Параметры подключения можно настроить только для сетевого ключа. Данный ключ является "
    u"локальным"};
constexpr TLocalizedString sConnCaption{u"Connection settings of ", u"Параметры подключения к "};
constexpr TLocalizedString sConnCancel{u"Cancel", u"Отмена"};
constexpr TLocalizedString sConnTest{u"Test connection", u"Проверить подключение"};
constexpr TLocalizedString sConnTesting{u"Connection test", u"Проверка подключения"};
constexpr TLocalizedString sConnChooseFolder{u"Choose a folder", u"Выберите каталог"};

const QString kConnSettings = QStringLiteral("Settings");
const QString kConnProtocol = QStringLiteral("ClientConnectionProtocol");
const QString kConnInterval = QStringLiteral("ClientConnectionServerSyncInterval");
constexpr int kConnProtocols[4] = {0, 101, 102, 103};
// The service list's items and the store kinds they stand for.
constexpr TClientConnectionKind kConnServices[4] = {cckETP, cckFTP, cckYandexDisk, cckFolder};

QString WithTrailingSeparator(const QString &APath)
{
    return APath.isEmpty() || APath.endsWith(u'/') ? APath : APath + u'/';
}

QLineEdit *NewConnEdit(QWidget *AParent, const char *AName, bool APassword = false)
{
    auto *edit = new QLineEdit(AParent);
    edit->setObjectName(QString::fromLatin1(AName));
    if (APassword)
        edit->setEchoMode(QLineEdit::Password);
    IncFontSizeIfParentFont(edit);
    return edit;
}

// An edit with a "…" button beside it.
QWidget *WithEllipsis(QWidget *AParent, QLineEdit *AEdit, const std::function<void()> &AClick)
{
    auto *box = new QWidget(AParent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    AEdit->setParent(box);
    layout->addWidget(AEdit, 1);
    auto *button = new QToolButton(box);
    button->setText(QStringLiteral("…"));
    QObject::connect(button, &QToolButton::clicked, box, [AClick] {
        try {
            AClick();
        } catch (...) {
            ApplicationHandleException();
        }
    });
    layout->addWidget(button);
    return box;
}

QWidget *NewConnPanel(QWidget *AParent, QFormLayout *&AForm)
{
    auto *panel = new QWidget(AParent);
    AForm = new QFormLayout(panel);
    AForm->setContentsMargins(0, 8, 0, 8);
    AForm->setHorizontalSpacing(16);
    AForm->setVerticalSpacing(10);
    return panel;
}

} // namespace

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
    auto *serviceRow = new QFormLayout;
    serviceRow->setHorizontalSpacing(16);
    FService = new QComboBox(FClientPage);
    FService->setObjectName(QStringLiteral("cbService"));
    FService->addItems({QStringLiteral("Сервер ETP"), QStringLiteral("Сервер FTP"),
                        QStringLiteral("Яндекс.Диск"),
                        QStringLiteral("Каталог в локальной сети организации")});
    FService->setCurrentIndex(1);
    IncFontSizeIfParentFont(FService);
    auto *serviceLabel = new QLabel(QStringLiteral("Протокол"), FClientPage);
    serviceLabel->setObjectName(QStringLiteral("lbService"));
    serviceRow->addRow(serviceLabel, FService);
    client->addLayout(serviceRow);

    QFormLayout *form = nullptr;
    FPanels[0] = NewConnPanel(FClientPage, form);
    FPanels[0]->setObjectName(QStringLiteral("pnETP"));
    FETPURL = NewConnEdit(FPanels[0], "edETPURL");
    FETPPort = NewConnEdit(FPanels[0], "edETPPort");
    FETPPort->setText(QStringLiteral("51502"));
    FETPPort->setFocusPolicy(Qt::ClickFocus);
    FETPAccount = NewConnEdit(FPanels[0], "edETPAccount");
    FETPPassword = NewConnEdit(FPanels[0], "edETPPassword", true);
    form->addRow(QStringLiteral("Сервер"), FETPURL);
    form->addRow(QStringLiteral("Порт"), FETPPort);
    form->addRow(QStringLiteral("Учетная запись"), FETPAccount);
    form->addRow(QStringLiteral("Пароль"), FETPPassword);

    FPanels[1] = NewConnPanel(FClientPage, form);
    FPanels[1]->setObjectName(QStringLiteral("pnFTP"));
    FFTPHost = NewConnEdit(FPanels[1], "edFTPHost");
    FFTPPort = NewConnEdit(FPanels[1], "edFTPPort");
    FFTPPort->setText(QStringLiteral("21"));
    FFTPPort->setReadOnly(true);
    FFTPPort->setFocusPolicy(Qt::NoFocus);
    FFTPAccount = NewConnEdit(FPanels[1], "edFTPAccount");
    FFTPPassword = NewConnEdit(FPanels[1], "edFTPPassword", true);
    form->addRow(QStringLiteral("Сервер"), FFTPHost);
    form->addRow(QStringLiteral("Порт"), FFTPPort);
    form->addRow(QStringLiteral("Учетная запись"), FFTPAccount);
    form->addRow(QStringLiteral("Пароль"), FFTPPassword);

    FPanels[2] = NewConnPanel(FClientPage, form);
    FPanels[2]->setObjectName(QStringLiteral("pnYD"));
    FYDToken = NewConnEdit(FPanels[2], "edYDToken");
    FYDPath = NewConnEdit(FPanels[2], "edYDPath");
    form->addRow(QStringLiteral("Токен"),
                 WithEllipsis(FPanels[2], FYDToken, [this] { TokenButtonClick(); }));
    form->addRow(QStringLiteral("Путь"), FYDPath);

    FPanels[3] = NewConnPanel(FClientPage, form);
    FPanels[3]->setObjectName(QStringLiteral("pnFolder"));
    FFolderPath = NewConnEdit(FPanels[3], "ceFolderPath");
    form->addRow(QStringLiteral("Путь"),
                 WithEllipsis(FPanels[3], FFolderPath, [this] { FolderButtonClick(); }));

    for (QWidget *panel : FPanels)
        client->addWidget(panel);
    FTest = new QPushButton(LoadLocalizedString(sConnTest), FClientPage);
    FTest->setObjectName(QStringLiteral("btTest"));
    connect(FTest, &QPushButton::clicked, this, [this] {
        try {
            TestConnection();
        } catch (...) {
            ApplicationHandleException();
        }
    });
    client->addWidget(FTest, 0, Qt::AlignLeft);
    client->addStretch(1);
    FPages->addTab(FClientPage, QStringLiteral(" Подключение к собственному серверу "));

    // The check interval.
    auto *more = new QWidget(FPages);
    auto *moreLayout = new QVBoxLayout(more);
    moreLayout->setContentsMargins(16, 16, 16, 16);
    auto *intervalRow = new QHBoxLayout;
    intervalRow->addWidget(new QLabel(QStringLiteral("Интервал проверки изменений"), more));
    FInterval = NewConnEdit(more, "edInterval");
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

    for (QLineEdit *edit : {FETPURL, FETPPort, FETPAccount, FETPPassword, FFTPHost, FFTPAccount,
                            FFTPPassword, FYDToken, FFolderPath})
        connect(edit, &QLineEdit::textChanged, this, [this] { EditChanged(); });
    connect(FService, &QComboBox::currentIndexChanged, this, [this] { ServiceChanged(); });
    resize(560, 420);
    LoadSettings();
}

void TConnectionSettingsForm::LoadSettings()
{
    setWindowTitle(LoadLocalizedString(sConnCaption) + FAccount->DisplayName());
    TIniFile &ini = FAccount->IniFile();
    const TKeyServerHost host = FAccount->ServerHost();
    const bool brinmoor = host == rhBrinmoor;
    const bool client = host == rhClient;
    FPages->setTabVisible(FPages->indexOf(FBrinmoorPage), brinmoor);
    FPages->setTabVisible(FPages->indexOf(FClientPage), client);
    if (brinmoor) {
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
        for (int i = 0; i < 4; ++i)
            if (kConnServices[i] == settings.Kind)
                FService->setCurrentIndex(i);
        FETPURL->setText(settings.ETP.URL);
        FETPPort->setText(QString::number(settings.ETP.Port ? settings.ETP.Port : ETPDefaultPort));
        FETPAccount->setText(settings.ETP.Account);
        FETPPassword->setText(settings.ETP.Password);
        FFTPHost->setText(settings.FTP.Host);
        FFTPAccount->setText(settings.FTP.Username);
        FFTPPassword->setText(settings.FTP.Password);
        FFolderPath->setText(settings.Folder.Path);
        FYDToken->setText(settings.YandexDisk.Token);
        FYDPath->setText(settings.YandexDisk.Path);
    }
    ServiceChanged();
    FInterval->setText(
        QString::number(ClampServerSyncInterval(ini.ReadInteger(kConnSettings, kConnInterval, 12))));
    FPages->setCurrentWidget(brinmoor ? FBrinmoorPage : FClientPage);
}

void TConnectionSettingsForm::ServiceChanged()
{
    const int index = FService->currentIndex();
    for (int i = 0; i < 4; ++i)
        FPanels[i]->setVisible(i == index);
    EditChanged();
}

void TConnectionSettingsForm::EditChanged()
{
    bool filled = false;
    switch (FService->currentIndex()) {
    case 0: filled = !FETPURL->text().isEmpty() && !FETPAccount->text().isEmpty(); break;
    case 1: filled = !FFTPHost->text().isEmpty() && !FFTPAccount->text().isEmpty(); break;
    case 2: filled = !FYDToken->text().isEmpty(); break;
    case 3: filled = !FFolderPath->text().isEmpty(); break;
    default: break;
    }
    // The maker's store needs nothing of the own-store panels.
    const bool ok = FAccount->ServerHost() != rhClient || filled;
    FOK->setEnabled(ok);
    FTest->setEnabled(ok);
}

void TConnectionSettingsForm::TokenButtonClick()
{
    QString token;
    if (YandexAuthFormExecute(token))
        FYDToken->setText(token);
}

void TConnectionSettingsForm::FolderButtonClick()
{
    QString folder = FFolderPath->text();
    if (BrowseForFolder(LoadLocalizedString(sConnChooseFolder), {}, folder))
        FFolderPath->setText(folder);
}

TClientConnectionSettings TConnectionSettingsForm::ClientSettings(bool AForTest) const
{
    TClientConnectionSettings settings;
    settings.Kind = kConnServices[qBound(0, FService->currentIndex(), 3)];
    settings.ETP.URL = FETPURL->text();
    settings.ETP.Port = AForTest ? TextToInt(FETPPort->text())
                                 : TextToIntDef(FETPPort->text(), ETPDefaultPort);
    settings.ETP.Account = FETPAccount->text();
    settings.ETP.Password = FETPPassword->text();
    settings.FTP.Host = FFTPHost->text();
    settings.FTP.Username = FFTPAccount->text();
    settings.FTP.Password = FFTPPassword->text();
    settings.YandexDisk.Token = FYDToken->text();
    settings.YandexDisk.Path = FYDPath->text();
    settings.Folder.Path = WithTrailingSeparator(FFolderPath->text());
    return settings;
}

void TConnectionSettingsForm::TestConnection()
{
    TWaitCursor wait;
    TClientConnectionSettings settings;
    // Only the visible panel counts: another panel's port is not checked.
    if (kConnServices[qBound(0, FService->currentIndex(), 3)] == cckETP) {
        settings = ClientSettings(true);
    } else {
        settings = ClientSettings(false);
    }
    std::unique_ptr<TServerWorker> worker = MakeClientConnectionWorker(settings);
    TStoreConnectionCounts counts;
    {
        TProgressSession progress(LoadLocalizedString(sConnTesting), poShowImmediately);
        counts = TestStoreConnection(*worker);
        try {
            worker->Disconnect();
        } catch (...) {
            // The counts are in; a failed goodbye changes nothing.
        }
    }
    worker.reset();
    ShowMessageBox(StoreConnectionReport(counts), LoadLocalizedString(sConnTesting),
                   MB_OK | MB_ICONINFORMATION);
}

void TConnectionSettingsForm::ApplySettings()
{
    const int interval = TextToInt(FInterval->text());
    TIniFile &ini = FAccount->IniFile();
    if (FAccount->ServerHost() == rhBrinmoor) {
        for (int i = 0; i < 4; ++i)
            if (FProtocol[i]->isChecked())
                ini.WriteInteger(kConnSettings, kConnProtocol, kConnProtocols[i]);
    }
    if (FAccount->ServerHost() == rhClient)
        WriteClientConnectionSettings(ClientSettings(false), ini);
    ini.WriteInteger(kConnSettings, kConnInterval, interval);
    ini.UpdateFile();
}

bool ConnectionSettingsFormExecute(TDataBaseAccount *AAccount)
{
    LogInfo(QStringLiteral("ConnectionSettingsFormExecute"));
    if (!AAccount || (AAccount->ServerHost() != rhBrinmoor && AAccount->ServerHost() != rhClient))
        throw Exception(LoadLocalizedString(sConnLocalAccount));
    TConnectionSettingsForm form(AAccount, QApplication::activeWindow());
    return form.exec() == QDialog::Accepted;
}

void RegisterConnectionSettingsForm()
{
    SetConnectionSettingsFormExecute(
        [](TDataBaseAccount *AAccount) { return ConnectionSettingsFormExecute(AAccount); });
}

/*
 * Edits the settings of an account's own store: a combo box picks one of five kinds, and only the
 * panel for that kind is shown. SetSettings copies a settings record into the controls and
 * Settings builds a record back from them, so the controls are the only state in between. Position
 * links the box, kPanelKinds and FPanels: one index must mean the same kind in all three. A change
 * of kind or text emits Changed, on which an owner can ask Filled again. The test button just
 * emits TestClicked; running TestConnection is left to the owner.
 */
#include "shell/dialogs/unClientConnectionPanel.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "controls/widgets/baShellUtils.h"
#include "shell/dialogs/unYandexAuthForm.h"
#include "shell/unGlobal.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

constexpr TLocalizedString sPanelTest{u"Test connection", u"Проверить подключение"};
constexpr TLocalizedString sPanelTesting{u"Connection test", u"Проверка подключения"};
constexpr TLocalizedString sPanelChooseFolder{u"Choose a folder", u"Выберите каталог"};
constexpr TLocalizedString sPanelNoYandexAuth{
    u"Automatic authorization on Yandex service is not available in this configuration. "
    u"Paste a Yandex.Disk token obtained beforehand.",
    u"Автоматическая авторизация на сервисе Яндекс недоступна в данной конфигурации. "
    u"Вставьте токен Яндекс.Диска, полученный заранее."};

// The items of the kind box and the kinds they stand for.
constexpr TClientConnectionKind kPanelKinds[TClientConnectionPanel::ServiceCount] = {
    cckETP, cckFTP, cckYandexDisk, cckFolder, cckHTTP};

// Ends a path or link with a slash: "/srv/store" becomes "/srv/store/", while "/srv/store/" is
// returned as it is. An empty text stays empty, since a lone slash would turn a blank field into
// the root folder.
QString PanelWithSlash(const QString &APath)
{
    return APath.isEmpty() || APath.endsWith(u'/') ? APath : APath + u'/';
}

QLineEdit *NewPanelEdit(QWidget *AParent, const char *AName, bool APassword = false)
{
    auto *edit = new QLineEdit(AParent);
    edit->setObjectName(QString::fromLatin1(AName));
    if (APassword)
        edit->setEchoMode(QLineEdit::Password);
    IncFontSizeIfParentFont(edit);
    return edit;
}

// A port edit: whole numbers, narrow.
QLineEdit *NewPortEdit(QWidget *AParent, const char *AName, int APort)
{
    QLineEdit *edit = NewPanelEdit(AParent, AName);
    // The validator limits what is typed, yet still lets the edit be emptied, so code that reads
    // the text must cope with no number at all, as Settings does.
    edit->setValidator(new QIntValidator(1, 65535, edit));
    edit->setText(QString::number(APort));
    // Seven digits plus 16 pixels leave room for the five of 65535. The font must be settled
    // before this, which NewPanelEdit has done.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    return edit;
}

// An edit with a "…" button beside it.
QWidget *PanelWithEllipsis(QWidget *AParent, QLineEdit *AEdit, QToolButton *&AButton,
                           const std::function<void()> &AClick)
{
    auto *box = new QWidget(AParent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    AEdit->setParent(box);
    layout->addWidget(AEdit, 1);
    AButton = new QToolButton(box);
    AButton->setText(QStringLiteral("…"));
    // An exception must not unwind through Qt's event loop, so a failed click is handled here.
    // AClick is copied into the lambda, since the reference does not outlive this call.
    QObject::connect(AButton, &QToolButton::clicked, box, [AClick] {
        try {
            AClick();
        } catch (...) {
            ApplicationHandleException();
        }
    });
    layout->addWidget(AButton);
    return box;
}

// Returns the panel and hands its empty form back through AForm for the caller to fill. The
// constructor later casts panel->layout() to QFormLayout, so the form must stay the panel's own
// layout.
QWidget *NewKindPanel(QWidget *AParent, const char *AName, QFormLayout *&AForm)
{
    auto *panel = new QWidget(AParent);
    panel->setObjectName(QString::fromLatin1(AName));
    AForm = new QFormLayout(panel);
    AForm->setContentsMargins(0, 8, 0, 8);
    AForm->setHorizontalSpacing(16);
    AForm->setVerticalSpacing(10);
    // Labels keep their whole text; the fields take what is left.
    AForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    AForm->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return panel;
}

} // namespace

TClientConnectionPanel::TClientConnectionPanel(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("ClientConnectionPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *serviceRow = new QFormLayout;
    serviceRow->setHorizontalSpacing(16);
    FService = new QComboBox(this);
    FService->setObjectName(QStringLiteral("cbService"));
    // The order of the items must match kPanelKinds and the FPanels numbers below: item 2 is
    // Yandex.Disk, so cckYandexDisk stands third and its controls are in FPanels[2].
    FService->addItems({QStringLiteral("Сервер ETP"), QStringLiteral("Сервер FTP"),
                        QStringLiteral("Яндекс.Диск"),
                        QStringLiteral("Каталог в локальной сети организации"),
                        QStringLiteral("Веб-сервер со скриптами PHP")});
    // FTP is the choice until SetSettings makes another. The box is not connected yet, hence the
    // explicit ServiceChanged at the end.
    FService->setCurrentIndex(1);
    IncFontSizeIfParentFont(FService);
    auto *serviceLabel = new QLabel(QStringLiteral("Протокол"), this);
    serviceLabel->setObjectName(QStringLiteral("lbService"));
    serviceRow->addRow(serviceLabel, FService);
    layout->addLayout(serviceRow);

    QFormLayout *form = nullptr;
    FPanels[0] = NewKindPanel(this, "pnETP", form);
    FETPURL = NewPanelEdit(FPanels[0], "edETPURL");
    FETPPort = NewPortEdit(FPanels[0], "edETPPort", ETPDefaultPort);
    FETPPort->setFocusPolicy(Qt::ClickFocus);
    FETPAccount = NewPanelEdit(FPanels[0], "edETPAccount");
    FETPPassword = NewPanelEdit(FPanels[0], "edETPPassword", true);
    form->addRow(QStringLiteral("Сервер"), FETPURL);
    form->addRow(QStringLiteral("Порт"), FETPPort);
    form->addRow(QStringLiteral("Учетная запись"), FETPAccount);
    form->addRow(QStringLiteral("Пароль"), FETPPassword);

    FPanels[1] = NewKindPanel(this, "pnFTP", form);
    FFTPHost = NewPanelEdit(FPanels[1], "edFTPHost");
    FFTPPort = NewPortEdit(FPanels[1], "edFTPPort", FTPDefaultPort);
    FFTPDir = NewPanelEdit(FPanels[1], "edFTPDir");
    FFTPDir->setPlaceholderText(QStringLiteral("папка учетной записи"));
    FFTPAccount = NewPanelEdit(FPanels[1], "edFTPAccount");
    FFTPPassword = NewPanelEdit(FPanels[1], "edFTPPassword", true);
    form->addRow(QStringLiteral("Сервер"), FFTPHost);
    form->addRow(QStringLiteral("Порт"), FFTPPort);
    form->addRow(QStringLiteral("Папка"), FFTPDir);
    form->addRow(QStringLiteral("Учетная запись"), FFTPAccount);
    form->addRow(QStringLiteral("Пароль"), FFTPPassword);

    FPanels[2] = NewKindPanel(this, "pnYD", form);
    FYDToken = NewPanelEdit(FPanels[2], "edYDToken");
    FYDPath = NewPanelEdit(FPanels[2], "edYDPath");
    form->addRow(QStringLiteral("Токен"), PanelWithEllipsis(FPanels[2], FYDToken, FYDTokenButton,
                                                           [this] { TokenButtonClick(); }));
    form->addRow(QStringLiteral("Путь"), FYDPath);
    FYDNote = new QLabel(LoadLocalizedString(sPanelNoYandexAuth), FPanels[2]);
    FYDNote->setObjectName(QStringLiteral("lbYDNote"));
    FYDNote->setWordWrap(true);
    // A row of a single widget spans both columns and has no label item, so the loops below test
    // for null.
    form->addRow(FYDNote);

    FPanels[3] = NewKindPanel(this, "pnFolder", form);
    FFolderPath = NewPanelEdit(FPanels[3], "ceFolderPath");
    QToolButton *folderButton = nullptr;
    form->addRow(QStringLiteral("Путь"), PanelWithEllipsis(FPanels[3], FFolderPath, folderButton,
                                                          [this] { FolderButtonClick(); }));

    FPanels[4] = NewKindPanel(this, "pnHTTP", form);
    FHTTPLink = NewPanelEdit(FPanels[4], "edHTTPLink");
    FHTTPLink->setPlaceholderText(QStringLiteral("https://example.ru/tellomar/"));
    FHTTPDir = NewPanelEdit(FPanels[4], "edHTTPDir");
    form->addRow(QStringLiteral("Адрес скриптов"), FHTTPLink);
    form->addRow(QStringLiteral("Папка хранилища"), FHTTPDir);

    for (QWidget *panel : FPanels)
        layout->addWidget(panel);
    // One column of labels for the kind and every kind's settings.
    QList<QFormLayout *> forms{serviceRow};
    for (QWidget *panel : FPanels)
        forms << static_cast<QFormLayout *>(panel->layout());
    // Two passes: the first finds the widest label of all six forms, the second gives every label
    // that minimum width. With labels of 60, 95 and 140 pixels all become 140, so the fields keep
    // their left edge when the kind changes.
    int labelWidth = 0;
    for (QFormLayout *rows : forms)
        for (int row = 0; row < rows->rowCount(); ++row)
            if (QLayoutItem *label = rows->itemAt(row, QFormLayout::LabelRole))
                labelWidth = qMax(labelWidth, label->widget()->sizeHint().width());
    for (QFormLayout *rows : forms)
        for (int row = 0; row < rows->rowCount(); ++row)
            if (QLayoutItem *label = rows->itemAt(row, QFormLayout::LabelRole))
                label->widget()->setMinimumWidth(labelWidth);
    FTest = new QPushButton(LoadLocalizedString(sPanelTest), this);
    FTest->setObjectName(QStringLiteral("btTest"));
    // Room around the caption, as the dialogs' own buttons have.
    FTest->setMinimumWidth(FTest->sizeHint().width() + 2 * FTest->fontMetrics().height());
    connect(FTest, &QPushButton::clicked, this, &TClientConnectionPanel::TestClicked);
    layout->addWidget(FTest, 0, Qt::AlignLeft);

    // From here on each change of a text emits Changed, whether the user typed it or SetSettings
    // put it there.
    for (QLineEdit *edit : {FETPURL, FETPPort, FETPAccount, FETPPassword, FFTPHost, FFTPPort,
                            FFTPDir, FFTPAccount, FFTPPassword, FYDToken, FYDPath, FFolderPath,
                            FHTTPLink, FHTTPDir})
        connect(edit, &QLineEdit::textChanged, this, &TClientConnectionPanel::Changed);
    connect(FService, &QComboBox::currentIndexChanged, this, [this] { ServiceChanged(); });
    ServiceChanged();
}

void TClientConnectionPanel::SetSettings(const TClientConnectionSettings &ASettings)
{
    // A kind absent from kPanelKinds leaves the box as it was. Choosing another item runs
    // ServiceChanged at once, while the edits still hold their old texts.
    for (int i = 0; i < ServiceCount; ++i)
        if (kPanelKinds[i] == ASettings.Kind)
            FService->setCurrentIndex(i);
    FETPURL->setText(ASettings.ETP.URL);
    FETPPort->setText(QString::number(ASettings.ETP.Port ? ASettings.ETP.Port : ETPDefaultPort));
    FETPAccount->setText(ASettings.ETP.Account);
    FETPPassword->setText(ASettings.ETP.Password);
    QString host;
    int port = FTPDefaultPort;
    // The record keeps the FTP host and port as one string and the panel shows them apart;
    // Settings joins them again with FTPHostWithPort.
    SplitFTPHost(ASettings.FTP.Host, host, port);
    FFTPHost->setText(host);
    FFTPPort->setText(QString::number(port));
    FFTPDir->setText(ASettings.FTP.Dir);
    FFTPAccount->setText(ASettings.FTP.Username);
    FFTPPassword->setText(ASettings.FTP.Password);
    FFolderPath->setText(ASettings.Folder.Path);
    FYDToken->setText(ASettings.YandexDisk.Token);
    FYDPath->setText(ASettings.YandexDisk.Path);
    FHTTPLink->setText(ASettings.HTTP.PHPCommandsLink);
    FHTTPDir->setText(ASettings.HTTP.PHPDir);
    // Needed when the kind did not change, as the box then sends no signal. It also makes the last
    // Changed come after all the texts are in place.
    ServiceChanged();
}

// With nothing selected currentIndex is -1, which is bounded to 0 and reads as cckETP, so the
// array index stays in range.
TClientConnectionKind TClientConnectionPanel::Kind() const
{
    return kPanelKinds[qBound(0, FService->currentIndex(), ServiceCount - 1)];
}

TClientConnectionSettings TClientConnectionPanel::Settings(bool AForTest) const
{
    // Only the visible panel's port is checked: another kind is not tested.
    const TClientConnectionKind kind = Kind();
    // Strict only in a test, and only for the port of the chosen kind. With FTP chosen and both
    // ports empty, a test raises on the FTP port while the ETP port takes its default; with
    // AForTest false both take their defaults.
    const auto port = [&](QLineEdit *AEdit, TClientConnectionKind AKind, int ADefault) {
        return AForTest && kind == AKind ? TextToInt(AEdit->text())
                                         : TextToIntDef(AEdit->text(), ADefault);
    };
    TClientConnectionSettings settings;
    settings.Kind = kind;
    settings.ETP.URL = FETPURL->text();
    settings.ETP.Port = port(FETPPort, cckETP, ETPDefaultPort);
    settings.ETP.Account = FETPAccount->text();
    settings.ETP.Password = FETPPassword->text();
    settings.FTP.Host = FTPHostWithPort(FFTPHost->text(), port(FFTPPort, cckFTP, FTPDefaultPort));
    settings.FTP.Dir = FFTPDir->text().trimmed();
    settings.FTP.Username = FFTPAccount->text();
    settings.FTP.Password = FFTPPassword->text();
    settings.YandexDisk.Token = FYDToken->text();
    settings.YandexDisk.Path = FYDPath->text();
    settings.Folder.Path = PanelWithSlash(FFolderPath->text());
    settings.HTTP.PHPCommandsLink = PanelWithSlash(FHTTPLink->text().trimmed());
    settings.HTTP.PHPDir = FHTTPDir->text().trimmed();
    return settings;
}

// Reads the ports leniently, so an emptied port does not raise while the user is still typing.
bool TClientConnectionPanel::Filled() const
{
    return ClientConnectionFilled(Settings(false), false);
}

TStoreConnectionCounts TClientConnectionPanel::TestConnection() const
{
    TWaitCursor wait;
    // Settings(true) raises on a bad port before the progress window is opened. If the test itself
    // raises, the unique_ptr still destroys the worker.
    std::unique_ptr<TServerWorker> worker = MakeClientConnectionWorker(Settings(true));
    TProgressSession progress(LoadLocalizedString(sPanelTesting), poShowImmediately);
    const TStoreConnectionCounts counts = TestStoreConnection(*worker);
    try {
        worker->Disconnect();
    } catch (...) {
        // The counts are in; a failed goodbye changes nothing.
    }
    return counts;
}

void TClientConnectionPanel::ServiceChanged()
{
    const int index = FService->currentIndex();
    for (int i = 0; i < ServiceCount; ++i)
        FPanels[i]->setVisible(i == index);
    // Without the program's client at the service no token can be asked for
    // here: the panel says so at once.
    const bool authorise = YandexAuthAvailable();
    FYDNote->setVisible(!authorise);
    FYDTokenButton->setEnabled(authorise);
    // A new kind brings other fields into play, so the answer of Filled may change without any
    // text being edited.
    Q_EMIT Changed();
}

// The token is copied only when the form returns true, so an authorisation that was given up keeps
// the text already there.
void TClientConnectionPanel::TokenButtonClick()
{
    QString token;
    if (YandexAuthFormExecute(token))
        FYDToken->setText(token);
}

// The current path goes in through folder and the choice comes back in the same variable; the edit
// changes only on success. Settings adds the closing slash later.
void TClientConnectionPanel::FolderButtonClick()
{
    QString folder = FFolderPath->text();
    if (BrowseForFolder(LoadLocalizedString(sPanelChooseFolder), {}, folder))
        FFolderPath->setText(folder);
}

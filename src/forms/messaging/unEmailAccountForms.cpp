/*
 * Enters e-mail accounts in two ways: a four-page wizard that gathers login, sender and server,
 * and a record window over the accounts table. In the wizard, leaving the login page can fill in
 * the sender's address and a known server, whose choice sets the port, which in turn sets the
 * connection security. Leaving the server page tries the connection before the last page is
 * reached. The wizard only hands its values back to the caller, while the record window writes to
 * its table. Two process-wide functions can replace the wizard's dialog run and its connection
 * test.
 */
#include "forms/messaging/unEmailAccountForms.h"

#include "base/process/cuLog.h"
#include "base/process/cuPasswords.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWizard.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/messaging/unMessagingFormRunner.h"
#include "messaging/unEmail.h"
#include "messaging/unEmailConnection.h"
#include "shell/dialogs/unPasswordForms.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// Indexes into Global()->iml16() for the picture inside the password edit; the picture follows the
// edit's echo mode.
constexpr int AccountWizardPasswordHidden = 199;
constexpr int AccountWizardPasswordShown = 200;
constexpr TLocalizedString sAccountFormMain{u"Main", u"Основное"};

// The holder is a local static, so it is made on first use and does not depend on the
// initialization order of other units. While the function in it is empty, the wizard runs as a
// real dialog.
std::function<bool(TEmailAccountWizardForm &)> &AccountWizardAnswer()
{
    static std::function<bool(TEmailAccountWizardForm &)> answer;
    return answer;
}

// Takes an account and gives an error text, where an empty text means the connection worked. While
// the function is empty, LeaveServerPage calls EmailConnectionError instead.
std::function<QString(const TEmailAccount &)> &AccountWizardConnectionTest()
{
    static std::function<QString(const TEmailAccount &)> test;
    return test;
}

// The port whose connection is secured from the start (smtps).
constexpr int AccountWizardImplicitTLSPort = 465;
// The accounts' "TLS" values the wizard offers its security by.
constexpr int AccountWizardExplicitTLS = 0;
// These values are also item positions in cbTLS, so they must change together with the order in
// which its items are added.
constexpr int AccountWizardImplicitTLS = 1;

// The label belongs to AParent, which deletes it. Word wrap is on because these texts are longer
// than a page is wide.
QLabel *AccountWizardText(QWidget *AParent, const QString &AText)
{
    auto *label = new QLabel(AText, AParent);
    label->setWordWrap(true);
    return label;
}



} // namespace

// Builds all four pages up front, so every edit exists before a caller fills the form or a page
// handler runs. Handlers of one page write to the edits of later pages and count on this.
TEmailAccountWizardForm::TEmailAccountWizardForm(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("EmailAccountWizardForm"));
    setWindowTitle(QStringLiteral("Добавление аккаунта"));
    FWizard = new TWizard(this);
    FWizard->SetHeadHeight(64);
    FWizard->SetPagesWidth(560);
    FWizard->SetPagesHeight(340);
    TFont caption;
    caption.SetQFont(QApplication::font());
    caption.SetSize(13);
    FWizard->HeadCaptionFont().Assign(caption);
    TFont sub;
    sub.SetQFont(QApplication::font());
    FWizard->HeadSubCaptionFont().Assign(sub);
    // The loop variable is a reference to the pointer, so each new page is stored in FPages itself
    // and not in a copy.
    for (TWizardPage *&page : FPages)
        page = new TWizardPage(this, FWizard);
    // Chains the pages 0 to 1, 1 to 2 and 2 to 3; the last page gets no next page.
    for (int i = 0; i + 1 < 4; ++i)
        FPages[i]->SetNextPage(FPages[i + 1]);
    FWizard->SetStartPage(FPages[0]);

    // 1. The login.
    FPages[0]->SetCaption(QStringLiteral("Аккаунт на почтовом сервере"));
    FPages[0]->SetSubCaption(QStringLiteral("Введите логин и пароль вашего аккаунта на почтовом сервере."));
    {
        QVBoxLayout *column = FPages[0]->AddContentColumn();
        column->addWidget(new QLabel(QStringLiteral("Логин"), FPages[0]));
        edLogin = new QLineEdit(FPages[0]);
        edLogin->setObjectName(QStringLiteral("edLogin"));
        column->addWidget(edLogin);
        column->addSpacing(6);
        column->addWidget(new QLabel(QStringLiteral("Пароль"), FPages[0]));
        edPassword = new TComEdit(FPages[0]);
        edPassword->setObjectName(QStringLiteral("edPassword"));
        edPassword->setEchoMode(QLineEdit::Password);
        // Without the global object there is no image list, so the edit stays a plain password
        // edit without the picture that toggles it.
        if (Global()) {
            edPassword->SetOptions(edPassword->Options() | eoImageRight);
            edPassword->SetImages(Global()->iml16());
            edPassword->SetImageIndex(AccountWizardPasswordHidden);
        }
        // The echo mode is the only record of whether the password is shown. It is read into show
        // first, because both the new picture and the new mode derive from the state before the
        // click.
        edPassword->OnImageClick = [this](TCustomComEdit *) {
            const bool show = edPassword->echoMode() == QLineEdit::Password;
            edPassword->SetImageIndex(show ? AccountWizardPasswordShown : AccountWizardPasswordHidden);
            edPassword->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
        };
        column->addWidget(edPassword);
        column->addSpacing(6);
        column->addWidget(AccountWizardText(
            FPages[0], QStringLiteral("На большинстве почтовых серверов логином является e-mail.")));
        column->addStretch(1);
    }
    // The page handlers refuse to go on by throwing; a normal return means the page may be left.
    FPages[0]->OnBeforeNext = [this](TWizardPage *) { LeaveLoginPage(); };

    // 2. The sender.
    FPages[1]->SetCaption(QStringLiteral("Отправитель"));
    FPages[1]->SetSubCaption(
        QStringLiteral("Следующие значения получатели писем увидят в поле \"От кого\"."));
    {
        QVBoxLayout *column = FPages[1]->AddContentColumn();
        column->addWidget(new QLabel(QStringLiteral("Имя отправителя"), FPages[1]));
        edFromName = new QLineEdit(FPages[1]);
        column->addWidget(edFromName);
        column->addWidget(AccountWizardText(
            FPages[1], QStringLiteral("Введите имя отправителя, например, название вашей организации.")));
        column->addSpacing(10);
        column->addWidget(new QLabel(QStringLiteral("E-mail отправителя"), FPages[1]));
        edFromEmail = new QLineEdit(FPages[1]);
        column->addWidget(edFromEmail);
        column->addWidget(AccountWizardText(
            FPages[1], QStringLiteral("Многие почтовые сервера при отправке письма требуют, чтобы e-mail "
                                      "отправителя совпадал с e-mail, используемым для входа в аккаунт.")));
        column->addStretch(1);
    }

    // 3. The server.
    FPages[2]->SetCaption(QStringLiteral("Дополнительные параметры"));
    FPages[2]->SetSubCaption(
        QStringLiteral("Измените следующие параметры, если отправка выполняется неуспешно."));
    {
        QVBoxLayout *column = FPages[2]->AddContentColumn();
        column->addWidget(new QLabel(QStringLiteral("Почтовый сервер SMTP"), FPages[2]));
        cbHost = new QComboBox(FPages[2]);
        cbHost->setEditable(true);
        for (const TEmailSMTPPreset &preset : EmailSMTPPresets())
            cbHost->addItem(preset.Host);
        // Adding the first item to an empty combo box makes it current. Resetting the index leaves
        // the host blank, so that LeaveServerPage can notice that none was given.
        cbHost->setCurrentIndex(-1);
        column->addWidget(cbHost);
        column->addSpacing(6);
        column->addWidget(new QLabel(QStringLiteral("Порт"), FPages[2]));
        edPort = new QLineEdit(FPages[2]);
        // Room for seven digits plus 16 pixels for the frame and margins; it limits the width
        // only, not what can be typed.
        edPort->setMaximumWidth(edPort->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
        column->addWidget(edPort);
        column->addSpacing(6);
        column->addWidget(new QLabel(QStringLiteral("Защита соединения"), FPages[2]));
        cbTLS = new QComboBox(FPages[2]);
        // The item's position is the account's "TLS" value: TLSValue and SetTLSValue use the index
        // directly. Inserting or reordering captions would change the meaning of stored accounts
        // and shift the tooltips set by index below.
        cbTLS->setObjectName(QStringLiteral("cbTLS"));
        // The accounts' own values and captions, in their order.
        for (const char16_t *caption : {u"Явный сертификат", u"Неявный сертификат",
                                        u"Требуемый сертификат", u"Без поддержки сертификата"})
            cbTLS->addItem(QString::fromUtf16(caption));
        cbTLS->setItemData(0, QStringLiteral("STARTTLS: соединение защищается после подключения "
                                             "(обычно порт 587 или 25)"),
                           Qt::ToolTipRole);
        cbTLS->setItemData(1, QStringLiteral("Соединение защищено с самого начала (обычно порт 465)"),
                           Qt::ToolTipRole);
        cbTLS->setItemData(3, QStringLiteral("Без защиты: логин, пароль и письма передаются открыто"),
                           Qt::ToolTipRole);
        column->addWidget(cbTLS);
        column->addSpacing(6);
        column->addWidget(AccountWizardText(
            FPages[2], QStringLiteral("Точные значения сервера, порта и защиты соединения можно узнать "
                                      "в справке почтового сервера (ищите раздел настройки почтовых "
                                      "программ).")));
        lbGoogleHint = AccountWizardText(
            FPages[2],
            QStringLiteral("Если при отправке через аккаунт Google возникают ошибки, откройте настройки "
                           "безопасности аккаунта и разрешите доступ ненадежным приложениям."));
        lbGoogleHint->setObjectName(QStringLiteral("lbGoogleHint"));
        QPalette hint = lbGoogleHint->palette();
        hint.setColor(QPalette::WindowText, QColor(0xB0, 0x30, 0x20));
        lbGoogleHint->setPalette(hint);
        // Stays hidden until HostChosen meets the Google preset.
        lbGoogleHint->setVisible(false);
        column->addWidget(lbGoogleHint);
        column->addStretch(1);
        // These three signals fire on the user's actions only, not on setCurrentText, setText or
        // setCurrentIndex. Code that sets the host or port must therefore call HostChosen or
        // PortChanged itself, and SetTLSValue does not count as a choice made by the user.
        connect(cbHost, &QComboBox::textActivated, this, [this](const QString &AHost) { HostChosen(AHost); });
        connect(edPort, &QLineEdit::textEdited, this, [this] { PortChanged(); });
        connect(cbTLS, &QComboBox::activated, this, [this] { FTLSChosen = true; });
    }
    FPages[2]->OnBeforeNext = [this](TWizardPage *) { LeaveServerPage(); };

    // 4. The warning.
    FPages[3]->SetCaption(QStringLiteral("Предупреждение"));
    {
        QVBoxLayout *column = FPages[3]->AddContentColumn();
        QLabel *spam = AccountWizardText(
            FPages[3], QStringLiteral("Не выполняйте массовые рассылки нежелательных писем (spam-рассылки). "
                                      "Отправляйте письма только тем получателям, которые дали согласие на "
                                      "это."));
        QFont bold = spam->font();
        bold.setBold(true);
        spam->setFont(bold);
        column->addWidget(spam);
        column->addSpacing(10);
        column->addWidget(AccountWizardText(
            FPages[3],
            QStringLiteral("При отправке большого количества писем почтовый сервер может заблокировать "
                           "отправку на сутки или заблокировать аккаунт. Ограничения у почтовых серверов "
                           "разные, например, не более 100 одинаковых писем в сутки. При поступлении жалоб "
                           "от получателей почтовый сервис может связаться с отправителем.")));
        column->addStretch(1);
    }
    FWizard->Loaded();
}

void TEmailAccountWizardForm::LeaveLoginPage()
{
    const QString login = edLogin->text().trimmed();
    if (login.isEmpty())
        throw Exception(QStringLiteral("Нужно указать логин"));
    const qsizetype at = login.indexOf(u'@');
    if (at >= 0) {
        edFromEmail->setText(login);
        if (const TEmailSMTPPreset *preset = EmailSMTPPresetByDomain(login.mid(at + 1))) {
            cbHost->setCurrentText(preset->Host);
            // Setting the combo's text does not emit textActivated, so the port, the security and
            // the hint are updated by this direct call.
            HostChosen(preset->Host);
        }
    }
    if (edFromEmail->text().trimmed().isEmpty())
        edFromEmail->setText(login);
}

// Checks the cheap conditions first and opens a connection only when a host is given. Returning
// lets the wizard go on; any exception keeps the user from the next page.
void TEmailAccountWizardForm::LeaveServerPage()
{
    if (cbHost->currentText().trimmed().isEmpty())
        throw Exception(QStringLiteral("Нужно указать почтовый сервер SMTP"));
    // The number is dropped here. Account() reads the port with toInt, which turns text that is no
    // number into 0, so objecting to such text is left to this call.
    TextToInt(edPort->text().trimmed());
    LogInfo(QStringLiteral("EmailAccountWizardForm.TestConnection"));
    QString error;
    {
        // The inner block ends the wait cursor's life before the message box below asks its
        // question.
        TWaitCursor wait;
        error = AccountWizardConnectionTest() ? AccountWizardConnectionTest()(Account())
                                              : EmailConnectionError(Account());
    }
    if (error.isEmpty())
        return;
    // A failed test does not forbid the account, as the server may be unreachable only for now.
    // Only Yes goes on; No, which is the default button, and any other answer abort the step.
    if (ShowMessageBox(QStringLiteral("Не удалось подключиться к почтовому серверу с этими настройками:\r\n\r\n") +
                           error +
                           QStringLiteral("\r\n\r\nПроверьте логин, пароль, сервер, порт и защиту "
                                          "соединения.\r\n\r\nВсе равно сохранить аккаунт с этими "
                                          "настройками?"),
                       QStringLiteral("Проверка подключения"),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        throw EAbort();
}

// A host without a preset leaves the port and the security as they are and only hides the Google
// hint.
void TEmailAccountWizardForm::HostChosen(const QString &AHost)
{
    const TEmailSMTPPreset *preset = EmailSMTPPresetByHost(AHost);
    if (preset) {
        edPort->setText(QString::number(preset->Port));
        // The preset's server needs the security of its port.
        FTLSChosen = false;
        // setText does not emit textEdited, so the security is derived from the new port here. It
        // has to come after FTLSChosen is cleared, or PortChanged would return at once.
        PortChanged();
    }
    // The pointer is tested first because an unknown host gives a null preset.
    lbGoogleHint->setVisible(preset && preset->Number == EmailGooglePreset);
}

// Derives the security from the port until the user picks one in cbTLS. Port "465" gives value 1,
// secured from the start; "587", an empty text or "abc" give 0, the explicit kind.
void TEmailAccountWizardForm::PortChanged()
{
    if (FTLSChosen)
        return;
    bool ok = false;
    const int port = edPort->text().trimmed().toInt(&ok);
    SetTLSValue(ok && port == AccountWizardImplicitTLSPort ? AccountWizardImplicitTLS
                                                           : AccountWizardExplicitTLS);
}

// A combo box without a current item reports -1, which is read as 0, the explicit kind.
int TEmailAccountWizardForm::TLSValue() const
{
    return qMax(0, cbTLS->currentIndex());
}

// Values outside the list are pulled to its ends: with four items, -1 becomes 0 and 7 becomes 3.
void TEmailAccountWizardForm::SetTLSValue(int AValue)
{
    cbTLS->setCurrentIndex(qBound(0, AValue, cbTLS->count() - 1));
}

// Collects the edits as they stand, for the connection test. The texts are trimmed except the
// password, where spaces may be part of it. The combo's value goes through EmailTLSFromAccount,
// since the connection code uses its own kind of security value.
TEmailAccount TEmailAccountWizardForm::Account() const
{
    TEmailAccount account;
    account.UserName = edLogin->text().trimmed();
    account.Password = edPassword->text();
    account.FromEmail = edFromEmail->text().trimmed();
    account.FromName = edFromName->text().trimmed();
    account.Host = cbHost->currentText().trimmed();
    account.Port = edPort->text().trimmed().toInt();
    account.TLS = EmailTLSFromAccount(TLSValue());
    return account;
}

// The test is shared by all wizards of the process, not kept for this form. Setting an empty
// function brings EmailConnectionError back.
void TEmailAccountWizardForm::SetConnectionTest(std::function<QString(const TEmailAccount &)> ATest)
{
    AccountWizardConnectionTest() = std::move(ATest);
}

// The function gets the filled form in place of the dialog run; its true counts as the user's
// acceptance. An empty function brings the dialog back.
void SetEmailAccountWizardAnswer(std::function<bool(TEmailAccountWizardForm &)> AAnswer)
{
    AccountWizardAnswer() = std::move(AAnswer);
}

// The arguments give the first values and take the results. When the wizard is not accepted they
// are left untouched. ATLS is the account's own value, not the converted one that Account() holds.
bool EmailAccountWizardFormExecute(QString &ALogin, QString &APassword, QString &AFromEmail,
                                   int &APort, QString &AHost, QString &AFromName, int &ATLS)
{
    LogInfo(QStringLiteral("EmailAccountWizardFormExecute"));
    TEmailAccountWizardForm form;
    form.edLogin->setText(ALogin);
    form.edPassword->setText(APassword);
    form.edFromEmail->setText(AFromEmail);
    form.edFromName->setText(AFromName);
    form.edPort->setText(QString::number(APort));
    form.SetTLSValue(ATLS);
    form.cbHost->setCurrentText(AHost);
    // Runs after the port and security are set, so a host with a preset replaces APort and ATLS by
    // the preset's. With an unknown host, port 2525 and security 2 stay as passed.
    form.HostChosen(AHost);
    const bool done = AccountWizardAnswer() ? AccountWizardAnswer()(form) : form.exec() == mrOk;
    if (!done)
        return false;
    ALogin = form.edLogin->text().trimmed();
    APassword = form.edPassword->text();
    AFromEmail = form.edFromEmail->text().trimmed();
    AFromName = form.edFromName->text().trimmed();
    AHost = form.cbHost->currentText().trimmed();
    APort = TextToInt(form.edPort->text().trimmed());
    ATLS = form.TLSValue();
    return true;
}

// ---------------------------------------------------------------- the account window

void TEmailAccountForm::Build(TEmailAccountsTable *ATable)
{
    TWaitCursor wait;
    // Kept because the password is moved between the table and the form by hand, in DoShowValues
    // and DoApplyValues.
    FTable = ATable;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(LoadLocalizedString(sAccountFormMain), -1, 0, true)->Wrapper;
    AddField(main, ATable->UserName(), woWidthHalf);
    // Unlike the other fields, the password's edit is not bound to its table field: it only shows
    // asterisks. It is read-only, so the password changes through the button beside it and the
    // real value stays in FPasswordString.
    FPassword = main->AddEdit(ATable->Password()->ControlCaption(), woWidthHalf);
    FPassword->Edit()->setReadOnly(true);
    main->AddStdButton(QStringLiteral("Установить пароль..."), [this](TCustomWrap *) {
        RunHandlingExceptions([this] { SetPasswordClick(); });
    }, woContinuesRow);
    AddField(main, ATable->FromName(), woWidthHalf);
    AddField(main, ATable->FromEmail(), TWrapOptions(woWidthHalf) | woContinuesRow);
    AddField(main, ATable->Host(), woWidthHalf);
    AddField(main, ATable->Port(), woContinuesRow);
    AddField(main, ATable->TLS(), woWidthHalf);
    // The cast gives null for a marks table of another type or for none, so marks must be tested
    // before HasManualMarks is asked.
    auto *marks = dynamic_cast<TMarksTable *>(ATable->MarksTable());
    if (marks && ATable->Marks() && marks->HasManualMarks(0))
        AddField(main, ATable->Marks(), woWidthThird | woHeightFull);
    if (ATable->Notes())
        AddField(main, ATable->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
}

// The result of IsEncodedPassword is ignored; the call matters for length, which goes in as the
// size of the stored string and afterwards sets the number of asterisks. An empty password shows
// an empty edit.
void TEmailAccountForm::ShowAsterisks()
{
    int length = int(FPasswordString.size());
    IsEncodedPassword(FPasswordString, length);
    FPassword->SetValue(QString(length, u'*'));
}

// For a password the user has set: it marks the form as changed. DoShowValues assigns the string
// directly instead, so that merely loading a record does not.
void TEmailAccountForm::SetPasswordString(const QString &AValue)
{
    FPasswordString = AValue;
    ShowAsterisks();
    SetChanged();
}

// The old password stays when the dialog is cancelled.
void TEmailAccountForm::SetPasswordClick()
{
    QString password;
    if (SetPasswordFormExecute(password))
        SetPasswordString(password);
}

// The inherited method does not know the unbound password edit, so the string is read from the
// table here and the asterisks are drawn anew for each record shown.
void TEmailAccountForm::DoShowValues(bool AIsRecordCopy)
{
    TSimpleEditForm::DoShowValues(AIsRecordCopy);
    FPasswordString = FTable->Password()->Value();
    ShowAsterisks();
}

void TEmailAccountForm::DoApplyValues()
{
    TSimpleEditForm::DoApplyValues();
    // Writes the kept string and not the edit's text, which would store asterisks as the password.
    FTable->Password()->SetValue(FPasswordString);
}

// Adding and editing share one form class and one table class; the two functions differ in the
// window runner, the name passed to it and the title.
bool EmailAccountFormExecuteAdd(TAddFormParams &AParams)
{
    return ExecuteAddRecordWindow<TEmailAccountForm, TEmailAccountsTable>(AParams, QStringLiteral("EmailAccountFormExecuteAdd"),
                                          QStringLiteral("Добавление аккаунта"));
}

bool EmailAccountFormExecuteEdit(TEditFormParams &AParams)
{
    return ExecuteEditRecordWindow<TEmailAccountForm, TEmailAccountsTable>(AParams, QStringLiteral("EmailAccountFormExecuteEdit"),
                                           QStringLiteral("Аккаунт"));
}

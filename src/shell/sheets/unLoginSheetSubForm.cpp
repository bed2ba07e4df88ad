/*
 * Shows a login panel where the user picks a data base, enters a name and password and has them
 * passed to the OnLogin handler. The account list drives the sheet: a change notification rebuilds
 * the menu, settles which account is selected and refreshes the logo, boxes and demo notes from
 * that account. The button and the Return key both queue a login, which runs later from the event
 * loop and reports its own exceptions. Control positions are computed by hand, and the painted
 * panel is derived from them, so layout and painting share the same offsets.
 */
#include "shell/sheets/unLoginSheetSubForm.h"

#include "base/files/cuIniFile.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baActions.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPlatform.h"
#include "engine/storage/unTlmTableStorage.h"
#include "shell/dialogs/unNewDataBase.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unGlobal.h"
#include "shell/unPostProc.h"
#include "shell/unWebLinks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace
{

// The pairs hold the English text first and the Russian second; the sheet reads them through
// LoadLocalizedString or FormatLocalizedString.
constexpr TLocalizedString sAttachDataBase{u"Add Data Base", u"Добавить базу данных"};
constexpr TLocalizedString sAttachDataBaseHint{
    u"Click here to add one more data base...",
    u"Нажмите здесь, чтобы добавить еще одну базу данных..."};
constexpr TLocalizedString sDataBaseHint{
    u"Select the data base to connect to",
    u"Выберите базу данных, к которой следует подключиться"};
constexpr TLocalizedString sLoginText{u"Login", u"Логин"};
constexpr TLocalizedString sLoginHint{u"Select or enter user name (login)",
                                      u"Выберите или введите имя пользователя (логин)"};
constexpr TLocalizedString sPasswordText{u"Password", u"Пароль"};
constexpr TLocalizedString sPasswordHint{u"Enter password", u"Введите пароль"};
constexpr TLocalizedString sLoginButton{u"Login", u"Войти"};
constexpr TLocalizedString sForgotPassword{u"Forgot password?", u"Забыли пароль?"};
constexpr TLocalizedString sNoLogin{u"Can't log in?", u"Не получается войти?"};
constexpr TLocalizedString sHelp{u"Help", u"Справка"};
constexpr TLocalizedString sMore{u"More", u"Подробнее"};
constexpr TLocalizedString sDemo1{
    u"The demo data base is open to every user on the internet. It is filled with data "
    u"already. Use it to see everything the program can do.",
    u"Демонстрационная база данных доступна всем пользователям в интернете. Эта база данных "
    u"уже заполнена информацией. Используйте этот вариант, чтобы увидеть максимальные "
    u"возможности программы."};
constexpr TLocalizedString sDemo2{u"Log in with the login 1 and the password 1.",
                                  u"Для входа используйте логин 1 и пароль 1."};
constexpr TLocalizedString sNoDataBase{u"(no data base)", u"(база данных не выбрана)"};
constexpr TLocalizedString sSelectDataBase{u"Select a data base from the list",
                                           u"Выберите базу данных из списка"};
constexpr TLocalizedString sEnterLogin{u"Enter a login (user name)",
                                       u"Укажите логин (имя пользователя)"};
constexpr TLocalizedString sWelcome{u"Welcome to %1 %2", u"Добро пожаловать в %1 %2"};

// Sizes in pixels. The boxes are centred in the panel, which leaves (513 - 401) / 2 = 56 on either
// side; LayoutControls and paintEvent both rely on that margin.
constexpr int kPanelWidth = 513;
constexpr int kPanelHeight = 321;
constexpr int kBoxWidth = 401;
constexpr int kBoxHeight = 30;
constexpr int kButtonHeight = 49;
constexpr int kDataBaseImage = 49;
// These two indexes also serve as the state of the password box: the click handler reads the
// current image to learn whether the text is hidden.
constexpr int kPasswordHiddenImage = 199;
constexpr int kPasswordShownImage = 200;

// Section name used in two places: the program's own ini file, for the remembered data base, and
// the ini file of an account, for its user list.
const QString kLoginSettings = QStringLiteral("Settings");
const QString kSelectedDataBase = QStringLiteral("SelectedDataBase");

// Lightens or darkens a colour by the same step in each channel. Clamping keeps the result valid
// near the ends: 250 + 15 gives 255, and 10 - 25 gives 0.
QColor LoginShifted(const QColor &AColor, int ADelta)
{
    return QColor(qBound(0, AColor.red() + ADelta, 255), qBound(0, AColor.green() + ADelta, 255),
                  qBound(0, AColor.blue() + ADelta, 255));
}

QFont LoginLargeFont()
{
    QFont font = QApplication::font();
    font.setPointSize(14);
    return font;
}

QLabel *NewLoginLink(QWidget *AParent, const QString &ACaption, const QString &AURL)
{
    auto *label = new QLabel(AParent);
    // Both parts are escaped because the label renders rich text; an ampersand or quote in the
    // address would otherwise be read as markup.
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(AURL.toHtmlEscaped(),
                                                              ACaption.toHtmlEscaped()));
    label->setToolTip(AURL);
    label->setTextFormat(Qt::RichText);
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString &ALink) { OpenWebLink(ALink); });
    return label;
}

} // namespace

// ------------------------------------------------------------------ rules

QList<TDataBaseAccount *> LoginMenuAccounts(const TDataBaseAccounts &AAccounts)
{
    QList<TDataBaseAccount *> list;
    for (int i = 0; i < AAccounts.Count(); ++i)
        list << AAccounts.Items(i);
    // Moves the first account to the end, so A, B, C is listed as B, C, A. The remembered position
    // counts in this order, so changing it makes saved choices point to other accounts.
    if (list.size() >= 2)
        list.append(list.takeFirst());
    return list;
}

int LoginMenuPosition(int ARemembered, int ACount)
{
    // A position saved when the list was longer, or a saved -1, falls back to the first item. An
    // empty list gives 0 too, so the caller has to check for that before using the result.
    return ARemembered >= 0 && ARemembered < ACount ? ARemembered : 0;
}

void LoginBoxesForAccount(const QString &ARemembered, QString &ALogin, QString &APassword)
{
    const TTlmTableInitialValues defaults;
    // The default password is offered only together with the default login. For any other
    // remembered name the password box is emptied and the user has to type it.
    if (ARemembered.isEmpty() || ARemembered == defaults.Login) {
        ALogin = defaults.Login;
        APassword = defaults.Password;
    } else {
        ALogin = ARemembered;
        APassword.clear();
    }
}

QStringList SplitLoginList(const QString &AText)
{
    // Splitting an empty string would give one empty item, and the drop-down would show a blank
    // line. Blanks around the commas are kept as part of the names.
    if (AText.isEmpty())
        return {};
    return AText.split(QLatin1Char(','));
}

// ------------------------------------------------------------------ sheet

TLoginSheetSubForm::TLoginSheetSubForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("LoginSheetSubForm"));
    setWindowTitle(FormatLocalizedString(sWelcome, {ProductName, ProductVersion}));
    setAutoFillBackground(true);
    // The order matters: colouring and filling the menu use the controls made here. The listener
    // is registered last, so a notification cannot arrive before the controls exist.
    CreateControls();
    ApplyStyleColors();
    FillMenu(nullptr);
    Global()->DataBaseAccounts().RegisterListener(
        TItfNotifyEvent::Method(this, &TLoginSheetSubForm::AccountsNotify));
}

TLoginSheetSubForm::~TLoginSheetSubForm()
{
    // The listener refers to this object, so it has to be removed before the sheet goes away.
    // Global() may already return null at this point, and then there is no list to leave.
    if (Global())
        Global()->DataBaseAccounts().UnregisterListener(
            TItfNotifyEvent::Method(this, &TLoginSheetSubForm::AccountsNotify));
}

void TLoginSheetSubForm::CreateControls()
{
    FLogo = new QLabel(this);
    FLogo->setObjectName(QStringLiteral("imLogo"));

    FDataBaseButton = new QToolButton(this);
    FDataBaseButton->setObjectName(QStringLiteral("btDataBase"));
    FDataBaseButton->setToolTip(LoadLocalizedString(sDataBaseHint));
    FDataBaseButton->setPopupMode(QToolButton::InstantPopup);
    FDataBaseButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FDataBaseButton->setFixedSize(kBoxWidth, kButtonHeight);
    FDataBaseButton->setIconSize(QSize(32, 32));
    FDataBasesMenu = new QMenu(FDataBaseButton);
    FDataBasesMenu->setObjectName(QStringLiteral("pmDataBases"));
    // The separator and the attach item form the fixed tail of the menu. FillMenu keeps the last
    // two actions and puts accounts before them, so anything added after these would break its
    // count.
    FDataBasesMenu->addSeparator();
    FAttachAction = FDataBasesMenu->addAction(LoadLocalizedString(sAttachDataBase) +
                                              QStringLiteral("..."));
    FAttachAction->setObjectName(QStringLiteral("miAttachDataBase"));
    connect(FAttachAction, &QAction::triggered, this, [this] { AttachDataBase(); });
    FDataBaseButton->setMenu(FDataBasesMenu);

    FAttachDataBase = new QLabel(this);
    FAttachDataBase->setObjectName(QStringLiteral("btAttachDataBase"));
    FAttachDataBase->setTextFormat(Qt::RichText);
    FAttachDataBase->setText(QStringLiteral("<a href=\"#\">%1</a>")
                                 .arg(LoadLocalizedString(sAttachDataBase).toHtmlEscaped()));
    FAttachDataBase->setToolTip(LoadLocalizedString(sAttachDataBaseHint));
    connect(FAttachDataBase, &QLabel::linkActivated, this, [this] { AttachDataBase(); });

    FLogin = new TComEdit(this);
    FLogin->setObjectName(QStringLiteral("ceLogin"));
    FLogin->SetEditKind(ekDropDownItems);
    FLogin->SetOptions(FLogin->Options() | eoDropDownByF4 | eoHideButton);
    FLogin->setPlaceholderText(LoadLocalizedString(sLoginText));
    FLogin->setToolTip(LoadLocalizedString(sLoginHint));
    FLogin->setFrame(false);
    FLogin->setFixedSize(kBoxWidth, kBoxHeight);
    // Lets eventFilter see the Return key before the edit does; the password box is set up the
    // same way.
    FLogin->installEventFilter(this);

    FPassword = new TComEdit(this);
    FPassword->setObjectName(QStringLiteral("cePassword"));
    FPassword->setEchoMode(QLineEdit::Password);
    FPassword->setPlaceholderText(LoadLocalizedString(sPasswordText));
    FPassword->setToolTip(LoadLocalizedString(sPasswordHint));
    FPassword->setFrame(false);
    FPassword->setFixedSize(kBoxWidth, kBoxHeight);
    FPassword->SetOptions(FPassword->Options() | eoImageRight);
    FPassword->SetImages(Global()->iml16());
    FPassword->SetImageIndex(kPasswordHiddenImage);
    FPassword->OnImageClick = [this](TCustomComEdit *) {
        // The image shown before the click decides the new state, so image and echo mode have to
        // be changed together.
        const bool show = FPassword->ImageIndex() == kPasswordHiddenImage;
        FPassword->SetImageIndex(show ? kPasswordShownImage : kPasswordHiddenImage);
        FPassword->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    };
    FPassword->installEventFilter(this);

    FOK = new QPushButton(LoadLocalizedString(sLoginButton), this);
    FOK->setObjectName(QStringLiteral("btOK"));
    FOK->setFixedSize(kBoxWidth, kButtonHeight);
    connect(FOK, &QPushButton::clicked, this, [this] { PostLogin(); });

    const bool webLinks = ApplicationSession()->ShowWebLinks();
    // The three help links need both settings, while the demo link depends on ShowWebLinks alone
    // and is switched in ShowSelected.
    const bool loginLinks = webLinks && ApplicationSession()->ShowLoginWebLinks();
    FForgotPassword = NewLoginLink(this, LoadLocalizedString(sForgotPassword),
                                   GetHelpURL(QStringLiteral("forgotpassword")));
    FNoLogin = NewLoginLink(this, LoadLocalizedString(sNoLogin),
                            GetHelpURL(QStringLiteral("nologin")));
    FHelp = NewLoginLink(this, LoadLocalizedString(sHelp), GetHelpURL({}));
    for (QLabel *link : {FForgotPassword, FNoLogin, FHelp})
        link->setVisible(loginLinks);
    FDemoHelp = NewLoginLink(this, LoadLocalizedString(sMore),
                             GetHelpURL(QStringLiteral("databasesdemo")));

    FDemoLabel1 = new QLabel(LoadLocalizedString(sDemo1), this);
    FDemoLabel1->setWordWrap(true);
    FDemoLabel1->setFixedWidth(220);
    FDemoLabel2 = new QLabel(LoadLocalizedString(sDemo2), this);
    FDemoLabel2->setWordWrap(true);
    FDemoLabel2->setFixedWidth(220);
    FDemoImage1 = new QLabel(this);
    FDemoImage2 = new QLabel(this);
    // Hidden explicitly, since child widgets would otherwise appear together with the sheet.
    // ShowSelected turns them on for a demo account.
    for (QWidget *demo : {static_cast<QWidget *>(FDemoLabel1), static_cast<QWidget *>(FDemoLabel2),
                          static_cast<QWidget *>(FDemoImage1), static_cast<QWidget *>(FDemoImage2),
                          static_cast<QWidget *>(FDemoHelp)})
        demo->setVisible(false);
}

void TLoginSheetSubForm::ApplyStyleColors()
{
    // Read from the application palette, not from the sheet's own, which is overwritten below.
    // Repeated calls therefore start from the same colour instead of getting lighter each time.
    const QColor face = QApplication::palette().color(QPalette::Button);
    const QColor light = LoginShifted(face, 15);
    QPalette own = palette();
    own.setColor(QPalette::Window, face);
    setPalette(own);
    const QFont large = LoginLargeFont();
    for (QWidget *box : {static_cast<QWidget *>(FDataBaseButton), static_cast<QWidget *>(FLogin),
                         static_cast<QWidget *>(FPassword)}) {
        box->setFont(large);
        QPalette p = box->palette();
        p.setColor(QPalette::Base, light);
        p.setColor(QPalette::Button, light);
        p.setColor(QPalette::ButtonText, QApplication::palette().color(QPalette::ButtonText));
        box->setPalette(p);
        box->setAutoFillBackground(true);
    }
    // The colours are written into the style sheet as text and do not follow the palette by
    // themselves, so the string has to be built again after a palette change.
    FDataBaseButton->setStyleSheet(
        QStringLiteral("QToolButton#btDataBase { background: %1; border: 1px solid %2; "
                       "padding-left: 8px; text-align: left; }"
                       "QToolButton#btDataBase::menu-indicator { subcontrol-position: right center;"
                       " right: 10px; }")
            .arg(light.name(), LoginShifted(face, -25).name()));
    FOK->setFont(large);
    FOK->setStyleSheet(QStringLiteral("QPushButton#btOK { background: #2D6FCB; color: white; "
                                      "border: none; border-radius: 3px; }"
                                      "QPushButton#btOK:hover { background: #3A7FDD; }"
                                      "QPushButton#btOK:disabled { background: %1; color: %2; }")
                           .arg(face.name(),
                                QApplication::palette().color(QPalette::Disabled,
                                                              QPalette::ButtonText)
                                    .name()));
    for (QLabel *demo : {FDemoLabel1, FDemoLabel2}) {
        QPalette p = demo->palette();
        p.setColor(QPalette::WindowText,
                   QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
        demo->setPalette(p);
    }
}

void TLoginSheetSubForm::changeEvent(QEvent *AEvent)
{
    QWidget::changeEvent(AEvent);
    // Reacts to the application-wide event and not to PaletteChange, which the setPalette call in
    // ApplyStyleColors raises itself; testing for that one would start the method again from
    // within.
    if (AEvent->type() == QEvent::ApplicationPaletteChange)
        ApplyStyleColors();
}

void TLoginSheetSubForm::Initialize(const QString &ALogin)
{
    // An empty login keeps what ShowSelected has filled in. A given one replaces the name and
    // clears the password, which belonged to the previous name.
    if (ALogin.isEmpty())
        return;
    FLogin->setText(ALogin);
    FPassword->clear();
}

void TLoginSheetSubForm::SetFormShowing(bool AValue)
{
    // Acts on a change of state only, so repeated calls with true do not pull the focus back to
    // the password box.
    if (FFormShowing == AValue)
        return;
    FFormShowing = AValue;
    if (AValue)
        FocusPassword();
}

void TLoginSheetSubForm::FocusPassword()
{
    PostProc(this, 55, QByteArrayLiteral("TLoginSheetSubForm.FocusPassword"), [this](QObject *) {
        // Tested inside the callback, so it is the state at the moment of running that counts, not
        // the state when the request was posted.
        if (FPassword->isVisible() && FPassword->isEnabled())
            FPassword->setFocus();
    });
}

// -------------------------------------------------------------- accounts

void TLoginSheetSubForm::AccountsNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1,
                                        NativeInt)
{
    // The first parameter carries the address of the changed account as an integer; zero becomes
    // null, which FillMenu takes as no particular account.
    if (ANotify == TDataBaseAccounts::NotifyAccountsChanged)
        FillMenu(reinterpret_cast<TDataBaseAccount *>(AParam1));
}

void TLoginSheetSubForm::FillMenu(TDataBaseAccount *AChanged)
{
    // A copy of the list, because removing actions changes the menu's own. The loop stops two
    // short of the end: with five actions it deletes 0, 1 and 2 and leaves the separator and the
    // attach item.
    const QList<QAction *> actions = FDataBasesMenu->actions();
    for (qsizetype i = 0; i + 2 < actions.size(); ++i) {
        FDataBasesMenu->removeAction(actions[i]);
        delete actions[i];
    }
    TDataBaseAccounts &accounts = Global()->DataBaseAccounts();
    FMenuAccounts = LoginMenuAccounts(accounts);
    // With the account items gone the separator is the first action. Inserting before it puts the
    // accounts above it in list order.
    QAction *separator = FDataBasesMenu->actions().value(0);
    TImageList *images = Global()->iml40();
    const QIcon icon(QPixmap::fromImage(images->Image(kDataBaseImage)));
    for (int i = 0; i < FMenuAccounts.size(); ++i) {
        TDataBaseAccount *account = FMenuAccounts[i];
        auto *item = new QAction(icon, EscapeMnemonics(account->DisplayName()), FDataBasesMenu);
        // The item keeps a bare account pointer, so it must not outlive the account. Rebuilding
        // the menu on a change notification drops the old items.
        connect(item, &QAction::triggered, this, [this, account] { SelectAccount(account, true); });
        FDataBasesMenu->insertAction(separator, item);
    }
    FDataBasesMenu->setMinimumWidth(kBoxWidth - 16);
    const bool attach = AttachDataBaseFormInstalled();
    FAttachAction->setVisible(attach);
    separator->setVisible(attach);
    FAttachDataBase->setVisible(attach && accounts.UserKeyCount() == 0);

    // Picks the selection by priority: the changed account, then the present one if still listed,
    // then the remembered position. The old pointer may belong to a removed account; contains
    // compares addresses and does not read through it.
    TDataBaseAccount *selected = FMenuAccounts.contains(FSelected) ? FSelected : nullptr;
    if (AChanged && FMenuAccounts.contains(AChanged))
        selected = AChanged;
    if (!selected && !FMenuAccounts.isEmpty()) {
        const int position = LoginMenuPosition(
            Global()->IniFile().ReadInteger(kLoginSettings, kSelectedDataBase, 0),
            int(FMenuAccounts.size()));
        selected = FMenuAccounts.value(position);
    }
    // ShowSelected runs even when the selection stays the same, so a rebuild refills the login and
    // password boxes from the account's settings.
    FSelected = selected;
    ShowSelected();
}

void TLoginSheetSubForm::SelectAccount(TDataBaseAccount *AAccount, bool ARemember)
{
    FSelected = AAccount;
    // Saves the position in the menu order, not in the account list: with the menu B, C, A
    // choosing C stores 1. The automatic choice in FillMenu bypasses this method and so leaves the
    // saved value alone.
    if (ARemember)
        Global()->IniFile().WriteInteger(kLoginSettings, kSelectedDataBase,
                                         int(FMenuAccounts.indexOf(AAccount)));
    ShowSelected();
}

void TLoginSheetSubForm::ShowSelected()
{
    FDataBaseButton->setText(FSelected ? EscapeMnemonics(FSelected->DisplayName())
                                       : LoadLocalizedString(sNoDataBase));
    FDataBaseButton->setIcon(QIcon(QPixmap::fromImage(Global()->iml40()->Image(kDataBaseImage))));
    // The old logo is dropped and its size set to zero first, because LayoutControls moves the
    // panel down by the logo's height. An account without an image thus gets no gap.
    FLogo->clear();
    FLogo->resize(0, 0);
    if (FSelected) {
        // Joined without a separator, so Path() has to end with one. A file that exists but cannot
        // be loaded is logged, and the sheet goes on without a logo.
        const QString image = FSelected->Path() + QStringLiteral("Image");
        if (QFile::exists(image)) {
            QPixmap logo;
            if (logo.load(image)) {
                FLogo->setPixmap(logo);
                FLogo->resize(logo.deviceIndependentSize().toSize());
            } else {
                LogWarning(QStringLiteral("LoginSheet.Logo ") + image);
            }
        }
    }
    FLogin->SetItems(FSelected ? SplitLoginList(FSelected->IniFile().ReadString(
                                     kLoginSettings, QStringLiteral("Users"), {}))
                               : QStringList());
    // Being marked as demo is not enough: the notes also need a host login in the account's server
    // data.
    const bool demo = FSelected && FSelected->IsDemo() &&
                      !FSelected->KeyInfo().Server.HostLogin.isEmpty();
    for (QLabel *label : {FDemoLabel1, FDemoLabel2, FDemoImage1, FDemoImage2})
        label->setVisible(demo);
    FDemoHelp->setVisible(demo && ApplicationSession()->ShowWebLinks());
    // With no account selected the boxes keep their present text.
    if (FSelected) {
        QString login, password;
        LoginBoxesForAccount(
            FSelected->IniFile().ReadString(QStringLiteral("Login"), QStringLiteral("UserName"), {}),
            login, password);
        FLogin->setText(login);
        FPassword->setText(password);
    }
    // Comes last because the logo size, the note visibility and the link heights all feed into the
    // positions.
    LayoutControls();
}

void TLoginSheetSubForm::AttachDataBase()
{
    // Called from signal handlers, where an exception must not travel on through Qt's event loop,
    // so it is reported here.
    try {
        RunAttachDataBaseForm();
    } catch (...) {
        ApplicationHandleException();
    }
}

// --------------------------------------------------------------- login

bool TLoginSheetSubForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // The casts below hold only because the sender is one of the two edits and the event is a key
    // press.
    if ((AWatched == FLogin || AWatched == FPassword) && AEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        auto *edit = static_cast<TComEdit *>(AWatched);
        // While the drop-down is open the key passes on to the edit. Otherwise returning true
        // consumes it, so the edit does not handle it a second time.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier && !edit->DroppedDown()) {
            PostLogin();
            return true;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TLoginSheetSubForm::PostLogin()
{
    // One request at a time: further clicks or key presses are dropped while one is queued or
    // while a login keeps the button disabled.
    if (FLoginPosted || !FOK->isEnabled())
        return;
    FLoginPosted = true;
    // Queued so that the click or key handler finishes before the login starts, with its message
    // boxes and handler. Passing the sheet as context drops the call if the sheet is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the login runs, so a failed attempt does not block the next one.
            FLoginPosted = false;
            try {
                Login();
            } catch (...) {
                ApplicationHandleException();
            }
        },
        Qt::QueuedConnection);
}

void TLoginSheetSubForm::Login()
{
    // The button's enabled state marks a login in progress. If OnLogin processes events, a nested
    // call ends here.
    if (!FOK->isEnabled())
        return;
    if (!FSelected) {
        ShowMessageBox(LoadLocalizedString(sSelectDataBase), {}, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Only the name is required; an empty password is passed on as it is.
    if (FLogin->text().isEmpty()) {
        ShowMessageBox(LoadLocalizedString(sEnterLogin), {}, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!OnLogin)
        return;
    FOK->setEnabled(false);
    // Painted at once, because the handler below may keep the event loop from running and the
    // button would go on looking active.
    FOK->repaint();
    try {
        // The button is used again after this call, so the handler must not delete the sheet
        // directly. On an exception the button is enabled first and the error goes on to
        // PostLogin's handler, which reports it.
        OnLogin(this, FSelected, FLogin->text(), FPassword->text());
    } catch (...) {
        FOK->setEnabled(true);
        throw;
    }
    FOK->setEnabled(true);
}

// -------------------------------------------------------------- layout

void TLoginSheetSubForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    LayoutControls();
}

void TLoginSheetSubForm::LayoutControls()
{
    const int H = height(), W = width(), h = kPanelHeight;
    const int left = (W - kPanelWidth) / 2;
    // Sets the panel two fifths down the free height, lower if the logo needs room, but no lower
    // than two thirds. For H = 921 the free height is 600: without a logo top is 240, with one 300
    // high it is 324, with one 500 high it stops at 400.
    const int top = qMin(2 * (H - h) / 3, qMax(2 * (H - h) / 5, FLogo->height() + 24));
    const int boxLeft = left + (kPanelWidth - kBoxWidth) / 2;
    // The offset of 28 and the side margin are undone in paintEvent to find the panel again, so
    // change them in both places.
    FDataBaseButton->move(boxLeft, top + 28);
    FAttachDataBase->adjustSize();
    FAttachDataBase->move(boxLeft + kBoxWidth - FAttachDataBase->width(), top + 82);
    FLogin->move(boxLeft, top + 147);
    FPassword->move(boxLeft, top + 196);
    FOK->move(boxLeft, top + 243);
    int linkTop = top + h + 8;
    for (QLabel *link : {FForgotPassword, FNoLogin, FHelp}) {
        link->adjustSize();
        link->move(boxLeft, linkTop);
        // isVisibleTo also gives the right answer before the sheet itself is shown, when isVisible
        // would be false. Hidden links take no room in the column.
        if (link->isVisibleTo(this))
            linkTop += link->height() + 2;
    }
    const int right = left + kPanelWidth;
    FDemoImage1->move(right - 30, top + 28);
    // Sized before use, since the help link below is placed by this label's height.
    FDemoLabel1->adjustSize();
    FDemoLabel1->move(FDemoImage1->x() + FDemoImage1->width() + 4, top + 8);
    FDemoHelp->adjustSize();
    FDemoHelp->move(FDemoLabel1->x(), FDemoLabel1->y() + FDemoLabel1->height() + 4);
    FDemoImage2->move(right - 20, top + 196 - 4);
    FDemoLabel2->adjustSize();
    FDemoLabel2->move(FDemoImage2->x() + FDemoImage2->width() / 2,
                      FDemoImage2->y() + FDemoImage2->height());
    // Centres the logo in the space above the panel; the second bound keeps its bottom from going
    // below the top of the data base button. With top 400 and a logo 500 high the values are -50
    // and -72, so it sits at -72 and ends at 428, exactly where the button starts.
    FLogo->move((W - FLogo->width()) / 2,
                qMin((top - FLogo->height()) / 2, top + 28 - FLogo->height()));
    // The panel and the lines under the boxes are painted, not widgets, so they have to be redrawn
    // when the controls move.
    update();
}

void TLoginSheetSubForm::paintEvent(QPaintEvent *AEvent)
{
    QWidget::paintEvent(AEvent);
    QPainter painter(this);
    const QColor face = palette().color(QPalette::Window);
    // Works the panel back from the button's position, which saves keeping it in a field but
    // requires LayoutControls to have run.
    const QRect panel(FDataBaseButton->x() - (kPanelWidth - kBoxWidth) / 2,
                      FDataBaseButton->y() - 28, kPanelWidth, kPanelHeight);
    painter.setPen(LoginShifted(face, -25));
    painter.setBrush(LoginShifted(face, 15));
    // An outline one pixel wide covers one pixel more than the rectangle's size, so it is shrunk
    // by one to stay within the panel.
    painter.drawRect(panel.adjusted(0, 0, -1, -1));
    painter.setPen(LoginShifted(face, -40));
    for (const QWidget *box : {static_cast<QWidget *>(FLogin), static_cast<QWidget *>(FPassword)}) {
        // bottom() is the last row inside the box, so this is the first row below it: a box at 147
        // with height 30 ends at 176 and gets its line at 177. The line replaces the frame that
        // CreateControls turns off.
        const int y = box->geometry().bottom() + 1;
        painter.drawLine(box->x(), y, box->x() + box->width() - 1, y);
    }
}

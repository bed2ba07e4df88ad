/*
 * Builds a six-page dialog that collects the starting values for a new database and returns them
 * as one TTlmTableInitialValues. The constructor creates and links the pages, fills them with
 * widgets and ends with Loaded on the wizard. What the user enters stays in the widgets: leaving
 * the employee page rewrites the sub-caption of the user page, leaving the user page checks the
 * login, and the last page reads the earlier inputs for its summary. InitDataBaseFormExecute runs
 * the dialog and, when it is accepted, gathers the result through Values and InitDataBaseValues.
 */
#include "forms/setup/unInitDataBaseForm.h"

#include "base/values/cuMoneyText.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWizard.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baComEdit.h"
#include "forms/setup/unModulesForm.h"
#include "model/settings/unModuleDescriptors.h"
#include "shell/dialogs/unPasswordForms.h"
#include "shell/unGlobal.h"
#include "shell/unWebLinks.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Both languages need the %1, because InitDataBaseUserPageSubCaption puts the employee's name
// there.
constexpr TLocalizedString sUserPageSubCaption{u"Think up a login and password for the user %1.",
                                               u"Придумайте логин и пароль для пользователя %1."};
constexpr TLocalizedString sEnterLogin{u"Enter the login", u"Укажите логин"};
// These two image indexes also serve as state: the click handler compares the current image with
// kPasswordHidden to learn whether the text is masked. Change the image and the echo mode
// together, or the next click does the opposite of what the image shows.
constexpr int kPasswordHidden = 199;
constexpr int kPasswordShown = 200;
// Index in the iml40 list, whereas the two password images above are taken from iml16.
constexpr int kRandomImage = 81;

QLabel *InitFormText(QWidget *AParent, const QString &AText)
{
    auto *label = new QLabel(AText, AParent);
    label->setWordWrap(true);
    return label;
}

// Derives the size from the parent's font, so the inputs grow with it: 9 points becomes 10. It
// relies on a font sized in points, since Qt reports a point size of -1 for one sized in pixels.
QFont InitFormEditFont(QWidget *AParent)
{
    QFont font = AParent->font();
    font.setPointSize(font.pointSize() + 1);
    return font;
}

} // namespace

// Called once while the page is built and again each time the employee page is left. Only outer
// blanks go: " Иванов  Иван " keeps both spaces between the words.
QString InitDataBaseUserPageSubCaption(const QString &AEmployeeName)
{
    return FormatLocalizedString(sUserPageSubCaption, {AEmployeeName.trimmed()});
}

// A login of blanks fails just like an empty one. The failure is reported by exception, so a
// normal return means that the login can be used by InitDataBaseValues without becoming empty when
// trimmed.
void CheckInitDataBaseLogin(const QString &ALogin)
{
    if (ALogin.trimmed().isEmpty())
        throw Exception(LoadLocalizedString(sEnterLogin));
}

// Works on plain values without any widget. Fields not assigned here keep the defaults of
// TTlmTableInitialValues. The password is trimmed too, so " ab " is stored as "ab", and blanks
// typed around it never become part of it.
TTlmTableInitialValues InitDataBaseValues(const QString &ACaption, const TIntegerDynArray &AModules,
                                          const QString &AEmployeeName, const QString &ALogin,
                                          const QString &APassword)
{
    TTlmTableInitialValues values;
    values.DataBaseCaption = ACaption.trimmed();
    values.Modules = ModuleCodesToCommaText(AModules);
    values.EmployeeName = AEmployeeName.trimmed();
    values.Login = ALogin.trimmed();
    values.Password = APassword.trimmed();
    return values;
}

TInitDataBaseForm::TInitDataBaseForm(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("InitDataBaseForm"));
    setWindowTitle(QStringLiteral("Инициализация базы данных"));
    FWizard = new TWizard(this);
    FWizard->SetHeadHeight(81);
    FWizard->SetHalfWidth(160);
    FWizard->SetPagesWidth(777);
    FWizard->SetPagesHeight(553);
    FWizard->HalfBackground().SetFillKind(fkSolid);
    // Read the bytes as blue F7, green E8, red D4, that is red 212, green 232, blue 247. Taken as
    // red-green-blue the same number would give a beige.
    FWizard->HalfBackground().SetFillColor(0xF7E8D4); // light blue ($00BBGGRR)
    TFont caption;
    caption.SetQFont(QApplication::font());
    caption.SetSize(14);
    FWizard->HeadCaptionFont().Assign(caption);
    TFont sub;
    sub.SetQFont(QApplication::font());
    FWizard->HeadSubCaptionFont().Assign(sub);

    // The loop variable is a reference to the array element, so the new page lands in FPages; with
    // a plain pointer copy the array would stay null and the lines below would use null pages.
    for (TWizardPage *&page : FPages)
        page = new TWizardPage(this, FWizard);
    // Makes five links, 0 to 1 up to 4 to 5, and leaves the last page without a next one. The 6
    // must match the size of FPages.
    for (int i = 0; i + 1 < 6; ++i)
        FPages[i]->SetNextPage(FPages[i + 1]);
    FWizard->SetStartPage(FPages[0]);

    // 1. Welcome.
    FPages[0]->SetPageKind(pkHalf);
    FPages[0]->SetCaption(QStringLiteral("Инициализация базы данных"));
    FPages[0]->SetNoteText(QStringLiteral("Для продолжения нажмите Далее."));
    FPages[0]->AddContentColumn()->addWidget(InitFormText(
        FPages[0], QStringLiteral("Мастер поможет вам настроить начальные значения для созданной "
                                  "базы данных. За несколько шагов будет собрана необходимая "
                                  "информация. Любые из этих данных можно изменить в дальнейшем.")));

    // 2. The caption.
    FPages[1]->SetCaption(QStringLiteral("Наименование базы данных"));
    FPages[1]->SetSubCaption(QStringLiteral("Укажите наименование базы данных."));
    {
        QVBoxLayout *column = FPages[1]->AddContentColumn();
        column->addWidget(new QLabel(QStringLiteral("Наименование"), FPages[1]));
        // This is real text and not a placeholder: if the user leaves it alone, it becomes the
        // caption that Values returns. The same holds for the preset employee name and login.
        FDataBaseCaption = new QLineEdit(QStringLiteral("Моя база данных"), FPages[1]);
        FDataBaseCaption->setFont(InitFormEditFont(FPages[1]));
        column->addWidget(FDataBaseCaption);
        column->addWidget(InitFormText(
            FPages[1], QStringLiteral("Можно указать любое наименование, например название вашей "
                                      "организации. Оно показывается только при входе в базу "
                                      "данных и в заголовке главного окна программы.")));
        // Takes the spare height, so the input and its hint stay at the top of the page.
        column->addStretch(1);
    }

    // 3. The modules.
    FPages[2]->SetCaption(QStringLiteral("Модули"));
    FPages[2]->SetSubCaption(QStringLiteral("Выберите необходимые вам модули."));
    {
        QVBoxLayout *column = FPages[2]->AddContentColumn();
        column->addWidget(InitFormText(
            FPages[2], QStringLiteral("Программа состоит из множества модулей. Включите модули, "
                                      "которые нужны для работы в вашей организации. Чтобы "
                                      "просмотреть описание модуля, щелкните по нему.")));
        if (ApplicationSession()->ShowWebLinks()) {
            // The address is escaped because it sits inside an HTML attribute, where a quote or an
            // ampersand could break the tag.
            auto *more = new QLabel(QStringLiteral("<a href=\"%1\">Подробнее</a>")
                                        .arg(GetHelpURL(QStringLiteral("modules")).toHtmlEscaped()),
                                    FPages[2]);
            more->setTextFormat(Qt::RichText);
            // A QLabel does not open links itself unless told to, so the click is passed to
            // OpenWebLink here.
            connect(more, &QLabel::linkActivated, more,
                    [](const QString &ALink) { OpenWebLink(ALink); });
            column->addWidget(more);
        }
        FModules = new TModulesSubForm(FPages[2]);
        // Collects the codes of the modules flagged moRecommended. They are only the initial check
        // marks, which the user can change on this page.
        TIntegerDynArray recommended;
        TModuleDescriptors &modules = ModuleDescriptors();
        for (int i = 0; i < modules.Count(); ++i)
            if (modules.Items(i)->Options.testFlag(moRecommended))
                recommended << modules.Items(i)->Code;
        // Has to run before the selection is read, which the last page and Values both do through
        // SelectedModules.
        FModules->Initialize(recommended);
        column->addWidget(FModules, 1);
    }

    // 4. The employee.
    FPages[3]->SetCaption(QStringLiteral("Сотрудник"));
    FPages[3]->SetSubCaption(QStringLiteral("Укажите данные по основному сотруднику."));
    {
        QVBoxLayout *column = FPages[3]->AddContentColumn();
        column->addWidget(new QLabel(QStringLiteral("Фамилия, имя и отчество"), FPages[3]));
        FEmployeeName = new QLineEdit(QStringLiteral("Иванов Иван Иванович"), FPages[3]);
        FEmployeeName->setFont(InitFormEditFont(FPages[3]));
        column->addWidget(FEmployeeName);
        column->addWidget(InitFormText(
            FPages[3], QStringLiteral("Укажите ваши данные: фамилию, имя и отчество (через "
                                      "пробел).\nОстальных сотрудников можно будет добавить позже "
                                      "в разделе Персонал.")));
        column->addStretch(1);
    }
    // The sub-caption set during construction holds the preset name, so it is rebuilt from the
    // current text on every move forward, also after the user went back and changed the name.
    FPages[3]->OnBeforeNext = [this](TWizardPage *) {
        FPages[4]->SetSubCaption(InitDataBaseUserPageSubCaption(FEmployeeName->text()));
    };

    // 5. The user.
    FPages[4]->SetCaption(QStringLiteral("Учетная запись"));
    FPages[4]->SetSubCaption(InitDataBaseUserPageSubCaption(FEmployeeName->text()));
    {
        QVBoxLayout *column = FPages[4]->AddContentColumn();
        column->addWidget(new QLabel(QStringLiteral("Логин"), FPages[4]));
        FLogin = new QLineEdit(QStringLiteral("1"), FPages[4]);
        FLogin->setFont(InitFormEditFont(FPages[4]));
        column->addWidget(FLogin);
        column->addWidget(new QLabel(QStringLiteral("Пароль"), FPages[4]));
        auto *row = new QHBoxLayout;
        FPassword = new TComEdit(FPages[4]);
        FPassword->setFont(InitFormEditFont(FPages[4]));
        // The initial password is read from a default-constructed value set, which keeps the
        // wizard in step with the storage defaults without a second literal here.
        FPassword->setText(TTlmTableInitialValues().Password);
        // The flag is added to the existing options, so the ones the edit already has stay on.
        FPassword->SetOptions(FPassword->Options() | eoImageRight);
        FPassword->SetImages(Global()->iml16());
        FPassword->SetImageIndex(kPasswordShown);
        FPassword->setEchoMode(QLineEdit::Normal);
        // Toggles between the two states. Starting at image 200, show is false, so the image
        // becomes 199 and the text is masked; the next click finds 199, show is true, and both go
        // back.
        FPassword->OnImageClick = [this](TCustomComEdit *) {
            const bool show = FPassword->ImageIndex() == kPasswordHidden;
            FPassword->SetImageIndex(show ? kPasswordShown : kPasswordHidden);
            FPassword->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
        };
        row->addWidget(FPassword, 1);
        auto *random = new QToolButton(FPages[4]);
        random->setObjectName(QStringLiteral("btRandomPassword"));
        random->setIcon(QIcon(QPixmap::fromImage(Global()->iml40()->Image(kRandomImage))));
        random->setIconSize(QSize(32, 32));
        random->setToolTip(QStringLiteral("Сгенерировать случайный пароль"));
        random->setAutoRaise(true);
        connect(random, &QToolButton::clicked, this,
                [this] { SetRandomPassword(NewRandomPassword()); });
        row->addWidget(random);
        column->addLayout(row);
        column->addWidget(InitFormText(
            FPages[4], QStringLiteral("Запомните логин и пароль. Эти данные вам потребуются для "
                                      "входа в базу данных. По умолчанию пользователь получит "
                                      "полные права доступа.")));
        column->addStretch(1);
    }
    // The login is read at the moment of leaving the page, so a correction made after a failed
    // attempt counts.
    FPages[4]->OnBeforeNext = [this](TWizardPage *) { CheckInitDataBaseLogin(FLogin->text()); };

    // 6. Done.
    FPages[5]->SetPageKind(pkHalf);
    FPages[5]->SetCaption(QStringLiteral("Все готово"));
    {
        QVBoxLayout *column = FPages[5]->AddContentColumn();
        column->addWidget(
            InitFormText(FPages[5], QStringLiteral("База данных успешно инициализирована. "
                                                   "Приятной работы!")));
        column->addSpacing(12);
        // What was made, as the pages before set it.
        auto *made = new QFormLayout;
        made->setHorizontalSpacing(16);
        made->setVerticalSpacing(8);
        made->setLabelAlignment(Qt::AlignLeft);
        // Adds one caption and value pair and returns the still empty value label. The object name
        // uses the row count before the row is added, so the four calls below yield Made0 to Made3
        // in that order; reordering them changes the names.
        const auto row = [&](const QString &ACaption) {
            auto *value = InitFormText(FPages[5], QString());
            value->setObjectName(QStringLiteral("Made") + QString::number(made->rowCount()));
            auto *caption = new QLabel(ACaption, FPages[5]);
            QPalette grey = caption->palette();
            // Uses the palette's placeholder colour instead of a fixed grey, so the captions
            // follow the colour scheme.
            grey.setColor(QPalette::WindowText, grey.color(QPalette::PlaceholderText));
            caption->setPalette(grey);
            made->addRow(caption, value);
            return value;
        };
        QLabel *name = row(QStringLiteral("База данных"));
        QLabel *modules = row(QStringLiteral("Модули"));
        QLabel *employee = row(QStringLiteral("Сотрудник"));
        QLabel *login = row(QStringLiteral("Логин"));
        column->addLayout(made);
        column->addStretch(1);
        // The labels are captured by value because the handler outlives this block. The texts are
        // read on every show, so changes made after going back appear, and they are trimmed as
        // InitDataBaseValues trims them.
        FPages[5]->OnShow = [this, name, modules, employee, login](TWizardPage *) {
            name->setText(FDataBaseCaption->text().trimmed());
            const qsizetype count = FModules->SelectedModules().size();
            // Russian needs three forms, for counts such as 1, 2 and 5 in this order.
            modules->setText(PluralCountText(count, QStringLiteral("модуль включён"),
                                             QStringLiteral("модуля включены"),
                                             QStringLiteral("модулей включено")));
            employee->setText(FEmployeeName->text().trimmed());
            login->setText(FLogin->text().trimmed());
        };
    }
    // Stays the last step, after the pages are linked and filled and the start page is set.
    FWizard->Loaded();
}

TInitDataBaseForm::~TInitDataBaseForm() = default;

// Unmasks the edit as well, because the user did not type this password and has to read it. Image
// and echo mode change together to keep the click handler in step.
void TInitDataBaseForm::SetRandomPassword(const QString &APassword)
{
    FPassword->setText(APassword);
    FPassword->SetImageIndex(kPasswordShown);
    FPassword->setEchoMode(QLineEdit::Normal);
}

// Reads the widgets as they are now; trimming and the conversion of the module codes are left to
// InitDataBaseValues.
TTlmTableInitialValues TInitDataBaseForm::Values() const
{
    return InitDataBaseValues(FDataBaseCaption->text(), FModules->SelectedModules(),
                              FEmployeeName->text(), FLogin->text(), FPassword->text());
}

// On cancel AValues stays untouched. On acceptance the whole structure is replaced, so fields the
// wizard does not ask for return to their defaults, whatever the caller had put there.
bool InitDataBaseFormExecute(TTlmTableInitialValues &AValues)
{
    LogInfo(QStringLiteral("InitDataBaseFormExecute"));
    TInitDataBaseForm form;
    if (form.exec() != mrOk)
        return false;
    AValues = form.Values();
    return true;
}

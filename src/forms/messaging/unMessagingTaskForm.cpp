/*
 * Runs the window in which one message, SMS or e-mail, is composed, addressed, tried and saved as
 * a task. Build takes the tables from the channel's view, and the type of the templates table
 * decides which channel the window serves. While it is open, recipients live in an independent
 * table, FRecipients, and attachments as plain copies in a temporary folder. Saving checks the
 * values, writes body, files and counts into the task, then stores the recipient rows under its
 * id. The functions at the end build the window, fill it and run it.
 */
#include "forms/messaging/unMessagingTaskForm.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLayerImageIndexes.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuPhoneText.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/layout/baWrappedForm.h"
#include "documents/unCSVTableLoader.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unStoredFilesAccess.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/messaging/unMessagingChannelViews.h"
#include "forms/messaging/unMessagingTemplateForm.h"
#include "forms/messaging/unRichEditSubForm.h"
#include "forms/messaging/unRichViewSubForm.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "messaging/unEmail.h"
#include "messaging/unEmailThread.h"
#include "messaging/unMessaging.h"
#include "messaging/unMessagingSenderProcessor.h"
#include "messaging/unRecipientsTable.h"
#include "messaging/unSMS.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "shell/main/unMainForm.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace
{

constexpr TLocalizedString sTaskFormMoreFeatures{u"More Features", u"Дополнительные возможности"};
constexpr TLocalizedString sTaskFormClients{u"Clients", u"Клиенты"};
constexpr TLocalizedString sTaskFormWarning{u"Warning", u"Внимание"};
constexpr TLocalizedString sTaskFormContinue{u"Continue?", u"Продолжить?"};
constexpr int kTaskFormAdditionalImage = 169;
constexpr int kAddImage = 1;
constexpr int kClientsImage = 100;
constexpr int kPartnersImage = 102;
constexpr int kEmployeesImage = 101;
constexpr int kDuplicatesImage = 85;
constexpr int kSelectImage = 60;
constexpr int kRestoreImage = 33;
constexpr int kLargeBodyLength = 300000;

// Holds the function that answers for the contact prompt of TestSend. While it is empty, the real
// input dialog is shown.
std::function<bool(QString &)> &TestSendContactAnswer()
{
    static std::function<bool(QString &)> answer;
    return answer;
}

// Null means that the table has no e-mail fields, and callers use this to tell the channels apart.
// The const_cast is needed because EmailFields() gives a const object, while binding and storing
// need a changeable one.
TEmailBodyFields *TaskEmailFields(TTlmTable *ATable)
{
    if (auto *tasks = dynamic_cast<TEmailTasksTable *>(ATable))
        return const_cast<TEmailBodyFields *>(&tasks->EmailFields());
    if (auto *templates = dynamic_cast<TEmailTemplatesTable *>(ATable))
        return const_cast<TEmailBodyFields *>(&templates->EmailFields());
    return nullptr;
}

bool TaskHasText(TTlmField *AField)
{
    return AField && !AField->IsNull() && !AField->AsVariant().ToText().isEmpty();
}

// A closed or missing table counts as unreadable, but a missing user session counts as full
// access.
bool TableReadable(TTlmTable *ATable)
{
    if (!ATable || !ATable->Active())
        return false;
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasReadAccess(ATable);
}

// "12 345": the digits in groups of three.
QString GroupedCount(int ACount)
{
    QString digits = QString::number(ACount);
    // Goes from the right, so an inserted space does not shift the positions still to come:
    // 1234567 becomes "1234 567" at 4 and "1 234 567" at 1. Three digits or fewer stay as they
    // are.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u' ');
    return digits;
}

// ANoDefault makes "No" the preselected button, so that a hasty Enter does not confirm the riskier
// questions.
bool AskYesNo(const QString &AText, bool ANoDefault)
{
    return ShowMessageBox(AText, LoadLocalizedString(sTaskFormWarning),
                          MB_YESNO | MB_ICONWARNING | (ANoDefault ? MB_DEFBUTTON2 : 0)) == IDYES;
}

QString ContinueText(const QString &AText)
{
    return AText + QStringLiteral("\r\n\r\n") + LoadLocalizedString(sTaskFormContinue);
}

// Inserts the text at the caret of a text control; false for another widget.
bool InsertIntoControl(QWidget *AControl, const QString &AText)
{
    // The focus may sit on an inner child of an editor, so the search climbs through the parents
    // until it meets a text control.
    for (QWidget *w = AControl; w; w = w->parentWidget()) {
        if (auto *line = qobject_cast<QLineEdit *>(w)) {
            line->insert(AText);
            return true;
        }
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
            plain->insertPlainText(AText);
            return true;
        }
        if (auto *rich = qobject_cast<QTextEdit *>(w)) {
            rich->insertPlainText(AText);
            return true;
        }
    }
    return false;
}

// Prefers the view that lives in the main window. Without one, a static instance for each view
// type is made on first use and kept until the program ends, so the result is not null and the
// caller must not delete it.
template <class TViewType> TMessagingView *ChannelView()
{
    if (TMainForm *main = MainForm(); main && main->ViewsContainer())
        if (auto *view = dynamic_cast<TMessagingView *>(
                main->ViewsContainer()->FindView(ViewClassOf<TViewType>())))
            return view;
    static TViewType standalone;
    return &standalone;
}

} // namespace

TMessagingView *SMSChannelView()
{
    return ChannelView<TSMSView>();
}

TMessagingView *EmailChannelView()
{
    return ChannelView<TEmailView>();
}

void TMessagingTaskForm::SetTestSendContactAnswer(std::function<bool(QString &)> AAnswer)
{
    TestSendContactAnswer() = std::move(AAnswer);
}

TMessagingTaskForm::TMessagingTaskForm(QWidget *AParent) : TSimpleEditForm(AParent) {}

// The grid shows FRecipients and has to go first. Members are destroyed after this body, and child
// widgets later still, in the QWidget destructor, so a grid left to Qt would outlive its table.
TMessagingTaskForm::~TMessagingTaskForm()
{
    if (FGridSubForm)
        FGridSubForm->SetFormShowing(false);
    delete FGridSubForm;
    FGridSubForm = nullptr;
    if (!FTempFilesPath.isEmpty()) {
        TMessageFiles::DeleteFiles(FTempFilesPath);
        // rmdir removes just an empty folder. Whatever could not be deleted keeps it in place,
        // which is logged and not thrown, since this is a destructor.
        if (!QDir().rmdir(FTempFilesPath))
            LogWarning(QStringLiteral("MessagingTaskForm: the folder stays ") + FTempFilesPath);
    }
}

// ------------------------------------------------------------- building

void TMessagingTaskForm::Build(TMessagingView *AView)
{
    TWaitCursor wait;
    FView = AView;
    FTemplatesTable = AView->TemplatesTable();
    FTasksTable = AView->TasksTable();
    FRecipientsTable = AView->RecipientsTable();
    FIsEmail = dynamic_cast<TEmailTemplatesTable *>(FTemplatesTable) != nullptr;
    FIsSMS = !FIsEmail;
    // Changes in the person tables reach PersonsNotify while the window is open. Closed or missing
    // tables are left out.
    for (TTlmTable *persons : {ClientsTable, PersonsTable, PartnersTable})
        if (persons && persons->Active()) {
            FListenedTables.emplace_back().Listen(
                persons, TItfNotifyEvent::Method(this, &TMessagingTaskForm::PersonsNotify));
        }
    FRecipients = std::make_unique<TRecipientsTable>(FIsEmail);
    FRecipients->CreateIndependent({});
    // Collects the ids of rows that the table reports as deleted existing ones, each once.
    // DoAfterApply hands the list to SaveTask, so nothing is removed from the stored recipients
    // until the task is saved.
    FRecipients->OnDeleteExisting = [this](const TID &AID) {
        if (!FDeletedExistingRecepients.contains(AID))
            FDeletedExistingRecepients << AID;
    };
    FRecipients->OnDataChanged = [this] { RecipientsChanged(); };

    TEditFormViewParams view;
    view.Options =
        FIsEmail ? TEditFormOptions(efoPreMaximized | efoNoFiles) : TEditFormOptions(efoNoFiles);
    Initialize(FTasksTable, view);
    BuildMessagePage();
    BuildRecipientsPage();
    BuildAdditionalPage();
}

void TMessagingTaskForm::BuildMessagePage()
{
    TWrapperDB *main = AddWrapper(QStringLiteral("Сообщение"), -1, 0, true)->Wrapper;
    // FSubject stays null for SMS, and later code takes that as "no subject".
    if (TEmailBodyFields *email = TaskEmailFields(FTasksTable))
        FSubject = AddField(main, email->Subject, woWidthFull);
    FState = AddEnumFieldAsRadio(main, FTasksTable->State(), 0);
    FState->OnChange = [this](TCustomWrap *) {
        DrawStateIcon();
        SetChanged();
    };
    FFailures = new QLabel(main->GetParentControl());
    FFailures->setObjectName(QStringLiteral("lbFailures"));
    FFailures->setWordWrap(true);
    // The reasons carry a server's words: shown as they are, never as markup.
    FFailures->setTextFormat(Qt::PlainText);
    FFailures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    {
        QPalette palette = FFailures->palette();
        palette.setColor(QPalette::WindowText, QColor(0xB0, 0x30, 0x20));
        FFailures->setPalette(palette);
    }
    main->AddControl(FFailures, woWidthFull);
    FFailures->hide();
    if (FIsEmail) {
        auto *attach = new QPushButton(QStringLiteral("Прикрепить файл"), main->GetParentControl());
        attach->setToolTip(QStringLiteral("Прикрепить файл к письму (файлы будут скопированы)..."));
        connect(attach, &QPushButton::clicked, this, [this] {
            // Exceptions must not travel through Qt's event loop, so the handler catches them
            // itself, as the menu actions do. The try surrounds the whole loop: a file that fails
            // stops the rest, while those copied before it stay attached.
            try {
                const QStringList files = QFileDialog::getOpenFileNames(this);
                for (const QString &file : files)
                    AddFile(file);
            } catch (...) {
                ApplicationHandleException();
            }
        });
        main->AddControl(attach);
    }
    auto *more = new QToolButton(main->GetParentControl());
    more->setText(LoadLocalizedString(sTaskFormMoreFeatures));
    more->setToolTip(LoadLocalizedString(sTaskFormMoreFeatures));
    more->setPopupMode(QToolButton::InstantPopup);
    more->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FMoreMenu = new QMenu(more);
    more->setMenu(FMoreMenu);
    main->AddControl(more, woContinuesRow);
    FMoreMenu->addAction(QStringLiteral("Применить шаблон..."), this, [this] {
        try {
            TID chosen;
            if (SelectRecordFormExecute(QStringLiteral("Выберите шаблон"), FTemplatesTable,
                                        chosen) &&
                !chosen.isEmpty())
                ApplyTemplate(chosen);
        } catch (...) {
            ApplicationHandleException();
        }
    });
    FMoreMenu->addAction(MessagingDestNameMacroItem(), this, [this] { InsertDestNameMacro(); });
    FMoreMenu->addSeparator();
    FMoreMenu->addAction(QStringLiteral("Пробная отправка себе..."), this, [this] {
        try {
            TestSend();
        } catch (...) {
            ApplicationHandleException();
        }
    });

    FBodySubForm = new TRichEditSubForm(main->GetParentControl());
    FBodySubForm->setMinimumHeight(240);
    // E-mail offers four text modes, SMS plain text alone.
    FBodySubForm->Initialize(FIsEmail ? TextModes({tmPlain, tmHTMLCode, tmRTF, tmRichView})
                                      : TextModes({tmPlain}));
    FBodySubForm->SetOnDataChanged([this] { SetChanged(); });
    main->AddControl(FBodySubForm, TWrapOptions(woWidthFull) | woHeightFull);
    if (FIsEmail) {
        FFilesLabel = new QLabel(QStringLiteral("Прикрепленные файлы"), main->GetParentControl());
        main->AddControl(FFilesLabel, woWidthFull);
        FFiles = new QListWidget(main->GetParentControl());
        FFiles->setViewMode(QListView::ListMode);
        FFiles->setFlow(QListView::LeftToRight);
        FFiles->setWrapping(true);
        FFiles->setMaximumHeight(90);
        main->AddControl(FFiles, woWidthFull);
        // Hidden until ShowFilesList runs, so a message without files spends no space on them.
        FFilesLabel->hide();
        FFiles->hide();
    }
}

void TMessagingTaskForm::BuildRecipientsPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    FGridSubForm = new TGridSubForm(page);
    layout->addWidget(FGridSubForm);
    // Rows are edited in their cells: the grid has no edit command.
    TGridFormOptions options{gfoHideAddButton,        gfoHideEditButton,
                             gfoNoHorzLinesForGroupedSort, gfoDeleteWithoutConfirm,
                             gfoHideSearchBox,        gfoNoEditFormByDblClick};
    ITlmUserSession *session = TableUserSession();
    // Printing is switched off just when a session exists and lacks the right; without a session
    // it stays available.
    if (session && !session->HasReadAccessItem(QStringLiteral("Clients.Print")))
        options.Include(gfoDisablePrint);
    TGridCore &core = FGridSubForm->Core();
    core.Initialize(FRecipients.get(), options);
    core.AddCommand(
        QStringLiteral("Добавить"), QStringLiteral("Добавить контакт"), kAddImage,
        [this](QObject *) { AddEmptyRecipient(); }, cpBeforeAdd);
    // Each person command is added only if its table is readable at this moment. Rights gained
    // while the window is open do not bring it up.
    if (TableReadable(ClientsTable))
        core.AddCommand(
            LoadLocalizedString(sTaskFormClients), QStringLiteral("Добавить клиентов..."),
            kClientsImage,
            [this](QObject *) {
                AddPersonsByPicker(ClientsTable, QStringLiteral("Добавление клиентов"));
            },
            cpBeforeAdd);
    if (TableReadable(PartnersTable))
        core.AddCommand(
            QStringLiteral("Партнеры"), QStringLiteral("Добавить партнеров..."), kPartnersImage,
            [this](QObject *) {
                AddPersonsByPicker(PartnersTable, QStringLiteral("Добавление партнеров"));
            },
            cpBeforeAdd);
    if (TableReadable(PersonsTable))
        core.AddCommand(
            QStringLiteral("Сотрудники"), QStringLiteral("Добавить сотрудников..."),
            kEmployeesImage,
            [this](QObject *) {
                AddPersonsByPicker(PersonsTable, QStringLiteral("Добавление сотрудников"));
            },
            cpBeforeAdd);
    core.AddCommand(
        QStringLiteral("Убрать дубликаты"),
        FIsEmail ? QStringLiteral("Убрать записи с совпадающими адресами e-mail")
                 : QStringLiteral("Убрать записи с совпадающими номерами телефонов"),
        kDuplicatesImage, [this](QObject *) { RemoveDuplicates(); }, cpAfterEdit);
    FSelectMenu = new QMenu(this);
    FSelectMenu->addAction(FIsEmail ? QStringLiteral("Без адреса e-mail")
                                    : QStringLiteral("Без номера телефона"),
                           this, [this] { SelectRows(skWithoutContact); });
    FSelectMenu->addAction(QStringLiteral("По наличию метки..."), this, [this] {
        try {
            auto *clients = dynamic_cast<TClientsTable *>(ClientsTable);
            TTlmTable *marks = clients ? clients->MarksTable() : nullptr;
            TID mark;
            if (marks &&
                SelectRecordFormExecute(QStringLiteral("Выделение по наличию метки"), marks,
                                        mark) &&
                !mark.isEmpty())
                SelectByMark(mark);
        } catch (...) {
            ApplicationHandleException();
        }
    });
    FSelectMenu->addAction(QStringLiteral("Необработанные"), this,
                           [this] { SelectRows(skNotDone); });
    FSelectMenu->addAction(QStringLiteral("Успешные"), this, [this] { SelectRows(skSuccess); });
    FSelectMenu->addAction(QStringLiteral("Неуспешные"), this, [this] { SelectRows(skFailed); });
    FSelectMenu->addSeparator();
    FSelectMenu->addAction(QStringLiteral("Обратить"), this, [this] { SelectRows(skInvert); });
    FSelectMenu->addAction(QStringLiteral("Все"), this, [this] { SelectRows(skAll); });
    // The command's own handler is empty on purpose: the work is done by the entries of
    // FSelectMenu, which it carries.
    core.AddCommand(
        QStringLiteral("Выделить"), QStringLiteral("Выделить получателей в списке"), kSelectImage,
        [](QObject *) {}, cpAfterEdit, {}, FSelectMenu);
    core.AddCommand(
        QStringLiteral("Восстановить"),
        QStringLiteral("Повторная попытка отправки для выбранных получателей"), kRestoreImage,
        [this](QObject *) { RestoreSelected(); }, cpAfterEdit, coNeedAnySelected);
    core.AddMenuItemCommand(QStringLiteral("Добавить из файла..."), -1, [this](QObject *) {
        try {
            ImportFromFile();
        } catch (...) {
            ApplicationHandleException();
        }
    });
    // Marks the edit request as handled and opens the card of the person behind the row instead.
    core.OnEditing = [this](QObject *, bool &AHandled) {
        AHandled = true;
        RowDoubleClick();
    };
    FRecipientsTab = AddTab(
        QStringLiteral("Получатели"), page, -1, 0,
        [this](TEditFormTabObject *) {
            // The grid counts as showing only while its tab is active. A selection made before
            // that waits in FPendingSelection and is applied here, after SetFormShowing, then
            // forgotten so that it does not return on the next visit.
            FGridSubForm->SetFormShowing(true);
            if (!FPendingSelection.isEmpty())
                FGridSubForm->Core().SetSelectedIDs(FPendingSelection);
            FPendingSelection.clear();
        },
        [this](TEditFormTabObject *) { FGridSubForm->SetFormShowing(false); });
}

void TMessagingTaskForm::BuildAdditionalPage()
{
    TWrapperDB *more =
        AddWrapper(QStringLiteral("Дополнительно"), StyleDependentImageIndex(kTaskFormAdditionalImage), 0, true)->Wrapper;
    if (TEmailBodyFields *email = TaskEmailFields(FTasksTable))
        FAccountsMark = AddField(more, email->AccountsMark, woWidthFull);
    // The send time and the marks are optional: a tasks table without these fields just gets no
    // rows for them.
    if (TTlmDateTimeFields *sendAfter = FTasksTable->SendAfter()) {
        AddField(more, sendAfter->Date(), woWidthHalf);
        AddField(more, sendAfter->Time(), woContinuesRow);
    }
    if (FTasksTable->Marks())
        AddField(more, FTasksTable->Marks(), TWrapOptions(woWidthFull) | woHeightFull);
}

void TMessagingTaskForm::DrawStateIcon()
{
    if (!Global() || !FState)
        return;
    // Uses the state chosen in the window, not the stored one, so the icon follows the radio
    // buttons before saving.
    const int state = FState->SelectedValue();
    setWindowIcon(
        QIcon(QPixmap::fromImage(Global()->iml16()->Image(FTasksTable->GetImageIndexEx(state)))));
}

// Gives -1 without a state control. DoShowValues uses the same -1 for a null State, which keeps
// the comparison in DoApplyValues consistent.
int TMessagingTaskForm::ChosenState() const
{
    return FState ? FState->SelectedValue() : -1;
}

// Reads the bound control and not the table field, so the result is what the user sees now. It is
// empty for SMS and for a subject that has no bind.
QString TMessagingTaskForm::SubjectText() const
{
    TEmailBodyFields *email = TaskEmailFields(FTasksTable);
    TBind *bind = email && Binds() ? Binds()->FindByField(email->Subject) : nullptr;
    return bind ? bind->AsVariant().ToText() : QString();
}

void TMessagingTaskForm::SetSubjectText(const QString &AText)
{
    if (TEmailBodyFields *email = TaskEmailFields(FTasksTable))
        SetBindValue(email->Subject, TVariant(AText));
}

// Writes to the control bound to the field, not to the table. A null or unbound field is skipped
// silently, so callers may pass optional fields.
void TMessagingTaskForm::SetBindValue(TTlmField *AField, const TVariant &AValue)
{
    if (TBind *bind = AField && Binds() ? Binds()->FindByField(AField) : nullptr) {
        bind->SetAsVariant(AValue);
        bind->MarkChanged();
    }
}

// Runs on each data change of FRecipients, possibly before the pages are complete, hence the check
// of the tab here and of the label in UpdateFailures. With 12345 rows the caption ends in "(12
// 345)"; with none it has no brackets.
void TMessagingTaskForm::RecipientsChanged()
{
    SetChanged();
    if (FRecipientsTab) {
        const int count = FRecipients->RecordCount();
        SetTabCaption(FRecipientsTab,
                      count == 0 ? QStringLiteral("Получатели")
                                 : QStringLiteral("Получатели (%1)").arg(GroupedCount(count)),
                      -1);
    }
    UpdateFailures();
}

void TMessagingTaskForm::UpdateFailures()
{
    if (!FFailures)
        return;
    const TRecipientCounts counts = FRecipients->Counts();
    // Failed means tried but not successful. With 10 recipients, 7 tried and 5 successful, 2
    // failed and the text starts "Не отправлено 2 из 10"; the 3 still waiting are not counted as
    // failures.
    const int failed = counts.SentCount - counts.SuccessCount;
    if (failed <= 0) {
        FFailures->hide();
        return;
    }
    const QStringList reasons = FRecipients->FailureReasons();
    constexpr int shown = 3;
    // All four values go into a single arg call, which replaces the places in one pass. Chained
    // calls would also replace a "%1" that happens to stand in a server's reason.
    QString text = QStringLiteral("Не отправлено %1 из %2. %3: %4")
                       .arg(GroupedCount(failed), GroupedCount(counts.ToCount),
                            reasons.size() == 1 ? QStringLiteral("Причина")
                                                : QStringLiteral("Причины"),
                            reasons.mid(0, shown).join(QStringLiteral("; ")));
    // With five reasons the first three are listed and the dots stand for the other two.
    if (reasons.size() > shown)
        text += QStringLiteral("; ...");
    text += QStringLiteral("\nЧтобы отправить их еще раз, выберите \"Выполнение\".");
    FFailures->setText(text);
    FFailures->show();
}

void TMessagingTaskForm::PersonsNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1,
                                       NativeInt)
{
    // AParam1 carries the change flags. Names and contacts are refilled only when records were
    // added, removed or changed; other notifications would cause needless work.
    if (ANotify != TlmTableNotifyChanges)
        return;
    const TTlmTableChanges changes = TTlmTableChanges::fromInt(quint32(AParam1));
    if (changes & (etcRecordCount | etcCurrentRecordData | etcData))
        FRecipients->RefillPersons();
}

// -------------------------------------------------------- recipients

void TMessagingTaskForm::SetSelectedRows(const TIDs &ARows)
{
    if (FGridSubForm->Core().FormShowing())
        FGridSubForm->Core().SetSelectedIDs(ARows);
    else
        FPendingSelection = ARows;
}

TIDs TMessagingTaskForm::SelectedRows()
{
    return FGridSubForm->Core().FormShowing() ? FGridSubForm->Core().SelectedIDs()
                                              : FPendingSelection;
}

void TMessagingTaskForm::AddEmptyRecipient()
{
    const TID row = FRecipients->AddRow(mssNotDone, QString(), QString());
    // The tab is opened before the row is selected, because the tab's handler is what makes the
    // grid show. If the grid still does not show, the selection waits and no cell editing starts.
    SetActiveTab(FRecipientsTab);
    SetSelectedRows({row});
    if (FGridSubForm->Core().FormShowing())
        FGridSubForm->Core().StartEditing();
}

// The new rows replace the current selection, so an empty list of persons clears it.
void TMessagingTaskForm::AddPersons(TTlmTable *APersonsTable, const TIDs &APersons)
{
    TWaitCursor wait;
    TIDs rows;
    for (const TID &person : APersons)
        rows << FRecipients->AddPerson(APersonsTable, person);
    SetSelectedRows(rows);
}

void TMessagingTaskForm::AddPersonsByPicker(TTlmTable *APersonsTable, const QString &ACaption)
{
    TGridFormData data = TGridFormData::CreateForSelectForm(true);
    TIDs picked;
    if (!SelectRecordsFormExecute(ACaption, APersonsTable, picked, true, &data))
        return;
    AddPersons(APersonsTable, picked);
}

void TMessagingTaskForm::RemoveDuplicates()
{
    TWaitCursor wait;
    FRecipients->RemoveDuplicates();
}

void TMessagingTaskForm::RestoreSelected()
{
    FRecipients->RestoreRows(SelectedRows());
}

void TMessagingTaskForm::AddFromRecords(const QList<QStringList> &ARecords)
{
    QStringList refused;
    const TIDs rows = FRecipients->AddImportedRows(ARecords, refused);
    SetSelectedRows(rows);
    if (refused.isEmpty())
        return;
    // The first twenty, and how many more.
    QStringList shown = refused.mid(0, 20);
    if (refused.size() > shown.size())
        shown << QStringLiteral("и ещё %1").arg(refused.size() - shown.size());
    ShowMessageBox(QStringLiteral("Не добавлены получатели с недопустимым адресом e-mail:\r\n") +
                       shown.join(QStringLiteral("\r\n")),
                   LoadLocalizedString(sTaskFormWarning), MB_OK | MB_ICONWARNING);
}

void TMessagingTaskForm::ImportFromFile()
{
    MessageBoxHint(
        QStringLiteral("Выберите файл, содержащий как минимум два столбца. Первый столбец - имя "
                       "получателя, второй - ") +
        (FIsEmail ? QStringLiteral("адрес e-mail") : QStringLiteral("номер телефона")));
    // Null means that no table was loaded, and the recipients stay as they are.
    std::unique_ptr<TCSVTable> table = TCSVTableLoader::AskAndLoad();
    if (!table)
        return;
    QList<QStringList> records;
    // Takes column 0 as the name and column 1 as the contact; further columns are ignored.
    for (TCSVRecord *record = table->FirstRecord(); record; record = record->NextRecord())
        records << QStringList{record->Values(0), record->Values(1)};
    AddFromRecords(records);
}

void TMessagingTaskForm::SelectRows(TSelectKind AKind)
{
    TIDs rows;
    switch (AKind) {
    case skWithoutContact:
        rows = FRecipients->RowsWithoutContact();
        break;
    case skNotDone:
        rows = FRecipients->RowsWithStatus({mssNotDone});
        break;
    case skSuccess:
        rows = FRecipients->RowsWithStatus({mssSuccess});
        break;
    case skFailed:
        // A contact the channel does not support counts as failed too. DoApplyValues restores the
        // same pair of statuses.
        rows = FRecipients->RowsWithStatus({mssFailure, mssNotSupported});
        break;
    case skInvert:
    case skAll: {
        // The selection is copied before the table is walked. With rows A, B and C and B selected,
        // inverting gives A and C, while selecting all ignores the copy.
        const TIDs selected = SelectedRows();
        TTableReadLock read(FRecipients.get());
        for (FRecipients->First(); !FRecipients->Eof(); FRecipients->Next())
            if (AKind == skAll || !selected.contains(FRecipients->Cur()))
                rows << FRecipients->Cur();
        break;
    }
    }
    SetSelectedRows(rows);
}

void TMessagingTaskForm::SelectByMark(const TID &AMark)
{
    SetSelectedRows(FRecipients->RowsWithClientMark(AMark));
}

void TMessagingTaskForm::RowDoubleClick()
{
    // Only the first selected row counts, even when several are selected.
    const TIDs rows = SelectedRows();
    if (rows.isEmpty())
        return;
    TTlmTable *table = nullptr;
    TID person;
    {
        TTableReadLock read(FRecipients.get());
        if (!FRecipients->Locate(rows.first()))
            return;
        // The order decides when a row carries more than one id: partner before client before
        // employee. A row with none of them, such as one typed by hand, opens nothing.
        if (!FRecipients->PartnerID()->Value().isEmpty()) {
            table = PartnersTable;
            person = FRecipients->PartnerID()->Value();
        } else if (!FRecipients->ClientID()->Value().isEmpty()) {
            table = ClientsTable;
            person = FRecipients->ClientID()->Value();
        } else if (!FRecipients->EmployeeID()->Value().isEmpty()) {
            table = PersonsTable;
            person = FRecipients->EmployeeID()->Value();
        }
    }
    // The read lock ended with the block above, so it is not held while the person's window is
    // open.
    if (table && table->EditFormExecute())
        ExecuteEditFormOnce(table->EditFormExecute(), TEditFormParams(table, person));
}

// ------------------------------------------------------------- message

void TMessagingTaskForm::ShowBody(TTlmField *AMode, TTlmField *ASource, const QString &ABody)
{
    // No mode field means a channel without text modes: the body is shown as it is and the mode
    // set at initialization stays.
    if (!AMode) {
        FBodySubForm->SetAsHTMLCode(ABody);
        return;
    }
    if (AMode->IsNull()) {
        // A null mode is settled by the source field: text in it is taken as RTF, otherwise the
        // body is shown as HTML code.
        if (TaskHasText(ASource)) {
            FBodySubForm->SetMode(tmRTF);
            FBodySubForm->SetAsTextSource(ASource->AsVariant().ToText());
        } else {
            FBodySubForm->SetMode(tmHTMLCode);
            FBodySubForm->SetAsHTMLCode(ABody);
        }
        return;
    }
    const int mode = AMode->AsVariant().ToInteger();
    FBodySubForm->SetMode(TTextMode(mode));
    // RTF and RichView are loaded from their source field, as ABody is not the form they are
    // edited in. The other modes use ABody itself.
    if (mode == tmRTF || mode == tmRichView)
        FBodySubForm->SetAsTextSource(ASource ? ASource->AsVariant().ToText() : QString());
    else
        FBodySubForm->SetAsHTMLCode(ABody);
}

// Makes the folder once, on first need, so an empty FTempFilesPath means that the window never had
// files. DoApplyValues relies on this.
void TMessagingTaskForm::EnsureTempFolder()
{
    if (!FTempFilesPath.isEmpty())
        return;
    static QElapsedTimer ticks = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    QString folder;
    // Builds names from the milliseconds since the first call plus the attempt number: at 1500 ms
    // it tries Tellomar1500, and if that exists, Tellomar1501 or later. The closing slash matters,
    // because file names are appended to the path directly.
    for (int attempt = 0; folder.isEmpty() || QFileInfo::exists(folder); ++attempt)
        folder = QDir::temp().filePath(QStringLiteral("Tellomar") +
                                       QString::number(ticks.elapsed() + attempt)) +
                 u'/';
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Не удалось создать папку \"%1\"").arg(folder));
    FTempFilesPath = folder;
}

void TMessagingTaskForm::ShowFilesList()
{
    if (!FFiles)
        return;
    FFilesLabel->show();
    FFiles->show();
    FFiles->clear();
    // The list is read from the folder each time. The folder is the one record of what is
    // attached, so any change to it must be followed by this call.
    QStringList files;
    TMessageFiles::GetFiles(FTempFilesPath, files);
    for (const QString &file : std::as_const(files))
        FFiles->addItem(QFileInfo(file).fileName());
}

void TMessagingTaskForm::AddFile(const QString &AFileName, const QString &AShortName)
{
    SetChanged();
    EnsureTempFolder();
    const QString name = AShortName.isEmpty() ? QFileInfo(AFileName).fileName() : AShortName;
    const QString dest = FTempFilesPath + name;
    // QFile::copy refuses to overwrite, so an older copy has to go first. Files are told apart by
    // name alone: attaching a second report.pdf from another folder replaces the first.
    if (QFileInfo::exists(dest))
        QFile::remove(dest);
    if (!QFile::copy(AFileName, dest))
        throw Exception(QStringLiteral("Не удалось скопировать файл \"%1\"").arg(AFileName));
    ShowFilesList();
}

// The subject, accounts mark, body and send time are replaced by the template's, while its files
// and recipients are added to those already present. An unknown template id changes nothing.
void TMessagingTaskForm::ApplyTemplate(const TID &ATemplate)
{
    TWaitCursor wait;
    auto *templates = dynamic_cast<TMessagingTemplatesTable *>(FTemplatesTable);
    if (!templates)
        return;
    // Everything needed later is copied into locals under the read lock, so the lock is released
    // before files are decoded and person tables are walked.
    QStringList storedFiles;
    TID clientMark, employeeMark, partnerMark;
    bool hasHours = false;
    int hours = 0;
    {
        TTableReadLock read(templates);
        if (!templates->Locate(ATemplate))
            return;
        TEmailBodyFields *email = TaskEmailFields(templates);
        if (email) {
            SetBindValue(TaskEmailFields(FTasksTable)->Subject, email->Subject->AsVariant());
            SetBindValue(TaskEmailFields(FTasksTable)->AccountsMark,
                         email->AccountsMark->AsVariant());
        }
        ShowBody(email ? email->BodyTextMode : nullptr, email ? email->BodySource : nullptr,
                 templates->Body()->Value());
        storedFiles = MessagingTemplateFiles(templates, ATemplate);
        if (templates->ClientGroup())
            clientMark = templates->ClientGroup()->Value();
        if (templates->EmployeeGroup())
            employeeMark = templates->EmployeeGroup()->Value();
        if (templates->PartnerGroup())
            partnerMark = templates->PartnerGroup()->Value();
        hasHours = !templates->SendAfterHours()->IsNull();
        hours = hasHours ? int(templates->SendAfterHours()->Value()) : 0;
    }
    for (const QString &file : std::as_const(storedFiles)) {
        StoredFilesAccess().MakeLocalCopyActual(file);
        EnsureTempFolder();
        // Stored files carry an id prefix in their names; the recipient should see the name
        // without it.
        const QString name = RemoveIDPrefix(QFileInfo(file).fileName());
        // Stored files are encoded, so they are decoded into the folder and not copied with
        // AddFile.
        StoredFilesAccess().DecodeToFile(file, FTempFilesPath + name);
        SetChanged();
    }
    if (!storedFiles.isEmpty())
        ShowFilesList();
    const struct {
        TTlmTable *Table;
        TID Mark;
    } groups[] = {
        {ClientsTable, clientMark}, {PersonsTable, employeeMark}, {PartnersTable, partnerMark}};
    // Each group adds all persons of its table that carry the template's mark. AddPersons sets the
    // selection anew each time, so in the end the last group handled is selected.
    for (const auto &group : groups) {
        if (group.Mark.isEmpty() || !TableReadable(group.Table) || !group.Table->Marks())
            continue;
        TIDs persons;
        group.Table->ForEachRead(
            [&] {
                if (group.Table->Marks()->HasID(group.Mark))
                    persons << group.Table->Cur();
            },
            feoNoSetWaitCursor);
        AddPersons(group.Table, persons);
    }
    if (TTlmDateTimeFields *sendAfter = FTasksTable->SendAfter()) {
        // Date values count in days, so hours are divided by 24: 36 hours after 10:15:40 on 1
        // March is 22:15:40 on 2 March.
        const TDateTime moment = LocalDateTimeNow() + hours / 24.0;
        // The time to the minute.
        const TDateTime time = std::floor((moment - DateOf(moment)) * 1440.0 + 1e-7) / 1440.0;
        // A template without a delay clears both fields, so the moment left by an earlier template
        // does not remain.
        SetBindValue(sendAfter->Date(), hasHours ? TVariant(DateOf(moment)) : TVariant());
        SetBindValue(sendAfter->Time(), hasHours ? TVariant(time) : TVariant());
    }
    SetChanged();
}

void TMessagingTaskForm::InsertDestNameMacro()
{
    // The control that has the focus in this window (also while the menu
    // that runs this holds the application's focus).
    QWidget *focused = focusWidget();
    QWidget *subject = FSubject ? FSubject->GetControl() : nullptr;
    // The focused widget has to be visible and lie within the body editor or the subject. With the
    // focus in the recipients grid, nothing is inserted and the hint is shown instead.
    const bool inside = focused && focused->isVisible() &&
                        (FBodySubForm->isAncestorOf(focused) ||
                         (subject && (subject == focused || subject->isAncestorOf(focused))));
    if (inside && InsertIntoControl(focused, QStringLiteral("{DESTNAME}"))) {
        SetChanged();
        return;
    }
    MessageBoxHint(
        FSubject
            ? QStringLiteral("Для вставки макроса установите фокус ввода в поле темы или сообщения")
            : QStringLiteral("Для вставки макроса установите фокус ввода в поле сообщения"));
}

void TMessagingTaskForm::AddGiven(const TMessagingTaskAddData &AData)
{
    const struct {
        TTlmTable *Table;
        const TIDs &IDs;
    } lists[] = {{ClientsTable, AData.Clients},
                 {PersonsTable, AData.Employees},
                 {PartnersTable, AData.Partners}};
    bool added = false;
    for (const auto &list : lists) {
        if (!list.Table || list.IDs.isEmpty())
            continue;
        bool first = true;
        for (const TID &person : list.IDs) {
            const TID row = FRecipients->AddPerson(list.Table, person);
            added = true;
            // A given name or contact overrides the stored one only for the first person of each
            // list. With clients A and B and partner C, the rows of A and C get it and B keeps its
            // own data.
            if (first && (!AData.RecipientName.isEmpty() || !AData.RecipientContact.isEmpty())) {
                TTableUpdateLock lock(FRecipients.get(), true);
                if (FRecipients->Locate(row)) {
                    FRecipients->Edit();
                    if (!AData.RecipientName.isEmpty())
                        FRecipients->Name()->SetValue(AData.RecipientName);
                    if (!AData.RecipientContact.isEmpty()) {
                        if (FIsEmail)
                            FRecipients->Email()->SetValue(AData.RecipientContact);
                        else
                            FRecipients->Phone()->SetValue(AData.RecipientContact);
                    }
                    FRecipients->Post();
                }
            }
            first = false;
        }
    }
    // With no person added, the name and contact alone make a row that is tied to no card.
    if (!added && (!AData.RecipientName.isEmpty() || !AData.RecipientContact.isEmpty()))
        FRecipients->AddRow(mssNotDone, AData.RecipientName, AData.RecipientContact);
    if (!AData.Subject.isEmpty() && FSubject)
        SetBindValue(TaskEmailFields(FTasksTable)->Subject, TVariant(AData.Subject));
    // A given body wins over whatever the template put there. The greeting is written only into an
    // empty body, so "Анна" gives "Здравствуйте, Анна!" and a template's text is kept.
    if (!AData.Body.isEmpty())
        FBodySubForm->SetAsHTMLCode(AData.Body);
    else if (!AData.RecipientName.isEmpty() && FBodySubForm->GetIsEmpty())
        FBodySubForm->SetAsHTMLCode(QStringLiteral("Здравствуйте, ") + AData.RecipientName +
                                    QStringLiteral("!\r\n"));
    for (int i = 0; i < AData.Files.size(); ++i) {
        StoredFilesAccess().MakeLocalCopyActual(AData.Files[i]);
        // value(i) gives an empty string when there are fewer short names than files, and AddFile
        // then uses the file's own name.
        AddFile(AData.Files[i], AData.ShortNames.value(i));
    }
}

// ------------------------------------------------------ showing and saving

void TMessagingTaskForm::DoNewRecord()
{
    TSimpleEditForm::DoNewRecord();
    // A new task starts running unless its state was given.
    const int given = FState ? FState->SelectedValue() : mtsRunning;
    // Without a state control, given equals mtsRunning, so this block, which needs FState, is not
    // entered.
    if (given != mtsRunning && given != mtsPaused && given != mtsFinished) {
        FState->SetSelectedValue(mtsRunning);
        DrawStateIcon();
    }
}

void TMessagingTaskForm::DoShowValues(bool AIsRecordCopy)
{
    TSimpleEditForm::DoShowValues(AIsRecordCopy);
    const TID task = FTasksTable->Cur();
    // The state and pause mode as they were on opening are remembered, so that DoApplyValues can
    // tell whether the user changed the state.
    FShownState = FTasksTable->State()->IsNull() ? -1 : int(FTasksTable->State()->Value());
    FShownPauseMode = FTasksTable->PauseMode()->IsNull() ? 0 : FTasksTable->PauseMode()->Value();
    TEmailBodyFields *email = TaskEmailFields(FTasksTable);
    ShowBody(email ? email->BodyTextMode : nullptr, email ? email->BodySource : nullptr,
             FTasksTable->Body()->Value());
    if (email && email->BodyTextMode && !email->BodyTextMode->IsNull() &&
        email->BodyTextMode->Value() == tmHTMLCode && FBodySubForm->tcHTML)
        FBodySubForm->tcHTML->setCurrentIndex(0);
    const QString files = FTasksTable->CurrentAttachedFilesPath();
    // Without a stored folder no temporary one is made, and saving then leaves the attachments
    // alone.
    if (!files.isEmpty() && QDir(files).exists()) {
        EnsureTempFolder();
        QStringList stored;
        TMessageFiles::GetFiles(files, stored);
        // The dialog keeps plain copies: what the user sees is what goes out.
        for (const QString &file : std::as_const(stored)) {
            StoredFilesAccess().MakeLocalCopyActual(file);
            StoredFilesAccess().DecodeToFile(file, FTempFilesPath + QFileInfo(file).fileName());
        }
        ShowFilesList();
    }
    auto *recipients = dynamic_cast<TMessagingRecipientsTable *>(FRecipientsTable);
    if (recipients) {
        // The person tables stay locked for reading until the recipients are loaded.
        TTableReadLock clients(ClientsTable);
        TTableReadLock partners(PartnersTable);
        TTableReadLock employees(PersonsTable);
        FRecipients->LoadTask(recipients, task, AIsRecordCopy);
    }
    // Cleared after loading, so that only rows the user removes from now on count as deleted.
    FDeletedExistingRecepients.clear();
    DrawStateIcon();
    FPendingSelection.clear();
    // The first recipient is selected at the start; an empty table leaves the selection empty.
    TIDs first;
    {
        TTableReadLock read(FRecipients.get());
        FRecipients->First();
        if (!FRecipients->Eof())
            first << FRecipients->Cur();
    }
    SetSelectedRows(first);
    RecipientsChanged();
}

// The questions are asked only for a task that is to run; a paused or finished one is saved
// without them. Each "No" throws EAbort, which ends the check and keeps the later questions from
// appearing.
void TMessagingTaskForm::DoCheckValues()
{
    TSimpleEditForm::DoCheckValues();
    if (ChosenState() != mtsRunning)
        return;
    if (FSubject && SubjectText().trimmed().isEmpty() &&
        !AskYesNo(QStringLiteral("Действительно отправить сообщение с пустой темой?"), false))
        throw EAbort();
    if (FBodySubForm->GetIsEmpty() &&
        !AskYesNo(QStringLiteral("Действительно отправить пустое сообщение?"), false))
        throw EAbort();
    const TTextMode mode = FBodySubForm->GetMode();
    // Only RTF and RichView sources are measured, as embedded pictures make them grow. The limit
    // is inclusive: a size of 299999 passes and 300000 asks.
    if ((mode == tmRTF || mode == tmRichView) &&
        FBodySubForm->GetAsTextSource().size() >= kLargeBodyLength &&
        !AskYesNo(
            ContinueText(QStringLiteral(
                "Сообщение слишком объемное. Отправка такого сообщения может привести к замедлению "
                "работы программы.\r\n\r\nРекомендуется уменьшить объем сообщения. Если "
                "используются изображения, возможно, следует предварительно уменьшить их размер, "
                "используя графический редактор, или заменить более компактными изображениями.")),
            true))
        throw EAbort();
    const int rows = FRecipients->RecordCount();
    if (rows == 0 && !AskYesNo(ContinueText(QStringLiteral("Не указаны получатели.")), true))
        throw EAbort();
    // The singular wording is used only when the sole recipient lacks a contact; one empty row
    // among several gets the general text.
    if (const int empty = FRecipients->RowsWithEmptyContact(); empty > 0) {
        const QString text =
            empty == 1 && rows == 1
                ? QStringLiteral("У получателя не задана контактная информация.")
                : QStringLiteral("У некоторых получателей не задана контактная информация.");
        if (!AskYesNo(ContinueText(text), true))
            throw EAbort();
    }
    // The question about mass sending comes just for a new task with two or more recipients, so
    // editing an existing task does not repeat it.
    if (Appending() && rows >= 2 &&
        !AskYesNo(QStringLiteral(
                      "Убедитесь, что все данные верны.\r\n\r\nПеред массовой отправкой всегда "
                      "желательно выполнить тестовую отправку.\r\n\r\nДействительно запустить "
                      "массовую отправку?"),
                  false))
        throw EAbort();
}

void TMessagingTaskForm::DoApplyValues()
{
    TSimpleEditForm::DoApplyValues();
    // The machine is recorded when the task is created; later edits, perhaps made on another
    // machine, leave it as it was.
    if (Appending())
        FTasksTable->MachineID()->SetValue(ApplicationSession()->MachineID());
    FBodySubForm->StoreBody(FTasksTable->Body(), TaskEmailFields(FTasksTable));
    // No temporary folder means that no files were shown or added, so the stored folder must not
    // be emptied.
    if (!FTempFilesPath.isEmpty()) {
        const QString folder = FTasksTable->CurrentAttachedFilesPath();
        if (!folder.isEmpty()) {
            if (!QDir().mkpath(folder))
                throw Exception(QStringLiteral("Не удалось создать папку \"%1\"").arg(folder));
            // The temporary folder holds the full set, including the files decoded in
            // DoShowValues, so the stored folder is emptied and written anew. Names are appended
            // to its path directly, which requires the path to end with a separator.
            TMessageFiles::DeleteFiles(folder);
            QStringList files;
            TMessageFiles::GetFiles(FTempFilesPath, files);
            for (const QString &file : std::as_const(files))
                StoredFilesAccess().EncodeFromFile(file, folder + QFileInfo(file).fileName());
        }
    }
    // The pause reason and the failure count belong to the former state, so a changed state starts
    // without them. An unchanged state keeps both.
    if (Editing() && ChosenState() != FShownState) {
        FTasksTable->PauseMode()->Clear();
        FTasksTable->LastFailCount()->Clear();
        // A task stopped for its failed recipients that runs again tries
        // them again.
        if (ChosenState() == mtsRunning && FShownPauseMode == mpmFailedRecipients)
            FRecipients->RestoreRows(FRecipients->RowsWithStatus({mssFailure, mssNotSupported}));
    }
    // Counted after the possible RestoreRows above, so the stored numbers already reflect the
    // recipients that will be tried again.
    const TRecipientCounts counts = FRecipients->Counts();
    FTasksTable->ToCount()->SetValue(counts.ToCount);
    for (const auto &[field, value] : {std::pair{FTasksTable->SentCount(), counts.SentCount},
                                       std::pair{FTasksTable->SuccessCount(), counts.SuccessCount}})
        if (value == 0)
            field->Clear();
        else
            field->SetValue(value);
}

// The rows are stored after the task record because they are saved under its id, RecordID(). The
// list of deletions is then emptied, so a later save does not repeat them.
void TMessagingTaskForm::DoAfterApply()
{
    TSimpleEditForm::DoAfterApply();
    auto *recipients = dynamic_cast<TMessagingRecipientsTable *>(FRecipientsTable);
    if (!recipients)
        return;
    FRecipients->SaveTask(recipients, RecordID(), FDeletedExistingRecepients);
    FDeletedExistingRecepients.clear();
}

// ------------------------------------------------------------ test send

void TMessagingTaskForm::TestSend()
{
    TMessagingSenderProcessor *processor = FView->MessagingProcessor();
    if (!processor)
        return;
    if (const QString missing = processor->CheckParams(); !missing.isEmpty()) {
        MessageBoxHint(missing);
        if (!FView->ExecuteSettings())
            return;
        // Checked again, because the settings window may be confirmed with something still
        // missing.
        if (const QString still = processor->CheckParams(); !still.isEmpty()) {
            MessageBoxHint(still);
            return;
        }
    }
    std::unique_ptr<TMessagingSenderThread> thread(processor->CreateSenderThread());
    {
        TWaitCursor wait;
        // The accounts mark is read from the window, so the test uses the accounts chosen now and
        // not those of the saved task. The wait cursor ends with this block, before the prompt
        // appears.
        QString mark;
        if (TEmailBodyFields *email = TaskEmailFields(FTasksTable))
            if (TBind *bind = Binds() ? Binds()->FindByField(email->AccountsMark) : nullptr)
                mark = bind->AsVariant().ToText();
        processor->InitTestThread(thread.get(), mark);
    }
    TRecipient recipient;
    thread->GetTestSendInfo(recipient.Name, recipient.Contact);
    const QString prompt = FIsSMS ? QStringLiteral("Номер телефона получателя для пробной отправки")
                                  : QStringLiteral("E-mail получателя для пробной отправки");
    // The contact is passed by reference, so what the user types replaces the suggestion taken
    // from the thread. A refusal returns before the thread is started.
    const bool confirmed =
        TestSendContactAnswer()
            ? TestSendContactAnswer()(recipient.Contact)
            : EditStringForm(QStringLiteral("Пробная отправка себе"), prompt, recipient.Contact);
    if (!confirmed)
        return;
    thread->AddRecipient(recipient);
    if (const QString subject = SubjectText(); !subject.isEmpty())
        thread->SetSubject(subject);
    if (FIsSMS) {
        thread->SetBody(FBodySubForm->GetAsHTMLCode());
    } else if (auto *email = dynamic_cast<TEmailThread *>(thread.get())) {
        const TTextMode mode = FBodySubForm->GetMode();
        if (mode == tmHTMLCode) {
            const QString html = FBodySubForm->GetAsHTMLCode();
            email->SetBody(html);
            // The test ignores case: "<HTML><body>" counts as a full HTML document, while
            // "Hello<br>" goes out as text with HTML tags.
            email->SetBodyContentType(
                html.toLower().contains(QStringLiteral("<html")) ? ectHTML : ectTextWithHTMLTags);
        } else if (mode == tmRTF || mode == tmRichView) {
            email->SetBody(FBodySubForm->GetAsTextPreparedHTML());
            email->SetBodyContentType(ectHTML);
        } else {
            email->SetBody(FBodySubForm->GetAsHTMLCode());
            email->SetBodyContentType(ectPlainText);
        }
    }
    // The dialog's folder holds plain copies of the files.
    TMessageFiles::GetFiles(FTempFilesPath, thread->Files());
    // The files belong to the window and are still needed for saving, so the thread must not
    // delete them.
    thread->SetDeleteFilesOnFinish(false);
    {
        TWaitCursor wait;
        // Waiting blocks the window until the sending ends. The thread's recipients can then be
        // read below without a race.
        thread->start();
        thread->wait();
    }
    // An empty recipients list gives status 0, which keeps first() from being called on it.
    const int status = thread->Recipients().isEmpty() ? 0 : thread->Recipients().first().SendStatus;
    if (status == mssSuccess) {
        ShowMessageBox(
            QStringLiteral("Тестовая отправка выполнена. Убедитесь, что сообщение доставлено"),
            QStringLiteral("Пробная отправка себе"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    TMemoFormParams params;
    ClearMemoFormParams(params);
    params.Options = mfoScrollLastLine;
    ShowMemoForm(
        QStringLiteral("Журнал"),
        QStringLiteral("Не удалось отправить сообщение. Смотрите подробности последней отправки."),
        processor->Log().Lines(), &params);
}

// ------------------------------------------------------------- running

bool MessagingTaskFormExecuteAdd(TAddFormParams &AParams, const QString &ACaption,
                                 TMessagingView *AView, const TMessagingTaskAddData &AData)
{
    LogInfo(QStringLiteral("MessagingTaskFormExecuteAdd"));
    if (!AView || !AView->TasksTable())
        return false;
    auto *form = new TMessagingTaskForm();
    try {
        form->Build(AView);
        if (!AData.Template.isEmpty())
            form->ApplyTemplate(AData.Template);
        if (!AData.Clients.isEmpty() || !AData.Employees.isEmpty() || !AData.Partners.isEmpty() ||
            !AData.RecipientName.isEmpty() || !AData.RecipientContact.isEmpty())
            form->AddGiven(AData);
        if (AData.Macros) {
            if (form->Subject())
                form->SetSubjectText(AData.Macros->ReplaceMacrosInText(form->SubjectText()));
            form->BodySubForm()->ReplaceMacros(AData.Macros);
        }
        if (form->BodySubForm()->GetMode() == tmHTMLCode && form->BodySubForm()->tcHTML)
            form->BodySubForm()->tcHTML->setCurrentIndex(0);
        // A caller may leave the table out; the channel's tasks table is then put into its
        // parameters, which it can see afterwards.
        if (AParams.Table == nullptr)
            AParams.Table = AView->TasksTable();
        return form->ExecuteAdd(AParams, ACaption);
    } catch (...) {
        delete form;
        throw;
    }
}

bool EmailTaskFormExecuteAdd(TAddFormParams &AParams, const TMessagingTaskAddData &AData)
{
    return MessagingTaskFormExecuteAdd(AParams, QStringLiteral("Добавление задания отправки писем"),
                                       EmailChannelView(), AData);
}

bool SMSTaskFormExecuteAdd(TAddFormParams &AParams, const TMessagingTaskAddData &AData)
{
    // SMS tasks carry neither files nor a subject. AddGiven copies files without looking at the
    // channel, so they are removed here, from a copy that leaves the caller's data intact.
    TMessagingTaskAddData data = AData;
    data.Files.clear();
    data.ShortNames.clear();
    data.Subject.clear();
    return MessagingTaskFormExecuteAdd(
        AParams, QStringLiteral("Добавление задания отправки сообщения"), SMSChannelView(), data);
}

bool MessagingTaskAddAskingTemplate(bool AEmail, TMessagingTaskAddData AData)
{
    TTlmTable *tasks = AEmail ? EmailTasksTable : SMSTasksTable;
    if (!tasks)
        return false;
    TTlmTable *templates = AEmail ? EmailTemplatesTable : SMSTemplatesTable;
    TID chosen;
    // Cancelling the choice does not cancel the task: the id is cleared and the window opens
    // without a template, as the prompt says.
    if (templates && templates->Active() &&
        !SelectRecordFormExecute(
            QStringLiteral("Выберите шаблон. Либо нажмите Отмена, чтобы отправить без шаблона"),
            templates, chosen))
        chosen.clear();
    AData.Template = chosen;
    TAddFormParams add(tasks);
    return AEmail ? EmailTaskFormExecuteAdd(add, AData) : SMSTaskFormExecuteAdd(add, AData);
}

// The result is false in every case, after a saved edit too, so it tells nothing about the
// outcome. An error while building or opening deletes the form and goes on to the caller.
bool MessagingTaskFormExecuteEdit(TEditFormParams &AParams, const QString &ACaption,
                                  TMessagingView *AView)
{
    LogInfo(QStringLiteral("MessagingTaskFormExecuteEdit"));
    if (!AView || !AView->TasksTable())
        return false;
    auto *form = new TMessagingTaskForm();
    try {
        form->Build(AView);
        form->ExecuteEdit(AParams, ACaption);
    } catch (...) {
        delete form;
        throw;
    }
    return false;
}

#pragma once
// The send-task dialog of both channels: the message (subject and attached
// files for e-mail, the body in the text editor), its state, the recipients
// picked from clients, employees and partners, typed in or imported, and the
// send options. The recipients stay in a table of the dialog until the task
// is saved; a test send goes to the user's own address or number.
//
//   TMessagingTaskAddData data;
//   data.Clients = {client};
//   EmailTaskFormExecuteAdd(params, data);
#include "base/values/cuID.h"
#include "forms/edit/unEditForm.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QMenu;
class TGridSubForm;
class TItfObject;
class TMacros;
class TMessagingTasksTable;
class TMessagingView;
class TRadioButtonsWrap;
class TRecipientsTable;
class TRichEditSubForm;
class TVariant;

// What a task is added with; empty members count as not given.
struct TMessagingTaskAddData {
    TID Template;
    TIDs Clients;
    TIDs Employees;
    TIDs Partners;
    QString RecipientName;
    QString RecipientContact;
    QStringList Files;
    QStringList ShortNames;
    QString Subject;
    QString Body;
    TMacros *Macros = nullptr;
};

class TMessagingTaskForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    explicit TMessagingTaskForm(QWidget *AParent = nullptr);
    // Deletes the temporary folder with its files.
    ~TMessagingTaskForm() override;

    void Build(TMessagingView *AView);

    bool IsSMS() const { return FIsSMS; }
    bool IsEmail() const { return FIsEmail; }
    TRecipientsTable *Recipients() const { return FRecipients.get(); }
    TGridSubForm *GridSubForm() const { return FGridSubForm; }
    TRichEditSubForm *BodySubForm() const { return FBodySubForm; }
    TCustomWrap *Subject() const { return FSubject; }
    TRadioButtonsWrap *State() const { return FState; }
    // What failed of the task and why ("Не отправлено 1 из 2. Причина: …"),
    // over the message while any recipient failed.
    QLabel *FailuresLabel() const { return FFailures; }
    TEditFormTabObject *RecipientsTab() const { return FRecipientsTab; }
    const QString &TempFilesPath() const { return FTempFilesPath; }
    const TIDs &DeletedExistingRecipients() const { return FDeletedExistingRecepients; }
    QListWidget *Files() const { return FFiles; }
    QMenu *SelectMenu() const { return FSelectMenu; }
    QMenu *MoreMenu() const { return FMoreMenu; }

    // ---- the recipients' commands
    void AddEmptyRecipient();
    // Each person once: a listed one is only selected; then exactly the
    // given persons' rows are selected.
    void AddPersons(TTlmTable *APersonsTable, const TIDs &APersons);
    void AddPersonsByPicker(TTlmTable *APersonsTable, const QString &ACaption);
    void RemoveDuplicates();
    // Every selected row with a status gets "not done".
    void RestoreSelected();
    // The rows of a file's records: the first column the name, the second the
    // contact; the new rows are selected.
    void AddFromRecords(const QList<QStringList> &ARecords);
    void ImportFromFile();
    enum TSelectKind { skWithoutContact, skNotDone, skSuccess, skFailed, skInvert, skAll };
    void SelectRows(TSelectKind AKind);
    void SelectByMark(const TID &AMark);
    void SetSelectedRows(const TIDs &ARows);
    TIDs SelectedRows();

    // ---- the message
    void ApplyTemplate(const TID &ATemplate);
    void AddFile(const QString &AFileName, const QString &AShortName = QString());
    // "{DESTNAME}" at the caret of the focused text control; else the hint.
    void InsertDestNameMacro();
    // Recipients, subject, body and files given to a new task.
    void AddGiven(const TMessagingTaskAddData &AData);
    QString SubjectText() const;
    void SetSubjectText(const QString &AText);
    // "Пробная отправка себе...".
    void TestSend();

    // Tests answer the test send's question for the contact (false cancels).
    static void SetTestSendContactAnswer(std::function<bool(QString &AContact)> AAnswer);

protected:
    void DoNewRecord() override;
    void DoShowValues(bool AIsRecordCopy) override;
    void DoCheckValues() override;
    void DoApplyValues() override;
    void DoAfterApply() override;

private:
    void BuildMessagePage();
    void BuildRecipientsPage();
    void BuildAdditionalPage();
    void EnsureTempFolder();
    void ShowFilesList();
    void RecipientsChanged();
    void UpdateFailures();
    void PersonsNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                       NativeInt AParam2);
    void ShowBody(TTlmField *AMode, TTlmField *ASource, const QString &ABody);
    void DrawStateIcon();
    int ChosenState() const;
    void SetBindValue(TTlmField *AField, const TVariant &AValue);
    void RowDoubleClick();

    TMessagingView *FView = nullptr;
    bool FIsSMS = false;
    bool FIsEmail = false;
    TTlmTable *FTemplatesTable = nullptr;
    TMessagingTasksTable *FTasksTable = nullptr;
    TTlmTable *FRecipientsTable = nullptr;
    TCustomWrap *FSubject = nullptr;
    TRadioButtonsWrap *FState = nullptr;
    TCustomWrap *FAccountsMark = nullptr;
    QLabel *FFilesLabel = nullptr;
    QLabel *FFailures = nullptr;
    QListWidget *FFiles = nullptr;
    TRichEditSubForm *FBodySubForm = nullptr;
    QString FTempFilesPath;
    TEditFormTabObject *FRecipientsTab = nullptr;
    std::unique_ptr<TRecipientsTable> FRecipients;
    TGridSubForm *FGridSubForm = nullptr;
    TIDs FDeletedExistingRecepients;
    QMenu *FSelectMenu = nullptr;
    QMenu *FMoreMenu = nullptr;
    std::vector<TItfListening> FListenedTables;
    int FShownState = -1;
    int FShownPauseMode = 0;
    // The rows to select once the grid shows.
    TIDs FPendingSelection;
};

bool MessagingTaskFormExecuteAdd(TAddFormParams &AParams, const QString &ACaption,
                                 TMessagingView *AView, const TMessagingTaskAddData &AData);
bool EmailTaskFormExecuteAdd(TAddFormParams &AParams, const TMessagingTaskAddData &AData = {});
bool SMSTaskFormExecuteAdd(TAddFormParams &AParams, const TMessagingTaskAddData &AData = {});
// A new task of the e-mail or SMS channel for AData's recipients: the
// channel's templates are offered first ("Выберите шаблон. Либо нажмите
// Отмена, чтобы отправить без шаблона"; a cancel goes on without one). False
// when the channel's tasks table is missing or the dialog is cancelled.
bool MessagingTaskAddAskingTemplate(bool AEmail, TMessagingTaskAddData AData);
bool MessagingTaskFormExecuteEdit(TEditFormParams &AParams, const QString &ACaption,
                                  TMessagingView *AView);

// The channel's view of the running program, else one kept for dialogs
// opened without the main window.
TMessagingView *SMSChannelView();
TMessagingView *EmailChannelView();

#pragma once
// The files section group: the access item "FileServer", the files sheet in
// the administration cell, the administrator's batch rename of the files on
// the store (low-level mode), the dialog of a server-files record as the
// table's add and edit executor, and the background removal of the local
// copies of files that another workstation deleted from the store (one copy
// per 15-second tick, files first, deepest folders next; the timer sleeps
// until the server-files table changes again).
#include "base/knots/cuNode.h"
#include "base/values/cuID.h"
#include "forms/files/unFilesSubForm.h"
#include "shell/unViews.h"

#include <functional>

class QTimer;

class TFilesView : public TView
{
public:
    TFilesView() = default;
    ~TFilesView() override;

    void Create() override;
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;

    // The removal timer: present only when the store module was enabled as
    // the view was made.
    QTimer *Timer() const { return FTimer; }
    // One tick of the timer.
    void TimerStep();

private:
    void TableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1, NativeInt AParam2);

    QTimer *FTimer = nullptr;
};

// The templates section group: the access item "Templates" and the sheet of
// the templates folder of the store in the administration cell, after the
// files sheet.
class TTemplatesView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

// The sheet of the templates folder with the template commands.
class TTemplatesSheetForm : public TFilesSubForm
{
    Q_OBJECT
public:
    explicit TTemplatesSheetForm(QWidget *AParent = nullptr);
};

// The question of the batch rename: the text to find and its replacement;
// false when cancelled. Tests replace it; empty restores the dialog.
using TFilesRenameQuery = std::function<bool(QString &AFind, QString &AReplace)>;
void SetFilesRenameQuery(TFilesRenameQuery AQuery);
// The batch rename of the selected server-files records (the command of the
// table's grid in the low-level mode): the warning, the question, the work
// with progress; the grid's selection stays.
void FilesViewRenameOnServer(const TIDs &AIDs);

void RegisterFilesView();

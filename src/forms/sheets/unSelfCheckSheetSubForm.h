#pragma once
// "Безопасность и стабильность": the page that runs the checks of the open
// database and of this workstation, one by one or all together, and shows a
// green or red verdict for each. A completed run is remembered as
// "LastSelfCheck" in the account's settings.
#include "forms/sheets/unSelfCheckRules.h"
#include "shell/unTabFormInterfaces.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class TButtonWrap;
class THyperlinkWrap;
class TImageIndexWrap;
class TIniFile;
class TLabelWrap;
class TStdButtonWrap;
class TWrapContainer;
class TWrapper;

class TCheckItem
{
public:
    // The check: the item, and whether it runs singly (its own button).
    using TCheckProc = std::function<void(TCheckItem &AItem, bool ASingle)>;

    int Kind = 0; // TSelfCheckItem
    QString Caption, Description, WebLink;
    TCheckProc Proc;
    TImageIndexWrap *Image = nullptr;
    TWrapContainer *Container = nullptr;
    TButtonWrap *ExecuteButton = nullptr;
    TLabelWrap *ExecuteNotesLabel = nullptr;
    // The verdict shown: image 94 or 95, the text green or light red.
    void SetVerdict(const TCheckVerdict &AVerdict);
    bool HasVerdict() const;
    bool Good() const;
    QString NotesText() const;
    void HideNotes();
};

class TSelfCheckSheetSubForm : public QWidget, public ITabForm
{
    Q_OBJECT
public:
    // AIniFile: the account's settings ("LastSelfCheck"), not owned.
    TSelfCheckSheetSubForm(TIniFile *AIniFile, bool AShared, QWidget *AParent = nullptr);
    ~TSelfCheckSheetSubForm() override;

    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override { FFormShowing = AValue; }

    const QList<TCheckItem *> &Items() const { return FItems; }
    TCheckItem *Item(int AKind) const;
    TWrapper *Wrapper() const { return FWrapper.get(); }
    TLabelWrap *WarningLabel() const { return FWarning; }
    TStdButtonWrap *ExecuteAllButton() const { return FExecuteAllButton; }
    // The pause before each check (500 ms; tests shorten it).
    void SetStepPause(int AMSecs) { FStepPause = AMSecs; }

    // One item's button: the check, then "LastSelfCheck".
    void ExecuteItem(TCheckItem *AItem);
    // "Проверить все" under the progress window; a cancelled run writes
    // nothing and keeps the button.
    void ExecuteAll();

protected:
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void Build(bool AShared);
    void AddItem(int AKind, const QString &ACaption, const QString &ADescription,
                 const QString &AWebLink, TCheckItem::TCheckProc AProc);
    void WriteLastSelfCheck();
    void Pause() const;
    void LoginsProc(TCheckItem &AItem, bool ASingle);

    TIniFile *FIniFile;
    std::unique_ptr<TWrapper> FWrapper;
    QList<TCheckItem *> FItems;
    TLabelWrap *FWarning = nullptr;
    TStdButtonWrap *FExecuteAllButton = nullptr;
    THyperlinkWrap *FUserLoginsAsk = nullptr;
    THyperlinkWrap *FUserLoginsFail = nullptr;
    THyperlinkWrap *FUserLoginsSuccess = nullptr;
    bool FFormShowing = false;
    int FStepPause = 500;
};

// The free bytes of the folder's drive, the transaction files of the data
// folder, the uploads still waiting in the database folder.
qint64 SelfCheckFreeBytes(const QString &AFolder);
int SelfCheckFileCount(const QString &AFolder, const QString &AMask);
// The shown login list of the last two weeks (the action log in a grid).
std::function<void()> &SelfCheckLoginListHook();
// The synchronisation's state: true while synchronised (no thread, or its
// last round less than 30 s ago). Without the synchronisation: true.
std::function<bool()> &SelfCheckSynchronisedHook();

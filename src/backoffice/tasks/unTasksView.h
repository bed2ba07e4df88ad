#pragma once
// The tasks section: tasks, their templates and rules, the commands to add a
// task for oneself or from a template, to take a free task, to finish one and
// to return finished ones to work, and the notification of the tasks waiting
// for the user.
#include "shell/unViews.h"

class TNotifyItem;

class TTasksView : public TView
{
public:
    ~TTasksView() override;

    void Create() override;
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
    void FirstTimer() override;

    TNotifyItem *UserTasksNotifyItem() const { return FUserTasksNotifyItem; }

private:
    void AddFromView(QObject *ASender, bool AForSelf, const TID &ATemplate);
    void UserTasksChanged();
    void ShowUserTasks();

    int FTakeButtonIndex = -1;
    int FFinishButtonIndex = -1;
    int FReturnButtonIndex = -1;
    TNotifyItem *FUserTasksNotifyItem = nullptr;
};

// Shows the count of open tasks on the item: hidden at 0, blinking when an
// important one is due today or earlier.
void ShowUserTasksOnNotifyItem(TNotifyItem *AItem, int ACount, bool AHasNearImportant);

void RegisterTasksView();

#include "forms/messaging/unMessagingView.h"

#include "base/cuLayerImageIndexes.h"
#include "base/cuLocalization.h"
#include "base/cuSystemUtils.h"
#include "controls/widgets/baPlatform.h"
#include "messaging/unMessaging.h"
#include "messaging/unMessagingSenderProcessor.h"
#include "shell/main/unMainForm.h"
#include "shell/unNotifyItems.h"

namespace
{

constexpr TLocalizedString sMessagingConfirmation{u"Confirmation", u"Подтверждение"};
constexpr int kMessagingSuccessOverlay = 204;
constexpr int kMessagingFailOverlay = 177;

TMessagingTimerFactory &MessagingViewTimers()
{
    static TMessagingTimerFactory timers;
    return timers;
}

std::function<int(int)> &MessagingViewRandom()
{
    static std::function<int(int)> random;
    return random;
}

} // namespace

void TMessagingView::SetSchedulingForTests(TMessagingTimerFactory ATimers,
                                           std::function<int(int)> ARandom)
{
    MessagingViewTimers() = std::move(ATimers);
    MessagingViewRandom() = std::move(ARandom);
}

TMessagingView::~TMessagingView()
{
    FScheduler.reset();
    delete FProcessingNotifyItem;
    delete FSuccessResultNotifyItem;
    delete FFailResultNotifyItem;
}

void TMessagingView::FirstTimer()
{
    TView::FirstTimer();
    TMessagingTasksTable *tasks = TasksTable();
    TMessagingSenderProcessor *processor = MessagingProcessor();
    if (!tasks || !processor || !tasks->Active() || !tasks->UserHasWriteAccess() || FScheduler)
        return;
    TNotifyItems *items = Container() ? Container()->NotifyItems() : nullptr;
    if (items) {
        FProcessingNotifyItem = items->Add();
        FProcessingNotifyItem->SetVisible(false);
        FProcessingNotifyItem->SetImageIndex(tasks->ImageIndex());
        FProcessingNotifyItem->SetHint(QStringLiteral("Выполняется отправка..."));
        FProcessingNotifyItem->SetOnExecute([this](TNotifyItem *) {
            try {
                ShowProcessingTasks();
            } catch (...) {
                ApplicationHandleException();
            }
        });
        FSuccessResultNotifyItem = items->Add();
        FSuccessResultNotifyItem->SetVisible(false);
        FSuccessResultNotifyItem->SetImageIndex(
            ImageIndexWithOver16(tasks->ImageIndex(), kMessagingSuccessOverlay, locTopLeft));
        FSuccessResultNotifyItem->SetHint(QStringLiteral("Успешно отправлено"));
        FFailResultNotifyItem = items->Add();
        FFailResultNotifyItem->SetVisible(false);
        FFailResultNotifyItem->SetImageIndex(
            ImageIndexWithOver16(tasks->ImageIndex(), kMessagingFailOverlay, locTopLeft));
        FFailResultNotifyItem->SetHint(QStringLiteral("Есть неуспешные отправки"));
    }
    TMessagingSchedulerItems shown;
    shown.Processing = [this](bool AVisible, int ACount) {
        if (!FProcessingNotifyItem)
            return;
        if (AVisible)
            FProcessingNotifyItem->SetCount(ACount);
        FProcessingNotifyItem->SetVisible(AVisible);
    };
    shown.Success = [this](bool AVisible) {
        if (FSuccessResultNotifyItem)
            FSuccessResultNotifyItem->SetVisible(AVisible);
    };
    shown.Fail = [this](bool AVisible) {
        if (FFailResultNotifyItem)
            FFailResultNotifyItem->SetVisible(AVisible);
    };
    FScheduler = std::make_unique<TMessagingScheduler>(
        processor, tasks, [this] { return SendInterval(); }, std::move(shown),
        MessagingViewTimers(), MessagingViewRandom(), [] { ApplicationHandleException(); });
    FScheduler->Start();
}

void TMessagingView::ShowProcessingTasks()
{
    TMessagingTasksTable *tasks = TasksTable();
    if (TMainForm *main = MainForm(); main && tasks)
        main->ShowTableFiltered(tasks, tasks->ProcessingTasks());
}

void TMessagingView::SendAgainFor(const TID &ATask)
{
    if (ShowMessageBox(QStringLiteral("Действительно выполнить отправку еще раз?"),
                       LoadLocalizedString(sMessagingConfirmation),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    MessagingSendAgain(TasksTable(), ATask);
}

#pragma once
// The communication-history panel of the person card and the order dialog:
// every call, SMS and e-mail of the persons, numbers and addresses it is
// given, in one read-only grid, with the commands to send a message or an
// e-mail to them. It follows the calls and the messaging tables only while
// its tab shows; a burst of changes costs one refill, 55 ms after the first.
//
//   panel->Initialize();
//   panel->OnGetSendingParams = [](QObject *, TTriggerEventParams &AParams) { ... };
//   panel->ShowValues(ClientsTable, {client}, {}, {});
//   panel->SetFormShowing(true);   // the tab shows
#include "base/knots/cuNode.h"
#include "base/values/cuID.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class TGridSubForm;
class TMessagingWaveFormTable;
class TTlmTable;
class TTriggerEventParams;

using TMessagingWaveGetSendingParamsEvent =
    std::function<void(QObject *ASender, TTriggerEventParams &AParams)>;

class TMessagingWaveSubForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMessagingWaveSubForm(QWidget *AParent = nullptr);
    // Switches itself off first.
    ~TMessagingWaveSubForm() override;

    // The table, the grid and the send commands (each when its tasks table
    // is active and writable).
    void Initialize();
    // Keeps copies; refills at once while showing.
    void ShowValues(TTlmTable *APersonsTable, const TIDs &APersons, const QStringList &APhones,
                    const QStringList &AEmails);
    void SetFormShowing(bool AValue);
    bool FormShowing() const { return FFormShowing; }
    void Fill();
    int FillCount() const { return FFillCount; }

    // "Отправить сообщение" and "Отправить e-mail".
    void SendClick(bool AEmail);
    // The call, SMS or e-mail dialog of the current row.
    void OpenCurrentSource();

    // The source tables the panel follows, those active and readable of
    // the calls, the SMS tasks and the e-mail tasks; a tab of the panel
    // shows only when there is one.
    static QList<TTlmTable *> SourceTables();

    TMessagingWaveFormTable *Table() const { return FTable.get(); }
    TGridSubForm *GridSubForm() const { return FGridSubForm; }
    TMessagingWaveGetSendingParamsEvent OnGetSendingParams;

private:
    void TableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1, NativeInt AParam2);
    void DelayedFill(QObject *ASender);

    bool FFormShowing = false;
    std::unique_ptr<TMessagingWaveFormTable> FTable;
    TGridSubForm *FGridSubForm = nullptr;
    TTlmTable *FPersonsTable = nullptr;
    TIDs FPersons;
    QStringList FPhones;
    QStringList FEmails;
    std::vector<TItfListening> FFollowed;
    int FFillCount = 0;
};

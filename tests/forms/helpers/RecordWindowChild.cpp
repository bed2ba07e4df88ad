// A workstation of the record windows' test: the shared-database
// workstation (tests/sync/helpers/SharedStation.h, its commands) with the
// program's windows registered, and these commands more:
//
//   open <client>          opens the order dialog of the client's order, as
//                          the orders section opens it (one window at a time)
//   note <text>            types the order's comment in the open dialog
//   key <text>             gives the order the number <text> in the dialog
//   answer keep|overwrite  how the question of a save conflict is answered
//                          (keep until told otherwise)
//   save                   the dialog's save (OK without closing): "asked
//                          <fields>|<who and when>" when the question came,
//                          "aborted" when nothing was saved
//   value <client> <field> "value <text>": the order's stored value
//   wait <client> <field> <text>
//                          runs until the order's stored value is <text>
//
// Usage: tellomar_record_window_child <work folder> <machine identifier>
#include "../../sync/helpers/SharedStation.h"

#include "engine/services/unRecordSaveConflict.h"
#include "forms/edit/unEditForm.h"
#include "forms/orders/unOrderForm.h"
#include "unProgramParts.h"

#include <QPointer>

namespace
{

class RecordWindowStation : public Station, public TRecordSaveConflictQuestion
{
public:
    RecordWindowStation(const QString &AWorkPath, const QString &AMachine)
        : Station(AWorkPath, AMachine)
    {
        RegisterProgramParts();
        SetRecordSaveConflictQuestion(this);
    }
    ~RecordWindowStation() override
    {
        SetRecordSaveConflictQuestion(nullptr);
        CloseDialog();
    }

    TRecordSaveConflictAnswer Ask(const TRecordSaveConflict &AConflict) override
    {
        StationSay(QStringLiteral("asked ") + AConflict.Fields.join(u',') + u'|' +
                   QString(AConflict.ChangedBy).replace(u'\n', u' '));
        return FOverwrite ? TRecordSaveConflictAnswer::Overwrite
                          : TRecordSaveConflictAnswer::KeepTheirs;
    }

protected:
    bool RunMore(const QString &ACommand, const QStringList &AWords, const QString &ARest) override
    {
        if (ACommand == QLatin1String("open"))
            Open(ARest);
        else if (ACommand == QLatin1String("note"))
            TypeInto(Orders()->Notes(), ARest);
        else if (ACommand == QLatin1String("key"))
            Dialog()->Model().Key = ARest;
        else if (ACommand == QLatin1String("answer") && AWords.size() == 2)
            FOverwrite = AWords[1] == QLatin1String("overwrite");
        else if (ACommand == QLatin1String("save"))
            Save();
        else if (ACommand == QLatin1String("value") && AWords.size() == 3)
            StationSay(QStringLiteral("value ") + StoredValue(AWords[1], AWords[2]));
        else if (ACommand == QLatin1String("wait") && AWords.size() >= 4)
            Wait(AWords[1], AWords[2], ARest.section(u' ', 2));
        else
            return false;
        return true;
    }

private:
    TOrderForm *Dialog() const
    {
        if (!FDialog || !FDialog->EditForm())
            throw Exception(QStringLiteral("no order dialog"));
        return FDialog;
    }
    void CloseDialog()
    {
        if (FDialog && FDialog->EditForm())
            FDialog->EditForm()->ForceClose();
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        FDialog = nullptr;
    }
    static QList<TOrderForm *> OpenDialogs()
    {
        QList<TOrderForm *> forms;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TOrderEditForm *>(widget))
                if (auto *form = qobject_cast<TOrderForm *>(window->SatelliteForm()))
                    forms << form;
        return forms;
    }
    // The client's order.
    static TID OrderOf(const QString &AClient)
    {
        const TID client = ClientID(AClient);
        TID order;
        TTableReadLock lock(Orders());
        Orders()->ForEachRead(
            [&] {
                if (order.isEmpty() && Orders()->Clients()->Value().contains(client))
                    order = Orders()->Cur();
            },
            {});
        if (order.isEmpty())
            throw Exception(QStringLiteral("no order of ") + AClient);
        return order;
    }
    void Open(const QString &AClient)
    {
        CloseDialog();
        const QList<TOrderForm *> before = OpenDialogs();
        TEditFormParams params(Orders(), OrderOf(AClient));
        OrderFormExecuteEdit(params);
        for (TOrderForm *form : OpenDialogs())
            if (!before.contains(form))
                FDialog = form;
        Dialog();
    }
    // As the user types into the field's control.
    void TypeInto(TTlmField *AField, const QString &AText)
    {
        TBind *bind = Dialog()->EditForm()->Binds()->FindByField(AField);
        if (!bind)
            throw Exception(QStringLiteral("no control of ") + AField->FieldName());
        bind->SetAsVariant(TVariant(AText));
        bind->MarkChanged();
        Dialog()->EditForm()->SetChanged();
    }
    void Save()
    {
        try {
            Dialog()->EditForm()->ApplyValues();
        } catch (const EAbort &) {
            StationSay(QStringLiteral("aborted"));
        }
    }
    static QString StoredValue(const QString &AClient, const QString &AField)
    {
        const TID order = OrderOf(AClient);
        TTableReadLock lock(Orders());
        TTlmField *field = Orders()->FieldByName(AField);
        if (!field || !Orders()->Locate(order))
            throw Exception(QStringLiteral("no field ") + AField);
        return field->IsNull() ? QStringLiteral("-") : field->AsVariant().ToText();
    }
    void Wait(const QString &AClient, const QString &AField, const QString &AValue)
    {
        if (!PumpUntil([&] { return StoredValue(AClient, AField) == AValue; }))
            throw Exception(QStringLiteral("still ") + StoredValue(AClient, AField));
    }

    QPointer<TOrderForm> FDialog;
    bool FOverwrite = false;
};

} // namespace

int main(int argc, char **argv)
{
    return RunStationProgram<RecordWindowStation>(argc, argv);
}

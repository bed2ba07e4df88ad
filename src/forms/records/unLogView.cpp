/*
 * Adds the action log to the program's views and its rights to the access items. FillAccessItems
 * and CreateNodes both get the log from LogViewTable and stop after the base class's part when
 * there is none. The two item names defined below tie them together: one method offers them as
 * rights, the other checks the same names before adding the undo command. That command passes the
 * core of the grid it was called from to LogViewUndoSelected.
 */
#include "forms/records/unLogView.h"

#include "base/values/cuLocalization.h"
#include "controls/widgets/baPlatform.h"
#include "engine/services/unLogTable.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/records/unLogItemForm.h"
#include "model/rights/unAccessItems.h"
#include "model/rights/unUsersTable.h"

namespace
{

constexpr int LogViewOrder = 4200;
constexpr int LogViewUndoImage = 51;
constexpr TLocalizedString sLogViewUndo{u"Undo", u"&Отменить"};
constexpr TLocalizedString sLogViewUndoHint{u"Undo selected actions...",
                                            u"Отменить выбранные действия..."};
constexpr TLocalizedString sLogViewUndoOwn{u"Undo own actions", u"Отмена собственных действий"};
constexpr TLocalizedString sLogViewUndoOther{u"Undo other user actions",
                                             u"Отмена действий других пользователей"};
const QString LogViewUndoOwnItem = QStringLiteral("All.UndoOwn");
const QString LogViewUndoOtherItem = QStringLiteral("All.UndoOther");

TLogTable *LogViewTable()
{
    // A table of another type and an inactive log both give nullptr, so callers need a single
    // check.
    auto *log = dynamic_cast<TLogTable *>(LogTable);
    return log && log->Active() ? log : nullptr;
}

} // namespace

void TLogView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    TLogTable *log = LogViewTable();
    if (!log)
        return;
    // The log is only read; its undo rights are features under it.
    TAccessItem *users = UsersTable ? AItems.Find(UsersTable->TableUserAccessItemName()) : nullptr;
    TAccessItem *item = AItems.AddReadFeature(log->TableUserAccessItemName(), log->TableCaption(),
                                              log->ImageIndex());
    if (users)
        item->SetOwner(users);
    // The list in braces is evaluated left to right, so the right for own actions is added before
    // the one for other users' actions.
    for (TAccessItem *feature :
         {AItems.AddWriteFeature(LogViewUndoOwnItem, LoadLocalizedString(sLogViewUndoOwn),
                                 LogViewUndoImage),
          AItems.AddWriteFeature(LogViewUndoOtherItem, LoadLocalizedString(sLogViewUndoOther),
                                 LogViewUndoImage)})
        feature->SetOwner(item);
}

void TLogView::CreateNodes()
{
    TView::CreateNodes();
    TLogTable *log = LogViewTable();
    if (!log)
        return;
    log->SetEditFormExecute(&LogItemFormExecuteEdit);
    // Next to the users: in their cell after them, with its node after theirs.
    TViewItem *users = UsersTable ? Container()->FindItem(UsersTable) : nullptr;
    TViewCell *cell = users ? users->Cell() : Container()->AdminCell();
    // Null when there is no users item or nothing follows it. The static_cast relies on the
    // siblings of a view item being view items too.
    TViewItem *before =
        users && users->NextSibling() ? static_cast<TViewItem *>(users->NextSibling()) : nullptr;
    TViewItem *item = cell->Add(log, {}, {}, before);
    ITlmUserSession *session = TableUserSession();
    // Without a session the log is read-only as well, while the undo command below is added in
    // that case.
    if (!session || !session->GodMode())
        item->SetReadOnly();
    TViewNode *usersNode = nullptr;
    // Steps through the nodes until the users' node is found, the nodes run out or the walk has
    // left the container's tree. Nodes that aren't view nodes fail the cast and are passed over.
    for (TNode *n = Container()->Nodes()->FirstSub(); n && !usersNode;
         n = Container()->Nodes()->IsOwnerOf(n) ? n->NextAbsolute() : nullptr)
        if (auto *node = dynamic_cast<TViewNode *>(n); node && users && node->Item() == users)
            usersNode = node;
    AddNode(item, usersNode ? dynamic_cast<TViewNode *>(usersNode->Owner()) : nullptr,
            usersNode ? dynamic_cast<TViewNode *>(usersNode->NextSibling()) : nullptr);
    // Either right is enough for the command to appear; whether an entry is one's own or another
    // user's isn't examined here.
    if (!session || session->HasWriteAccessItem(LogViewUndoOwnItem) ||
        session->HasWriteAccessItem(LogViewUndoOtherItem))
        item->AddCommand(LoadLocalizedString(sLogViewUndo), LoadLocalizedString(sLogViewUndoHint),
                         LogViewUndoImage,
                         [](QObject *ASender) {
                             if (TGridSubForm *grid = GridSubFormFromSender(ASender))
                                 LogViewUndoSelected(grid->Core());
                         },
                         cpAfterMore, coNeedAnySelected);
}

void TLogView::FirstTimer()
{
    TView::FirstTimer();
    ReadTableFilesAhead(LogViewTable());
}

void LogViewUndoSelected(TGridCore &AGrid)
{
    // A grid that shows some other table is left alone.
    auto *log = dynamic_cast<TLogTable *>(AGrid.Table());
    if (!log)
        return;
    try {
        log->UndoActions(AGrid.SelectedIDs());
    } catch (...) {
        ApplicationHandleException();
    }
}

void RegisterLogView()
{
    RegisterView(LogViewOrder, ViewClassOf<TLogView>());
}

#pragma once
// The grid's further commands ("Дополнительно" of the "more" menu, the
// archive commands) and the hooks of its column header menu, installed into
// every grid at start:
//
//   RegisterGridMoreCommands();   // once, from RegisterGridForms()
//
// Chat, files and trigger events wait for their units: "Отправить в чат"
// shows once EditFormHooks().SendToChat is filled, "Вызвать событие..." once
// EditFormHooks().EventPicker is, "Файлы" once GridMoreHooks().FilesSheet is.
#include "base/values/cuID.h"

#include <QString>

#include <functional>

class TGridCore;

// What the commands ask and tell, replaceable in tests: the archive
// direction (ToArchiveFormExecute) and the balloon message (MessageBoxHint).
struct TGridMoreCommandsUI {
    std::function<bool(const QString &ACaption, bool &AToArchive)> AskToArchive;
    std::function<void(const QString &AText)> Hint;
};
TGridMoreCommandsUI &GridMoreCommandsUI();

// The bodies, as the grid runs them.
void GridSendToChatCommand(TGridCore &AGrid);
void GridFilesCommand(TGridCore &AGrid);
void GridCallTriggerCommand(TGridCore &AGrid);
void GridArchiveCommand(TGridCore &AGrid);
// "Отмечено записей: " and the count grouped by thousands.
QString GridArchiveMarkedText(int ACount);

void RegisterGridMoreCommands();

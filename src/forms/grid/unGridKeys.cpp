// The grid's Ctrl shortcuts.
#include "forms/grid/unGridKeys.h"

#include "forms/grid/unGridCore.h"

TGridShortcut GridShortcut(int AKey, Qt::KeyboardModifiers AModifiers, bool AHideMoreCommands)
{
    TGridShortcut result;
    // Other modifier bits, such as the keypad's, are masked out so that they do not block a
    // shortcut.
    const Qt::KeyboardModifiers mods =
        AModifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    // An exact comparison, so Ctrl+Shift+N leaves both members at -1.
    if (mods != Qt::ControlModifier)
        return result;
    switch (AKey) {
    case Qt::Key_N: result.Action = gaAdd; break;
    case Qt::Key_E: result.Action = gaEditing; break;
    case Qt::Key_M: result.Action = gaShowMinorFields; break;
    case Qt::Key_A: result.Action = gaSelectAll; break;
    // With the commands hidden the result equals that of a key not taken, so the caller cannot
    // tell the two apart.
    case Qt::Key_D: result.Action = AHideMoreCommands ? -1 : gaDelete; break;
    case Qt::Key_U: result.Action = AHideMoreCommands ? -1 : gaAddCopy; break;
    case Qt::Key_P: result.Action = AHideMoreCommands ? -1 : gaPrint; break;
    case Qt::Key_Q: result.Action = AHideMoreCommands ? -1 : gaSendToChat; break;
    // Positions count from 0 and are not checked here against the commands the bar has.
    case Qt::Key_G: result.BarCommand = 0; break;
    case Qt::Key_H: result.BarCommand = 1; break;
    case Qt::Key_J: result.BarCommand = 2; break;
    case Qt::Key_K: result.BarCommand = 3; break;
    case Qt::Key_L: result.BarCommand = 4; break;
    default: break;
    }
    return result;
}

#pragma once
// The chessboard's printouts in its "more" menu: the client cards, the orders
// list, form 1-KSR and one item per template of the group "Matrix" (the day
// summary), each asking for its date or period first.

// Fills the print commands' bodies and the menu hook; once.
void InstallChessboardPrintCommands();

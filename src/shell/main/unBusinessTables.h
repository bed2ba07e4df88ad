#pragma once
// Every business table of the program, registered once at start before the
// main window: each unit's Register…() in the order in which their tables
// refer to each other (the settings and the tuned tables first, then rooms,
// tariffs, orders, the cash box and its neighbours, users, persons and the
// units above them). A database opened afterwards creates all of them.
void RegisterBusinessTables();

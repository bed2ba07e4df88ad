#pragma once
// Registers the tables, modules and events of both messaging channels.
void RegisterMessagingTables();

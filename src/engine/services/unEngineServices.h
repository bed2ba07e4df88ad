#pragma once
// The start-up registration of the engine's services: the marks-table class,
// the action log (its table, entry writer and transaction-saved handler) and
// the progress window's ping for long table walks. Trigger events need no
// call: the registry hooks the tables in when it is made. Start-up calls it
// once, before the business units register their tables.
void RegisterEngineServices();

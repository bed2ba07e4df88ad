#pragma once
// The action log's handlers for the length of one test. The database's writer
// of user actions and its handler of saved transactions are process-wide: a
// test that installs them takes them away again, so that the tests after it in
// the same program write no log entries they do not expect.
#include "engine/services/unLogTable.h"
#include "engine/storage/unTlmDataBase.h"

class LogHandlersScope
{
public:
    LogHandlersScope() { InstallLogTableHandlers(); }
    ~LogHandlersScope()
    {
        TTlmDataBase::SetUserActionWriter({});
        TTlmDataBase::SetTransactionSavedHandler({});
    }
    LogHandlersScope(const LogHandlersScope &) = delete;
    LogHandlersScope &operator=(const LogHandlersScope &) = delete;
};

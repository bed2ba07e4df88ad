#pragma once
// A running global data module over a temporary work folder, with the run's
// session, clock and display style put back afterwards.
#include "TestFolder.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "shell/unGlobal.h"

#include <memory>

class GlobalFixture
{
public:
    GlobalFixture()
        : m_style(GlobalSettings().Style),
          m_global(std::make_unique<TGlobal>(TCommandLine({"WorkPath=" + m_folder.path()})))
    {
    }
    ~GlobalFixture()
    {
        m_global.reset();
        GlobalSettings().Style = m_style;
        ApplicationSession()->SetMachineID({});
        TDateTimeObject::Instance().SetInaccuracy(0);
    }
    TGlobal &global() { return *m_global; }
    const TestFolder &folder() const { return m_folder; }

private:
    TestFolder m_folder;
    int m_style;
    std::unique_ptr<TGlobal> m_global;
};

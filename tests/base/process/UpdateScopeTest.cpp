// The BeginUpdate/EndUpdate bracket held for a scope: the end runs on every
// way out, an error on the way out never ends the program, and the end's own
// failure passes on only when nothing else is under way.
#include "base/process/cuUpdateScope.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{

struct UsLocked {
    int Count = 0;
    int Ends = 0;
    bool EndFails = false;
    void BeginUpdate() { ++Count; }
    void EndUpdate()
    {
        --Count;
        ++Ends;
        if (EndFails)
            throw std::runtime_error("end");
    }
};

TEST(UpdateScope, EndsOnEveryWayOut)
{
    const struct {
        const char *Name;
        bool Throws;       // the bracketed work fails
        bool EndFails;     // the end itself fails
        const char *Passes; // what reaches the caller: "" for nothing
    } cases[] = {
        {"plain", false, false, ""},
        {"work fails", true, false, "work"},
        {"end fails", false, true, "end"},
        {"both fail: the work's error passes", true, true, "work"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        UsLocked locked;
        locked.EndFails = c.EndFails;
        std::string passed;
        try {
            const TUpdateScope update(locked);
            const TUpdateScope inner(&locked);
            EXPECT_EQ(locked.Count, 2);
            if (c.Throws)
                throw std::runtime_error("work");
        } catch (const std::runtime_error &E) {
            passed = E.what();
        }
        EXPECT_EQ(passed, c.Passes);
        EXPECT_EQ(locked.Count, 0) << "never left locked";
        EXPECT_EQ(locked.Ends, 2);
    }
    // A null object brackets nothing.
    const TUpdateScope<UsLocked> none(static_cast<UsLocked *>(nullptr));
}

} // namespace

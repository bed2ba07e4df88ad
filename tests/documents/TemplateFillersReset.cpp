// The test databases of this program free their tables without the database
// object's clearing of the template groups: before every test the groups
// drop the fillers of tables that are gone, so that no group fills its
// macros from a freed table.
#include "engine/tables/unTemplates.h"

#include <gtest/gtest.h>

namespace
{

class TemplateFillersReset : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo &) override
    {
        TTemplates &templates = Templates();
        for (int g = 0; g < templates.GroupCount(); ++g)
            templates.Groups(g)->ClearMacrosFillers();
    }
};

[[maybe_unused]] const bool TemplateFillersResetInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TemplateFillersReset);
    return true;
}();

} // namespace

// Whether the goods' rules have fields of their own (the section "Услуги и
// товары" shows their list then) is read from the fields the table made with
// it: the answer is the one a walk over every field gives, and asking leaves
// the fields copied in from the referenced tables unmade.
#include "MainFormFixture.h"
#include "backoffice/services/unServicesView.h"
#include "engine/fields/unTlmField.h"
#include "engine/storage/unTlmDataBase.h"
#include "model/settings/unModuleDescriptors.h"
#include "orders/tables/unServicesTables.h"
#include "shell/main/unMainForm.h"

#include <gtest/gtest.h>

namespace
{

class ServiceRulesFields : public ::testing::Test, public MainFormFixture
{
protected:
    ~ServiceRulesFields() override { TTlmCustomTable::SetInvitedFieldsOnDemand(true); }
};

// The rules' fields between the good and the notes not named after the good,
// every field made.
int SrfOwnFieldsOfAll(TServiceRulesTable *ARules)
{
    int own = 0;
    bool inside = false;
    for (int i = 0; i < ARules->FieldCount(); ++i) {
        TTlmField *field = ARules->Fields(i);
        if (field == ARules->Notes())
            break;
        if (inside && !field->FieldName().startsWith(QStringLiteral("Service")))
            ++own;
        inside = inside || field == ARules->Service();
    }
    return own;
}

} // namespace

TEST_F(ServiceRulesFields, TheAnswerIsTheWalkOverAllFieldsAndMakesNoCopiedInField)
{
    int answers[2] = {-1, -1};
    for (bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "with the tables");
        TTlmCustomTable::SetInvitedFieldsOnDemand(onDemand);
        TMainForm window;
        LogIn(window, onDemand ? QStringLiteral("RulesL") : QStringLiteral("RulesE"), {1000, 700});
        ASSERT_EQ(window.AppMode(), amWorking);
        TTlmDataBase *db = window.DataBase();
        TIntegerDynArray modules = db->EnabledModules();
        for (int module : {ModuleServices, ModuleDepot})
            if (!modules.contains(module))
                modules << module;
        db->SetEnabledModules(modules);
        auto *rules = dynamic_cast<TServiceRulesTable *>(
            db->TableByName(QStringLiteral("ServiceRules"), false));
        ASSERT_NE(rules, nullptr);
        ASSERT_NE(rules->Service(), nullptr);
        ASSERT_NE(rules->Notes(), nullptr);
        // Made with the tables, nothing is left to make; on demand, what the
        // opening left unmade stays so.
        const bool pending = rules->InvitedFieldsPending();
        if (!onDemand) {
            EXPECT_FALSE(pending);
        }
        answers[onDemand] = ServiceRulesHaveOwnFields(rules);
        EXPECT_EQ(rules->InvitedFieldsPending(), pending);
        EXPECT_EQ(answers[onDemand], SrfOwnFieldsOfAll(rules) > 0);
        window.close();
    }
    EXPECT_EQ(answers[0], answers[1]);
}

#pragma once
// The administration section: the views that put the database settings,
// the module list, the organisation's requisites and the self-check into the
// administration cell of the start page, and the plan progress of the
// session's employee that the status bar shows.
//
//   RegisterGenViews();   // once, at start
#include "shell/unViews.h"

#include <functional>

// The parts of other units the section offers; an item stays away while its
// part is missing.
struct TGenViewHooks {
    // The requisites of the own organisation in the person card ("Реквизиты",
    // offered while the own-companies module is off).
    std::function<void()> Requisites;
};
TGenViewHooks &GenViewHooks();

class TGenView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
    void OftenTimer() override;

    // Works the plan out again when the database changed since the last
    // time (or with AForce); true when a value changed.
    bool UpdatePlanProgress(bool AForce = false);
    double PlanPosition() const { return FPlanPosition; }
    double PlanLimit(int AIndex) const { return FPlanLimits[AIndex]; }

private:
    int FPlanVersion = -1;
    double FPlanPosition = 0;
    double FPlanLimits[3] = {0, 0, 0};
};

class TSelfCheckView : public TView
{
public:
    void CreateNodes() override;
};

// "Модули": the module check list on the stored set; a changed set is
// stored (without an action log entry) and the restart is offered.
void GenModulesExecute();
// "Безопасность и стабильность": the self-check sheet in a new tab.
void SelfCheckExecute();

// The views (orders 0 and 1,000,000) and the status bar's plan source.
void RegisterGenViews();

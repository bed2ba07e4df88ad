#pragma once
// Advertising campaigns: a tree of campaigns with validity periods. Their
// costs are the expenses attached to a campaign (AdvCampExpenses); with the
// agents module a campaign can be the agent of an order.
#include "engine/tables/unTlmTable.h"

class TAdvertisingCampaignsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TAdvertisingCampaignsTable"); }

    TTlmRefField *ParentAdvertisingCampaign() const { return FParent; }
    TTlmRefField *RootAdvertisingCampaign() const { return FRoot; }
    // The top campaign above the current one: the last parent met going up,
    // stopping at the first one met twice or at one that is missing; the
    // campaign itself when it has no parent.
    TID CurrentRootCampaign();

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmRefField *FParent = nullptr;
    TTlmRefField *FRoot = nullptr;
};

extern TTlmTable *AdvertisingCampaignsTable;
// Registers "AdvertisingCampaigns", the campaign expenses and module 590
// (once).
void RegisterAdvertisingCampaignsTables();

#pragma once
// The buildings in the rooms section: the Buildings table beside the room
// categories, under the rooms in the section tree.
#include "shell/unViews.h"

class TFilialsView : public TView
{
public:
    void CreateNodes() override;
};

// The section-tree node that shows the item, or nullptr.
TViewNode *FindViewNodeOfItem(TViewsContainer *AContainer, TViewItem *AItem);

// Registers the view (right after the orders view).
void RegisterFilialsView();

/*
 * Decides, from lists of identifiers alone and without touching a grid, which rows are selected,
 * focused and on top after a rebuild, trying new rows, kept rows and neighbours in turn.
 */
#include "forms/records/unTunedFieldsFormRules.h"

TTunedFieldsReselection TunedFieldsReselect(const TTunedFieldsGridState &ABefore,
                                            const TIDs &AAfter)
{
    TTunedFieldsReselection result;
    if (AAfter.contains(ABefore.Top))
        result.Top = ABefore.Top;
    for (const TID &id : AAfter)
        if (!ABefore.AllIDs.contains(id))
            result.Selected << id;
    if (!result.Selected.isEmpty()) {
        result.Focused = result.Selected.first();
        return result;
    }
    for (const TID &id : ABefore.Selected)
        if (AAfter.contains(id))
            result.Selected << id;
    if (!result.Selected.isEmpty()) {
        result.Focused =
            result.Selected.contains(ABefore.Focused) ? ABefore.Focused : result.Selected.first();
        return result;
    }
    // Leaves before last() is called on an empty list. For example, with rows A, B, C and only B
    // selected and focused, losing B moves the focus to C; losing B and C moves it to A.
    if (AAfter.isEmpty())
        return result;
    if (!ABefore.FocusedNext.isEmpty() && AAfter.contains(ABefore.FocusedNext))
        result.Focused = ABefore.FocusedNext;
    else if (!ABefore.FocusedPrevious.isEmpty() && AAfter.contains(ABefore.FocusedPrevious))
        result.Focused = ABefore.FocusedPrevious;
    else
        result.Focused = AAfter.last();
    result.Selected = {result.Focused};
    return result;
}

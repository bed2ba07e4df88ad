/*
 * Runs the booking and hooks registrations once; a static flag makes later calls return early.
 */
#include "forms/channels/unChannelForms.h"

#include "forms/channels/unWebBookingView.h"
#include "forms/channels/unWebHooksView.h"

void RegisterChannelForms()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterWebBookingViews();
    RegisterWebHooksView();
}

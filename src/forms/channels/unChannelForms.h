#pragma once
// The sections of the web booking and the web hooks with their dialogs.

// Registers the web-booking, online-accounts and web-hooks sections (once).
void RegisterChannelForms();

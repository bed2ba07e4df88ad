#pragma once
// The C side of the plug-in objects: the function table plug-ins receive
// (TlmApi of include/TellomarPlugin.h). Each function catches whatever the
// object raised and keeps its text as the thread's last error, so nothing is
// ever thrown into a plug-in.
#include "TellomarPlugin.h"

#include "base/formulas/cuVariant.h"

class TPluginTlmApp;

// The one function table of the run.
const TlmApi *PluginApi();
// The application object as plug-ins hold it.
TlmApp *PluginAppHandle();

// A plug-in's value as ours: arrays of texts become text arrays; raises
// "Unsupported value" for other arrays and unknown types. A null pointer is
// null.
TVariant PluginValueToVariant(const TlmValue *AValue);
// Ours as a plug-in's value, with new texts (FreeValue gives them back).
void VariantToPluginValue(const TVariant &AValue, TlmValue &AResult);
// A text the program made for a plug-in (FreeText gives it back).
char *NewPluginText(const QString &AText);

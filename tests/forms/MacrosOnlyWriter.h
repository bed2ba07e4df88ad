#pragma once
// A writer without a document: it only keeps its macros, the set a document
// would be filled from.
#include "documents/unOfficeWriter.h"

class MacrosOnlyWriter : public TOfficeWriter
{
public:
    bool MacroExists(const QString &) override { return false; }
    TMacrosTarget Target() override { return mtWord; }
    void ReplacePicture(const QString &, const QString &) override {}
    void FillRows(TMacro *, TMacroRows *, const QStringList &) override {}
    void ReplaceText(const QString &, const QString &) override {}
    bool GoToMacro(const QString &, TOfficeWriterTextFormatting *) override { return false; }
};

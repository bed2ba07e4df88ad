#pragma once
// The question of the grid's "Архив...": whether the records shown in the
// grid are to be marked for the archive or taken out of it. The marks take
// effect at the next compaction of the database and a restart.
//
//   bool toArchive = true;
//   if (ToArchiveFormExecute(u"Архив"_s, toArchive))
//       grid.MarkShownRecordsToArchive(toArchive);
#include "controls/layout/baWrappedForm.h"

class TRadioButtonWrap;

class TToArchiveForm : public TWrappedForm
{
public:
    explicit TToArchiveForm(const QString &ACaption);
    TRadioButtonWrap *ToArchive() const { return FRb1; }
    TRadioButtonWrap *FromArchive() const { return FRb2; }

private:
    TRadioButtonWrap *FRb1 = nullptr;
    TRadioButtonWrap *FRb2 = nullptr;
};

// On OK: true, with AToArchive telling the chosen direction.
bool ToArchiveFormExecute(const QString &ACaption, bool &AToArchive);

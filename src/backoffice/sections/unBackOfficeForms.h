#pragma once
// What the back-office dialogs and sections share: the validity tab, the
// print button of a record's templates, and the place of the office
// sections' nodes in the section tree. (The marks beside the notes are
// AddMarksAndNotesRows of the binds.)
#include "forms/edit/unEditForm.h"

class QPushButton;
class TView;
class TViewItem;
class TViewNode;
class TWrapperDB;

// The last tab, an image without caption: the validity from and to on one
// line (nothing when the table keeps no validity).
void AddValidityTab(TEditForm *AForm, TTlmTable *ATable);
// "Печать" with the user's templates of the table's template group as its
// menu: the record is stored first (a new one after a question), then
// printed into the chosen template.
QPushButton *AddTemplatePrintButton(TEditForm *AForm, TWrapperDB *AWrapper);
// A new node placed before the node "БСО", else "Уборка", else "Номера", else
// last.
TViewNode *AddNodeBeforeOfficeNodes(TView *AView, TViewItem *AItem);

// Builds a dialog of the class for the table; one that fails is freed.
template <class TForm> TForm *BuildEditForm(TTlmTable *ATable)
{
    auto *form = new TForm();
    try {
        form->Build(ATable);
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

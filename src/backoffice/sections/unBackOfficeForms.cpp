/*
 * Adds shared parts to a dialog or section tree that the caller already holds: a tab, a print
 * button with its menu, and a node. The functions keep no state of their own between calls. The
 * print menu does its work later, when the user opens it, and holds a bare pointer to the form, so
 * the form must live as long as the button.
 */
#include "backoffice/sections/unBackOfficeForms.h"

#include "base/process/cuLayerImageIndexes.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/tables/unTemplates.h"
#include "forms/print/unPrintByTemplate.h"
#include "shell/unViews.h"

#include <QMenu>
#include <QPushButton>

namespace
{

constexpr int kBofValidityImage = 169;

} // namespace

void AddValidityTab(TEditForm *AForm, TTlmTable *ATable)
{
    if (!ATable->ActualFrom())
        return;
    TWrapperDB *validity =
        AForm->AddWrapper(QStringLiteral("Срок действия"), StyleDependentImageIndex(kBofValidityImage), 0, true)->Wrapper;
    AddField(validity, ATable->ActualFrom());
    AddField(validity, ATable->ActualTo(), woContinuesRow);
}

QPushButton *AddTemplatePrintButton(TEditForm *AForm, TWrapperDB *AWrapper)
{
    auto *button = new QPushButton(QStringLiteral("Печать"), AWrapper->GetParentControl());
    button->setObjectName(QStringLiteral("btPrint"));
    auto *menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("pmPrint"));
    // Listed when the menu opens, so that a template just added shows.
    QObject::connect(menu, &QMenu::aboutToShow, button, [AForm, menu] {
        // The same menu object is refilled at each opening; without the clearing its entries would
        // pile up.
        menu->clear();
        TTlmTable *table = AForm->Table();
        TTemplateGroup *group = Templates().NeedGroup(table->TableTemplateGroupName());
        FillPrintByTemplateMenu(menu, nullptr, group, true, [AForm, group](const QString &AFile) {
            RunHandlingExceptions([AForm, group, AFile] {
                // Storing must come before the ID is read; if the ID is still empty afterwards,
                // nothing is printed.
                AForm->NeedChangesApplied();
                if (!AForm->RecordID().isEmpty())
                    PrintByTemplate(AForm->Table(), {AForm->RecordID()}, group, AFile);
            });
        });
    });
    button->setMenu(menu);
    AWrapper->AddControl(button);
    return button;
}

TViewNode *AddNodeBeforeOfficeNodes(TView *AView, TViewItem *AItem)
{
    TViewNode *before = nullptr;
    // The captions stand in order of preference and the loop stops at the first one found: with
    // "Уборка" and "Номера" both present but no "БСО", the node goes before "Уборка".
    for (const QString &caption :
         {QStringLiteral("БСО"), QStringLiteral("Уборка"), QStringLiteral("Номера")})
        if ((before = AView->Container()->FindNode(caption)))
            break;
    // The owner of the found node becomes the parent, which makes the new node its sibling; an
    // owner that is not a view node gives a null parent.
    return AView->AddNode(AItem, before ? dynamic_cast<TViewNode *>(before->Owner()) : nullptr,
                          before);
}

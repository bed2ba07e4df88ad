#pragma once
// The clients and partners sections of the main window: their grids in the
// section panel with the commands of each, and the rights of each section.
#include "shell/unViews.h"

#include <QByteArray>

class TGridCore;
class TTlmTable;

class TClientsView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

class TPartnersView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

// "Преобразовать в организацию...": asks, then makes every selected person
// of the grid's table a company (companies are left alone), in one update.
void PersonsConvertToCompany(TGridCore &AGrid);
// "Уменьшить размер изображений...": asks for the box, then shrinks every
// selected client's picture that does not fit into it, keeping a JPEG only
// when it is smaller than the stored picture.
void ClientsImageReduceSize(TGridCore &AGrid);
// "Рассчитать статусы заказов": the clients' order figures recomputed, the
// minor columns brought into view.
void ClientsCalcOrderStates(TGridCore &AGrid);

// "Отправить сообщение" (SMS) or "Отправить e-mail": a new task of the
// channel with the grid's selected clients or partners as its recipients,
// after the choice of a template.
void PersonsSendMessage(TGridCore &AGrid, bool AEmail);

// A stored picture fitted into the box as a JPEG; empty when it cannot be
// read, has no frame, already fits, or its JPEG would not be smaller.
QByteArray PersonsReducedImage(const QByteArray &AStored, int AMaxWidth, int AMaxHeight);

// Registers both views (once).
void RegisterPersonsViews();

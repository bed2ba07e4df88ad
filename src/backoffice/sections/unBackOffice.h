#pragma once
// The back-office sections at start: users and rights, services and goods
// with the warehouse and the picker the order dialogs use, tasks, promo
// codes with the order dialog's promo-code question and their processor, the
// QR-code scanner's right, cleaning, agents and campaigns, loyalty cards,
// acts, agreements, strict-report forms and terminal slips.
void RegisterBackOffice();

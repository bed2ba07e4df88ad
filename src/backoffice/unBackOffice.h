#pragma once
// The back-office sections at start: users and rights, services and goods
// with the warehouse and the picker the order dialogs use, tasks, promo
// codes with the order dialog's promo-code question and their processor, and
// the QR-code scanner's right.
void RegisterBackOffice();

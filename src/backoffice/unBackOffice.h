#pragma once
// The back-office sections at start: users and rights, services and goods
// with the warehouse and the picker the order dialogs use, and the QR-code
// scanner's right.
void RegisterBackOffice();

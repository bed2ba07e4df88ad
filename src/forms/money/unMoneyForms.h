#pragma once
// Installs the money windows at start: the order dialog's payment dialog and
// payments tab, the cash count at login and logout, and the sections of the
// cash box and the budget.
//
//   RegisterMoneyForms();   // once, after RegisterOrderForms()
void RegisterMoneyForms();

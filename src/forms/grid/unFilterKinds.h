#pragma once
// The layouts of the column filter pop-up, by the kind of value a column or
// a quick-filter item holds.
enum TFilterKind { fkString, fkBoolean, fkEnum, fkNumber, fkRef, fkDate, fkTime, fkTableName, fkCustom };

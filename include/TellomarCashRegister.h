/*
 * Tellomar fiscal register drivers: the binary interface between the program
 * and a driver library.
 *
 * One library drives one kind of fiscal register. The program loads
 * "libtellomar-kkm<N>.so" from its own folder, N being the register kind
 * chosen on this computer:
 *   0  Shtrih-M registers
 *   1  ATOL registers, driver version 8
 *   2  ATOL registers, driver version 10
 *   3  the virtual register for testing (shipped with the program: it writes
 *      every call and every closed receipt to a text file)
 * A library for a real register wraps its maker's own driver in this
 * interface.
 *
 * The interface is plain C with C linkage and default visibility:
 * - integers are int32_t; Booleans are int32_t, 0 or 1;
 * - money and quantities are doubles in whole currency units;
 * - input texts are zero-terminated UTF-8; an output text is set through a
 *   const char ** to a UTF-8 text the driver owns and keeps valid until its
 *   next call;
 * - a value of a fiscal data tag or a department travels as the tagged struct
 *   TellomarKKMValue, by pointer;
 * - nothing is thrown across the interface: every call records its result,
 *   which GetResult reads. The program asks for it after every call that can
 *   fail; code 0 is success, any other code is an error with its text.
 *
 * The call order of one action of the program: CreateDriver, the stored
 * settings (SetSettings or SetSettingsStr), Connect, the action's calls,
 * Disconnect, FreeDriver; then the library is unloaded. A driver that keeps
 * state across actions (an open shift) keeps it outside the process.
 *
 * Required exports (a library lacking one is refused): CreateDriver,
 * FreeDriver, ShowPropertiesDialog, GetSettings, SetSettings, OpenSession,
 * PrintXReport, PrintZReportAndCloseSession, CheckOpen, CheckClose,
 * CheckCancel, CheckPrint, CheckPrintString, GetResult. The others are
 * optional; the program uses them when they are there, and of the five
 * receipt line functions the richest one exported.
 */
#ifndef TELLOMAR_CASH_REGISTER_H
#define TELLOMAR_CASH_REGISTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TELLOMAR_KKM_EXPORT __attribute__((visibility("default")))

/* The kinds of TellomarKKMValue. */
#define TELLOMAR_KKM_NULL 0
#define TELLOMAR_KKM_INTEGER 1
#define TELLOMAR_KKM_TEXT 2

/* A value without a type of its own: nothing, an integer or a text. */
typedef struct TellomarKKMValue {
    int32_t Kind;     /* TELLOMAR_KKM_NULL, _INTEGER or _TEXT */
    int32_t Integer;  /* with TELLOMAR_KKM_INTEGER */
    const char *Text; /* with TELLOMAR_KKM_TEXT: UTF-8, owned by the caller */
} TellomarKKMValue;

/* Creates the driver; called once after loading. */
TELLOMAR_KKM_EXPORT void CreateDriver(void);
/* Frees the driver; called before unloading (not after a failed
 * CreateDriver). */
TELLOMAR_KKM_EXPORT void FreeDriver(void);
/* Opens and closes the connection to the register (optional). */
TELLOMAR_KKM_EXPORT void Connect(void);
TELLOMAR_KKM_EXPORT void Disconnect(void);
/* The driver's version text shown to the user (optional). */
TELLOMAR_KKM_EXPORT void GetDriverVersion(const char **Version);
/* The driver's own connection settings, asked of the user in whatever way the
 * driver chooses; 1 when confirmed, then the program stores the settings. */
TELLOMAR_KKM_EXPORT int32_t ShowPropertiesDialog(void);
/* The settings of the Shtrih-M kind: port, transfer rate and time-out, as the
 * driver reports them; stored by the program and passed back at the next
 * creation (never when nothing was stored). */
TELLOMAR_KKM_EXPORT void GetSettings(int32_t *ComNumber, int32_t *BaudRate, int32_t *Timeout);
TELLOMAR_KKM_EXPORT void SetSettings(int32_t ComNumber, int32_t BaudRate, int32_t Timeout);
/* The settings text of the ATOL 10 and test kinds, opaque to the program,
 * which stores it and passes it back at the next creation unless it is empty
 * (both optional). */
TELLOMAR_KKM_EXPORT void GetSettingsStr(const char **Settings);
TELLOMAR_KKM_EXPORT void SetSettingsStr(const char *Settings);
/* Registers the cashier set by the tags 1021 (name) and 1203 (taxpayer
 * number) (optional). */
TELLOMAR_KKM_EXPORT void OperatorLogin(void);
/* Opens a shift; prints the X report; prints the Z report and closes the
 * shift. */
TELLOMAR_KKM_EXPORT void OpenSession(void);
TELLOMAR_KKM_EXPORT void PrintXReport(void);
TELLOMAR_KKM_EXPORT void PrintZReportAndCloseSession(void);
/* Sets a fiscal data tag for the next operation: 1021 cashier, 1203 cashier's
 * taxpayer number, 1008 buyer's telephone or e-mail, 1228 buyer's taxpayer
 * number; the values are texts (optional; the result is not asked for). */
TELLOMAR_KKM_EXPORT void SetParam(int32_t Tag, const TellomarKKMValue *Value);
/* Opens a receipt: a sale, or a return when Back is 1. */
TELLOMAR_KKM_EXPORT void CheckOpen(int32_t Back);
/* Closes the open receipt with the amount paid, by card when ByCard is 1,
 * else in cash. */
TELLOMAR_KKM_EXPORT void CheckClose(double Summ, int32_t ByCard);
/* Cancels the open receipt. */
TELLOMAR_KKM_EXPORT void CheckCancel(void);
/* Receipt lines, from the oldest form to the richest. Summ is the line's
 * amount; Price and Count its price and quantity. ObjectType is the payment
 * object (0 none, 1 to 26); TaxType the tax rate (0 by the goods' section,
 * 1 VAT 18 %, 2 VAT 10 %, 3 VAT 18/118, 4 VAT 10/110, 5 VAT 0 %, 6 no VAT,
 * 7 VAT 20 %, 8 VAT 20/120); Department an integer or nothing; Measure the
 * quantity measure code of the fiscal data format (0 pieces ... 255 other).
 * CheckPrint is required, the others optional. */
TELLOMAR_KKM_EXPORT void CheckPrint(const char *Name, double Summ);
TELLOMAR_KKM_EXPORT void CheckPrint2(const char *Name, double Summ, int32_t TaxType);
TELLOMAR_KKM_EXPORT void CheckPrint3(int32_t ObjectType, const char *Name, double Price,
                                     double Count, int32_t TaxType);
TELLOMAR_KKM_EXPORT void CheckPrint4(int32_t ObjectType, const TellomarKKMValue *Department,
                                     const char *Name, double Price, double Count,
                                     int32_t TaxType);
TELLOMAR_KKM_EXPORT void CheckPrint5(int32_t ObjectType, const TellomarKKMValue *Department,
                                     const char *Name, double Price, double Count,
                                     int32_t TaxType, int32_t Measure);
/* A free text line on the open receipt. */
TELLOMAR_KKM_EXPORT void CheckPrintString(const char *Text);
/* The result of the last operation: 0 for success, else an error code and its
 * text. */
TELLOMAR_KKM_EXPORT void GetResult(int32_t *Code, const char **Text);

/* The types of the exports, for a caller that binds them by name. */
typedef void (*TellomarKKMCreateDriver)(void);
typedef void (*TellomarKKMFreeDriver)(void);
typedef void (*TellomarKKMConnect)(void);
typedef void (*TellomarKKMDisconnect)(void);
typedef void (*TellomarKKMGetDriverVersion)(const char **);
typedef int32_t (*TellomarKKMShowPropertiesDialog)(void);
typedef void (*TellomarKKMGetSettings)(int32_t *, int32_t *, int32_t *);
typedef void (*TellomarKKMGetSettingsStr)(const char **);
typedef void (*TellomarKKMSetSettings)(int32_t, int32_t, int32_t);
typedef void (*TellomarKKMSetSettingsStr)(const char *);
typedef void (*TellomarKKMOperatorLogin)(void);
typedef void (*TellomarKKMOpenSession)(void);
typedef void (*TellomarKKMPrintXReport)(void);
typedef void (*TellomarKKMPrintZReportAndCloseSession)(void);
typedef void (*TellomarKKMSetParam)(int32_t, const TellomarKKMValue *);
typedef void (*TellomarKKMCheckOpen)(int32_t);
typedef void (*TellomarKKMCheckClose)(double, int32_t);
typedef void (*TellomarKKMCheckCancel)(void);
typedef void (*TellomarKKMCheckPrint)(const char *, double);
typedef void (*TellomarKKMCheckPrint2)(const char *, double, int32_t);
typedef void (*TellomarKKMCheckPrint3)(int32_t, const char *, double, double, int32_t);
typedef void (*TellomarKKMCheckPrint4)(int32_t, const TellomarKKMValue *, const char *, double,
                                       double, int32_t);
typedef void (*TellomarKKMCheckPrint5)(int32_t, const TellomarKKMValue *, const char *, double,
                                       double, int32_t, int32_t);
typedef void (*TellomarKKMCheckPrintString)(const char *);
typedef void (*TellomarKKMGetResult)(int32_t *, const char **);

#ifdef __cplusplus
}
#endif

#endif /* TELLOMAR_CASH_REGISTER_H */

/*
 * Tellomar plug-ins: the binary interface between the program and a plug-in.
 *
 * A plug-in is a shared library ("*.so", the extension in any letter case)
 * placed in the folder "Plugins" of the program's work folder. The program
 * loads every plug-in of that folder, in the order of the file names compared
 * without regard to case, the first time its main menu opens, and unloads
 * them when its main window closes. Each plug-in may add commands to the main
 * menu: application commands (always there) and database commands (shown only
 * while a user works in a database).
 *
 * The interface is plain C, so that a plug-in can be written in any language
 * that calls C:
 * - texts are UTF-8, zero-terminated;
 * - integers are 32-bit, money a 64-bit count of 1/10,000, dates and times a
 *   day number (days since 30.12.1899, the time as its fraction);
 * - booleans are 32-bit integers: 0 is false, anything else true (the
 *   program answers 1);
 * - record values travel as the tagged struct TlmValue;
 * - nothing is thrown across the interface. Every program function returns
 *   TLM_OK or TLM_FAILED; after a failure LastError() gives the reason (the
 *   English messages listed below, or the program's own Russian refusal when
 *   the user lacks a right). Plug-in functions answer NULL for success or a
 *   message that the program shows to the user.
 *
 * The plug-in exports (with C linkage):
 *
 *   const char *Init(const TlmApi *Api, const TlmPlugin **Plugin);
 *       Required. Keeps Api for later calls, stores the plug-in's main object
 *       in *Plugin (or NULL) and answers NULL, or a failure's message. A
 *       plug-in whose Init fails stays loaded, without commands.
 *   const char *Done(void);
 *       Optional. Called when the program unloads the plug-in, after its
 *       commands are gone and its main object is released.
 *
 * Messages and captions a plug-in returns must stay valid until the program
 * has copied them, that is until the plug-in is next called.
 *
 * Objects. Every program function that answers an object (a database, table,
 * field, user or module) makes a new one, which belongs to the plug-in until
 * it gives it back with Release. The application object is the one exception:
 * it lives as long as the program and Release ignores it. Objects read the
 * open database, the user and the modules at each call, so they may be kept;
 * a table object whose table is gone answers "Table %s is not created".
 *
 * Texts and values the program answers belong to the plug-in too: give them
 * back with FreeText and FreeValue.
 *
 * All calls happen on the program's main thread while a command runs.
 *
 * Rights. Every call goes through the rights of the logged-in user: reading
 * needs the table's read right, changing needs an open transaction
 * (BeginTransaction ... EndTransaction) and the write right, and record calls
 * check the record's own restrictions. The action log "Log" is never writable.
 *
 * Table names: the program's tables "RoomTypes" and "Rooms" are seen as
 * "ObjectTypes" and "Objects"; both names are accepted.
 */
#ifndef TELLOMAR_PLUGIN_H
#define TELLOMAR_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface. A plug-in built for another one is not
 * given commands. */
#define TLM_PLUGIN_ABI_VERSION 1

#if defined(_WIN32)
#define TLM_PLUGIN_EXPORT __declspec(dllexport)
#else
#define TLM_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

typedef int32_t TlmBool;
typedef int32_t TlmResult;
#define TLM_OK 0
#define TLM_FAILED 1

/* ---- values */

enum {
    TLM_NULL = 0,    /* no value */
    TLM_BOOLEAN = 1, /* As.Boolean */
    TLM_INTEGER = 2, /* As.Integer */
    TLM_INT64 = 3,   /* As.Int64 */
    TLM_FLOAT = 4,   /* As.Float; also dates and times as day numbers */
    TLM_MONEY = 5,   /* As.Money, in 1/10,000 */
    TLM_TEXT = 6,    /* As.Text */
    TLM_ARRAY = 7    /* As.Items, Count values (indexes from 0) */
};

typedef struct TlmValue {
    int32_t Type;  /* one of TLM_NULL ... TLM_ARRAY */
    int32_t Count; /* TLM_ARRAY: the number of items; otherwise 0 */
    union {
        TlmBool Boolean;
        int32_t Integer;
        int64_t Int64;
        double Float;
        int64_t Money;
        const char *Text;
        const struct TlmValue *Items;
    } As;
} TlmValue;

/* ---- the program's objects (opaque) */

typedef struct TlmApp TlmApp;
typedef struct TlmDataBase TlmDataBase;
typedef struct TlmTable TlmTable;
typedef struct TlmField TlmField;
typedef struct TlmUser TlmUser;
typedef struct TlmModule TlmModule;

/* ---- the program's functions
 *
 * Results go to the last argument; a text result is a new UTF-8 text (give
 * it back with FreeText), an object result may be NULL where "nil" is said.
 */
typedef struct TlmApi {
    int32_t Size;       /* sizeof(TlmApi) in the program */
    int32_t AbiVersion; /* TLM_PLUGIN_ABI_VERSION of the program */

    /* The reason of this thread's last failed call ("" when none failed). The
     * text stays valid until the next call. */
    const char *(*LastError)(void);
    void (*FreeText)(char *Text);
    /* Frees what the program put into a value and makes it TLM_NULL. */
    void (*FreeValue)(TlmValue *Value);
    /* Gives back any object but the application object. NULL is ignored. */
    void (*Release)(void *Object);

    /* ---- the application */
    TlmResult (*AppGetAppName)(TlmApp *App, char **Result);    /* "Tellomar" */
    TlmResult (*AppGetAppVersion)(TlmApp *App, char **Result); /* "8.39" */
    TlmResult (*AppGetDataBase)(TlmApp *App, TlmDataBase **Result);
    TlmResult (*AppGetUser)(TlmApp *App, TlmUser **Result);
    /* The program's main window (an X11 window identifier; 0 where the
     * windowing system has none). The program has no separate application
     * window: both answer the main window. */
    TlmResult (*AppGetAppHandle)(TlmApp *App, int64_t *Result);
    TlmResult (*AppGetMainFormHandle)(TlmApp *App, int64_t *Result);
    TlmResult (*AppGetMachineID)(TlmApp *App, char **Result);

    /* ---- the open database. Each call that needs it fails with "Database
     * is not created" while none is open. */
    TlmResult (*DataBaseGetTableCount)(TlmDataBase *DataBase, int32_t *Result);
    /* "Invalid table index: %d" outside 0 .. count - 1. */
    TlmResult (*DataBaseGetTable)(TlmDataBase *DataBase, int32_t Index, TlmTable **Result);
    /* By exact caption or by name; NULL when there is none. */
    TlmResult (*DataBaseGetTableByCaption)(TlmDataBase *DataBase, const char *Caption,
                                           TlmTable **Result);
    TlmResult (*DataBaseGetTableByName)(TlmDataBase *DataBase, const char *Name,
                                        TlmTable **Result);
    /* Opens a transaction, or nests into the open one; every Begin needs its
     * End, and the outermost End writes the changes. */
    TlmResult (*DataBaseBeginTransaction)(TlmDataBase *DataBase);
    TlmResult (*DataBaseEndTransaction)(TlmDataBase *DataBase);
    /* The program's modules (no database needed); "Invalid module index: %d". */
    TlmResult (*DataBaseGetModuleCount)(TlmDataBase *DataBase, int32_t *Result);
    TlmResult (*DataBaseGetModule)(TlmDataBase *DataBase, int32_t Index, TlmModule **Result);
    TlmResult (*DataBaseGetModuleByCaption)(TlmDataBase *DataBase, const char *Caption,
                                            TlmModule **Result);
    TlmResult (*DataBaseGetModuleByCode)(TlmDataBase *DataBase, int32_t Code,
                                         TlmModule **Result);
    /* The database folder, with a trailing "/". */
    TlmResult (*DataBaseGetPath)(TlmDataBase *DataBase, char **Result);

    /* ---- a table. Records are named by their identifiers, fields by their
     * macro names. Failures: "Table %s is not created", "Field %s is not
     * found in %s", "Record %s not found in %s", "Database transaction is
     * not started to edit %s". */
    /* Appends a record and posts it; its new identifier. */
    TlmResult (*TableAppend)(TlmTable *Table, char **Result);
    /* Deletes the record with its sub-records. */
    TlmResult (*TableDelete)(TlmTable *Table, const char *ID);
    /* Whether the record exists. */
    TlmResult (*TableLocate)(TlmTable *Table, const char *ID, TlmBool *Result);
    /* The identifier of the first record whose fields hold the values, or
     * an empty text. */
    TlmResult (*TableLocateByField)(TlmTable *Table, const char *FieldName, const TlmValue *Value,
                                    char **Result);
    TlmResult (*TableLocateBy2Fields)(TlmTable *Table, const char *Field1, const char *Field2,
                                      const TlmValue *Value1, const TlmValue *Value2,
                                      char **Result);
    TlmResult (*TableLocateBy3Fields)(TlmTable *Table, const char *Field1, const char *Field2,
                                      const char *Field3, const TlmValue *Value1,
                                      const TlmValue *Value2, const TlmValue *Value3,
                                      char **Result);
    /* Two TLM_ARRAY values of equal length: the field names and the values;
     * "Invalid params for LocateEx in %s" otherwise. */
    TlmResult (*TableLocateEx)(TlmTable *Table, const TlmValue *FieldNames, const TlmValue *Values,
                               char **Result);
    /* The last record's identifier (empty for an empty table); the one before
     * a record (empty for the first). */
    TlmResult (*TableGetLastID)(TlmTable *Table, char **Result);
    TlmResult (*TableGetPriorID)(TlmTable *Table, const char *ID, char **Result);
    TlmResult (*TableGetRecordCount)(TlmTable *Table, int32_t *Result);
    /* A field's value; a password reads as one "*" per character. Give the
     * value back with FreeValue. */
    TlmResult (*TableGetValue)(TlmTable *Table, const char *ID, const char *FieldName,
                               TlmValue *Result);
    /* Sets a field's value; TLM_NULL or an empty text clears it. Failures
     * also "Can't change ID in %s" and "Can't change %s in %s - it is
     * calculated or lookup field". */
    TlmResult (*TableSetValue)(TlmTable *Table, const char *ID, const char *FieldName,
                               const TlmValue *Value);
    /* Loads the table's archived records. */
    TlmResult (*TableLoadArchives)(TlmTable *Table);
    TlmResult (*TableGetHasReadAccess)(TlmTable *Table, TlmBool *Result);
    TlmResult (*TableGetHasWriteAccess)(TlmTable *Table, TlmBool *Result);
    TlmResult (*TableRecordHasReadAccess)(TlmTable *Table, const char *ID, TlmBool *Result);
    TlmResult (*TableRecordHasWriteAccess)(TlmTable *Table, const char *ID, TlmBool *Result);
    /* The fields that have a macro name; "Invalid field index: %d". */
    TlmResult (*TableGetFieldCount)(TlmTable *Table, int32_t *Result);
    TlmResult (*TableGetField)(TlmTable *Table, int32_t Index, TlmField **Result);
    /* NULL when there is none (or the caption is empty). */
    TlmResult (*TableGetFieldByCaption)(TlmTable *Table, const char *Caption, TlmField **Result);
    TlmResult (*TableGetFieldByName)(TlmTable *Table, const char *Name, TlmField **Result);
    /* Whether the table's modules are enabled. */
    TlmResult (*TableGetActive)(TlmTable *Table, TlmBool *Result);
    TlmResult (*TableGetCaption)(TlmTable *Table, char **Result);
    TlmResult (*TableGetDescription)(TlmTable *Table, char **Result);
    TlmResult (*TableGetName)(TlmTable *Table, char **Result);

    /* ---- a field. Failures: "Table for field %s is not created", "Field %s
     * is not enum", "Value "%d" not found in enum field %s". */
    TlmResult (*FieldGetActive)(TlmField *Field, TlmBool *Result);
    TlmResult (*FieldGetCaption)(TlmField *Field, char **Result);
    TlmResult (*FieldGetDescription)(TlmField *Field, char **Result);
    TlmResult (*FieldGetName)(TlmField *Field, char **Result); /* the macro name */
    /* An enumeration's item identifiers in order: a TLM_ARRAY of TLM_INTEGER. */
    TlmResult (*FieldGetEnumIDs)(TlmField *Field, TlmValue *Result);
    TlmResult (*FieldGetEnumItemActive)(TlmField *Field, int32_t ID, TlmBool *Result);
    TlmResult (*FieldGetEnumItemCaption)(TlmField *Field, int32_t ID, char **Result);

    /* ---- the logged-in user */
    TlmResult (*UserGetID)(TlmUser *User, char **Result);
    /* The user's employee, or the partner when there is no employee. */
    TlmResult (*UserGetPersonID)(TlmUser *User, char **Result);
    TlmResult (*UserGetName)(TlmUser *User, char **Result);

    /* ---- a module */
    TlmResult (*ModuleGetCode)(TlmModule *Module, int32_t *Result);
    TlmResult (*ModuleGetCaption)(TlmModule *Module, char **Result);
    TlmResult (*ModuleGetDescription)(TlmModule *Module, char **Result);
    /* Whether the open database has the module on ("Database is not created"
     * without one). */
    TlmResult (*ModuleGetEnabled)(TlmModule *Module, TlmBool *Result);
} TlmApi;

/* ---- what the plug-in offers */

/* A list of commands. Self is the plug-in's own TlmPlugin.Self. */
typedef struct TlmCommands {
    int32_t (*GetCount)(void *Self);
    /* The menu caption of command Index (0 .. count - 1). */
    const char *(*GetCaption)(void *Self, int32_t Index);
    /* Runs command Index; NULL, or the failure's message. */
    const char *(*Execute)(void *Self, int32_t Index, TlmApp *App);
} TlmCommands;

/* The plug-in's main object. */
typedef struct TlmPlugin {
    int32_t AbiVersion; /* TLM_PLUGIN_ABI_VERSION */
    void *Self;
    /* Commands of the application (always shown) and of the database (shown
     * while a user works); either may be NULL. */
    const TlmCommands *AppCommands;
    const TlmCommands *DataBaseCommands;
    /* Called once when the program lets go of the main object; may be NULL. */
    void (*Release)(void *Self);
} TlmPlugin;

typedef const char *(*TlmInitProc)(const TlmApi *Api, const TlmPlugin **Plugin);
typedef const char *(*TlmDoneProc)(void);

#ifdef __cplusplus
}
#endif

#endif /* TELLOMAR_PLUGIN_H */

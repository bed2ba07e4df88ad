/*
 * Gives plug-ins a table of plain C functions over the application, its data base, tables, fields,
 * users and modules. A call that returns a TlmResult runs inside PluginCall: the handle is turned
 * back into the program's object and its kind checked, the object does the work, and the result is
 * converted for the plug-in. An exception ends there as TLM_FAILED, with its text left for
 * LastError on the same thread. Texts, values and objects handed out belong to the plug-in, which
 * gives them back through FreeText, FreeValue and Release.
 */
#include "unPluginApi.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "unPluginTlmObjects.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// One text per thread: a plug-in has to ask for the reason on the thread whose call failed, and
// calls on other threads do not disturb it.
thread_local QByteArray gPluginLastError;

// Runs one call of a plug-in: TLM_OK, or TLM_FAILED with the reason kept.
template <class F> TlmResult PluginCall(F &&ACall)
{
    // Cleared at the start, so after a successful call the last error is empty and not left over
    // from an earlier one.
    gPluginLastError.clear();
    // No C++ exception may leave this function, because the caller is a plug-in behind a C
    // interface that may be built with another compiler or language. The second handler catches
    // what is not derived from std::exception.
    try {
        ACall();
        return TLM_OK;
    } catch (const std::exception &E) {
        gPluginLastError = ExceptionText(E).toUtf8();
    } catch (...) {
        gPluginLastError = QByteArrayLiteral("Unknown error");
    }
    LogWarning(QStringLiteral("Plugin.Error ") + QString::fromUtf8(gPluginLastError));
    return TLM_FAILED;
}

// Returns a reference so that it serves two ways: alone on a line it is a test for a null result
// pointer, on the left of an assignment it is also the target.
template <class T> T &PluginResult(T *AResult)
{
    if (!AResult)
        throw Exception(QStringLiteral("Invalid argument"));
    return *AResult;
}

// The program's object behind a handle of the expected kind.
template <class T> T *PluginObject(const void *AHandle, TPluginObjectKind AKind)
{
    // A null result from FromHandle and an object of another kind end in the same error, so
    // passing a field where a table is expected fails before the object is used.
    TPluginTlmObject *object = TPluginTlmObject::FromHandle(AHandle);
    if (!object || !object->IsKind(AKind))
        throw Exception(QStringLiteral("Invalid object"));
    // The cast itself checks nothing. It is right as long as the kind matches T, which the small
    // functions below ensure by naming the two together; a new kind needs such a pair too.
    return static_cast<T *>(object);
}

TPluginTlmApp *PluginAppOf(TlmApp *A)
{
    return PluginObject<TPluginTlmApp>(A, TPluginObjectKind::App);
}
TPluginTlmDataBase *PluginDataBaseOf(TlmDataBase *A)
{
    return PluginObject<TPluginTlmDataBase>(A, TPluginObjectKind::DataBase);
}
TPluginTlmTable *PluginTableOf(TlmTable *A)
{
    return PluginObject<TPluginTlmTable>(A, TPluginObjectKind::Table);
}
TPluginTlmField *PluginFieldOf(TlmField *A)
{
    return PluginObject<TPluginTlmField>(A, TPluginObjectKind::Field);
}
TPluginTlmUser *PluginUserOf(TlmUser *A)
{
    return PluginObject<TPluginTlmUser>(A, TPluginObjectKind::User);
}
TPluginTlmModule *PluginModuleOf(TlmModule *A)
{
    return PluginObject<TPluginTlmModule>(A, TPluginObjectKind::Module);
}

template <class Handle> Handle *PluginHandle(TPluginTlmObject *AObject)
{
    // The parameter type has already turned the object into its TPluginTlmObject base, so the
    // handle is the address of that base part, whatever class the object has.
    return reinterpret_cast<Handle *>(static_cast<void *>(AObject));
}

QString PluginText(const char *AText)
{
    // A null pointer from the plug-in becomes an empty text and is not an error at this point, so
    // the called object decides what an empty ID or name means.
    return AText ? QString::fromUtf8(AText) : QString();
}

void SetText(char **AResult, const QString &AText)
{
    PluginResult(AResult) = NewPluginText(AText);
}

void SetBool(TlmBool *AResult, bool AValue)
{
    // Normalized to exactly 1 or 0 for plug-ins that compare the number.
    PluginResult(AResult) = AValue ? 1 : 0;
}

// An object made for the plug-in goes to *AResult; freed when that fails.
template <class Handle, class Object> void SetObject(Handle **AResult, Object *AObject)
{
    std::unique_ptr<Object> object(AObject);
    PluginResult(AResult) = PluginHandle<Handle>(object.release());
}

// ---- memory and errors

const char *PluginLastError()
{
    // The pointer leads into the thread's own buffer. It is not to be freed, and it holds until
    // the next PluginCall on this thread, so a plug-in that needs the text longer has to copy it.
    // Without an error it points to an empty text, not to null.
    return gPluginLastError.constData();
}

void PluginFreeText(char *AText)
{
    // Pairs with the malloc in NewPluginText. Freeing has to happen on this side, since a plug-in
    // may be linked to another C runtime with a heap of its own. A null pointer is harmless.
    std::free(AText);
}

// Frees what a value points to, not the TlmValue itself, which stays with the caller. At the end
// the value is reset to the zeroed form that VariantToPluginValue uses for null, so a second call
// on the same value finds nothing to free.
void PluginFreeValue(TlmValue *AValue)
{
    if (!AValue)
        return;
    if (AValue->Type == TLM_TEXT) {
        std::free(const_cast<char *>(AValue->As.Text));
    } else if (AValue->Type == TLM_ARRAY && AValue->As.Items) {
        // The items lie in one block, so their contents are freed one by one through the recursion
        // and the block itself once, after them. Freeing the block first would lose the pointers
        // to the texts.
        auto *items = const_cast<TlmValue *>(AValue->As.Items);
        for (int i = 0; i < AValue->Count; ++i)
            PluginFreeValue(&items[i]);
        std::free(items);
    }
    *AValue = TlmValue{};
}

// Has no result to report through, so a null pointer, an unknown handle or the application's
// handle is passed over in silence and leaves the last error as it was.
void PluginRelease(void *AObject)
{
    if (!AObject)
        return;
    TPluginTlmObject *object = TPluginTlmObject::FromHandle(AObject);
    // The application object lives for the whole run; anything that is not
    // ours (or no longer alive) is left alone.
    if (!object || object->IsKind(TPluginObjectKind::App))
        return;
    delete object;
}

// ---- application

TlmResult AppGetAppName(TlmApp *A, char **R)
{
    // The pattern of the text getters: the handle is checked, the text is copied into memory of
    // its own, and the plug-in later returns the copy with FreeText.
    return PluginCall([&] { SetText(R, PluginAppOf(A)->GetAppName()); });
}
TlmResult AppGetAppVersion(TlmApp *A, char **R)
{
    return PluginCall([&] { SetText(R, PluginAppOf(A)->GetAppVersion()); });
}
TlmResult AppGetDataBase(TlmApp *A, TlmDataBase **R)
{
    // The plug-in receives a handle to an object of its own and has to hand it back with Release,
    // unlike the application handle it passes in.
    return PluginCall([&] { SetObject(R, PluginAppOf(A)->GetDataBase()); });
}
TlmResult AppGetUser(TlmApp *A, TlmUser **R)
{
    return PluginCall([&] { SetObject(R, PluginAppOf(A)->GetUser()); });
}
TlmResult AppGetAppHandle(TlmApp *A, int64_t *R)
{
    return PluginCall([&] { PluginResult(R) = PluginAppOf(A)->GetAppHandle(); });
}
TlmResult AppGetMainFormHandle(TlmApp *A, int64_t *R)
{
    return PluginCall([&] { PluginResult(R) = PluginAppOf(A)->GetMainFormHandle(); });
}
TlmResult AppGetMachineID(TlmApp *A, char **R)
{
    return PluginCall([&] { SetText(R, PluginAppOf(A)->GetMachineID()); });
}

// ---- database

TlmResult DataBaseGetTableCount(TlmDataBase *D, int32_t *R)
{
    return PluginCall([&] { PluginResult(R) = PluginDataBaseOf(D)->GetTableCount(); });
}
TlmResult DataBaseGetTable(TlmDataBase *D, int32_t I, TlmTable **R)
{
    // The index goes on as it came; its range is not tested in this layer.
    return PluginCall([&] { SetObject(R, PluginDataBaseOf(D)->GetTable(I)); });
}
TlmResult DataBaseGetTableByCaption(TlmDataBase *D, const char *C, TlmTable **R)
{
    return PluginCall([&] { SetObject(R, PluginDataBaseOf(D)->GetTableByCaption(PluginText(C))); });
}
TlmResult DataBaseGetTableByName(TlmDataBase *D, const char *N, TlmTable **R)
{
    return PluginCall([&] { SetObject(R, PluginDataBaseOf(D)->GetTableByName(PluginText(N))); });
}
TlmResult DataBaseBeginTransaction(TlmDataBase *D)
{
    // Beginning and ending are two separate calls, and no count is kept between them here, so the
    // plug-in has to pair them itself, also when one of its calls in between fails.
    return PluginCall([&] { PluginDataBaseOf(D)->BeginTransaction(); });
}
TlmResult DataBaseEndTransaction(TlmDataBase *D)
{
    return PluginCall([&] { PluginDataBaseOf(D)->EndTransaction(); });
}
TlmResult DataBaseGetModuleCount(TlmDataBase *D, int32_t *R)
{
    return PluginCall([&] { PluginResult(R) = PluginDataBaseOf(D)->GetModuleCount(); });
}
TlmResult DataBaseGetModule(TlmDataBase *D, int32_t I, TlmModule **R)
{
    return PluginCall([&] { SetObject(R, PluginDataBaseOf(D)->GetModule(I)); });
}
TlmResult DataBaseGetModuleByCaption(TlmDataBase *D, const char *C, TlmModule **R)
{
    return PluginCall(
        [&] { SetObject(R, PluginDataBaseOf(D)->GetModuleByCaption(PluginText(C))); });
}
TlmResult DataBaseGetModuleByCode(TlmDataBase *D, int32_t C, TlmModule **R)
{
    return PluginCall([&] { SetObject(R, PluginDataBaseOf(D)->GetModuleByCode(C)); });
}
TlmResult DataBaseGetPath(TlmDataBase *D, char **R)
{
    return PluginCall([&] { SetText(R, PluginDataBaseOf(D)->GetPath()); });
}

// ---- table

TlmResult TableAppend(TlmTable *T, char **R)
{
    return PluginCall([&] {
        // Tests the result pointer before the record is appended. The test inside SetText would
        // come too late: the right side of an assignment is evaluated first, so the record would
        // exist while its ID could not be returned. The same line opens many of the functions
        // below for the same reason.
        PluginResult(R);
        SetText(R, PluginTableOf(T)->Append());
    });
}
TlmResult TableDelete(TlmTable *T, const char *ID)
{
    return PluginCall([&] { PluginTableOf(T)->Delete(PluginText(ID)); });
}
TlmResult TableLocate(TlmTable *T, const char *ID, TlmBool *R)
{
    // The answer of the search goes into *R, while TLM_FAILED stands for an exception, so a
    // plug-in has to look at both.
    return PluginCall([&] {
        PluginResult(R);
        SetBool(R, PluginTableOf(T)->Locate(PluginText(ID)));
    });
}
TlmResult TableLocateByField(TlmTable *T, const char *F, const TlmValue *V, char **R)
{
    // The value is converted before the search begins, so one of an unsupported type ends in
    // TLM_FAILED without a search.
    return PluginCall([&] {
        PluginResult(R);
        SetText(R, PluginTableOf(T)->LocateByField(PluginText(F), PluginValueToVariant(V)));
    });
}
TlmResult TableLocateBy2Fields(TlmTable *T, const char *F1, const char *F2, const TlmValue *V1,
                               const TlmValue *V2, char **R)
{
    // The arguments arrive as fields first and values after them; the first value belongs to the
    // first field and the second to the second.
    return PluginCall([&] {
        PluginResult(R);
        SetText(R, PluginTableOf(T)->LocateBy2Fields(PluginText(F1), PluginText(F2),
                                                     PluginValueToVariant(V1),
                                                     PluginValueToVariant(V2)));
    });
}
TlmResult TableLocateBy3Fields(TlmTable *T, const char *F1, const char *F2, const char *F3,
                               const TlmValue *V1, const TlmValue *V2, const TlmValue *V3,
                               char **R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetText(R, PluginTableOf(T)->LocateBy3Fields(
                       PluginText(F1), PluginText(F2), PluginText(F3), PluginValueToVariant(V1),
                       PluginValueToVariant(V2), PluginValueToVariant(V3)));
    });
}
TlmResult TableLocateEx(TlmTable *T, const TlmValue *F, const TlmValue *V, char **R)
{
    return PluginCall([&] {
        PluginResult(R);
        // Fetched before the arrays are read, so a wrong handle is reported ahead of anything
        // wrong in the values.
        TPluginTlmTable *table = PluginTableOf(T);
        // Both must be arrays of the same length, and null items are accepted when the length is
        // 0. Two names with two values pass; two names with one value give false. Such a pair is
        // not refused here: LocateEx receives the flag along with two empty lists. The tests run
        // from left to right, so the pointers are checked before they are followed.
        const bool valid = F && V && F->Type == TLM_ARRAY && V->Type == TLM_ARRAY &&
                           F->Count >= 0 && F->Count == V->Count &&
                           (F->Count == 0 || (F->As.Items && V->As.Items));
        QStringList names;
        QList<TVariant> values;
        if (valid)
            for (int i = 0; i < F->Count; ++i) {
                // Names go through VarToText, so an item that is not a text, such as a number, is
                // turned into one. Values keep their types.
                names.append(VarToText(PluginValueToVariant(&F->As.Items[i])));
                values.append(PluginValueToVariant(&V->As.Items[i]));
            }
        SetText(R, table->LocateEx(valid, names, values));
    });
}
TlmResult TableGetLastID(TlmTable *T, char **R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetText(R, PluginTableOf(T)->GetLastID());
    });
}
TlmResult TableGetPriorID(TlmTable *T, const char *ID, char **R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetText(R, PluginTableOf(T)->GetPriorID(PluginText(ID)));
    });
}
TlmResult TableGetRecordCount(TlmTable *T, int32_t *R)
{
    return PluginCall([&] {
        PluginResult(R);
        PluginResult(R) = PluginTableOf(T)->GetRecordCount();
    });
}
TlmResult TableGetValue(TlmTable *T, const char *ID, const char *F, TlmValue *R)
{
    // *R is overwritten without freeing what it held, so a plug-in that reuses one TlmValue in a
    // loop has to call FreeValue between the reads, or the earlier texts and arrays are lost.
    return PluginCall([&] {
        PluginResult(R);
        VariantToPluginValue(PluginTableOf(T)->GetValue(PluginText(ID), PluginText(F)), *R);
    });
}
TlmResult TableSetValue(TlmTable *T, const char *ID, const char *F, const TlmValue *V)
{
    // A null pointer for V counts as the null value, so it is passed to SetValue as such and is
    // not refused as a missing argument.
    return PluginCall([&] {
        PluginTableOf(T)->SetValue(PluginText(ID), PluginText(F), PluginValueToVariant(V));
    });
}
TlmResult TableLoadArchives(TlmTable *T)
{
    return PluginCall([&] { PluginTableOf(T)->LoadArchives(); });
}
TlmResult TableGetHasReadAccess(TlmTable *T, TlmBool *R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetBool(R, PluginTableOf(T)->GetHasReadAccess());
    });
}
TlmResult TableGetHasWriteAccess(TlmTable *T, TlmBool *R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetBool(R, PluginTableOf(T)->GetHasWriteAccess());
    });
}
TlmResult TableRecordHasReadAccess(TlmTable *T, const char *ID, TlmBool *R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetBool(R, PluginTableOf(T)->RecordHasReadAccess(PluginText(ID)));
    });
}
TlmResult TableRecordHasWriteAccess(TlmTable *T, const char *ID, TlmBool *R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetBool(R, PluginTableOf(T)->RecordHasWriteAccess(PluginText(ID)));
    });
}
TlmResult TableGetFieldCount(TlmTable *T, int32_t *R)
{
    return PluginCall([&] {
        PluginResult(R);
        PluginResult(R) = PluginTableOf(T)->GetFieldCount();
    });
}
TlmResult TableGetField(TlmTable *T, int32_t I, TlmField **R)
{
    // With a null R the call ends before GetField makes an object that nobody could release.
    return PluginCall([&] {
        PluginResult(R);
        SetObject(R, PluginTableOf(T)->GetField(I));
    });
}
TlmResult TableGetFieldByCaption(TlmTable *T, const char *C, TlmField **R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetObject(R, PluginTableOf(T)->GetFieldByCaption(PluginText(C)));
    });
}
TlmResult TableGetFieldByName(TlmTable *T, const char *N, TlmField **R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetObject(R, PluginTableOf(T)->GetFieldByName(PluginText(N)));
    });
}
TlmResult TableGetActive(TlmTable *T, TlmBool *R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetBool(R, PluginTableOf(T)->GetActive());
    });
}
TlmResult TableGetCaption(TlmTable *T, char **R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetText(R, PluginTableOf(T)->GetCaption());
    });
}
TlmResult TableGetDescription(TlmTable *T, char **R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetText(R, PluginTableOf(T)->GetDescription());
    });
}
TlmResult TableGetName(TlmTable *T, char **R)
{
    return PluginCall([&] { SetText(R, PluginTableOf(T)->GetName()); });
}

// ---- field

TlmResult FieldGetActive(TlmField *F, TlmBool *R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetBool(R, PluginFieldOf(F)->GetActive());
    });
}
TlmResult FieldGetCaption(TlmField *F, char **R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetText(R, PluginFieldOf(F)->GetCaption());
    });
}
TlmResult FieldGetDescription(TlmField *F, char **R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetText(R, PluginFieldOf(F)->GetDescription());
    });
}
TlmResult FieldGetName(TlmField *F, char **R)
{
    return PluginCall([&] { SetText(R, PluginFieldOf(F)->GetName()); });
}
TlmResult FieldGetEnumIDs(TlmField *F, TlmValue *R)
{
    return PluginCall([&] {
        PluginResult(R);
        const QList<int> ids = PluginFieldOf(F)->GetEnumIDs();
        // At least one item is requested, because calloc may return null for a size of 0, and an
        // empty list would then look like a lack of memory. Count still says 0 in that case.
        auto *items = static_cast<TlmValue *>(std::calloc(size_t(qMax<qsizetype>(ids.size(), 1)),
                                                           sizeof(TlmValue)));
        if (!items)
            throw std::bad_alloc();
        // For the IDs 3 and 7 the plug-in gets an array with Count 2 and two TLM_INTEGER items, 3
        // and 7. FreeValue returns the block.
        for (qsizetype i = 0; i < ids.size(); ++i) {
            items[i].Type = TLM_INTEGER;
            items[i].As.Integer = ids[i];
        }
        *R = TlmValue{};
        // *R is written after the allocation has succeeded, so on a failure it keeps what it held.
        R->Type = TLM_ARRAY;
        R->Count = int32_t(ids.size());
        R->As.Items = items;
    });
}
TlmResult FieldGetEnumItemActive(TlmField *F, int32_t ID, TlmBool *R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetBool(R, PluginFieldOf(F)->GetEnumItemActive(ID));
    });
}
TlmResult FieldGetEnumItemCaption(TlmField *F, int32_t ID, char **R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetText(R, PluginFieldOf(F)->GetEnumItemCaption(ID));
    });
}

// ---- user and module

TlmResult UserGetID(TlmUser *U, char **R)
{
    return PluginCall([&] { SetText(R, PluginUserOf(U)->GetID()); });
}
TlmResult UserGetPersonID(TlmUser *U, char **R)
{
    return PluginCall([&] { SetText(R, PluginUserOf(U)->GetPersonID()); });
}
TlmResult UserGetName(TlmUser *U, char **R)
{
    return PluginCall([&] { SetText(R, PluginUserOf(U)->GetName()); });
}
TlmResult ModuleGetCode(TlmModule *M, int32_t *R)
{
    // The first use of PluginResult is the test for null, the second the store.
    return PluginCall([&] {
        PluginResult(R);
        PluginResult(R) = PluginModuleOf(M)->GetCode();
    });
}
TlmResult ModuleGetCaption(TlmModule *M, char **R)
{
    return PluginCall([&] { SetText(R, PluginModuleOf(M)->GetCaption()); });
}
TlmResult ModuleGetDescription(TlmModule *M, char **R)
{
    return PluginCall([&] { SetText(R, PluginModuleOf(M)->GetDescription()); });
}
TlmResult ModuleGetEnabled(TlmModule *M, TlmBool *R)
{
    return PluginCall([&] {
        PluginResult(R);
        SetBool(R, PluginModuleOf(M)->GetEnabled());
    });
}

TlmApi MakePluginApi()
{
    // Starts out zeroed, so a function added to TlmApi but not assigned below is a null pointer
    // for the plug-in. A new entry therefore needs its line here as well.
    TlmApi api{};
    // Size and AbiVersion let a plug-in tell which layout of the table it was given before it
    // calls anything through it.
    api.Size = sizeof(TlmApi);
    api.AbiVersion = TLM_PLUGIN_ABI_VERSION;
    api.LastError = PluginLastError;
    api.FreeText = PluginFreeText;
    api.FreeValue = PluginFreeValue;
    api.Release = PluginRelease;
    api.AppGetAppName = AppGetAppName;
    api.AppGetAppVersion = AppGetAppVersion;
    api.AppGetDataBase = AppGetDataBase;
    api.AppGetUser = AppGetUser;
    api.AppGetAppHandle = AppGetAppHandle;
    api.AppGetMainFormHandle = AppGetMainFormHandle;
    api.AppGetMachineID = AppGetMachineID;
    api.DataBaseGetTableCount = DataBaseGetTableCount;
    api.DataBaseGetTable = DataBaseGetTable;
    api.DataBaseGetTableByCaption = DataBaseGetTableByCaption;
    api.DataBaseGetTableByName = DataBaseGetTableByName;
    api.DataBaseBeginTransaction = DataBaseBeginTransaction;
    api.DataBaseEndTransaction = DataBaseEndTransaction;
    api.DataBaseGetModuleCount = DataBaseGetModuleCount;
    api.DataBaseGetModule = DataBaseGetModule;
    api.DataBaseGetModuleByCaption = DataBaseGetModuleByCaption;
    api.DataBaseGetModuleByCode = DataBaseGetModuleByCode;
    api.DataBaseGetPath = DataBaseGetPath;
    api.TableAppend = TableAppend;
    api.TableDelete = TableDelete;
    api.TableLocate = TableLocate;
    api.TableLocateByField = TableLocateByField;
    api.TableLocateBy2Fields = TableLocateBy2Fields;
    api.TableLocateBy3Fields = TableLocateBy3Fields;
    api.TableLocateEx = TableLocateEx;
    api.TableGetLastID = TableGetLastID;
    api.TableGetPriorID = TableGetPriorID;
    api.TableGetRecordCount = TableGetRecordCount;
    api.TableGetValue = TableGetValue;
    api.TableSetValue = TableSetValue;
    api.TableLoadArchives = TableLoadArchives;
    api.TableGetHasReadAccess = TableGetHasReadAccess;
    api.TableGetHasWriteAccess = TableGetHasWriteAccess;
    api.TableRecordHasReadAccess = TableRecordHasReadAccess;
    api.TableRecordHasWriteAccess = TableRecordHasWriteAccess;
    api.TableGetFieldCount = TableGetFieldCount;
    api.TableGetField = TableGetField;
    api.TableGetFieldByCaption = TableGetFieldByCaption;
    api.TableGetFieldByName = TableGetFieldByName;
    api.TableGetActive = TableGetActive;
    api.TableGetCaption = TableGetCaption;
    api.TableGetDescription = TableGetDescription;
    api.TableGetName = TableGetName;
    api.FieldGetActive = FieldGetActive;
    api.FieldGetCaption = FieldGetCaption;
    api.FieldGetDescription = FieldGetDescription;
    api.FieldGetName = FieldGetName;
    api.FieldGetEnumIDs = FieldGetEnumIDs;
    api.FieldGetEnumItemActive = FieldGetEnumItemActive;
    api.FieldGetEnumItemCaption = FieldGetEnumItemCaption;
    api.UserGetID = UserGetID;
    api.UserGetPersonID = UserGetPersonID;
    api.UserGetName = UserGetName;
    api.ModuleGetCode = ModuleGetCode;
    api.ModuleGetCaption = ModuleGetCaption;
    api.ModuleGetDescription = ModuleGetDescription;
    api.ModuleGetEnabled = ModuleGetEnabled;
    return api;
}

} // namespace

const TlmApi *PluginApi()
{
    // Built at the first call, which C++ guards against several threads, and constant afterwards.
    // Plug-ins may keep the pointer, as it stays the same until the program ends.
    static const TlmApi api = MakePluginApi();
    return &api;
}

TlmApp *PluginAppHandle()
{
    // The handle a plug-in starts from: the data base and the user are reached through it.
    // PluginRelease leaves this object alone.
    return PluginHandle<TlmApp>(PluginTlmApp());
}

char *NewPluginText(const QString &AText)
{
    const QByteArray utf8 = AText.toUtf8();
    // One byte more than the text for the closing zero: two Cyrillic letters take 4 bytes in
    // UTF-8, so 5 are requested. It has to be malloc, since PluginFreeText and PluginFreeValue use
    // free.
    auto *text = static_cast<char *>(std::malloc(size_t(utf8.size()) + 1));
    if (!text)
        throw std::bad_alloc();
    // The closing zero is copied along, as a QByteArray keeps one after its data. An empty text
    // therefore becomes a block of one zero byte and not a null pointer.
    std::memcpy(text, utf8.constData(), size_t(utf8.size()) + 1);
    return text;
}

TVariant PluginValueToVariant(const TlmValue *AValue)
{
    // A missing value and a value of type TLM_NULL mean the same to the callers.
    if (!AValue)
        return TVariant();
    switch (AValue->Type) {
    case TLM_NULL:
        return TVariant();
    case TLM_BOOLEAN:
        return TVariant(AValue->As.Boolean != 0);
    case TLM_INTEGER:
        return TVariant(int(AValue->As.Integer));
    case TLM_INT64:
        return TVariant(qint64(AValue->As.Int64));
    case TLM_FLOAT:
        return TVariant(AValue->As.Float);
    case TLM_MONEY:
        // Money crosses in its raw form in both directions, so no digits are lost on a way through
        // floating point.
        return TVariant(TMoney::FromRaw(AValue->As.Money));
    case TLM_TEXT:
        // A text value without a pointer is an empty text, which is not the same as the null value
        // above.
        return TVariant(QString::fromUtf8(AValue->As.Text ? AValue->As.Text : ""));
    case TLM_ARRAY: {
        QStringList texts;
        // Without items the loop does not start, and the result is an empty list whatever Count
        // says.
        for (int i = 0; i < AValue->Count && AValue->As.Items; ++i) {
            const TlmValue &item = AValue->As.Items[i];
            // Arrays are accepted as lists of texts. One item of another type refuses the whole
            // array, so the integer array from FieldGetEnumIDs cannot be passed back in as it is.
            if (item.Type != TLM_TEXT)
                throw Exception(QStringLiteral("Unsupported value"));
            texts.append(QString::fromUtf8(item.As.Text ? item.As.Text : ""));
        }
        return TVariant(texts);
    }
    default:
        // An unknown type comes from the plug-in's side, so it is refused and not read as null;
        // inside PluginCall this becomes TLM_FAILED.
        throw Exception(QStringLiteral("Unsupported value"));
    }
}

void VariantToPluginValue(const TVariant &AValue, TlmValue &AResult)
{
    // Put together in a local value and copied out at the end, so an exception on the way leaves
    // AResult unchanged. A null variant takes the zeroed value as it is.
    TlmValue value{};
    switch (AValue.Type()) {
    case TVarType::Null:
        break;
    case TVarType::Boolean:
        value.Type = TLM_BOOLEAN;
        value.As.Boolean = AValue.AsBoolean() ? 1 : 0;
        break;
    case TVarType::Integer:
        value.Type = TLM_INTEGER;
        value.As.Integer = AValue.AsInteger();
        break;
    case TVarType::Int64:
        value.Type = TLM_INT64;
        value.As.Int64 = AValue.AsInt64();
        break;
    case TVarType::Float:
        value.Type = TLM_FLOAT;
        value.As.Float = AValue.AsFloat();
        break;
    case TVarType::Money:
        value.Type = TLM_MONEY;
        value.As.Money = AValue.AsMoney().Raw();
        break;
    case TVarType::Text:
        value.Type = TLM_TEXT;
        // A copy that belongs to the receiver, so the text outlives AValue and has to be freed
        // with FreeValue.
        value.As.Text = NewPluginText(AValue.AsText());
        break;
    case TVarType::TextArray: {
        const QStringList &texts = AValue.AsTextArray();
        // As in FieldGetEnumIDs, one item is the least requested, so that an empty list is not
        // mistaken for a failed allocation.
        auto *items = static_cast<TlmValue *>(
            std::calloc(size_t(qMax<qsizetype>(texts.size(), 1)), sizeof(TlmValue)));
        if (!items)
            throw std::bad_alloc();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            items[i].Type = TLM_TEXT;
            items[i].As.Text = NewPluginText(texts[i]);
        }
        // The result has the form PluginValueToVariant accepts, so a list of texts read by a
        // plug-in can be written back unchanged.
        value.Type = TLM_ARRAY;
        value.Count = int32_t(texts.size());
        value.As.Items = items;
        break;
    }
    }
    AResult = value;
}

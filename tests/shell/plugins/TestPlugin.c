/* A plug-in of the host tests, in plain C: two application commands and one
 * database command. It writes what happens to it, one line each, into the
 * file named by TELLOMAR_TEST_PLUGIN_LOG, prefixed with its own file name:
 * "init", "execute <n>", "name <application name>", "appended <id>",
 * "release", "done". TELLOMAR_TEST_PLUGIN_FAIL makes the second application
 * command fail; TELLOMAR_TEST_PLUGIN_LEAVE_OPEN makes the database command
 * leave its transaction open. With TELLOMAR_TEST_PLUGIN_NOTE_LOAD its
 * constructor writes "loaded" (the library was mapped and its code ran);
 * TELLOMAR_TEST_PLUGIN_COUNT gives the count of application commands it
 * claims; with TELLOMAR_TEST_PLUGIN_GARBAGE the first application command
 * passes handles the program never gave (or took back) and writes
 * "garbage <result> <last error>" for each call. */
#define _GNU_SOURCE
#include "TellomarPlugin.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const TlmApi *Api;

static void Note(const char *Text, const char *Detail)
{
    const char *log = getenv("TELLOMAR_TEST_PLUGIN_LOG");
    Dl_info info;
    const char *self = "?";
    FILE *file;
    if (!log)
        return;
    if (dladdr((void *)&Note, &info) && info.dli_fname) {
        self = strrchr(info.dli_fname, '/');
        self = self ? self + 1 : info.dli_fname;
    }
    file = fopen(log, "a");
    if (!file)
        return;
    fprintf(file, "%s %s%s%s\n", self, Text, Detail ? " " : "", Detail ? Detail : "");
    fclose(file);
}

__attribute__((constructor)) static void Loaded(void)
{
    if (getenv("TELLOMAR_TEST_PLUGIN_NOTE_LOAD"))
        Note("loaded", NULL);
}

static int32_t AppCount(void *Self)
{
    const char *count = getenv("TELLOMAR_TEST_PLUGIN_COUNT");
    (void)Self;
    return count ? (int32_t)strtol(count, NULL, 10) : 2;
}

static void NoteGarbage(TlmResult Result)
{
    char text[300];
    snprintf(text, sizeof text, "%d %s", (int)Result, Api->LastError());
    Note("garbage", text);
}

/* Calls with handles that are no live objects of the program. */
static void PassGarbage(TlmApp *App)
{
    static char junk[64];
    char *name = NULL;
    int32_t count = 0;
    TlmDataBase *db = NULL;
    memset(junk, 0x5A, sizeof junk);
    NoteGarbage(Api->AppGetAppName((TlmApp *)junk, &name));
    NoteGarbage(Api->TableGetRecordCount((TlmTable *)(uintptr_t)0x10, &count));
    Api->Release(junk);
    /* The application object is no table. */
    NoteGarbage(Api->TableGetRecordCount((TlmTable *)App, &count));
    /* A database object given back is gone. */
    if (Api->AppGetDataBase(App, &db) == TLM_OK && db) {
        Api->Release(db);
        NoteGarbage(Api->DataBaseGetTableCount(db, &count));
        Api->Release(db);
    }
}

static const char *AppCaption(void *Self, int32_t Index)
{
    (void)Self;
    return Index == 0 ? "Первая команда" : "Вторая команда";
}

static const char *AppExecute(void *Self, int32_t Index, TlmApp *App)
{
    char *name = NULL;
    (void)Self;
    if (Index == 0) {
        Note("execute", "0");
        if (getenv("TELLOMAR_TEST_PLUGIN_GARBAGE"))
            PassGarbage(App);
        return NULL;
    }
    if (getenv("TELLOMAR_TEST_PLUGIN_FAIL"))
        return "Команда плагина не выполнена";
    if (Api->AppGetAppName(App, &name) != TLM_OK)
        return Api->LastError();
    Note("name", name);
    Api->FreeText(name);
    return NULL;
}

static int32_t DataBaseCount(void *Self)
{
    (void)Self;
    return 1;
}

static const char *DataBaseCaption(void *Self, int32_t Index)
{
    (void)Self;
    (void)Index;
    return "Добавить номер";
}

/* Appends a room named "Из плагина" in a transaction of its own. */
static const char *DataBaseExecute(void *Self, int32_t Index, TlmApp *App)
{
    static char failure[512];
    TlmDataBase *db = NULL;
    TlmTable *rooms = NULL;
    char *id = NULL;
    TlmValue name;
    (void)Self;
    (void)Index;
    failure[0] = 0;
    if (Api->AppGetDataBase(App, &db) != TLM_OK)
        return Api->LastError();
    if (Api->DataBaseBeginTransaction(db) != TLM_OK) {
        snprintf(failure, sizeof failure, "%s", Api->LastError());
        Api->Release(db);
        return failure;
    }
    name.Type = TLM_TEXT;
    name.Count = 0;
    name.As.Text = "Из плагина";
    if (Api->DataBaseGetTableByName(db, "Objects", &rooms) != TLM_OK || !rooms ||
        Api->TableAppend(rooms, &id) != TLM_OK ||
        Api->TableSetValue(rooms, id, "NAME", &name) != TLM_OK)
        snprintf(failure, sizeof failure, "%s", rooms ? Api->LastError() : "no table");
    else
        Note("appended", id);
    Api->FreeText(id);
    Api->Release(rooms);
    if (!getenv("TELLOMAR_TEST_PLUGIN_LEAVE_OPEN"))
        Api->DataBaseEndTransaction(db);
    Api->Release(db);
    return failure[0] ? failure : NULL;
}

static const TlmCommands AppCommands = {AppCount, AppCaption, AppExecute};
static const TlmCommands DataBaseCommands = {DataBaseCount, DataBaseCaption, DataBaseExecute};

static void Release(void *Self)
{
    (void)Self;
    Note("release", NULL);
}

static const TlmPlugin Plugin = {TLM_PLUGIN_ABI_VERSION, NULL, &AppCommands, &DataBaseCommands,
                                 Release};

TLM_PLUGIN_EXPORT const char *Init(const TlmApi *AApi, const TlmPlugin **APlugin)
{
    if (AApi->AbiVersion != TLM_PLUGIN_ABI_VERSION || AApi->Size < (int32_t)sizeof(TlmApi))
        return "Программа не подходит этому плагину";
    Api = AApi;
    *APlugin = &Plugin;
    Note("init", NULL);
    return NULL;
}

TLM_PLUGIN_EXPORT const char *Done(void)
{
    Note("done", NULL);
    return NULL;
}

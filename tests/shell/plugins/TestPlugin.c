/* A plug-in of the host tests, in plain C: two application commands and one
 * database command. It writes what happens to it, one line each, into the
 * file named by TELLOMAR_TEST_PLUGIN_LOG, prefixed with its own file name:
 * "init", "execute <n>", "name <application name>", "appended <id>",
 * "release", "done". TELLOMAR_TEST_PLUGIN_FAIL makes the second application
 * command fail; TELLOMAR_TEST_PLUGIN_LEAVE_OPEN makes the database command
 * leave its transaction open. */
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

static int32_t AppCount(void *Self)
{
    (void)Self;
    return 2;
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

#pragma once
// The browser engine's store: cookies, local storage, IndexedDB, the HTTP cache. Only one
// process can use a store, so the first sheetapp of a user takes the persistent one (in
// $XDG_DATA_HOME and $XDG_CACHE_HOME, through the engine's default profile) and a lock
// file in it says so; any other sheetapp that runs meanwhile keeps its pages' storage in
// a private folder of its own, removed when it quits, instead of sharing a locked store.

#include <QString>

class QWebEngineProfile;

class KBrowserProfile
{
public:
    // The profile every page is made with, set up on the first call (before any page).
    static QWebEngineProfile* profile();
    // Whether this process got a private store because another one holds the persistent.
    static bool isPrivate();
    // Where the profile keeps its storage and its cache.
    static QString storagePath();
    static QString cachePath();
};

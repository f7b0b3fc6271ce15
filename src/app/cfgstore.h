// The settings store and the legacy configuration file (the program shell's side of app/core/cfg.h).
//
// The store is one kaui::Message of named, typed fields kept for the life of the process. It is
// loaded from "rorere.xml" in the preferences folder and written back in the message XML archive
// format (always to a temporary file that is then renamed into place). The settings table of
// app/core/cfg.h binds most keys to program variables, says whether a change takes effect at once or
// after a restart, and drives what applying a setting does. When the store has never been
// completed, the legacy text file "rorere.cfg" is read once and copied into it. Loading the store
// installs the shell service (startupInstallShellService), through which every module's
// accessors reach it.
#pragma once

#include "app/core/cfg.h"

namespace kaui {
class Message;
}

// Sets the engine start values (render, fog, display) that the legacy reader and the
// authoritative store both start from.
void engSetStartValues();

// Splits a screen mode "WIDTHxHEIGHTxDEPTH[xREFRESH]" into optWidth, optHeight, optBpp and the
// refresh rate (kept when the fourth field is missing). Fields are cut to 15 characters; a text
// of fewer than three fields changes nothing (logged).
void cfgParseResolution(const char* text);

// Reads the legacy "key value" file at `path` into the bound variables after setting every
// default. A missing file is not an error: always returns 1.
int engConfigLoad(const char* path);

// ---- lifecycle ------------------------------------------------------------------------------

// Creates the store if needed, installs the shell service and loads the store from "rorere.xml";
// when the store is not authoritative, reads "rorere.cfg" and copies every setting in. 1 on
// success, 0 when the legacy file was needed and could not be read.
int cfgLoad();
// Stores every bound variable (applying the rows that take effect at once) and marks the store
// authoritative.
void cfgStoreAll();
// For every row in order: the stored value (when present) into the bound variable, then apply.
void cfgLoadAll();

// The settings files live in the preferences folder, or in a sub-folder of it (with a trailing
// '/') that tools and tests choose; null or empty returns to the folder itself.
void cfgSetPrefsSubfolder(const char* subfolder);
const char* cfgPrefsSubfolder();

// The store, or null before the first cfgLoad.
kaui::Message* cfgGetStore();

// Does what applying the setting at that index does (screen mode, language, fonts, ...).
void cfgApplySetting(int index);

// The store by key, behind every module's accessors (app/core/cfg.h): stores a value of a row
// type, 1 on success and 0 before the first cfgLoad or when the key holds another kind; finds
// one, 1 when the key holds a value of that kind (an empty store finds nothing).
int cfgStoreSet(const char* key, int type, const void* value);
int cfgStoreFind(const char* key, int type, void* out);
// Writes the store to "rorere.xml"; 1 on success, 0 before the first cfgLoad or when the file
// cannot be written.
int cfgStoreSave();
// The store's view-state calls behind cfgSaveViewState and cfgRestoreViewState.
void cfgStoreSaveViewState(kaui::View* view, int flags);
void cfgStoreRestoreViewState(kaui::View* view, int flags);

// Localised string tables: numbered texts are named by keys "loc.<category>.<number>" and resolved,
// as every text key, through the string table the interface installs (locSetResolver) at start-up.
#pragma once

enum {
  LOC_CATEGORY_UI = 0,
  LOC_CATEGORY_IAC = 1,
  LOC_CATEGORY_FUNCTION = 2,
  LOC_CATEGORY_HOST = 3,
  LOC_CATEGORY_MSPAWN = 4,
  LOC_CATEGORY_ENGLISH = 5,
  LOC_CATEGORY_COUNT = 6,
  LOC_KEY_SIZE = 128,
};

// The key of a category and number, in one process-wide buffer overwritten by the next call.
// An index outside 0-5 gives an empty key.
const char* locKey(int category, int number);
// The text of a key (wide characters owned by the string table); never null.
typedef const wchar_t* (*LOCRESOLVER)(const char* key);
// Installs the string table's lookup (the interface's uiLocalize, from the shell's
// startupInstallInterfaceUplinks); null removes it. The lookup it replaces.
LOCRESOLVER locSetResolver(LOCRESOLVER resolver);
// The text of a key (wide characters owned by the interface's string table). Before a string table
// is installed, "?key?" (logged as a missing text).
const wchar_t* locText(const char* key);
// The English text of a number (wide characters owned by the interface's string table). Before a
// string table is installed, "?key?" (logged as a missing text).
const wchar_t* locGetString(int number);
// The category's name, or null outside 0-5.
const char* locCategoryName(int category);
// Stores the current language index; returns 1.
int locSetLanguage(int language);
// The current language index.
int locGetLanguage();

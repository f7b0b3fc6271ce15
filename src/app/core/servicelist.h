// A service table is written once, as a list of its entries from which both the table's members and
// the names the start-up check reports are made, so that no entry can go unnamed, be named twice or
// keep a name it no longer has. A list is a macro taking the macro to apply to each entry (one
// entry a line, the lines joined by a backslash):
//
//   #define MY_SERVICE_ENTRIES(ENTRY) ENTRY(int, texture, (const char* path)) ENTRY(void, redraw, ())
//   struct MY_SERVICE {
//     MY_SERVICE_ENTRIES(SERVICE_MEMBER)
//   };
//
// and its installation record (app/core/services.h) takes the names from the same list:
//
//   const char* const kNames[] = {MY_SERVICE_ENTRIES(SERVICE_ENTRY_NAME)};
//   Service gRecord("my service (MY_SERVICE)", serviceEntries<MY_SERVICE>(kNames));
//
// Comments inside a list are /* */ ones: a // comment would swallow the line after it.
#pragma once

// A member of the table: a function pointer, empty until it is filled.
#define SERVICE_MEMBER(Return, name, Parameters) Return(*name) Parameters = nullptr;
// An entry's name, in the table's order.
#define SERVICE_ENTRY_NAME(Return, name, Parameters) #name,

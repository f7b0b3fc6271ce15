// Small building blocks of the old modules and the network library: two kinds of intrusive doubly
// linked lists, C-string helpers and the process-wide string pool.
#pragma once

#include <string>

// Every listed record begins with these two links; the record's own fields follow.
struct LISTNODE {
    LISTNODE* prev;
    LISTNODE* next;
};

// ---- head-node lists ------------------------------------------------------------------------
// The head is itself a node: head.next is the first element, the first element's prev is the
// head, the last element's next is null. An unlinked node has both links null. Nodes are passed
// as pointers to records that begin with a LISTNODE. Each returns 1 on success and 0 for a null
// argument or a node given twice.

// Links `added` directly after `node`.
int listInsertAfter(void* node, void* added);
int listLinkAfter(void* node, void* added);
// Links `added` directly before `node` (which must have a prev, i.e. be in a list).
int listInsertBefore(void* node, void* added);
// Joins the node's neighbours and clears the node's links.
int listUnlink(void* node);
// Unlinks and returns the node after the head; null when there is none.
void* listRemoveNext(void* head);
// Takes the storage block whose address is kept in head.next, clears head.next, zero-fills
// `count` records of `size` bytes from it and links each directly after the head, so the list
// runs from the last record to the first (a free list). 0 for a null head, no block, or a
// non-positive count or a size smaller than a LISTNODE.
int listInitFromArray(void* head, int count, int size);
// Unlinks `other` from its list (both of its neighbours must exist: the head counts as one) and
// links it directly after (before) `node`.
int listMoveAfter(void* node, void* other);
int listMoveBefore(void* node, void* other);

// ---- head-pointer lists ---------------------------------------------------------------------
// The head is a pointer to the first node (null when empty). The first node's prev points to the
// last node; every other node's prev to the node before it; the last node's next is null. A node
// in no list has prev pointing to itself and next null. 1 on success, 0 on refusal.

// Whether `node` is in the list `*head` (it is the first node, or its prev's next is the node).
int dlistIsLinked(void** head, void* node);
// Refuses a linked node; makes `node` the first.
int dlistPushFront(void** head, void* node);
// Appends `node`; on an empty list the same as dlistPushFront.
int dlistPushBack(void** head, void* node);
// Links `added` after `node` (which must be in the list); `added` may become the tail.
int dlistInsertAfter(void** head, void* node, void* added);
// Links `added` before `node` (which must be in the list).
int dlistInsertBefore(void** head, void* node, void* added);
// Unlinks and returns the first node, left unlinked; null when empty.
void* dlistPopFront(void** head);
// Unlinks `node` from anywhere in the list and returns it left unlinked; null for an empty list,
// a node with a null prev, or a node that is not in this list.
void* dlistRemove(void** head, void* node);
// Moves every node of `*other` to the end of `*head` and empties `*other`; 0 when it is empty.
int dlistAppendList(void** head, void** other);
// Links `count` consecutive records of `size` bytes starting at `first` into a list headed by
// the first record; returns the first record, or null for a bad count or size.
void* dlistInitArray(void* first, int count, int size);
// As dlistInitArray over a new zero-filled block from memAlloc (freed with memFree).
void* dlistNewArray(int count, int size);

// ---- strings --------------------------------------------------------------------------------

// Lower- or upper-cases the text in place; returns it (null accepted).
char* strLower(char* text);
char* strUpper(char* text);
// The position after the leading white space.
char* strSkipBlanks(char* text);
const char* strSkipBlanks(const char* text);
// Cuts trailing white space in place; returns the text (null accepted).
char* strTrimRight(char* text);
// Compares ignoring case and every white-space character; the difference of the first differing
// lower-cased characters, 0 when equal.
int strCompareNoCaseNoSpace(const char* a, const char* b);
// Whether the texts are equal ignoring case, as strcasecmp compares them; false when either is null.
// Made for key tables read line by line: an entry whose first character differs costs one comparison.
bool strEqualNoCase(const char* a, const char* b);
// When `prefix` matches the start of `text` ignoring case and white space in both, the position
// in `text` after the matched part; else null.
const char* strMatchPrefixNoCaseNoSpace(const char* text, const char* prefix);
// Copies characters until a delimiter, the end, or size-1 characters, NUL-terminates, then skips
// any further delimiters; returns the position after them. Null for a null or empty source (the
// destination is then made empty when size allows).
const char* strCopyToken(const char* source, char* destination, int size, const char* delimiters);
// Copies `text` putting a backslash before every `ch`; writes at most size-1 characters and a
// NUL (the copy is cut at a whole character). Returns the destination.
char* strEscapeChar(char* destination, int size, const char* text, char ch);
// Characters before the first NUL, at most n; 0 for null.
int strBoundedLength(const char* text, int n);

// A text as the inside of a script string literal: quotes, backslashes, line breaks, control
// characters and '<' escaped. The one escaper of the script texts the game composes.
std::string strScriptEscape(const char* utf8);
// A text as a single-quoted script string literal (escaped as above), so that outside text never
// becomes script code.
std::string strScriptQuote(const char* utf8);

// ---- string pool ----------------------------------------------------------------------------

// The largest number of pooled texts; one more stops the program with "strpool exhausted".
#define STRPOOL_MAX 16384

// The pooled copy of `text`: equal texts always give the same pointer, "" (and null) the pool's
// one static empty string. Never null.
const char* strpoolAdd(const char* text);
// Frees every pooled text and empties the pool.
void strpoolClear();
// Number of texts in the pool.
int strpoolCount();

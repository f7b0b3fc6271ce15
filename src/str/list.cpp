// Intrusive doubly linked lists: head-node lists (listXxx) and head-pointer lists (dlistXxx).
#include "str/str.h"

#include <cstddef>
#include <cstring>

#include "memmac/mem.h"

namespace {

// Links caller-owned records through a LISTNODE that must sit at the start of each record.
// Head-node lists have a null link at either end, and an unlinked node has both links null. In
// head-pointer lists the first node's prev holds the tail, so appending needs no walk, and a
// removed node's prev is itself. The two conventions differ, so a node must not be passed to the
// other family's functions while linked.
inline LISTNODE* node(void* p) { return static_cast<LISTNODE*>(p); }

// Links n directly after at.
void linkAfter(LISTNODE* at, LISTNODE* n)
{
    // n's links are set first, because at->next still names the old follower until the last line.
    n->prev = at;
    n->next = at->next;
    if (at->next)
        at->next->prev = n;
    at->next = n;
}

// Takes n out of a head-node list, joining its neighbours.
void unlinkNode(LISTNODE* n)
{
    if (n->prev)
        n->prev->next = n->next;
    if (n->next)
        n->next->prev = n->prev;
    // A null prev is how the insert-before and move functions recognise a node without a
    // predecessor.
    n->prev = nullptr;
    n->next = nullptr;
}

// Leaves n in the "in no list" state of head-pointer lists.
void makeLone(LISTNODE* n)
{
    // This is also a valid list of one, the node being its own tail, which is why dlistPushFront
    // uses it for an empty head.
    n->prev = n;
    n->next = nullptr;
}

} // namespace

// ---- head-node lists ------------------------------------------------------------------------

int listInsertAfter(void* at, void* added)
{
    // The links of added are overwritten unread, so it must not be in a list already.
    if (!at || !added || at == added)
        return 0;
    linkAfter(node(at), node(added));
    return 1;
}

int listLinkAfter(void* at, void* added)
{
    return listInsertAfter(at, added);
}

int listInsertBefore(void* at, void* added)
{
    // A node without a predecessor, such as the head, cannot have anything put before it.
    if (!at || !added || at == added || !node(at)->prev)
        return 0;
    linkAfter(node(at)->prev, node(added));
    return 1;
}

int listUnlink(void* n)
{
    if (!n)
        return 0;
    unlinkNode(node(n));
    return 1;
}

void* listRemoveNext(void* head)
{
    if (!head || !node(head)->next)
        return nullptr;
    LISTNODE* n = node(head)->next;
    unlinkNode(n);
    return n;
}

int listInitFromArray(void* head, int count, int size)
{
    // On entry head->next holds the address of the raw block, not a link to a finished list.
    if (!head || !node(head)->next || count <= 0 || size < (int)sizeof(LISTNODE))
        return 0;
    unsigned char* block = reinterpret_cast<unsigned char*>(node(head)->next);
    // Without this the first record would be linked in front of itself.
    node(head)->next = nullptr;
    for (int i = 0; i < count; i++) {
        unsigned char* rec = block + (size_t)i * (size_t)size;
        memset(rec, 0, (size_t)size);
        // Each record goes directly behind the head, so three records end up in the order 2, 1, 0.
        linkAfter(node(head), node(rec));
    }
    return 1;
}

// Takes `other` out of its list and links it after `at`; `other` must be in a list.
int listMoveAfter(void* at, void* other)
{
    if (!at || !other || at == other || !node(other)->prev)
        return 0;
    unlinkNode(node(other));
    linkAfter(node(at), node(other));
    return 1;
}

int listMoveBefore(void* at, void* other)
{
    if (!at || !other || at == other || !node(other)->prev || !node(at)->prev)
        return 0;
    // Unlinking comes before at->prev is read, since other may be that very node; it then returns
    // to its old place.
    unlinkNode(node(other));
    linkAfter(node(at)->prev, node(other));
    return 1;
}

// ---- head-pointer lists ---------------------------------------------------------------------

int dlistIsLinked(void** head, void* n)
{
    if (!head || !n)
        return 0;
    if (*head == n)
        return 1;
    // The first node's prev is the tail, whose next is null, so a first node is recognised only by
    // the head comparison. The prev of n must be null, n itself or a readable node.
    LISTNODE* p = node(n)->prev;
    return p && p != n && p->next == n;
}

int dlistPushFront(void** head, void* n)
{
    if (!head || !n || dlistIsLinked(head, n))
        return 0;
    LISTNODE* first = node(*head);
    if (!first) {
        makeLone(node(n));
    } else {
        node(n)->prev = first->prev;  // the tail link moves to the new first node
        node(n)->next = first;
        first->prev = node(n);
    }
    *head = n;
    return 1;
}

int dlistPushBack(void** head, void* n)
{
    if (!head || !n || dlistIsLinked(head, n))
        return 0;
    LISTNODE* first = node(*head);
    if (!first)
        return dlistPushFront(head, n);
    // With one node, tail and first are the same, and its next and prev both end up at n.
    LISTNODE* tail = first->prev;
    tail->next = node(n);
    node(n)->prev = tail;
    node(n)->next = nullptr;
    first->prev = node(n);
    return 1;
}

int dlistInsertAfter(void** head, void* at, void* added)
{
    if (!head || !*head || !at || !added || at == added || !dlistIsLinked(head, at) ||
        dlistIsLinked(head, added))
        return 0;
    LISTNODE* a = node(at);
    LISTNODE* n = node(added);
    n->prev = a;
    n->next = a->next;
    if (a->next)
        a->next->prev = n;
    else
        node(*head)->prev = n;  // new tail
    a->next = n;
    return 1;
}

int dlistInsertBefore(void** head, void* at, void* added)
{
    if (!head || !*head || !at || !added || at == added || !dlistIsLinked(head, at) ||
        dlistIsLinked(head, added))
        return 0;
    // The first node's prev is the tail, not a predecessor, and the head pointer has to move.
    if (*head == at)
        return dlistPushFront(head, added);
    LISTNODE* a = node(at);
    LISTNODE* n = node(added);
    n->prev = a->prev;
    n->next = a;
    a->prev->next = n;
    a->prev = n;
    return 1;
}

void* dlistPopFront(void** head)
{
    if (!head || !*head)
        return nullptr;
    LISTNODE* first = node(*head);
    LISTNODE* rest = first->next;
    if (rest)
        rest->prev = first->prev;  // keeps the tail link
    *head = rest;
    makeLone(first);
    return first;
}

void* dlistRemove(void** head, void* n)
{
    if (!head || !*head || !n || !node(n)->prev)
        return nullptr;
    if (*head == n)
        return dlistPopFront(head);
    LISTNODE* x = node(n);
    LISTNODE* first = node(*head);
    // Refuses a lone node and the first node of another list, whose prev does not lead back to it.
    if (x->prev == x || x->prev->next != x)
        return nullptr;
    // A node claiming to be a tail must be this list's tail, or it belongs to another list.
    if (!x->next && first->prev != x)
        return nullptr;
    x->prev->next = x->next;
    // Removing the tail B from A, B sets A's prev to A, the state of a list of one.
    if (x->next)
        x->next->prev = x->prev;
    else
        first->prev = x->prev;
    makeLone(x);
    return x;
}

int dlistAppendList(void** head, void** other)
{
    if (!head || !other || head == other || !*other)
        return 0;
    // The first node already carries its tail link, so the whole list moves by its head pointer.
    if (!*head) {
        *head = *other;
        *other = nullptr;
        return 1;
    }
    LISTNODE* first = node(*head);
    LISTNODE* otherFirst = node(*other);
    // Saved before otherFirst->prev is overwritten. Joining A, B with C, D links B to C and makes
    // A's prev D.
    LISTNODE* otherTail = otherFirst->prev;
    first->prev->next = otherFirst;
    otherFirst->prev = first->prev;
    first->prev = otherTail;
    *other = nullptr;
    return 1;
}

void* dlistInitArray(void* first, int count, int size)
{
    if (!first || count <= 0 || size < (int)sizeof(LISTNODE))
        return nullptr;
    unsigned char* base = static_cast<unsigned char*>(first);
    auto rec = [&](int i) { return node(base + (size_t)i * (size_t)size); };
    for (int i = 0; i < count; i++) {
        // Record 0 gets the last record as its tail link; with a count of 1 that is itself.
        rec(i)->prev = i == 0 ? rec(count - 1) : rec(i - 1);
        rec(i)->next = i + 1 < count ? rec(i + 1) : nullptr;
    }
    return first;
}

void* dlistNewArray(int count, int size)
{
    // The product is taken in 64 bits, so 70000 records of 70000 bytes are refused instead of
    // overflowing int.
    if (count <= 0 || size < (int)sizeof(LISTNODE) || (long long)count * size > 0x7fffffffLL)
        return nullptr;
    return dlistInitArray(memAlloc(count * size), count, size);
}

// Intrusive lists: head-node lists and head-pointer lists.
#include <gtest/gtest.h>

#include <vector>

#include "memmac/mem.h"
#include "str/str.h"

namespace {

// The link must stay the first member: walk and dwalk cast a LISTNODE pointer straight to Rec, and
// the tests pass a Rec address where a list function expects a node.
struct Rec {
    LISTNODE link;
    int id;
};

// Ids of a head-node list from head.next on, checking every back link on the way.
std::vector<int> walk(LISTNODE* head)
{
    std::vector<int> ids;
    // The back link of the first node is expected to be the head node itself, not null, so
    // checking starts from head.
    LISTNODE* prev = head;
    for (LISTNODE* n = head->next; n; n = n->next) {
        EXPECT_EQ(n->prev, prev);
        ids.push_back(reinterpret_cast<Rec*>(n)->id);
        prev = n;
    }
    return ids;
}

// Ids of a head-pointer list, checking the tail link and back links.
std::vector<int> dwalk(void* head)
{
    std::vector<int> ids;
    LISTNODE* first = static_cast<LISTNODE*>(head);
    LISTNODE* last = nullptr;
    for (LISTNODE* n = first; n; n = n->next) {
        // The first node is skipped here because its prev holds the tail, which is not known until
        // the loop ends.
        if (n != first) {
            EXPECT_EQ(n->prev, last);
        }
        ids.push_back(reinterpret_cast<Rec*>(n)->id);
        last = n;
    }
    // An empty list has no node to carry a tail link, so there is nothing to check.
    if (first) {
        EXPECT_EQ(first->prev, last) << "first node's prev must be the tail";
    }
    return ids;
}

using Ids = std::vector<int>;

} // namespace

// Builds 1, 3 and then puts 2 in between through the back link of c, so both directions of
// insertion are covered before nodes are taken out again.
TEST(HeadNodeList, InsertUnlinkAndRemove)
{
    LISTNODE head{};
    Rec a{{}, 1}, b{{}, 2}, c{{}, 3};
    EXPECT_EQ(listInsertAfter(&head, &a), 1);
    EXPECT_EQ(listInsertAfter(&a, &c), 1);
    EXPECT_EQ(listInsertBefore(&c, &b), 1);
    EXPECT_EQ(walk(&head), (Ids{1, 2, 3}));

    // Unlinking takes no head argument; the node's own links are enough. Both must be null
    // afterwards, the state that marks a node as being in no list.
    EXPECT_EQ(listUnlink(&b), 1);
    EXPECT_EQ(b.link.prev, nullptr);
    EXPECT_EQ(b.link.next, nullptr);
    EXPECT_EQ(walk(&head), (Ids{1, 3}));

    EXPECT_EQ(listRemoveNext(&head), &a);
    EXPECT_EQ(walk(&head), (Ids{3}));
    EXPECT_EQ(listRemoveNext(&head), &c);
    EXPECT_EQ(listRemoveNext(&head), nullptr);
}

// Refused inserts return 0 and a refused removal returns null. The last check shows that none of
// the refused calls left a node linked to the head.
TEST(HeadNodeList, RefusesBadArguments)
{
    LISTNODE head{};
    Rec a{{}, 1};
    EXPECT_EQ(listInsertAfter(nullptr, &a), 0);
    EXPECT_EQ(listInsertAfter(&head, nullptr), 0);
    // Linking a node after itself would make a cycle, and a walk over it would not end.
    EXPECT_EQ(listInsertAfter(&a, &a), 0);
    EXPECT_EQ(listLinkAfter(&a, &a), 0);
    EXPECT_EQ(listInsertBefore(&head, &a), 0) << "the head has nothing before it";
    EXPECT_EQ(listUnlink(nullptr), 0);
    EXPECT_EQ(listRemoveNext(nullptr), nullptr);
    EXPECT_EQ(head.next, nullptr);
}

// On entry head.next carries the address of the storage block; on success it holds the first node
// of the finished chain. Each record goes in at the front, so three records come out as 2, 1, 0.
TEST(HeadNodeList, InitFromArrayLinksLastRecordFirst)
{
    Rec recs[3];
    for (Rec& r : recs)
        r.id = 99;  // overwritten by the zero fill
    LISTNODE head{};
    head.next = reinterpret_cast<LISTNODE*>(recs);
    ASSERT_EQ(listInitFromArray(&head, 3, sizeof(Rec)), 1);
    EXPECT_EQ(head.next, &recs[2].link);
    EXPECT_EQ(recs[2].link.next, &recs[1].link);
    EXPECT_EQ(recs[1].link.next, &recs[0].link);
    EXPECT_EQ(recs[0].link.next, nullptr);
    EXPECT_EQ(recs[2].link.prev, &head);
    EXPECT_EQ(recs[0].id, 0);

    LISTNODE empty{};
    EXPECT_EQ(listInitFromArray(&empty, 3, sizeof(Rec)), 0) << "no storage block";
    // The block is supplied again so that the next two refusals come from the zero count and the
    // zero record size, not from absent storage.
    head.next = reinterpret_cast<LISTNODE*>(recs);
    EXPECT_EQ(listInitFromArray(&head, 0, sizeof(Rec)), 0);
    EXPECT_EQ(listInitFromArray(&head, 3, 0), 0);
}

// Each insert goes directly after the head, so adding c, b, a yields the order 1, 2, 3. A move
// must close the gap in the source list as well as link the node into the target.
TEST(HeadNodeList, MoveBetweenLists)
{
    LISTNODE free{}, busy{};
    Rec a{{}, 1}, b{{}, 2}, c{{}, 3};
    listInsertAfter(&free, &c);
    listInsertAfter(&free, &b);
    listInsertAfter(&free, &a);
    EXPECT_EQ(listMoveAfter(&busy, &b), 1);
    EXPECT_EQ(walk(&free), (Ids{1, 3}));
    EXPECT_EQ(walk(&busy), (Ids{2}));
    EXPECT_EQ(listMoveBefore(&b, &c), 1) << "the last node moves too";
    EXPECT_EQ(walk(&free), (Ids{1}));
    EXPECT_EQ(walk(&busy), (Ids{3, 2}));
    // Both links of this record are null, so there is no list to take it from.
    Rec loose{{}, 4};
    EXPECT_EQ(listMoveAfter(&busy, &loose), 0) << "a node in no list is refused";
}

// A head-pointer list has no head node: head addresses the first record, and that record's prev
// gives the tail. This is how a push at either end can recognise a node that is already there.
TEST(HeadPointerList, PushPopAndRefusal)
{
    void* head = nullptr;
    Rec a{{}, 1}, b{{}, 2}, c{{}, 3};
    EXPECT_EQ(dlistPushFront(&head, &b), 1);
    EXPECT_EQ(dlistPushFront(&head, &b), 0) << "already the first node";
    EXPECT_EQ(dlistPushFront(&head, &a), 1);
    EXPECT_EQ(dlistPushBack(&head, &c), 1);
    EXPECT_EQ(dlistPushBack(&head, &c), 0);
    EXPECT_EQ(dwalk(head), (Ids{1, 2, 3}));
    EXPECT_EQ(dlistPopFront(&head), &a);
    // A popped node is left with prev pointing to itself and next null, unlike listUnlink, which
    // clears both.
    EXPECT_EQ(a.link.prev, &a.link);
    EXPECT_EQ(a.link.next, nullptr);
    EXPECT_EQ(dwalk(head), (Ids{2, 3}));
}

// The only node is its own tail, so its prev already points to itself while linked. Popping it
// therefore changes just the head, which becomes null.
TEST(HeadPointerList, PopOfSingleNodeLeavesItAlone)
{
    void* head = nullptr;
    Rec a{{}, 1};
    ASSERT_EQ(dlistPushBack(&head, &a), 1);
    EXPECT_EQ(dlistPopFront(&head), &a);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(a.link.prev, &a.link);
    EXPECT_EQ(a.link.next, nullptr);
    EXPECT_EQ(dlistPopFront(&head), nullptr);
}

// Removing index 0 moves the head and must hand the tail link to the new first node; index 2 must
// pull the tail link back to r[1]; index 1 touches neither.
TEST(HeadPointerList, RemoveFromEachPosition)
{
    struct Case {
        int remove;  // index into a, b, c
        Ids left;
    } cases[] = {{0, {2, 3}}, {1, {1, 3}}, {2, {1, 2}}};
    for (const Case& k : cases) {
        // Every case starts from a new list, since a removal alters the links of the remaining
        // records.
        void* head = nullptr;
        Rec r[3] = {{{}, 1}, {{}, 2}, {{}, 3}};
        for (Rec& x : r)
            dlistPushBack(&head, &x);
        EXPECT_EQ(dlistRemove(&head, &r[k.remove]), &r[k.remove]);
        EXPECT_EQ(dwalk(head), k.left);
        EXPECT_EQ(r[k.remove].link.prev, &r[k.remove].link);
        if (k.remove == 2) {
            EXPECT_EQ(static_cast<LISTNODE*>(head)->prev, &r[1].link) << "middle node is the tail";
        }
    }
}

TEST(HeadPointerList, RemoveRefusesForeignNodes)
{
    void* head = nullptr;
    void* other = nullptr;
    // The record y ends its list, so its next is null just like that of b. A null next alone
    // therefore does not prove membership in this list.
    Rec a{{}, 1}, b{{}, 2}, x{{}, 8}, y{{}, 9};
    dlistPushBack(&head, &a);
    dlistPushBack(&head, &b);
    dlistPushBack(&other, &x);
    dlistPushBack(&other, &y);
    Rec fresh{{}, 5};
    EXPECT_EQ(dlistRemove(&head, &fresh), nullptr) << "null prev";
    EXPECT_EQ(dlistRemove(&head, &y), nullptr) << "the tail of another list";
    void* empty = nullptr;
    EXPECT_EQ(dlistRemove(&empty, &a), nullptr);
    EXPECT_EQ(dwalk(head), (Ids{1, 2}));
    EXPECT_EQ(dwalk(other), (Ids{8, 9}));
}

// The list grows as 2, then 2 4, then 2 3 4, then 1 2 3 4, so the tail link and the head pointer
// are each updated once by an insert.
TEST(HeadPointerList, InsertAfterAndBefore)
{
    void* head = nullptr;
    Rec a{{}, 1}, b{{}, 2}, c{{}, 3}, d{{}, 4};
    dlistPushBack(&head, &b);
    EXPECT_EQ(dlistInsertAfter(&head, &b, &d), 1) << "after the tail: new tail";
    EXPECT_EQ(dlistInsertBefore(&head, &d, &c), 1);
    EXPECT_EQ(dlistInsertBefore(&head, &b, &a), 1) << "before the first: new first";
    EXPECT_EQ(dwalk(head), (Ids{1, 2, 3, 4}));
    EXPECT_EQ(dlistInsertAfter(&head, &a, &c), 0) << "already linked";
}

// Appending empties the source head, so the moved nodes belong to one list only. With 1, 4 in head
// and 2, 3 in other, the result 1, 4, 2, 3 shows that the block keeps its order and goes to the
// end.
TEST(HeadPointerList, AppendList)
{
    void* head = nullptr;
    void* other = nullptr;
    Rec r[4] = {{{}, 1}, {{}, 2}, {{}, 3}, {{}, 4}};
    EXPECT_EQ(dlistAppendList(&head, &other), 0) << "nothing to move";
    dlistPushBack(&other, &r[0]);
    EXPECT_EQ(dlistAppendList(&head, &other), 1) << "an empty list takes the other";
    EXPECT_EQ(other, nullptr);
    dlistPushBack(&other, &r[1]);
    dlistPushBack(&other, &r[2]);
    dlistPushBack(&head, &r[3]);
    EXPECT_EQ(dlistAppendList(&head, &other), 1);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(dwalk(head), (Ids{1, 4, 2, 3}));
}

// In contrast to listInitFromArray, the records stay in array order and keep their ids, so
// existing data survives the linking.
TEST(HeadPointerList, ArrayForms)
{
    Rec r[3] = {{{}, 1}, {{}, 2}, {{}, 3}};
    void* head = dlistInitArray(r, 3, sizeof(Rec));
    EXPECT_EQ(head, &r[0]);
    EXPECT_EQ(dwalk(head), (Ids{1, 2, 3}));
    EXPECT_EQ(dlistInitArray(r, 0, sizeof(Rec)), nullptr);
    // A record size of 4 cannot hold the two pointers of a LISTNODE.
    EXPECT_EQ(dlistInitArray(r, 3, 4), nullptr);
    EXPECT_EQ(dlistNewArray(-1, sizeof(Rec)), nullptr);

    void* made = dlistNewArray(5, sizeof(Rec));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(dwalk(made), (Ids{0, 0, 0, 0, 0}));
    // The list head is also the start of the allocated block, so a single call releases all five
    // records.
    memFree(made);
}

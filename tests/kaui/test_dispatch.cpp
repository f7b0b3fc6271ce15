// Message dispatch: delivery order, liveness of targets, filters, next handlers, invokers and
// periodicals driven by an injected frame time.
#include <gtest/gtest.h>

#include <vector>

#include "kaui/src/MessageHandler.h"
#include "recording_context.h"

using namespace kaui;

namespace {

constexpr uint32_t A = FourCC("AAAA"), B = FourCC("BBBB"), C = FourCC("CCCC"), D = FourCC("DDDD");

// A filter that counts its destructions and answers with a fixed result.
class CountingFilter : public MessageFilter {
public:
    // Both pointers are borrowed and may be null, which turns that record off. What they point to
    // must outlive the filter, because the destructor still writes through destroyed.
    CountingFilter(uint32_t what, bool stop, int* destroyed, std::vector<uint32_t>* seen)
        : MessageFilter(what), stop_(stop), destroyed_(destroyed), seen_(seen) {}
    // The code is noted before the result is returned, so seen also holds messages that this
    // filter stops. replyTo is left as it came.
    bool Filter(Message* m, MessageHandler** target, MessageHandler** replyTo) override {
        if (seen_) seen_->push_back(m->what);
        if (redirect) *target = redirect;
        return stop_;
    }
    // Set after construction by a test that wants another target; while it is null, the target
    // stays as it was.
    MessageHandler* redirect = nullptr;

protected:
    // Being protected, the destructor keeps tests from deleting the filter directly or putting it
    // on the stack. It runs when the last reference is released, which is what the counter
    // measures.
    ~CountingFilter() override {
        if (destroyed_) ++*destroyed_;
    }

private:
    bool stop_;
    int* destroyed_;
    std::vector<uint32_t>* seen_;
};

}  // namespace

TEST(Dispatch, DeliversInPostingOrderAndRepostsInTheSameCall) {
    MessageLoop loop;
    RecordingHandler h;
    ASSERT_EQ(loop.AddHandler(&h), 1);
    // D is posted while A is being delivered, when B and C are already queued. It therefore lands
    // behind them, yet still goes out in the same DispatchMessages call.
    h.onReceive = [&](Message* m) {
        if (m->what == A) {
            EXPECT_EQ(loop.PostMessage(D, &h), 0);
        }
    };
    for (uint32_t what : {A, B, C}) EXPECT_EQ(loop.PostMessage(what, &h), 0);
    // The 7 is the frame time handed in by the caller; CurrentTime must report it afterwards.
    loop.DispatchMessages(7);
    EXPECT_EQ(h.received, (std::vector<uint32_t>{A, B, C, D}));
    EXPECT_EQ(loop.QueuedCount(), 0);
    EXPECT_EQ(loop.CurrentTime(), 7u);
    EXPECT_EQ(loop.CurrentMessage(), nullptr);
}

TEST(Dispatch, TargetRemovedBeforeDispatchIsSkipped) {
    MessageLoop loop;
    RecordingHandler a, b;
    loop.AddHandler(&a);
    loop.AddHandler(&b);
    loop.PostMessage(A, &a);
    loop.PostMessage(B, &b);
    // The handler object stays alive here and just its registration goes. The first removal
    // returns 1, and a repeat finds nothing and returns 0.
    EXPECT_EQ(loop.RemoveHandler(&a), 1);
    EXPECT_EQ(loop.RemoveHandler(&a), 0);
    loop.DispatchMessages(0);
    EXPECT_TRUE(a.received.empty());
    EXPECT_EQ(b.received, (std::vector<uint32_t>{B}));
}

TEST(Dispatch, HandlerDeletedWhileQueuedIsNotDelivered) {
    MessageLoop loop;
    // Created on the heap so that the test can end its life while its message is still queued.
    auto* h = new RecordingHandler;
    RecordingHandler other;
    loop.AddHandler(h);
    loop.AddHandler(&other);
    loop.PostMessage(A, h);
    // A handler earlier in the queue deletes the target of a later message.
    loop.PostMessage(B, &other);
    other.onReceive = [&](Message*) {};
    delete h;
    loop.DispatchMessages(0);
    EXPECT_EQ(other.received, (std::vector<uint32_t>{B}));
}

TEST(Dispatch, PostingToAnotherLoopsHandlerFails) {
    MessageLoop one, two;
    RecordingHandler h;
    two.AddHandler(&h);
    // The handler is registered with the other loop, so the post returns -1 and leaves the queue
    // empty instead of storing a message that could not be delivered.
    EXPECT_EQ(one.PostMessage(A, &h), -1);
    EXPECT_EQ(one.QueuedCount(), 0);
    EXPECT_EQ(one.AddHandler(&h), 0);  // already registered elsewhere
    // A loop is a valid target for its own messages, and a null target is accepted too. Nothing is
    // dispatched here; the return codes are the whole check.
    EXPECT_EQ(one.PostMessage(A, &one), 0);
    EXPECT_EQ(one.PostMessage(A, nullptr), 0);
}

TEST(Dispatch, UntargetedMessagesGoToTheDefaultHandler) {
    MessageLoop loop;
    RecordingHandler h;
    loop.AddHandler(&h);
    loop.SetDefaultHandler(&h);
    loop.PostMessage(A, nullptr);
    loop.DispatchMessages(0);
    EXPECT_EQ(h.received, (std::vector<uint32_t>{A}));
    // Removing the handler that is also the default makes the loop its own default again, so no
    // pointer to a removed handler stays behind.
    loop.RemoveHandler(&h);
    EXPECT_EQ(loop.DefaultHandler(), &loop);
}

TEST(Dispatch, AnyxLoopFilterSeesEverythingAndCanStopDelivery) {
    MessageLoop loop;
    RecordingHandler h;
    loop.AddHandler(&h);
    std::vector<uint32_t> loopSeen, handlerSeen;
    // The test holds its own reference, so the filter survives RemoveFilter and its pointer can be
    // passed in a second time.
    ref_ptr<CountingFilter> stopper = new CountingFilter(kAnyMessage, true, nullptr, &loopSeen);
    ref_ptr<CountingFilter> own = new CountingFilter(kAnyMessage, false, nullptr, &handlerSeen);
    h.AddFilter(own.get());
    loop.AddFilter(stopper.get());
    loop.PostMessage(A, &h);
    loop.PostMessage(B, &h);
    loop.DispatchMessages(0);
    EXPECT_EQ(loopSeen, (std::vector<uint32_t>{A, B}));
    // The loop's filter runs before the target's own filters. Once it stops a message, neither the
    // handler's filter nor the handler sees it.
    EXPECT_TRUE(handlerSeen.empty());
    EXPECT_TRUE(h.received.empty());

    EXPECT_EQ(loop.RemoveFilter(stopper.get()), 0);
    EXPECT_EQ(loop.RemoveFilter(stopper.get()), -1);
    loop.PostMessage(C, &h);
    loop.DispatchMessages(0);
    EXPECT_EQ(handlerSeen, (std::vector<uint32_t>{C}));
    EXPECT_EQ(h.received, (std::vector<uint32_t>{C}));
}

TEST(Dispatch, FilterMatchesItsCodeOnly) {
    MessageLoop loop;
    RecordingHandler h;
    loop.AddHandler(&h);
    std::vector<uint32_t> seen;
    // The filter would stop whatever it is shown, so the delivery of A and C proves that it was
    // not asked about them.
    h.AddFilter(new CountingFilter(B, true, nullptr, &seen));
    for (uint32_t what : {A, B, C}) loop.PostMessage(what, &h);
    loop.DispatchMessages(0);
    EXPECT_EQ(seen, (std::vector<uint32_t>{B}));
    EXPECT_EQ(h.received, (std::vector<uint32_t>{A, C}));
}

TEST(Dispatch, FilterRedirectsToAnotherTarget) {
    MessageLoop loop;
    RecordingHandler from, to;
    loop.AddHandler(&from);
    loop.AddHandler(&to);
    auto* f = new CountingFilter(kAnyMessage, false, nullptr, nullptr);
    // The filter returns false, so delivery goes on, but to the handler now stored in *target.
    f->redirect = &to;
    from.AddFilter(f);
    loop.PostMessage(A, &from);
    loop.DispatchMessages(0);
    EXPECT_TRUE(from.received.empty());
    EXPECT_EQ(to.received, (std::vector<uint32_t>{A}));
}

TEST(Dispatch, CallbackFilterGetsItsUserData) {
    MessageLoop loop;
    RecordingHandler h;
    loop.AddHandler(&h);
    int calls = 0;
    // The lambda captures nothing, so it can convert to a plain function pointer; its state has to
    // come in through data.
    auto cb = [](Message*, MessageHandler**, MessageHandler**, MessageFilter*, void* data) {
        ++*static_cast<int*>(data);
        return false;
    };
    loop.AddFilter(new MessageFilter(A, cb, &calls));
    loop.PostMessage(A, &h);
    loop.PostMessage(B, &h);
    loop.DispatchMessages(0);
    // B does not match the filter's code, so the callback runs once, for A. It returns false,
    // which lets A through as well, hence two deliveries.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(h.received.size(), 2u);
    // Without a callback a filter lets everything through.
    MessageFilter* plain = new MessageFilter(A);
    MessageHandler* target = &h;
    Message m(A);
    EXPECT_FALSE(plain->Filter(&m, &target, nullptr));
    // This filter was never added to a handler, so the reference taken here is what frees it at
    // the end of the test.
    ref_ptr<MessageFilter> drop(plain);
}

TEST(Dispatch, UnhandledMessagesClimbToTheNextHandlerWithTheSameReplyTo) {
    MessageLoop loop, other;
    // A plain MessageHandler leaves A unhandled, which is what sends the message on to the parent.
    MessageHandler child;
    RecordingHandler parent, replyTo, stranger;
    loop.AddHandler(&child);
    loop.AddHandler(&parent);
    other.AddHandler(&stranger);
    child.SetNextHandler(&stranger);  // refused: another loop
    EXPECT_EQ(child.NextHandler(), nullptr);
    child.SetNextHandler(&parent);
    loop.AddHandler(&replyTo);
    loop.PostMessage(A, &child, &replyTo);
    loop.DispatchMessages(0);
    EXPECT_EQ(parent.received, (std::vector<uint32_t>{A}));
    EXPECT_EQ(parent.replies[0], &replyTo);

    // Without a next handler the message is dropped quietly.
    child.SetNextHandler(nullptr);
    loop.PostMessage(B, &child);
    loop.DispatchMessages(0);
    EXPECT_EQ(parent.received.size(), 1u);
}

TEST(Dispatch, HandlerFiltersAreFreedWithTheHandler) {
    // Declared ahead of the loop, the handler and the later ref_ptr, so it is still there when
    // their filters are destroyed and count themselves.
    int destroyed = 0;
    {
        MessageLoop loop;
        auto* h = new RecordingHandler;
        loop.AddHandler(h);
        h->AddFilter(new CountingFilter(A, false, &destroyed, nullptr));
        auto* shared = new CountingFilter(A, false, &destroyed, nullptr);
        h->AddFilter(shared);
        loop.AddFilter(shared);
        EXPECT_EQ(h->CountFilters(), 2);
        // Filters keep the order in which they were added, and an index past the end gives null.
        EXPECT_EQ(h->FilterAt(1), shared);
        EXPECT_EQ(h->FilterAt(2), nullptr);
        delete h;
        EXPECT_EQ(destroyed, 1);  // the shared one is still held by the loop
        EXPECT_EQ(loop.FilterAt(0), shared);
    }
    EXPECT_EQ(destroyed, 2);

    MessageHandler h;
    ref_ptr<CountingFilter> kept = new CountingFilter(A, false, &destroyed, nullptr);
    h.AddFilter(kept.get());
    EXPECT_EQ(h.RemoveFilter(kept.get()), 0);
    EXPECT_EQ(h.RemoveFilter(kept.get()), -1);
    // Adding and removing cancel out, so the test's own reference is the one left.
    EXPECT_EQ(kept->referenceCount(), 1);
}

TEST(Dispatch, LoopDestructionLeavesHandlersUnregistered) {
    RecordingHandler h;
    MessageLoop* dead;
    {
        MessageLoop loop;
        // Kept for its address alone: after the block it is looked up by IsValidLoop and not
        // dereferenced.
        dead = &loop;
        loop.AddHandler(&h);
        h.SetNextHandler(&loop);
        EXPECT_TRUE(MessageLoop::IsValidLoop(&loop));
        // This message is still queued when the loop ends, so destruction has to cope with a queue
        // that is not empty.
        loop.PostMessage(A, &h);
    }
    EXPECT_FALSE(MessageLoop::IsValidLoop(dead));
    EXPECT_EQ(h.Looper(), nullptr);
    EXPECT_EQ(h.NextHandler(), nullptr);
}

TEST(Dispatch, HandlerNameDefaultsToEmpty) {
    MessageHandler h;
    EXPECT_STREQ(h.Name(), "");
    h.SetName("okbutton");
    EXPECT_STREQ(h.Name(), "okbutton");
}

TEST(Invoker, PostsItsMessageToTheTarget) {
    MessageLoop loop;
    RecordingHandler h;
    loop.AddHandler(&h);
    Invoker empty;
    EXPECT_EQ(empty.Invoke(nullptr), -1);

    Message prepared(A);
    Invoker inv(&prepared, &h);
    // The invoker was given just the handler; the loop comes from the handler's registration.
    EXPECT_EQ(inv.TargetLoop(), &loop);
    EXPECT_EQ(inv.Invoke(), 0);
    Message other(B);
    // A message passed to Invoke is posted in place of the prepared one.
    EXPECT_EQ(inv.Invoke(&other), 0);
    loop.DispatchMessages(0);
    EXPECT_EQ(h.received, (std::vector<uint32_t>{A, B}));
}

TEST(Invoker, DeadLoopFails) {
    RecordingHandler h;
    Invoker inv;
    Message m(A);
    inv.SetMessage(&m);
    {
        MessageLoop loop;
        loop.AddHandler(&h);
        inv.SetTarget(&h);
    }
    // The target handler is still alive. It is the end of its loop that makes Invoke return -1.
    EXPECT_EQ(inv.Invoke(), -1);
}

namespace {

struct Runs {
    std::vector<unsigned> at;
};

void record(Periodical*, unsigned now, void* data) { static_cast<Runs*>(data)->at.push_back(now); }

}  // namespace

// The first pulse after the start just stamps the time. With interval 100, the stamp 1000 gives
// 50, then exactly 100, which is not enough, then 101, which runs; 1250 is 149 past that run. In
// the wrapping case 5 - 0xfffffff0 is 21 in unsigned arithmetic, more than 10.
TEST(Periodical, RunsWhenMoreThanTheIntervalHasPassed) {
    struct Case {
        unsigned interval;
        std::vector<unsigned> pulses;
        std::vector<unsigned> runs;
    };
    const Case cases[] = {
        {100, {1000, 1050, 1100, 1101, 1250}, {1101, 1250}},
        {0, {5, 5, 6, 6, 7}, {6, 7}},
        // The unsigned difference survives the clock wrapping around.
        {10, {0xfffffff0u, 0xfffffff8u, 5}, {5}},
    };
    for (const Case& c : cases) {
        Runs runs;
        Periodical p(record, &runs);
        p.SetInterval(c.interval);
        p.StartExecuting();
        for (unsigned t : c.pulses) Periodical::PulseAll(t);
        EXPECT_EQ(runs.at, c.runs) << "interval " << c.interval;
    }
}

TEST(Periodical, SetIntervalAndRestartStampTheTimeAnew) {
    Runs runs;
    Periodical p(record, &runs);
    p.SetInterval(100);
    Periodical::PulseAll(0);  // inactive: nothing
    p.StartExecuting();
    Periodical::PulseAll(1000);
    Periodical::PulseAll(1200);
    EXPECT_EQ(runs.at, (std::vector<unsigned>{1200}));
    // A new interval drops the old stamp. Had 1200 been kept, the pulse at 1400 would run, being
    // 200 later; instead 1400 becomes the stamp and 1451, 51 later, is the first to exceed 50.
    p.SetInterval(50);
    Periodical::PulseAll(1400);  // only stamps
    Periodical::PulseAll(1451);
    EXPECT_EQ(runs.at, (std::vector<unsigned>{1200, 1451}));
    p.StopExecuting();
    Periodical::PulseAll(2000);
    EXPECT_EQ(runs.at.size(), 2u);
    p.StartExecuting();
    Periodical::PulseAll(3000);  // only stamps
    Periodical::PulseAll(3051);
    EXPECT_EQ(runs.at, (std::vector<unsigned>{1200, 1451, 3051}));
}

TEST(Periodical, MayDeleteItselfAndOthersWhileRunning) {
    struct Killer {
        Periodical* self = nullptr;
        Periodical* other = nullptr;
        int runs = 0;
    } k;
    auto cb = [](Periodical*, unsigned, void* data) {
        auto* k = static_cast<Killer*>(data);
        k->runs++;
        // The record k points to lives on the test's stack, so reading k->self is still valid
        // after the other periodical is gone. Its own object goes last, and nothing touches it
        // afterwards.
        delete k->other;
        delete k->self;
    };
    k.self = new Periodical(cb, &k);
    Runs otherRuns;
    k.other = new Periodical(record, &otherRuns);
    k.self->StartExecuting();
    k.other->StartExecuting();
    Periodical::PulseAll(0);
    // The pulse at 0 stamped both, and this one makes the first run. It deletes the second before
    // its turn, so PulseAll must neither call that one nor step through freed entries.
    Periodical::PulseAll(10);
    EXPECT_EQ(k.runs, 1);
    EXPECT_TRUE(otherRuns.at.empty());
    // One more pulse with both gone checks that neither is still registered.
    Periodical::PulseAll(20);
}

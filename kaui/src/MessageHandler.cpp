// Message dispatch: handlers, filters, the message loop, invokers and periodicals.
#include "kaui/src/MessageHandler.h"

#include <algorithm>

namespace kaui {

namespace {

// Every live loop, so that invokers can tell whether their loop still exists.
std::vector<const MessageLoop*>& liveLoops() {
    // Built on the first call, which the loop constructor makes, so the registry exists before the
    // first loop is finished and outlives loops with static storage.
    static std::vector<const MessageLoop*> loops;
    return loops;
}

// Every live periodical in construction order; created on first use.
std::vector<Periodical*>*& periodicals() {
    // Stays null until a periodical is constructed or PulseAll runs. The vector is never deleted,
    // so periodicals destroyed at program exit can still take themselves off it.
    static std::vector<Periodical*>* list = nullptr;
    return list;
}

// Each loop takes the next number in its constructor; numbers of destroyed loops are not given out
// again.
int32_t gNextSerial = 1;

}  // namespace

// ---- MessageFilter ------------------------------------------------------------------------

MessageFilter::MessageFilter(uint32_t what, MessageFilterFunc callback, void* userData)
    : callback_(callback), userData_(userData), what_(what) {}

MessageFilter::~MessageFilter() {}

bool MessageFilter::Filter(Message* message, MessageHandler** target, MessageHandler** replyTo) {
    // Without a callback the message passes on. A true result from the callback ends delivery, and
    // the callback may redirect the message by writing through target and replyTo.
    if (!callback_) return false;
    return callback_(message, target, replyTo, this, userData_);
}

// ---- MessageHandler -----------------------------------------------------------------------

MessageHandler::MessageHandler() : loop_(nullptr), name_(nullptr), filters_(nullptr), next_(nullptr) {}

MessageHandler::~MessageHandler() {
    delete filters_;  // releases the references of the list
    filters_ = nullptr;
    // Unregistering makes IsLive fail for this handler, so messages still queued for it are
    // dropped at dispatch. For a loop, loop_ is already null here.
    if (loop_) loop_->RemoveHandler(this);
    delete name_;
}

void MessageHandler::MessageReceived(Message* message, MessageHandler* replyTo) {
    // The default is to hand the message down the chain; at the end of the chain it is dropped
    // without notice.
    if (next_) next_->MessageReceived(message, replyTo);
}

void MessageHandler::SetName(const char* name) {
    if (!name) {
        delete name_;
        name_ = nullptr;
        return;
    }
    if (name_)
        *name_ = name;
    else
        name_ = new std::string(name);
}

// The pointer belongs to the handler and holds only until the next SetName or the handler's
// destruction.
const char* MessageHandler::Name() const { return name_ ? name_->c_str() : ""; }

void MessageHandler::SetNextHandler(MessageHandler* next) {
    // Both handlers must have the same loop, or the call is ignored and the old link stays. Null
    // is accepted and ends the chain here.
    if (next && next->loop_ != loop_) return;
    next_ = next;
}

int32_t MessageHandler::AddFilter(MessageFilter* filter) {
    if (!filters_) filters_ = new FilterList;
    filters_->push_back(ref_ptr<MessageFilter>(filter));
    return 0;
}

// Removes only the first match, so a filter added twice stays in the list once. Returns -1 when
// the filter is not there.
int32_t MessageHandler::RemoveFilter(MessageFilter* filter) {
    if (!filters_) return -1;
    for (auto it = filters_->begin(); it != filters_->end(); ++it) {
        if (it->get() == filter) {
            filters_->erase(it);
            return 0;
        }
    }
    return -1;
}

MessageFilter* MessageHandler::FilterAt(int32_t index) const {
    // Deliver walks the filters by index and takes the null result as the end of the list.
    if (!filters_ || index < 0 || index >= int32_t(filters_->size())) return nullptr;
    return (*filters_)[index].get();
}

int32_t MessageHandler::CountFilters() const { return filters_ ? int32_t(filters_->size()) : 0; }

// ---- MessageLoop --------------------------------------------------------------------------

MessageLoop::MessageLoop()
    : defaultHandler_(nullptr), current_(nullptr), filterList_(nullptr), serial_(gNextSerial++),
      currentTime_(0) {
    // The loop is its own looper but is not in handlers_. AddHandler therefore refuses it, and
    // IsLive has to test for it separately.
    loop_ = this;
    liveLoops().push_back(this);
}

MessageLoop::~MessageLoop() {
    auto& loops = liveLoops();
    // Once off the registry, IsValidLoop is false and invokers that still hold this loop return
    // -1.
    loops.erase(std::remove(loops.begin(), loops.end(), this), loops.end());
    for (MessageHandler* h : handlers_) {
        // Handlers are not owned, only detached; with loop_ null their destructors no longer call
        // into this loop.
        h->loop_ = nullptr;
        if (h->next_ == this) h->next_ = nullptr;
    }
    handlers_.clear();
    if (filterList_) {
        // This list holds raw pointers, so the reference taken by AddFilter is given back by hand.
        for (MessageFilter* f : *filterList_) f->unref();
        delete filterList_;
        filterList_ = nullptr;
    }
    queue_.clear();
    // The handler part must not try to unregister from the loop being destroyed.
    loop_ = nullptr;
}

int32_t MessageLoop::AddHandler(MessageHandler* handler) {
    if (!handler || handler->loop_) return 0;
    handler->loop_ = this;
    handlers_.push_back(handler);
    return 1;
}

int32_t MessageLoop::RemoveHandler(MessageHandler* handler) {
    if (!handler || handler->loop_ != this) return 0;
    // The loop itself passes the check above but is not in the list, so it cannot be removed and
    // the result is 0.
    auto it = std::find(handlers_.begin(), handlers_.end(), handler);
    if (it == handlers_.end()) return 0;
    handler->next_ = nullptr;
    handler->loop_ = nullptr;
    if (defaultHandler_ == handler) defaultHandler_ = this;
    handlers_.erase(it);
    return 1;
}

// Compares addresses and never dereferences the handler, so it can be asked about a handler that
// has already been destroyed.
bool MessageLoop::IsLive(const MessageHandler* handler) const {
    if (!handler) return false;
    if (handler == this) return true;
    return std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end();
}

MessageHandler* MessageLoop::HandlerAt(int32_t index) const {
    if (index < 0 || index >= int32_t(handlers_.size())) return nullptr;
    return handlers_[index];
}

int32_t MessageLoop::AddFilter(MessageFilter* filter) {
    if (!filter) return -1;
    if (!filterList_) filterList_ = new FilterList;
    filter->ref();
    filterList_->push_back(filter);
    return 0;
}

int32_t MessageLoop::RemoveFilter(MessageFilter* filter) {
    if (!filterList_) return -1;
    auto it = std::find(filterList_->begin(), filterList_->end(), filter);
    if (it == filterList_->end()) return -1;
    // The entry goes first, because unref may free the filter.
    filterList_->erase(it);
    filter->unref();
    return 0;
}

MessageFilter* MessageLoop::FilterAt(int32_t index) const {
    if (!filterList_ || index < 0 || index >= int32_t(filterList_->size())) return nullptr;
    return (*filterList_)[index];
}

int32_t MessageLoop::PostMessage(const Message* message, MessageHandler* target,
                                 MessageHandler* replyTo) {
    if (!message) return -1;
    // A null target is accepted and resolved to the default handler at delivery. A handler not
    // registered with this loop is refused.
    if (target && target != this && !IsLive(target)) return -1;
    // Stores a copy, so the caller keeps its message. Posting at the front and taking from the
    // back gives first in, first out: after posting A then B the queue is B, A, and A is delivered
    // first.
    queue_.push_front(MessageQueueElem{*message, target, replyTo});
    return 0;
}

int32_t MessageLoop::PostMessage(uint32_t what, MessageHandler* target, MessageHandler* replyTo) {
    Message message(what);
    return PostMessage(&message, target, replyTo);
}

void MessageLoop::DispatchMessages(uint32_t now) {
    currentTime_ = now;
    // Messages posted by handlers during the run are delivered in this same call.
    while (!queue_.empty()) {
        // Taken off the queue before delivery: handlers may post (to the front) meanwhile.
        MessageQueueElem elem = std::move(queue_.back());
        queue_.pop_back();
        // Checked again because the target may have been removed since the message was posted;
        // such a message is dropped.
        if (!elem.target || elem.target == this || IsLive(elem.target)) {
            // Points at a local element, so it is valid only during Deliver and is cleared right
            // after.
            current_ = &elem;
            Deliver(elem);
            current_ = nullptr;
        }
    }
    current_ = nullptr;
}

// Loop filters, then the target's filters, then the target; each step only while the target is
// still registered.
void MessageLoop::Deliver(MessageQueueElem& elem) {
    MessageHandler* target = elem.target;
    if (!target) target = defaultHandler_ ? defaultHandler_ : this;
    MessageHandler* replyTo = elem.replyTo;
    // Filters edit the queued message itself, so a changed code decides which later filters match.
    // Target and replyTo are local copies, so redirecting leaves elem as posted.
    Message* message = &elem.message;

    // A filter may remove others while it runs: walk a snapshot holding references.
    if (filterList_) {
        std::vector<ref_ptr<MessageFilter>> loopFilters(filterList_->begin(), filterList_->end());
        for (auto& filter : loopFilters) {
            // Repeated before each filter, since the previous one may have removed or replaced the
            // target.
            if (!IsLive(target)) return;
            if (filter->What() != kAnyMessage && filter->What() != message->what) continue;
            if (filter->Filter(message, &target, &replyTo)) return;
        }
    }
    for (int32_t index = 0;; index++) {
        if (!IsLive(target)) return;
        // The reference keeps the filter alive while it runs, even if it removes itself from the
        // list.
        ref_ptr<MessageFilter> filter = target->FilterAt(index);
        if (!filter) break;
        if (filter->What() != kAnyMessage && filter->What() != message->what) continue;
        if (filter->Filter(message, &target, &replyTo)) return;
    }
    if (target && IsLive(target)) target->MessageReceived(message, replyTo);
}

bool MessageLoop::IsValidLoop(const MessageLoop* loop) {
    if (!loop) return false;
    auto& loops = liveLoops();
    return std::find(loops.begin(), loops.end(), loop) != loops.end();
}

// ---- Invoker ------------------------------------------------------------------------------

Invoker::Invoker() : message_(nullptr), loop_(nullptr), target_(nullptr) {}

Invoker::Invoker(const Message* message, MessageHandler* target)
    : message_(message ? new Message(*message) : nullptr),
      loop_(target ? target->Looper() : nullptr),
      target_(target) {}

Invoker::~Invoker() { delete message_; }

int32_t Invoker::Invoke(Message* message) {
    Message* m = message ? message : message_;
    // The loop is looked up by address before it is used. Without a target loop_ is null, so the
    // result is -1 and the default handler is not tried.
    if (!m || !MessageLoop::IsValidLoop(loop_)) return -1;
    return loop_->PostMessage(m, target_, nullptr);
}

int32_t Invoker::SetMessage(const Message* message) {
    // Copied before the old message is deleted, so passing the stored message itself works.
    Message* copy = message ? new Message(*message) : nullptr;
    delete message_;
    message_ = copy;
    return 0;
}

int32_t Invoker::SetTarget(MessageHandler* target) {
    target_ = target;
    // The loop is read once, here; if the target joins a loop later, SetTarget must be called
    // again.
    loop_ = target ? target->Looper() : nullptr;
    return 0;
}

// ---- Periodical ---------------------------------------------------------------------------

Periodical::Periodical(Callback callback, void* userData)
    : started_(false), active_(false), lastTime_(0), interval_(0), callback_(callback),
      userData_(userData) {
    auto*& list = periodicals();
    if (!list) list = new std::vector<Periodical*>;
    // Registered but inactive: PulseAll skips it until StartExecuting is called.
    list->push_back(this);
}

Periodical::~Periodical() {
    auto* list = periodicals();
    if (list) list->erase(std::remove(list->begin(), list->end(), this), list->end());
}

void Periodical::StartExecuting() {
    active_ = true;
    // Makes the next PulseAll stamp a new start time, so calling this on a running periodical
    // restarts its interval.
    started_ = false;
}

void Periodical::StopExecuting() { active_ = false; }

void Periodical::SetInterval(unsigned interval) {
    interval_ = interval;
    started_ = false;
}

void Periodical::Pulse(unsigned now) {
    // The unsigned difference survives clock wraparound: from 0xFFFFFFF0 to 0x10 it is 32. The
    // interval must be exceeded: with 100 and a last run at 1000, it runs at 1101, not 1100. A
    // late pulse gives one run, without catching up.
    if (uint32_t(now - lastTime_) > interval_) {
        // Stamped before the run: Execute may delete the periodical.
        lastTime_ = now;
        Execute(now);
    }
}

void Periodical::Execute(unsigned now) {
    if (callback_) callback_(this, now, userData_);
}

// Runs over a snapshot of the list and skips entries deleted meanwhile, so a periodical may
// delete itself or any other while it runs.
void Periodical::PulseAll(unsigned now) {
    auto*& list = periodicals();
    if (!list) list = new std::vector<Periodical*>;
    const std::vector<Periodical*> snapshot = *list;
    for (Periodical* p : snapshot) {
        // Must come before p is dereferenced, as an earlier callback may have deleted it.
        // Periodicals created during the run are not in the snapshot and wait for the next call.
        if (std::find(list->begin(), list->end(), p) == list->end()) continue;
        if (!p->active_) continue;
        if (!p->started_) {
            // The interval counts from the first pulse after starting, not from StartExecuting;
            // the difference is 0 on this pulse, so nothing runs yet.
            p->lastTime_ = now;
            p->started_ = true;
        }
        p->Pulse(now);
    }
}

}  // namespace kaui

// kaui message dispatch: message handlers and filters, the message loop that queues and delivers
// messages once a frame, invokers (a prepared message and its target) and periodicals (timed
// callbacks pulsed with the frame clock).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "kaui/src/Message.h"
#include "kaui/src/Referenced.h"

namespace kaui {

class MessageLoop;
class MessageHandler;
class MessageFilter;

// The wildcard code of a filter that sees every message.
constexpr uint32_t kAnyMessage = FourCC("ANYX");

// A filter's callback: may change the target and reply-to through the pointers; true ends the
// delivery of the message.
typedef bool (*MessageFilterFunc)(Message* message, MessageHandler** target,
                                  MessageHandler** replyTo, MessageFilter* filter,
                                  void* userData);

// Looks at messages before their target does.
class MessageFilter : public virtual Referenced {
public:
    MessageFilter(uint32_t what = kAnyMessage, MessageFilterFunc callback = nullptr,
                  void* userData = nullptr);

    // Asks the callback; false without one. True ends the delivery.
    virtual bool Filter(Message* message, MessageHandler** target, MessageHandler** replyTo);

    // The message code this filter applies to (kAnyMessage: every code).
    uint32_t What() const { return what_; }
    void* UserData() const { return userData_; }

protected:
    ~MessageFilter() override;

private:
    MessageFilterFunc callback_;
    void* userData_;
    uint32_t what_;
};

// A receiver of messages. Every view is one; its name is the view's id.
class MessageHandler {
public:
    // Filters attached to a handler; each entry holds one counted reference.
    typedef std::vector<ref_ptr<MessageFilter>> FilterList;

    MessageHandler();
    virtual ~MessageHandler();

    // Entry of every delivered message. The base passes it on to the next handler.
    virtual void MessageReceived(Message* message, MessageHandler* replyTo);

    void SetName(const char* name);
    // The handler's name (a view's id), or an empty string.
    const char* Name() const;
    // The loop it is registered with, or null.
    MessageLoop* Looper() const { return loop_; }

    // Accepted when the handler is null or registered with the same loop.
    void SetNextHandler(MessageHandler* next);
    MessageHandler* NextHandler() const { return next_; }

    // Appends the filter; the handler keeps one reference and releases it when the filter is
    // removed or the handler is destroyed. 0.
    int32_t AddFilter(MessageFilter* filter);
    // 0, or -1 when the filter is not attached.
    int32_t RemoveFilter(MessageFilter* filter);
    // The filter at the index, or null.
    MessageFilter* FilterAt(int32_t index) const;
    int32_t CountFilters() const;

private:
    friend class MessageLoop;

    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    MessageLoop* loop_;
    std::string* name_;
    FilterList* filters_;
    MessageHandler* next_;
};

// Keeps registered handlers, queues posted messages and delivers them once a frame.
class MessageLoop : public MessageHandler {
public:
    typedef std::vector<MessageHandler*> HandlerList;
    typedef std::vector<MessageFilter*> FilterList;

    struct MessageQueueElem {
        Message message;
        MessageHandler* target;
        MessageHandler* replyTo;
    };
    typedef std::deque<MessageQueueElem> MessageQueue;

    MessageLoop();
    ~MessageLoop() override;

    // Registers a handler: 1, or 0 when it already belongs to a loop.
    int32_t AddHandler(MessageHandler* handler);
    // Unregisters a handler (clearing its next handler): 1, or 0 when it is not registered here.
    int32_t RemoveHandler(MessageHandler* handler);
    // True when the handler is registered with this loop (the loop itself counts).
    bool IsLive(const MessageHandler* handler) const;
    int32_t CountHandlers() const { return int32_t(handlers_.size()); }
    MessageHandler* HandlerAt(int32_t index) const;

    // Loop filters see every message the loop delivers; the loop keeps one reference each.
    int32_t AddFilter(MessageFilter* filter);
    // 0, or -1 when absent.
    int32_t RemoveFilter(MessageFilter* filter);
    MessageFilter* FilterAt(int32_t index) const;
    int32_t CountFilters() const { return filterList_ ? int32_t(filterList_->size()) : 0; }

    // Receiver of messages posted without a target (null: the loop itself).
    void SetDefaultHandler(MessageHandler* handler) { defaultHandler_ = handler; }
    MessageHandler* DefaultHandler() const { return defaultHandler_; }

    // Queues a copy of the message for the target (null: the default handler); -1 when a target
    // other than the loop is not registered with this loop, else 0.
    int32_t PostMessage(const Message* message, MessageHandler* target,
                        MessageHandler* replyTo = nullptr);
    // Same for a message of that code with no fields.
    int32_t PostMessage(uint32_t what, MessageHandler* target, MessageHandler* replyTo = nullptr);
    // Delivers everything queued, including what is posted meanwhile; `now` is the frame time.
    virtual void DispatchMessages(uint32_t now);

    // The `now` of the latest DispatchMessages.
    uint32_t CurrentTime() const { return currentTime_; }
    // The element being delivered, or null.
    const MessageQueueElem* CurrentMessage() const { return current_; }
    int32_t QueuedCount() const { return int32_t(queue_.size()); }
    int32_t SerialNumber() const { return serial_; }

    // Whether the pointer is a live loop.
    static bool IsValidLoop(const MessageLoop* loop);

private:
    void Deliver(MessageQueueElem& elem);

    HandlerList handlers_;
    MessageQueue queue_;
    MessageHandler* defaultHandler_;
    const MessageQueueElem* current_;
    FilterList* filterList_;
    int32_t serial_;
    uint32_t currentTime_;
};

// A prepared message and its target, posted on demand.
class Invoker {
public:
    Invoker();
    // Owns a copy of the message; the loop is the target's loop.
    Invoker(const Message* message, MessageHandler* target);
    virtual ~Invoker();

    // Posts `message`, or the owned message when null, to the target: the post's result, or -1
    // without a message or when the loop is not alive.
    virtual int32_t Invoke(Message* message = nullptr);

    // Replaces the owned message by a copy (null: none). 0.
    int32_t SetMessage(const Message* message);
    Message* GetMessage() const { return message_; }
    // Sets the target and takes its loop. 0.
    int32_t SetTarget(MessageHandler* target);
    MessageHandler* Target() const { return target_; }
    MessageLoop* TargetLoop() const { return loop_; }

private:
    Invoker(const Invoker&) = delete;
    Invoker& operator=(const Invoker&) = delete;

    Message* message_;
    MessageLoop* loop_;
    MessageHandler* target_;
};

// Runs a callback at an interval of the frame clock while active.
class Periodical {
public:
    typedef void (*Callback)(Periodical* periodical, unsigned now, void* userData);

    Periodical(Callback callback = nullptr, void* userData = nullptr);
    virtual ~Periodical();

    // Active; the next pulse stamps the start time.
    virtual void StartExecuting();
    virtual void StopExecuting();
    // Sets the interval; the next pulse stamps the time anew.
    virtual void SetInterval(unsigned interval);
    // Runs Execute when more than the interval has passed since the last run.
    virtual void Pulse(unsigned now);
    // Calls the callback.
    virtual void Execute(unsigned now);

    bool IsActive() const { return active_; }
    bool IsStarted() const { return started_; }
    unsigned Interval() const { return interval_; }
    unsigned LastTime() const { return lastTime_; }

    // Pulses every active periodical with the frame time.
    static void PulseAll(unsigned now);

private:
    Periodical(const Periodical&) = delete;
    Periodical& operator=(const Periodical&) = delete;

    bool started_;
    bool active_;
    uint32_t lastTime_;
    uint32_t interval_;
    Callback callback_;
    void* userData_;
};

}  // namespace kaui

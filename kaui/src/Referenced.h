// Intrusive reference counting of the toolkit: kaui::Referenced objects carry their own count and
// delete themselves when the last reference is released; kaui::ref_ptr holds one reference.
#pragma once

#include <cstdint>
#include <utility>

namespace kaui {

class Referenced {
public:
    Referenced() : refCount_(0) {}
    // A copy starts with no references of its own.
    Referenced(const Referenced&) : refCount_(0) {}
    Referenced& operator=(const Referenced&) { return *this; }

    // Takes one reference.
    void ref() const { ++refCount_; }
    // Drops one reference; the object deletes itself when none is left.
    void unref() const {
        if (--refCount_ <= 0) delete this;
    }
    // Drops one reference without ever deleting.
    void unref_nodelete() const { --refCount_; }
    int32_t referenceCount() const { return refCount_; }

protected:
    virtual ~Referenced() {}

private:
    mutable int32_t refCount_;
};

// A counted reference to a Referenced object (or null).
template <class T>
class ref_ptr {
public:
    ref_ptr() : ptr_(nullptr) {}
    ref_ptr(T* p) : ptr_(p) {
        if (ptr_) ptr_->ref();
    }
    ref_ptr(const ref_ptr& o) : ptr_(o.ptr_) {
        if (ptr_) ptr_->ref();
    }
    template <class U>
    ref_ptr(const ref_ptr<U>& o) : ptr_(o.get()) {
        if (ptr_) ptr_->ref();
    }
    ref_ptr(ref_ptr&& o) noexcept : ptr_(o.ptr_) { o.ptr_ = nullptr; }
    ~ref_ptr() {
        if (ptr_) ptr_->unref();
    }

    ref_ptr& operator=(const ref_ptr& o) {
        assign(o.ptr_);
        return *this;
    }
    ref_ptr& operator=(T* p) {
        assign(p);
        return *this;
    }
    ref_ptr& operator=(ref_ptr&& o) noexcept {
        if (this != &o) {
            T* old = ptr_;
            ptr_ = o.ptr_;
            o.ptr_ = nullptr;
            if (old) old->unref();
        }
        return *this;
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    bool valid() const { return ptr_ != nullptr; }
    explicit operator bool() const { return ptr_ != nullptr; }
    bool operator==(const T* p) const { return ptr_ == p; }
    bool operator!=(const T* p) const { return ptr_ != p; }

    // Gives up the reference without deleting the object; the caller owns the count it held.
    T* release() {
        T* p = ptr_;
        if (ptr_) ptr_->unref_nodelete();
        ptr_ = nullptr;
        return p;
    }

private:
    // Takes the new reference before dropping the old, so self-assignment is safe.
    void assign(T* p) {
        if (p == ptr_) return;
        T* old = ptr_;
        ptr_ = p;
        if (ptr_) ptr_->ref();
        if (old) old->unref();
    }

    T* ptr_;
};

}  // namespace kaui

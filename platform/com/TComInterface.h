// A counted interface reference: copying adds a reference, resetting or
// destroying releases it.
#pragma once

#include "platform/com/Types.h"

template <class T, const IID* piid>
class TComInterface {
public:
    TComInterface() = default;
    // Adopts a reference the caller already counted.
    explicit TComInterface(T* p, bool addRef = false) : ptr_(p) {
        if (ptr_ && addRef) ptr_->AddRef();
    }
    TComInterface(const TComInterface& o) : ptr_(o.ptr_) {
        if (ptr_) ptr_->AddRef();
    }
    TComInterface(TComInterface&& o) noexcept : ptr_(o.ptr_) { o.ptr_ = nullptr; }
    TComInterface& operator=(const TComInterface& o) {
        if (this != &o) {
            if (o.ptr_) o.ptr_->AddRef();
            Reset();
            ptr_ = o.ptr_;
        }
        return *this;
    }
    TComInterface& operator=(TComInterface&& o) noexcept {
        if (this != &o) {
            Reset();
            ptr_ = o.ptr_;
            o.ptr_ = nullptr;
        }
        return *this;
    }
    ~TComInterface() { Reset(); }

    static const IID& GetIID() { return *piid; }

    // Releases the held reference, if any.
    void Reset() {
        if (T* p = ptr_) {
            ptr_ = nullptr;
            p->Release();
        }
    }
    // Takes over a counted reference without adding one.
    void Attach(T* p) {
        Reset();
        ptr_ = p;
    }
    // Gives up the reference without releasing it.
    T* Detach() {
        T* p = ptr_;
        ptr_ = nullptr;
        return p;
    }
    // For out-parameters: releases what is held and exposes the slot.
    T** operator&() {
        Reset();
        return &ptr_;
    }

    T* operator->() const { return ptr_; }
    T* get() const { return ptr_; }
    operator T*() const { return ptr_; }
    bool IsBound() const { return ptr_ != nullptr; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
};

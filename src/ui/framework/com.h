// COM in owning wrappers: ComInit pairs CoInitialize with CoUninitialize on
// one thread, ComPtr releases an interface, CoTaskPtr frees memory of the COM
// task allocator (which is also the shell's allocator: item id lists,
// display-name texts).
#pragma once
#include <windows.h>
#include <objbase.h>

#include <utility>

class ComInit {
public:
    ComInit() : initialised_(SUCCEEDED(CoInitialize(nullptr))) {}
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    // Only a successful CoInitialize (S_OK or S_FALSE) is paired.
    ~ComInit() {
        if (initialised_)
            CoUninitialize();
    }
    bool Succeeded() const { return initialised_; }

private:
    bool initialised_;
};

// Holds one reference to an interface and releases it.
template <class Interface>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over the caller's reference.
    explicit ComPtr(Interface* object) : object_(object) {}
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { Reset(); }

    Interface* Get() const { return object_; }
    Interface* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Releases the held reference and takes over the given one.
    void Reset(Interface* object = nullptr) {
        if (object_ != nullptr)
            object_->Release();
        object_ = object;
    }
    // Gives the reference to the caller.
    Interface* Detach() { return std::exchange(object_, nullptr); }
    // For a call that returns a new reference: releases the held one first.
    Interface** Receive() {
        Reset();
        return &object_;
    }
    // The same for calls that return the interface as void** (QueryInterface, CoCreateInstance, BindToObject).
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

private:
    Interface* object_ = nullptr;
};

// Memory from the COM task allocator (CoTaskMemAlloc, SHGetSpecialFolderLocation, ...), freed with CoTaskMemFree.
template <class Type>
class CoTaskPtr {
public:
    CoTaskPtr() = default;
    explicit CoTaskPtr(Type* memory) : memory_(memory) {}
    CoTaskPtr(CoTaskPtr&& other) noexcept : memory_(std::exchange(other.memory_, nullptr)) {}
    CoTaskPtr& operator=(CoTaskPtr&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.memory_, nullptr));
        return *this;
    }
    CoTaskPtr(const CoTaskPtr&) = delete;
    CoTaskPtr& operator=(const CoTaskPtr&) = delete;
    ~CoTaskPtr() { Reset(); }

    Type* Get() const { return memory_; }
    Type* operator->() const { return memory_; }
    explicit operator bool() const { return memory_ != nullptr; }
    void Reset(Type* memory = nullptr) {
        if (memory_ != nullptr)
            CoTaskMemFree(memory_);
        memory_ = memory;
    }
    Type* Detach() { return std::exchange(memory_, nullptr); }
    Type** Receive() {
        Reset();
        return &memory_;
    }

private:
    Type* memory_ = nullptr;
};

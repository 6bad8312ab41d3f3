#pragma once
// Absent-or-present slots with value semantics: copying a module copies its
// samples, ornaments and patterns, so snapshots (undo, export) never alias.
#include <array>
#include <cassert>
#include <memory>
#include <utility>

namespace brisko {

template <class T>
class Slot {
public:
    Slot() = default;
    Slot(const Slot& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    Slot(Slot&&) noexcept = default;
    Slot& operator=(const Slot& o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
        return *this;
    }
    Slot& operator=(Slot&&) noexcept = default;

    explicit operator bool() const { return p_ != nullptr; }
    bool present() const { return p_ != nullptr; }
    T* get() { return p_.get(); }
    const T* get() const { return p_.get(); }
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }

    template <class... A>
    T& emplace(A&&... a) {
        p_ = std::make_unique<T>(std::forward<A>(a)...);
        return *p_;
    }
    void reset() { p_.reset(); }

    friend bool operator==(const Slot& a, const Slot& b) {
        if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
        return *a.p_ == *b.p_;
    }

private:
    std::unique_ptr<T> p_;
};

// A fixed run of slots indexed First..Last, as the module numbers them
// (patterns -1..84, samples 1..32, ornaments 0..16).
template <class T, int First, int Last>
class SlotArray {
public:
    static constexpr int first = First;
    static constexpr int last = Last;
    static constexpr bool valid(int n) { return n >= First && n <= Last; }

    Slot<T>& operator[](int n) {
        assert(valid(n));
        return slots_[static_cast<std::size_t>(n - First)];
    }
    const Slot<T>& operator[](int n) const {
        assert(valid(n));
        return slots_[static_cast<std::size_t>(n - First)];
    }
    // Present item or nullptr; out-of-range numbers are absent.
    T* find(int n) { return valid(n) ? (*this)[n].get() : nullptr; }
    const T* find(int n) const { return valid(n) ? (*this)[n].get() : nullptr; }

    friend bool operator==(const SlotArray&, const SlotArray&) = default;

private:
    std::array<Slot<T>, Last - First + 1> slots_;
};

}  // namespace brisko

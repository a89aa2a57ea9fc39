// Intrusive reference counting for every engine object, and the smart pointer that holds one.
#pragma once

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace engine {

class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref() = default;

    void retain() { ++m_refCount; }
    void release()
    {
        assert(m_refCount > 0 && "release of an object nobody holds");
        if (--m_refCount == 0) delete this;
    }
    int referenceCount() const { return m_refCount; }

private:
    int m_refCount = 0;
};

// Holds one reference. Taking a reference is always spelled out: `Ptr<Sprite> s(new Sprite)`,
// `Ptr<Node>(raw)`. A held Ptr lends its raw pointer (`Node* n = held;`), but a temporary one
// does not: `Node* n = Sprite::create();` would release the sprite at the end of the statement
// and leave `n` dangling, so it does not compile. Functions that keep an object take a Ptr.
template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    explicit Ptr(T* p) : m_p(p) { if (m_p) m_p->retain(); }
    Ptr(const Ptr& o) : Ptr(o.m_p) {}
    Ptr(Ptr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    Ptr(const Ptr<U>& o) : Ptr(static_cast<T*>(o.get())) {}
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    Ptr(Ptr<U>&& o) noexcept : m_p(o.release()) {}
    ~Ptr() { if (m_p) m_p->release(); }

    Ptr& operator=(Ptr o) noexcept { std::swap(m_p, o.m_p); return *this; }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    operator T*() const& { return m_p; }
    operator T*() const&& = delete;

    void reset() { Ptr().swap(*this); }
    void swap(Ptr& o) noexcept { std::swap(m_p, o.m_p); }

private:
    template <class U>
    friend class Ptr;
    // Gives up the reference without releasing it (for the converting move).
    T* release() noexcept { T* p = m_p; m_p = nullptr; return p; }

    T* m_p = nullptr;
};

template <class T, class U>
bool operator==(const Ptr<T>& a, const Ptr<U>& b) { return a.get() == b.get(); }
template <class T, class U>
bool operator!=(const Ptr<T>& a, const Ptr<U>& b) { return a.get() != b.get(); }
// Comparing with a raw pointer lends nothing, so a temporary Ptr may be compared.
template <class T, class U>
bool operator==(const Ptr<T>& a, U* b) { return a.get() == b; }
template <class T, class U>
bool operator==(U* b, const Ptr<T>& a) { return a.get() == b; }
template <class T, class U>
bool operator!=(const Ptr<T>& a, U* b) { return a.get() != b; }
template <class T, class U>
bool operator!=(U* b, const Ptr<T>& a) { return a.get() != b; }
template <class T>
bool operator==(const Ptr<T>& a, std::nullptr_t) { return !a; }
template <class T>
bool operator!=(const Ptr<T>& a, std::nullptr_t) { return static_cast<bool>(a); }
template <class T>
bool operator==(std::nullptr_t, const Ptr<T>& a) { return !a; }
template <class T>
bool operator!=(std::nullptr_t, const Ptr<T>& a) { return static_cast<bool>(a); }

template <class T, class... Args>
[[nodiscard]] Ptr<T> makePtr(Args&&... args) { return Ptr<T>(new T(std::forward<Args>(args)...)); }

} // namespace engine

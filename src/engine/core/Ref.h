// Intrusive reference counting for every engine object, and the smart pointer that holds one.
#pragma once

#include <cassert>
#include <cstddef>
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

// Holds one reference. A raw pointer converts implicitly, so `Ptr<Sprite> s = new Sprite` works.
template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    Ptr(T* p) : m_p(p) { if (m_p) m_p->retain(); }
    Ptr(const Ptr& o) : Ptr(o.m_p) {}
    Ptr(Ptr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    template <class U>
    Ptr(const Ptr<U>& o) : Ptr(static_cast<T*>(o.get())) {}
    ~Ptr() { if (m_p) m_p->release(); }

    Ptr& operator=(Ptr o) noexcept { std::swap(m_p, o.m_p); return *this; }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    operator T*() const { return m_p; }

    void reset() { Ptr().swap(*this); }
    void swap(Ptr& o) noexcept { std::swap(m_p, o.m_p); }

private:
    T* m_p = nullptr;
};

template <class T, class... Args>
Ptr<T> makePtr(Args&&... args) { return Ptr<T>(new T(std::forward<Args>(args)...)); }

} // namespace engine

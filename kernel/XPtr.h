#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

// Intrusive reference counting shared by every model object.
//
// An object starts with count 0 and belongs to nobody until the first handle
// takes it; the release that brings the count to exactly 0 deletes it. The
// count is atomic because the runner hands handles between its worker and the
// GUI thread.
class KRefCount
{
public:
    KRefCount() = default;
    virtual ~KRefCount() = default;

    int count() const { return m_count.load(std::memory_order_acquire); }

    void addRef() const { m_count.fetch_add(1, std::memory_order_relaxed); }

    // Frees the object when the count lands exactly on 0; a count that goes
    // negative (an unmatched release) frees nothing.
    void deleteRef() const
    {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            const_cast<KRefCount*>(this)->Free();
    }

protected:
    // The count belongs to the object: a copy starts at 0, an assignment keeps
    // the target's own count.
    KRefCount(const KRefCount&) {}
    KRefCount& operator=(const KRefCount&) { return *this; }

    virtual void Free() { delete this; }

private:
    mutable std::atomic<int> m_count{0};
};

// A handle that holds a reference to a const object.
template <class T>
class ConstXPtr
{
public:
    ConstXPtr() = default;
    ConstXPtr(const T* p) : m_ptr(const_cast<T*>(p)) { acquire(m_ptr); }
    ConstXPtr(const ConstXPtr<T>& other) : m_ptr(other.m_ptr) { acquire(m_ptr); }

    virtual ~ConstXPtr()
    {
        release(m_ptr);
        m_ptr = nullptr;
    }

    // Takes the new reference before dropping the old one, so assigning a
    // handle to itself (or to another handle of the same object) is safe.
    ConstXPtr<T>& operator=(const ConstXPtr<T>& other)
    {
        reset(other.m_ptr);
        return *this;
    }

    ConstXPtr<T>& operator=(const T* p)
    {
        if (p != m_ptr)
            reset(const_cast<T*>(p));
        return *this;
    }

    const T* ptr() const { return m_ptr; }
    const T* operator->() const { return m_ptr; }
    const T& operator*() const { return *m_ptr; }

    explicit operator bool() const { return m_ptr != nullptr; }
    bool operator!() const { return m_ptr == nullptr; }

    virtual bool operator<(const ConstXPtr<T>& other) const
    {
        return reinterpret_cast<std::uintptr_t>(m_ptr) < reinterpret_cast<std::uintptr_t>(other.m_ptr);
    }

    friend bool operator==(const ConstXPtr<T>& a, const ConstXPtr<T>& b) { return a.m_ptr == b.m_ptr; }
    friend bool operator!=(const ConstXPtr<T>& a, const ConstXPtr<T>& b) { return a.m_ptr != b.m_ptr; }

protected:
    T* m_ptr = nullptr;

    void reset(T* p)
    {
        T* old = m_ptr;
        m_ptr = p;
        acquire(p);
        release(old);
    }

private:
    // The count is reached through T's KRefCount base by a static conversion:
    // that base need not be T's first base.
    static void acquire(T* p)
    {
        if (p)
            static_cast<const KRefCount*>(p)->addRef();
    }
    static void release(T* p)
    {
        if (p)
            static_cast<const KRefCount*>(p)->deleteRef();
    }
};

// A handle that holds a reference to a mutable object.
template <class T>
class XPtr : public ConstXPtr<T>
{
public:
    XPtr() = default;
    XPtr(T* p) : ConstXPtr<T>(p) {}
    XPtr(const XPtr<T>& other) : ConstXPtr<T>(other) {}
    // A handle of a derived type converts to a handle of its base.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
    XPtr(const XPtr<U>& other) : ConstXPtr<T>(other.ptr()) {}

    ~XPtr() override = default;

    XPtr<T>& operator=(const XPtr<T>& other)
    {
        ConstXPtr<T>::operator=(other);
        return *this;
    }

    XPtr<T>& operator=(T* p)
    {
        ConstXPtr<T>::operator=(p);
        return *this;
    }

    T* ptr() const { return this->m_ptr; }
    T* operator->() const { return this->m_ptr; }
    T& operator*() const { return *this->m_ptr; }
};

// A handle of a base type cast down to a derived type (null when it is not one).
template <class To, class From>
XPtr<To> dynamic_xptr_cast(const XPtr<From>& from)
{
    return XPtr<To>(dynamic_cast<To*>(from.ptr()));
}

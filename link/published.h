#pragma once

#include <memory>
#include <utility>

// A value that one thread replaces as a whole while another reads it. Readers take a
// snapshot that stays valid and unchanged for as long as they hold it, however often the
// value is replaced meanwhile.
template <typename T>
class Published
{
public:
    using Snapshot = std::shared_ptr<const T>;

    explicit Published(T initial) : m_value(std::make_shared<const T>(std::move(initial))) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    Snapshot load() const { return std::atomic_load_explicit(&m_value, std::memory_order_acquire); }

    void store(T value)
    {
        std::atomic_store_explicit(&m_value, std::make_shared<const T>(std::move(value)),
                                   std::memory_order_release);
    }

    // Replaces the value only while it is still the one the caller read, so that a newer
    // value published meanwhile is kept. True when replaced.
    bool replaceIfUnchanged(Snapshot expected, T value)
    {
        return std::atomic_compare_exchange_strong_explicit(
            &m_value, &expected, std::make_shared<const T>(std::move(value)), std::memory_order_acq_rel,
            std::memory_order_acquire);
    }

private:
    Snapshot m_value;
};

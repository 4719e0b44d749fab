/*
 * Carries either a result or an error out of a function by value. make_unexpected() wraps an error
 * in unexpected, which converts implicitly into a failed expected, so one function can return a
 * plain value on one path and an error on another. Callers test the object first and then read
 * value() or error().
 */
#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace Utils {

template<typename E>
class unexpected
{
public:
    explicit unexpected(E error) : m_error(std::move(error)) {}
    const E &error() const { return m_error; }

private:
    E m_error;
};

// Decaying the type makes the wrapper own its error: a QString lvalue deduces QString&, yet
// unexpected<QString> is built.
template<typename E>
unexpected<std::decay_t<E>> make_unexpected(E &&error)
{
    return unexpected<std::decay_t<E>>(std::forward<E>(error));
}

// A value or an error, in the manner of std::expected.
template<typename T, typename E>
class expected
{
public:
    // Choosing the alternative by index keeps value and error apart even when T and E are the same
    // type, as in expected_str<QString>.
    expected(const T &value) : m_data(std::in_place_index<0>, value) {}
    expected(T &&value) : m_data(std::in_place_index<0>, std::move(value)) {}
    template<typename G>
    expected(const unexpected<G> &error) : m_data(std::in_place_index<1>, E(error.error())) {}

    bool has_value() const { return m_data.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // std::get throws std::bad_variant_access when an error is held; the operators * and -> go
    // through here and throw too.
    T &value() { return std::get<0>(m_data); }
    const T &value() const { return std::get<0>(m_data); }
    T &operator*() { return value(); }
    const T &operator*() const { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    const E &error() const { return std::get<1>(m_data); }

private:
    std::variant<T, E> m_data;
};

// Success without a value, or an error.
template<typename E>
class expected<void, E>
{
public:
    expected() = default;
    template<typename G>
    expected(const unexpected<G> &error) : m_error(E(error.error())), m_hasValue(false) {}

    bool has_value() const { return m_hasValue; }
    explicit operator bool() const { return has_value(); }

    const E &error() const { return m_error; }

private:
    // Needs a default-constructible E; on success error() returns this default instead of
    // throwing.
    E m_error{};
    bool m_hasValue = true;
};

template<typename T>
using expected_str = expected<T, QString>;

} // namespace Utils

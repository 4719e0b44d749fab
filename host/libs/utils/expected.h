#pragma once

#include <QString>

#include <tl/expected.hpp>

#include <utility>

namespace Utils {

// A value or an error: TartanLlama's expected, as the framework has it.
template<class T, class E>
using expected = tl::expected<T, E>;

template<class T>
using expected_str = tl::expected<T, QString>;

template<class E>
using unexpected = tl::unexpected<E>;
using unexpect_t = tl::unexpect_t;

static constexpr unexpect_t unexpect{};

template<class E>
constexpr unexpected<std::decay_t<E>> make_unexpected(E &&error)
{
    return tl::make_unexpected(std::forward<E>(error));
}

} // namespace Utils

#pragma once
// Compile-time walks over a constant list of data-member pointers, for value types that share
// their operations but name their members (x, y, z; m00, m01, ...). Each member pointer reaches
// the callback as a constant, so the walk compiles to straight-line code.

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

// The member at position I of the list, in object c.
template <const auto& kList, size_t I, class C> constexpr auto& MemberAt_(C& c)
{
    constexpr auto member = kList[I];
    return c.*member;
}

// f(member) for every member of the list, in order; member.value is the member pointer.
template <const auto& kList, class F> constexpr void ForEachMember_(F&& f)
{
    using P = std::remove_cvref_t<decltype(kList[0])>;
    [&]<size_t... I>(std::index_sequence<I...>) {
        (f(std::integral_constant<P, kList[I]>{}), ...);
    }(std::make_index_sequence<std::size(kList)>{});
}

// Whether p(member) holds for every member, stopping at the first that fails.
template <const auto& kList, class P> constexpr bool AllMembers_(P&& p)
{
    using M = std::remove_cvref_t<decltype(kList[0])>;
    return [&]<size_t... I>(std::index_sequence<I...>) {
        return (p(std::integral_constant<M, kList[I]>{}) && ...);
    }(std::make_index_sequence<std::size(kList)>{});
}

// f(index) for index = 0 .. Count - 1; decltype(index)::value is the index as a constant.
template <size_t Count, class F> constexpr void ForEachIndex_(F&& f)
{
    [&]<size_t... I>(std::index_sequence<I...>) {
        (f(std::integral_constant<size_t, I>{}), ...);
    }(std::make_index_sequence<Count>{});
}

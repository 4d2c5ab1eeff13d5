#pragma once
// Fixed-size array indexed Lo..Hi, as the model's tables are numbered. Out-of-range indexes throw
// std::out_of_range instead of touching a neighbour.
#include <array>
#include <cstddef>

namespace kormund {

template <typename T, int Lo, int Hi>
struct RangeArray {
    static_assert(Hi >= Lo);
    static constexpr int Low = Lo;
    static constexpr int High = Hi;
    std::array<T, static_cast<std::size_t>(Hi - Lo + 1)> Items{};

    T& operator[](int i) { return Items.at(static_cast<std::size_t>(i - Lo)); }
    const T& operator[](int i) const { return Items.at(static_cast<std::size_t>(i - Lo)); }
    static constexpr std::size_t size() { return static_cast<std::size_t>(Hi - Lo + 1); }
    auto begin() { return Items.begin(); }
    auto end() { return Items.end(); }
    auto begin() const { return Items.begin(); }
    auto end() const { return Items.end(); }
    void fill(const T& v) { Items.fill(v); }
    bool operator==(const RangeArray&) const = default;
};

}  // namespace kormund

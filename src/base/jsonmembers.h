#pragma once
// One-pass lookup of the members a record reader knows, instead of one hashed search per key.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <type_traits>

// A fixed set of member names with a hash, found at compile time, that gives each its own slot.
template <std::size_t N>
class MemberNames
{
public:
    static constexpr std::size_t size = N;

    consteval explicit MemberNames(const std::array<std::string_view, N> &names) : m_names(names)
    {
        for (std::uint32_t seed = 0x9e3779b1u; seed != 0x9e3779b1u + 2 * 100000; seed += 2) {
            if (tryFill(seed))
                return;
        }
        throw std::logic_error("no collision-free hash for these member names");
    }

    // Position of `name`; a name outside the set does not compile.
    consteval std::size_t indexOf(std::string_view name) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (m_names[i] == name)
                return i;
        }
        throw std::logic_error("not a member name of this record");
    }

    // Position of `name`, or N when it is not in the set.
    constexpr std::size_t find(std::string_view name) const
    {
        const std::uint8_t slot = m_slots[hash(name, m_seed)];
        return slot != 0 && m_names[slot - 1u] == name ? slot - 1u : N;
    }

    constexpr std::string_view name(std::size_t index) const { return m_names[index]; }

private:
    static constexpr std::size_t kSlotBits = 7;

    // Mixes the length and four characters: cheap, and enough to tell the names of one record
    // apart (the constructor refuses to compile otherwise).
    static constexpr std::size_t hash(std::string_view name, std::uint32_t seed)
    {
        const std::size_t n = name.size();
        const auto at = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(name[i]));
        };
        std::uint32_t h = static_cast<std::uint32_t>(n);
        if (n > 0)
            h ^= (at(0) << 8) ^ (at(n / 2) << 16) ^ (at(n - 1) << 24) ^ (at(n > 1 ? 1 : 0) << 3);
        return (h * seed) >> (32 - kSlotBits);
    }

    constexpr bool tryFill(std::uint32_t seed)
    {
        m_slots = {};
        for (std::size_t i = 0; i < N; ++i) {
            std::uint8_t &slot = m_slots[hash(m_names[i], seed)];
            if (slot != 0)
                return false;
            slot = static_cast<std::uint8_t>(i + 1);
        }
        m_seed = seed;
        return true;
    }

    static_assert(N < (std::size_t{1} << kSlotBits) / 2, "too many names for the slot table");
    std::array<std::string_view, N> m_names{};
    std::array<std::uint8_t, std::size_t{1} << kSlotBits> m_slots{};
    std::uint32_t m_seed = 0;
};

template <typename... Names>
consteval MemberNames<sizeof...(Names)> memberNames(const Names &...names)
{
    return MemberNames<sizeof...(Names)>({std::string_view(names)...});
}

// One member as a reader sees it: its name (for messages) and its value, null when missing.
struct Member
{
    std::string_view key;
    const boost::json::value *value = nullptr;
};

// The members of one JSON object that belong to `Names`, gathered in a single pass.
template <const auto &Names>
class Members
{
public:
    static constexpr std::size_t N = std::remove_cvref_t<decltype(Names)>::size;

    // A member name, checked against `Names` when the program is compiled.
    struct Name
    {
        consteval Name(const char *text) : index(Names.indexOf(text)) {}
        std::size_t index;
    };

    explicit Members(const boost::json::object &object)
    {
        for (const auto &member : object) {
            const std::size_t index = Names.find(member.key());
            if (index != N)
                m_values[index] = &member.value();
        }
    }

    // Members gathered elsewhere (a reader of the text itself), in the order of `Names`; null
    // for a missing one.
    explicit Members(const std::array<const boost::json::value *, N> &values) : m_values(values) {}

    Member operator[](Name name) const { return {Names.name(name.index), m_values[name.index]}; }

private:
    std::array<const boost::json::value *, N> m_values{};
};

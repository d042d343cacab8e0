#pragma once
// Font size overrides by text role, as the POS sets them and the settings store keeps them.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Role key to size, in the order the keys first arrived. Nothing removes a key.
class FontOverrides
{
public:
    using Item = std::pair<std::string, double>;

    bool empty() const { return m_items.empty(); }
    std::size_t size() const { return m_items.size(); }
    std::vector<Item>::const_iterator begin() const { return m_items.begin(); }
    std::vector<Item>::const_iterator end() const { return m_items.end(); }

    // The override for `key`, or `base` when there is none.
    double font(std::string_view key, double base) const;
    void set(std::string key, double size);

    // Merges every member whose value reads as a usable size (its text form a decimal number,
    // finite and not negative); other members are skipped and keep any earlier override.
    // Returns how many members were taken.
    int merge(const boost::json::object &sizes);
    // Takes every override of `sizes`, in its order.
    void merge(const FontOverrides &sizes);

    // Merges the stored form: an object, or a text holding one. Anything else is ignored.
    int mergeStored(const boost::json::value *stored);

    // The stored form: every key with its size as shortest decimal text ("18.0", "30.5").
    boost::json::object toStored() const;

    friend bool operator==(const FontOverrides &, const FontOverrides &) = default;

private:
    std::vector<Item> m_items;
};

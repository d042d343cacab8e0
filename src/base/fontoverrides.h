#pragma once
// Font size overrides by text role, as the POS sets them and the settings store keeps them.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The role keys the screens size their texts by.
inline constexpr std::array<std::string_view, 33> kFontRoleKeys = {
    "checkoutTitle", "subTotalLabel", "subTotalValue", "totalLabel", "totalValue", "discountLabel",
    "discountValue", "itemDiscountLabel", "itemDiscountValue", "surchargeLabel", "surchargeValue",
    "gratuityLabel", "gratuityValue", "totalLabelBold", "totalValueBold", "promoTitle", "promoLine",
    "promoSaved", "itemName", "itemQty", "itemAmount", "itemSize", "modifierLine", "modifierPrice",
    "tagName", "kitchenNote", "kitchenNotePrice", "promoName", "discountReason", "itemDiscount",
    "comboName", "comboPrice", "voidReason",
};

bool isFontRoleKey(std::string_view key);

// Role key to size, in the order the keys first arrived. Nothing removes a key. Every role key
// has a place; other keys size nothing and are kept only up to kMaxOtherKeys, so that a
// hostile event cannot make the table (and the settings file, and every later start) huge.
class FontOverrides
{
public:
    using Item = std::pair<std::string, double>;
    static constexpr std::size_t kMaxOtherKeys = 32;

    bool empty() const { return m_items.empty(); }
    std::size_t size() const { return m_items.size(); }
    std::vector<Item>::const_iterator begin() const { return m_items.begin(); }
    std::vector<Item>::const_iterator end() const { return m_items.end(); }

    // The override for `key`, or `base` when there is none.
    double font(std::string_view key, double base) const;
    // False when `key` is new, no role key, and the other keys have used up their places.
    bool set(std::string key, double size);

    // Merges every member whose value reads as a usable size (its text form a decimal number,
    // finite and not negative); other members are skipped and keep any earlier override. Keys
    // with no place left are dropped with one log line. Returns how many members were taken.
    int merge(const boost::json::object &sizes);
    // Takes every override of `sizes`, in its order.
    void merge(const FontOverrides &sizes);

    // Merges the stored form: an object, or a text holding one. Anything else is ignored.
    int mergeStored(const boost::json::value *stored);

    // The stored form: every key with its size as shortest decimal text ("18.0", "30.5").
    boost::json::object toStored() const;

    friend bool operator==(const FontOverrides &a, const FontOverrides &b) { return a.m_items == b.m_items; }

private:
    std::vector<Item> m_items;
    struct KeyHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    // Key to its place in m_items.
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> m_index;
    std::size_t m_otherKeys = 0;
};

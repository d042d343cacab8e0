#pragma once
// The promotions applied to a cart, as the totals panel lists them.

#include "orders/ticketobject.h"

#include <boost/json/object.hpp>

#include <cstdint>
#include <string>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// What one promotion saved: its money, the cart lines it covers and the sets (combo batches,
// plus one for its lines outside any batch) they form.
struct PromoEntry
{
    double totalSavings = 0;
    std::int64_t itemCount = 0;
    std::int64_t setCount = 0;

    // {"totalSavings": real, "itemCount": integer, "setCount": integer}, in that order.
    boost::json::object toJson() const;

    friend bool operator==(const PromoEntry &, const PromoEntry &) = default;
};

// Promotion entries by name, in insertion order. Assigning to a name already present replaces
// its entry in place. A hash index finds names, so a cart with many promotions costs linear time.
class PromoSummary
{
public:
    using Item = std::pair<std::string, PromoEntry>;

    bool empty() const { return m_items.empty(); }
    std::size_t size() const { return m_items.size(); }
    std::vector<Item>::const_iterator begin() const { return m_items.begin(); }
    std::vector<Item>::const_iterator end() const { return m_items.end(); }

    // The entry under `name`, or null.
    const PromoEntry *find(std::string_view name) const;
    void insertOrAssign(std::string name, const PromoEntry &entry);

    // Name to entry object, in order.
    boost::json::object toJson() const;

    friend bool operator==(const PromoSummary &a, const PromoSummary &b) { return a.m_items == b.m_items; }

private:
    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

    std::vector<Item> m_items;
    // Name to its place in m_items.
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> m_index;
};

// Groups the lines that carry a promoId by promotion (in order of first appearance) and, inside
// each, by combo batch (lines without a batch form one set). Each promotion is listed under the
// promo_name of its last line, or "" when that line has none; a later promotion with the same
// name replaces the earlier entry in its position. Voided and fee lines count like any other.
PromoSummary calculatePromoSummary(const std::vector<TicketObject> &lines);

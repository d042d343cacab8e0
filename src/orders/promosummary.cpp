/*
 * Adds up savings, lines and sets for each promotion on a ticket. calculatePromoSummary groups the
 * lines by promoId, splits each group into sets by combo batch, then files one PromoEntry per
 * group under its name. The groups hold pointers and string views into the given lines, so these
 * must not change during the call. PromoSummary keeps its entries in insertion order, with m_index
 * mapping a name to its position.
 */
#include "orders/promosummary.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace json = boost::json;

json::object PromoEntry::toJson() const
{
    json::object object;
    object.reserve(3);
    object.emplace("totalSavings", totalSavings);
    object.emplace("itemCount", itemCount);
    object.emplace("setCount", setCount);
    return object;
}

const PromoEntry *PromoSummary::find(std::string_view name) const
{
    const auto found = m_index.find(name);
    return found == m_index.end() ? nullptr : &m_items[found->second].second;
}

// A repeated name keeps its first position and has its entry replaced, not added to.
void PromoSummary::insertOrAssign(std::string name, const PromoEntry &entry)
{
    const auto [found, inserted] = m_index.try_emplace(name, m_items.size());
    if (inserted)
        m_items.emplace_back(std::move(name), entry);
    else
        m_items[found->second].second = entry;
}

json::object PromoSummary::toJson() const
{
    json::object object;
    object.reserve(m_items.size());
    for (const auto &[name, entry] : m_items)
        object.emplace(name, entry.toJson());
    return object;
}

namespace {

struct PromoGroup
{
    const std::optional<std::string> *name = nullptr;
    // Lines of each set, sets in order of first appearance.
    std::vector<std::vector<const TicketObject *>> sets;
    std::unordered_map<std::string_view, std::size_t> setOfBatch;
    std::optional<std::size_t> setWithoutBatch;

    // Lines without a batch share one set: batches A, none, A, none, B give the indexes 0, 1, 0,
    // 1, 2. The reference holds only until a later call adds a set.
    std::vector<const TicketObject *> &setFor(const std::optional<std::string> &batch)
    {
        std::size_t index = sets.size();
        if (!batch) {
            if (!setWithoutBatch)
                setWithoutBatch = index;
            index = *setWithoutBatch;
        } else {
            index = setOfBatch.try_emplace(*batch, index).first->second;
        }
        if (index == sets.size())
            sets.emplace_back();
        return sets[index];
    }
};

} // namespace

PromoSummary calculatePromoSummary(const std::vector<TicketObject> &lines)
{
    std::vector<PromoGroup> groups;
    std::unordered_map<std::string_view, std::size_t> groupOfPromo;
    for (const TicketObject &line : lines) {
        if (!line.promoId)
            continue;
        // A promoId seen for the first time gets the index one past the end, which is how the next
        // check knows to add a group.
        const std::size_t index =
            groupOfPromo.try_emplace(*line.promoId, groups.size()).first->second;
        if (index == groups.size())
            groups.emplace_back();
        PromoGroup &group = groups[index];
        // Each line overwrites the name, so the promotion's last line decides it.
        group.name = &line.promoName;
        group.setFor(line.comboBatchId).push_back(&line);
    }

    PromoSummary summary;
    for (const PromoGroup &group : groups) {
        PromoEntry entry;
        entry.setCount = static_cast<std::int64_t>(group.sets.size());
        for (const auto &set : group.sets) {
            // Counts lines, not pieces: a line with count 3 adds 1.
            entry.itemCount += static_cast<std::int64_t>(set.size());
            // A rateOfDiscount of 10 with tempRate 5 and count 2 saves 10 * (5 * 2) / 100 = 1.
            for (const TicketObject *line : set)
                entry.totalSavings += line->rateOfDiscount * (line->tempRate * line->count) / 100;
        }
        summary.insertOrAssign(group.name->value_or(std::string()), entry);
    }
    return summary;
}

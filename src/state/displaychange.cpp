/*
 * Edits the live display values in place, while replaced cart lines and requested effects pile up
 * in the handle until its owner takes them. Both cart edits mark the totals dirty.
 */
#include "state/displaychange.h"

#include <utility>

DisplayChange::DisplayChange(DisplayValues &values, TotalsCalculator &totals, bool weightListener)
    : fields(values.fields)
    , m_values(values)
    , m_totals(totals)
    , m_weightListener(weightListener)
{
}

void DisplayChange::clearCart()
{
    // An empty cart adds no batch to the old lines.
    if (!m_values.cartLines.empty())
        m_oldLines.push_back(std::exchange(m_values.cartLines, {}));
    markTotalsDirty();
}

void DisplayChange::appendCart(std::vector<TicketObject> lines)
{
    if (m_values.cartLines.empty())
        m_values.cartLines = std::move(lines);
    else
        m_values.cartLines.insert(m_values.cartLines.end(), std::make_move_iterator(lines.begin()),
                                  std::make_move_iterator(lines.end()));
    markTotalsDirty();
}

void DisplayChange::setWeight(double weight)
{
    // NaN never equals itself, so it always counts as a change.
    const bool changed = !m_values.weightAssigned || !(weight == m_values.currentWeight);
    // Stored even without a listener, so later weights compare with the latest one.
    m_values.weightAssigned = true;
    m_values.currentWeight = weight;
    if (!changed || !m_weightListener)
        return;
    // Asked for first, as effects run in order and the new dialog would otherwise be closed too.
    ask(effect::CloseDialogs{});
    if (weight != 0) // NaN counts as not 0
        ask(effect::OpenWeightDialog{weight});
}

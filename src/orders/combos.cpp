#include "orders/combos.h"

#include "base/whitespace.h"

#include <string_view>
#include <unordered_map>

namespace {

bool isBlank(const std::optional<std::string> &text)
{
    return !text || trimWhiteSpace(*text).empty();
}

} // namespace

void applyComboBatchPrices(std::vector<TicketObject> &lines)
{
    // Each batch's sum does not depend on which of its lines asks, so it is added up once, in
    // list order, and then handed to every line of the batch.
    std::unordered_map<std::string_view, double> batchPrices;
    batchPrices.reserve(lines.size());
    for (const TicketObject &line : lines) {
        if (!line.comboBatchId)
            continue;
        const double gross = line.tempRate * line.count;
        batchPrices[*line.comboBatchId] += gross - line.rateOfDiscount * (gross / 100);
    }
    for (TicketObject &line : lines) {
        if (line.comboBatchId)
            line.comboCombinedPrice = batchPrices.at(*line.comboBatchId);
    }
}

bool shouldShowComboHeader(const std::vector<TicketObject> &lines, std::ptrdiff_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= lines.size())
        return false;
    const TicketObject &line = lines[static_cast<std::size_t>(index)];
    if (isBlank(line.comboBatchId) || isBlank(line.comboName))
        return false;
    if (index == 0)
        return true;
    return lines[static_cast<std::size_t>(index) - 1].comboBatchId != line.comboBatchId;
}

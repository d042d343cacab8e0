#include "viewmodel/moneytext.h"

#include "base/config.h"
#include "base/textform.h"

namespace viewmodel {

std::string moneyText(double amount)
{
    std::string text = Config::currency();
    text += textform::formatFixed(amount, 2);
    return text;
}

std::string moneyText(std::string_view amount)
{
    std::string text = Config::currency();
    text += amount;
    return text;
}

// Built by appending: GCC 12 reports a false -Wrestrict for "literal" + std::string at -O3.
std::string deductionText(double amount)
{
    std::string text(1, '-');
    text += moneyText(amount);
    return text;
}

std::string deductionText(std::string_view amount)
{
    std::string text(1, '-');
    text += moneyText(amount);
    return text;
}

} // namespace viewmodel

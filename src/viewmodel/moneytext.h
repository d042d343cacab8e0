#pragma once
// Amount texts: the currency symbol directly followed by the amount.

#include <string>
#include <string_view>

namespace viewmodel {

// Config::currency() followed by `amount` with two decimals, ties away from zero: "$12.50". A
// negative amount keeps the symbol first ("$-1.50"); one that rounds to zero has no sign.
std::string moneyText(double amount);
// Config::currency() followed by an amount already held as text, unchanged.
std::string moneyText(std::string_view amount);
// A deduction: "-" before the money text ("-$5.00").
std::string deductionText(double amount);
std::string deductionText(std::string_view amount);

} // namespace viewmodel

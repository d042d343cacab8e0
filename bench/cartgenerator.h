/*
 * Builds the JSON text of an orders update from a line count and a seed. ordersUpdateText owns one
 * random generator and hands it by reference to ticketLine for each line, which passes it on to
 * menuItem. Only prices are drawn from it; the rest follows from remainders of the line index, so
 * the mix of cases is the same for each seed. hundredLineUpdate keeps one finished text for the
 * whole process.
 */
#pragma once
// A realistic orders update for benchmarks: full menu items, sizes, modifiers (some free, some
// discounted), kitchen notes, voided lines, combo batches on promotion, tags, line discounts,
// order metadata and an automatic fee line at the end, with the reals a POS writes.

#include "base/jsonparse.h"
#include "base/textform.h"

#include <boost/json.hpp>

#include <cstdio>
#include <iterator>
#include <random>
#include <string>

namespace cartgen {

namespace detail {

inline const char *const kNames[] = {"Flat White", "Cappuccino", "Classic Burger", "Fries",
                                     "Garden Salad", "Lemonade", "Pale Ale", "Cheesecake",
                                     "Chicken Wrap", "Tomato Soup", "Iced Latte", "Fish & Chips"};
inline const char *const kModifierNames[] = {"Oat milk", "Extra shot", "Cheese", "Bacon", "Avocado",
                                             "No onions", "Gluten free bun", "Large"};

// Draws whole cents, both ends included, and divides afterwards: 250 to 2450 gives 2.50 to 24.50.
// A seed repeats its prices with one standard library, but another may map the draws differently.
inline double cents(std::mt19937 &random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random) / 100.0;
}

inline boost::json::object menuItem(std::mt19937 &random, int index)
{
    namespace json = boost::json;
    const char *name = kNames[index % std::size(kNames)];
    const double price = cents(random, 250, 2450);
    json::object menu;
    menu["id"] = 1000 + index;
    menu["category_id"] = 3 + index % 7;
    menu["subcategory_id"] = index % 3 == 0 ? json::value(nullptr) : json::value(20 + index % 5);
    menu["user_id"] = 512;
    menu["name"] = name;
    menu["description"] = std::string(name) +
                          ": made to order in our kitchen from seasonal ingredients, served with "
                          "the house garnish. Ask staff about allergens and dietary options.";
    menu["sale_price"] = price;
    menu["photo"] = "https://cdn.example.com/stores/512/menu/items/" + std::to_string(1000 + index) +
                    "/photo-large-2024.jpg";
    menu["color"] = "#6F4E37";
    menu["vat_id"] = "GST15";
    menu["code"] = "ITM-" + std::to_string(1000 + index);
    menu["askprice"] = 0;
    menu["askqty"] = index % 9 == 0 ? 1 : 0;
    menu["kitchennote"] = 1;
    menu["weight"] = 0;
    menu["discountable"] = 1;
    menu["cost"] = price * 0.3;
    menu["is_delete"] = 0;
    menu["created_at"] = "2024-03-02T08:15:00.000000Z";
    menu["updated_at"] = "2024-06-11T17:40:12.000000Z";
    menu["is_inventory"] = index % 4 == 0 ? 1 : 0;
    return menu;
}

// `lines` serves only to recognise the last line. Remainders by different divisors let cases
// overlap: index 5 is voided (5 % 17), tagged (5 % 5 is 0), of size Medium (5 % 3 is 2) and has no
// modifiers.
inline boost::json::object ticketLine(std::mt19937 &random, int index, int lines)
{
    namespace json = boost::json;
    json::object line;
    char id[48];
    std::snprintf(id, sizeof id, "9b2f61c4-7d1e-4a8b-b3c5-%012d", index);
    line["id"] = id;
    // The fee wins over the seat metadata: of 4 lines, index 3 gets order_fee. A one-line update
    // is the fee line alone.
    if (index == lines - 1) {
        line["order_meta"] = parseJson(
            R"({"order_fee":{"type":"percent","rate":5,"description":"Service fee 5%"},"source":"pos"})");
    } else if (index % 10 == 3) {
        line["order_meta"] = parseJson(R"({"source":"pos","seat":4,"course":"main"})");
    }
    line["count"] = index % 11 == 0 ? json::value(0.5) : json::value(1 + index % 3);
    line["voidItem"] = index % 17 == 5 ? 1 : 0;
    line["voidReason"] = index % 17 == 5 ? json::value("Customer changed order") : json::value();
    line["kitchenNote"] = index % 6 == 0 ? json::value("no onions, sauce on the side") : json::value();
    line["notePrice"] = index % 6 == 0 ? 0.5 : 0.0;
    line["rateOfDiscount"] = index % 4 == 0 ? 10 : 0;
    // tempRate, the menu price and the modifier prices are drawn in this order. A draw added or
    // moved here changes the prices after it for the same seed.
    line["tempRate"] = cents(random, 250, 2450);
    line["menu"] = menuItem(random, index);
    // Three ways to give a size: an array of one object, an object whose size_name is null beside
    // a name, and, for remainder 2, no size key but a size_name on the line itself.
    if (index % 3 == 0)
        line["size"] = json::array{json::object{{"id", 2}, {"size_name", "Regular"}, {"price", 0}}};
    else if (index % 3 == 1)
        line["size"] = json::object{{"size_name", nullptr}, {"name", "Large"}, {"label", "L"}};
    line["size_name"] = index % 3 == 2 ? json::value("Medium") : json::value();
    line["paidcount"] = 0;
    line["discountReason"] = index % 4 == 0 ? json::value("Loyalty") : json::value();
    // Three lines in ten form a batch: indexes 10, 11 and 12 share CB-1. An update of 11 lines
    // ends inside that batch and leaves it one line.
    const bool inCombo = index % 10 < 3;
    line["combo_name"] = inCombo ? json::value("Burger Meal") : json::value();
    line["combo_batch_id"] = inCombo ? json::value("CB-" + std::to_string(index / 10)) : json::value();
    line["tag"] = index % 5 == 0 ? json::value(json::object{{"tag_name", "Popular"}, {"color", "#D9480F"}})
                                 : json::value();
    json::array modifiers;
    for (int m = 0; m < index % 5; ++m) {
        json::object modifier;
        modifier["id"] = 70 + m;
        modifier["quantity"] = 1 + m % 2;
        modifier["name"] = kModifierNames[(index + m) % std::size(kModifierNames)];
        modifier["price"] = cents(random, 0, 300);
        // Key spelling and value type vary on purpose of the index: the line at index 4 has
        // modifiers 0 to 3, where 1 and 3 use freeCount, 2 sends free_count as the text "1" and 3
        // sends discount_rate as the text "10".
        if (m % 2 == 0)
            modifier["free_count"] = m == 2 ? json::value("1") : json::value(0);
        else
            modifier["freeCount"] = 0;
        modifier["discount_rate"] = m == 3 ? json::value("10") : json::value(0);
        modifiers.push_back(std::move(modifier));
    }
    line["modifiers"] = std::move(modifiers);
    line["combo_combined_price"] = inCombo ? json::value("") : json::value(0);
    line["store_id"] = 512;
    // Combo membership decides first: index 2 meets both conditions and gets PR-7, index 9 only
    // the remainder and gets PR-9.
    const bool inPromo = index % 7 == 2 || inCombo;
    line["promoId"] = inPromo ? json::value(inCombo ? "PR-7" : "PR-9") : json::value();
    line["promo_name"] = inPromo ? json::value(inCombo ? "Meal Deal" : "Happy Hour") : json::value();
    return line;
}

} // namespace detail

// The text of an orders update of `lines` lines as the relay delivers it.
inline std::string ordersUpdateText(int lines, unsigned seed = 42)
{
    namespace json = boost::json;
    std::mt19937 random(seed);
    json::array orders;
    for (int i = 0; i < lines; ++i)
        orders.push_back(detail::ticketLine(random, i, lines));
    json::object update;
    update["orders"] = std::move(orders);
    update["discount"] = "2.00";
    update["surcharge"] = "0.50";
    update["gratuity"] = "1.00";
    return textform::textForm(update);
}

// The 100-line update the benchmarks share, made once; prints its size the first time.
inline const std::string &hundredLineUpdate()
{
    // A function-local static is initialised once, even if several threads get here together.
    static const std::string text = [] {
        std::string result = ordersUpdateText(100);
        std::printf("orders update: 100 lines, %zu bytes of JSON\n", result.size());
        return result;
    }();
    return text;
}

} // namespace cartgen

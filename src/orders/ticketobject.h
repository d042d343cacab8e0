#pragma once
// Cart line records as the POS sends them in an orders update, with their readers, writers
// and the amounts derived from them.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Thrown when a ticket line, its menu item or one of its modifiers does not have the shape the
// display accepts. what() is "<path>: <problem>", e.g.
// "orders[3].menu.sale_price: expected a number, got a string".
class TicketParseError : public std::runtime_error
{
public:
    TicketParseError(std::string path, std::string problem);

    // Key path from the outermost value read, e.g. "orders[0].modifiers[1].price"; empty when
    // the value itself was of the wrong kind.
    const std::string &path() const { return m_path; }
    // What was wrong, e.g. "expected a number, got null".
    const std::string &problem() const { return m_problem; }

    // The same failure seen from one level further out: `outer` is the key or index that
    // led to the value that failed ("menu", "modifiers[1]", "orders[3]").
    TicketParseError within(std::string_view outer) const;

private:
    std::string m_path;
    std::string m_problem;
};

// The menu item a cart line sold. Only name, photo and userId are shown or used; the rest is
// kept so that the record reads and writes the whole item.
struct Menu
{
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> categoryId;
    std::optional<std::int64_t> subcategoryId;
    std::optional<std::int64_t> userId;
    std::optional<std::string> name;
    std::optional<std::string> description;
    double salePrice = 0;
    std::optional<std::string> photo;
    std::optional<std::string> color;
    std::optional<std::string> vatId;
    std::optional<std::string> code;
    std::optional<std::int64_t> askprice;
    std::optional<std::int64_t> askqty;
    std::optional<std::int64_t> kitchennote;
    std::optional<std::int64_t> weight;
    std::optional<std::int64_t> discountable;
    double cost = 0;
    std::optional<std::int64_t> isDelete;
    std::optional<std::string> createdAt;
    std::optional<std::string> updatedAt;
    std::optional<std::int64_t> isInventory;

    // Throws TicketParseError with the path relative to `object`.
    static Menu fromJson(const boost::json::object &object);
    // The 21 keys in declaration order; a field that holds nothing is written as null.
    boost::json::object toJson() const;

    friend bool operator==(const Menu &, const Menu &) = default;
};

// One add-on chosen for a cart line.
struct Modifier
{
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> quantity;
    std::optional<std::string> name;
    double price = 0;
    std::int64_t freeCount = 0;
    double discountRate = 0;

    // Throws TicketParseError with the path relative to `object`. "free_count"/"freeCount"
    // and "discount_rate"/"discountRate" are read leniently and never fail.
    static Modifier fromJson(const boost::json::object &object);
    // "id", "quantity", "name", "price", "free_count", "discount_rate".
    boost::json::object toJson() const;

    // Units that are paid for: quantity less the free units, never below 0 or above quantity.
    std::int64_t chargedCount() const;
    // What the add-on adds to the subtotal after its own discount (clamped to 0..100 %); 0
    // when the price is not finite, no discount when the rate is not finite.
    double netAmount() const;

    // Lenient real: a JSON number as it is; anything else through its text form parsed as a
    // decimal number (non-finite results kept), 0 when that fails. Null gives 0.
    static double _toDouble(const boost::json::value &value);
    // Lenient integer: a JSON number truncated toward zero (saturating at the 64-bit range);
    // anything else through its text form parsed as a decimal integer literal ("2" is 2,
    // "2.5" and "x" are 0, as is a literal beyond the 64-bit range). Null gives 0.
    static std::int64_t _toInt(const boost::json::value &value);

    friend bool operator==(const Modifier &, const Modifier &) = default;
};

// One cart line. Read once from an orders update and never changed afterwards, except for
// comboCombinedPrice, which the combo batch rule fills in.
struct TicketObject
{
    // Compact JSON text of an "order_meta" object (reals written by textform), or the text
    // received when the POS sent it as a string. Decoded again on each fee lookup.
    std::optional<std::string> orderMeta;
    std::optional<std::string> id;
    double count = 0;
    std::optional<std::int64_t> voidItem;
    boost::json::value voidReason; // null when missing
    std::optional<std::string> kitchenNote;
    double notePrice = 0;
    double rateOfDiscount = 0;
    double tempRate = 0;
    Menu menu;
    std::optional<std::string> sizeName;
    std::optional<std::int64_t> paidcount;
    std::optional<std::string> discountReason;
    std::optional<std::string> comboName;
    std::optional<std::string> comboBatchId;
    boost::json::value tag; // null when missing
    std::vector<Modifier> modifiers;
    double comboCombinedPrice = 0;
    std::optional<std::int64_t> storeId;
    std::optional<std::string> promoId;
    std::optional<std::string> promoName;

    // Throws TicketParseError with the path relative to `object` ("menu.cost",
    // "modifiers[2].price", "count"). Kept JSON values (voidReason, tag) are copied to the
    // default memory resource, so `object` may live in a short-lived parse buffer.
    static TicketObject fromJson(const boost::json::object &object);
    // Keys in the POS's order; "order_meta" only when there is some, other empty fields null.
    boost::json::object toJson() const;

    // Size name from "size" (a list gives its first element; an object its "size_name",
    // "name" or "label") falling back to the line's "size_name" only while the value found
    // is nothing; the text form, trimmed; nothing when that is empty.
    static std::optional<std::string> _ticketSizeName(const boost::json::object &line);
    // Combo batch from "combo_batch_id", else "comboBatch" when that is missing or null; the
    // empty string gives nothing, any other value its text form.
    static std::optional<std::string> _comboBatchId(const boost::json::object &line);

    bool isVoided() const { return voidItem == 1; }
    // Whether the decoded orderMeta holds an "order_fee" object.
    bool isAutomaticFee() const;
    // The fee's "description", trimmed; empty when there is no fee or no description.
    std::string feeDescription() const;
    // Discount percentage shown on the tile: 0 for a fee line, else rateOfDiscount in 0..100.
    double discountRate() const;
    double discountAmount() const;
    double discountedTotal() const;

    friend bool operator==(const TicketObject &, const TicketObject &) = default;
};

// What one orders update may hold: more lines, or a line with more add-ons, is refused whole
// like any line that cannot be read. A wholesale ticket has a few thousand lines.
constexpr std::size_t kMaxTicketLines = 5000;
constexpr std::size_t kMaxModifiersPerLine = 100;

// Reads every element of an orders array as a TicketObject, in order. Throws TicketParseError
// with paths from "orders" ("orders[3].menu.sale_price", "orders[1]") on the first element
// that cannot be read, on a value that is not an array (null included: an empty cart is
// the caller's decision), and on more than the limits above; no partial list escapes.
std::vector<TicketObject> readTicketLines(const boost::json::value &orders);
// The same for a value already known to be a list.
std::vector<TicketObject> readTicketLines(const boost::json::array &orders);

// An orders update read straight from its text: its lines, and every other member of the
// event as it is.
struct OrdersEventText
{
    std::vector<TicketObject> lines;
    boost::json::object others;
};

// Reads the JSON text of an event with an "orders" list as parsing it and handing the list to
// readTicketLines would, without building a value of the whole event first, which for a big
// cart costs more than reading its lines. Only the plain case is read: an object whose
// "orders" is a list of line objects, each with a "menu" object and a "modifiers" list, with
// no member twice where a record reads it, and whose other members hold at most 4,096 values
// together (more is some other event's). Anything else gives nothing (a repeated member, no
// "orders" list, a line or a limit the ordinary reading refuses, text that is not JSON), and
// the caller reads the text the ordinary way, which says what is wrong.
std::optional<OrdersEventText> readOrdersEventText(std::string_view text);
// The same, with the list cut into up to `parts` runs of lines read at once on threads of
// their own (the text must outlive the call). What it reads is what the reading in one piece
// reads: each part must be read the plain way, and the rest of the event with an empty list in
// place of this one, else the text is read in one piece. `partsRead`, when given, tells how
// many parts gave the result (1 when it was read in one piece). With `onPool` false the parts
// are read one after another on the calling thread (the fuzz target, which runs thousands of
// small updates a second).
std::optional<OrdersEventText> readOrdersEventText(std::string_view text, std::size_t parts,
                                                   std::size_t *partsRead = nullptr, bool onPool = true);
// How many parts a text of `textBytes` is read in: one per 64 KiB, up to the cores and 8.
std::size_t ordersReadingParts(std::size_t textBytes);

// Where the "orders" list of an event's text lies, found without reading the values: the
// offsets of its brackets and of the closing bracket of each element that is an object or a
// list. Found only where the text starts as an object whose "orders" key is spelt plainly; a
// text that is not JSON may give any span (the reading checks what it finds).
struct OrdersListSpan
{
    std::size_t open = 0;
    std::size_t close = 0;
    std::vector<std::size_t> elementEnds;
};
std::optional<OrdersListSpan> findOrdersList(std::string_view text);

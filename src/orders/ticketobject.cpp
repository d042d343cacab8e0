#include "orders/ticketobject.h"

#include "base/jsonparse.h"
#include "base/textform.h"
#include "base/threadpolicy.h"
#include "base/jsonmembers.h"
#include "base/whitespace.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value_stack.hpp>

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json = boost::json;

namespace {

// `path` as seen from `outer`: "price" inside "modifiers[1]" is "modifiers[1].price", an
// empty path is the outer key itself.
std::string joinPath(std::string_view outer, const std::string &path)
{
    std::string joined(outer);
    if (!path.empty()) {
        if (path.front() != '[')
            joined += '.';
        joined += path;
    }
    return joined;
}

std::string_view kindName(const json::value *value)
{
    if (!value)
        return "no value (the key is missing)";
    switch (value->kind()) {
    case json::kind::null: return "null";
    case json::kind::bool_: return "a boolean";
    case json::kind::int64:
    case json::kind::uint64:
    case json::kind::double_: return "a number";
    case json::kind::string: return "a string";
    case json::kind::array: return "an array";
    case json::kind::object: return "an object";
    }
    return "an unknown value";
}

// A list longer than `most` is refused before any of it is read.
void requireAtMost(std::string_view key, std::size_t size, std::size_t most, std::string_view what)
{
    if (size > most)
        throw TicketParseError(std::string(key), std::to_string(size) + " " + std::string(what) + ", more than the "
                                                     + std::to_string(most) + " allowed");
}

[[noreturn]] void fail(std::string_view key, std::string_view expected, std::string_view got)
{
    std::string problem = "expected ";
    problem += expected;
    problem += ", got ";
    problem += got;
    throw TicketParseError(std::string(key), std::move(problem));
}

std::string indexedKey(std::string_view key, std::size_t index)
{
    return std::string(key) + '[' + std::to_string(index) + ']';
}

bool isNothing(const json::value *value)
{
    return !value || value->is_null();
}

// `member`, or `fallback` when `member` is missing or null.
Member withFallback(const Member &member, const Member &fallback)
{
    return isNothing(member.value) ? fallback : member;
}

std::optional<std::int64_t> readInteger(const Member &member)
{
    const json::value *value = member.value;
    if (isNothing(value))
        return std::nullopt;
    if (const auto *integer = value->if_int64())
        return *integer;
    if (value->is_double())
        fail(member.key, "an integer", "a real");
    if (value->is_uint64())
        fail(member.key, "an integer", "an integer beyond the 64-bit range");
    fail(member.key, "an integer", kindName(value));
}

double readReal(const Member &member)
{
    if (const json::value *value = member.value) {
        switch (value->kind()) {
        case json::kind::double_: return value->get_double();
        case json::kind::int64: return static_cast<double>(value->get_int64());
        case json::kind::uint64: return static_cast<double>(value->get_uint64());
        default: break;
        }
    }
    fail(member.key, "a number", kindName(member.value));
}

// A real that defaults to 0 when missing or null (and, with `emptyTextIsZero`, when it is "").
double readRealOrZero(const Member &member, bool emptyTextIsZero = false)
{
    if (isNothing(member.value))
        return 0;
    if (emptyTextIsZero) {
        if (const auto *string = member.value->if_string(); string && string->empty())
            return 0;
    }
    return readReal(member);
}

std::optional<std::string> readText(const Member &member)
{
    if (isNothing(member.value))
        return std::nullopt;
    if (const auto *string = member.value->if_string())
        return std::string(*string);
    fail(member.key, "a string", kindName(member.value));
}

// Nothing for missing or null, else the text form of whatever is there.
std::optional<std::string> readAsText(const json::value *value)
{
    if (isNothing(value))
        return std::nullopt;
    return textform::textForm(*value);
}

// A kept JSON value, moved out of whatever memory resource the update was parsed into.
json::value readAny(const Member &member)
{
    return member.value ? json::value(*member.value, json::storage_ptr()) : json::value();
}

const json::object &requireObject(std::string_view key, const json::value *value)
{
    if (value) {
        if (const auto *object = value->if_object())
            return *object;
    }
    fail(key, "an object", kindName(value));
}

std::optional<std::string> readOrderMeta(const Member &member)
{
    if (isNothing(member.value))
        return std::nullopt;
    if (const auto *string = member.value->if_string())
        return std::string(*string);
    if (member.value->is_object())
        return textform::textForm(*member.value);
    fail(member.key, "an object or a string", kindName(member.value));
}

std::vector<Modifier> readModifiers(const Member &member)
{
    const json::array *array = member.value ? member.value->if_array() : nullptr;
    if (!array)
        fail(member.key, "an array", kindName(member.value));
    requireAtMost(member.key, array->size(), kMaxModifiersPerLine, "add-ons");
    std::vector<Modifier> modifiers;
    modifiers.reserve(array->size());
    for (std::size_t i = 0; i < array->size(); ++i) {
        try {
            modifiers.push_back(Modifier::fromJson(requireObject({}, &(*array)[i])));
        } catch (const TicketParseError &error) {
            throw error.within(indexedKey(member.key, i));
        }
    }
    return modifiers;
}

std::optional<std::string> sizeNameOf(const json::value *size, const json::value *lineSizeName)
{
    const json::value *value = size;
    if (value) {
        if (const auto *list = value->if_array())
            value = list->empty() ? nullptr : &list->front();
    }
    if (value) {
        if (const auto *object = value->if_object()) {
            value = object->if_contains("size_name");
            if (isNothing(value))
                value = object->if_contains("name");
            if (isNothing(value))
                value = object->if_contains("label");
        }
    }
    if (isNothing(value))
        value = lineSizeName;
    if (isNothing(value))
        return std::nullopt;
    const std::string text = textform::textForm(*value);
    const std::string_view trimmed = trimWhiteSpace(text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> comboBatchOf(const json::value *batchId, const json::value *comboBatch)
{
    const json::value *value = isNothing(batchId) ? comboBatch : batchId;
    if (value) {
        if (const auto *string = value->if_string(); string && string->empty())
            return std::nullopt;
    }
    return readAsText(value);
}

constexpr auto kMenuKeys = memberNames(
    "id", "category_id", "subcategory_id", "user_id", "name", "description", "sale_price", "photo",
    "color", "vat_id", "code", "askprice", "askqty", "kitchennote", "weight", "discountable",
    "cost", "is_delete", "created_at", "updated_at", "is_inventory");

constexpr auto kModifierKeys = memberNames("id", "quantity", "name", "price", "free_count",
                                           "freeCount", "discount_rate", "discountRate");

constexpr auto kLineKeys = memberNames(
    "order_meta", "id", "count", "voidItem", "voidReason", "kitchenNote", "notePrice",
    "rateOfDiscount", "tempRate", "menu", "size", "size_name", "paidcount", "discountReason",
    "combo_name", "combo_batch_id", "comboBatch", "tag", "modifiers", "combo_combined_price",
    "store_id", "promoId", "promo_name");

json::value optionalJson(const std::optional<std::int64_t> &value)
{
    return value ? json::value(*value) : json::value();
}

json::value optionalJson(const std::optional<std::string> &value)
{
    return value ? json::value(*value) : json::value();
}

// The "order_fee" object of a line's decoded order metadata, if it has one. `decoded` must use
// the memory resource the text should be decoded into and outlives the returned pointer.
const json::object *orderFee(const std::optional<std::string> &orderMeta, json::value &decoded)
{
    if (!orderMeta)
        return nullptr; // the empty text never decodes
    std::error_code error;
    decoded = parseJson(*orderMeta, error, decoded.storage());
    if (error)
        return nullptr;
    const json::object *meta = decoded.if_object();
    if (!meta)
        return nullptr;
    const json::value *fee = meta->if_contains("order_fee");
    return fee ? fee->if_object() : nullptr;
}

constexpr std::size_t kMetaBufferSize = 2048;

} // namespace

TicketParseError::TicketParseError(std::string path, std::string problem)
    : std::runtime_error(path.empty() ? problem : path + ": " + problem),
      m_path(std::move(path)), m_problem(std::move(problem))
{
}

TicketParseError TicketParseError::within(std::string_view outer) const
{
    return TicketParseError(joinPath(outer, m_path), m_problem);
}

namespace {

Menu readMenu(const Members<kMenuKeys> &m)
{
    Menu menu;
    menu.id = readInteger(m["id"]);
    menu.categoryId = readInteger(m["category_id"]);
    menu.subcategoryId = readInteger(m["subcategory_id"]);
    menu.userId = readInteger(m["user_id"]);
    menu.name = readText(m["name"]);
    menu.description = readText(m["description"]);
    menu.salePrice = readReal(m["sale_price"]);
    menu.photo = readText(m["photo"]);
    menu.color = readText(m["color"]);
    menu.vatId = readText(m["vat_id"]);
    menu.code = readText(m["code"]);
    menu.askprice = readInteger(m["askprice"]);
    menu.askqty = readInteger(m["askqty"]);
    menu.kitchennote = readInteger(m["kitchennote"]);
    menu.weight = readInteger(m["weight"]);
    menu.discountable = readInteger(m["discountable"]);
    menu.cost = readReal(m["cost"]);
    menu.isDelete = readInteger(m["is_delete"]);
    menu.createdAt = readText(m["created_at"]);
    menu.updatedAt = readText(m["updated_at"]);
    menu.isInventory = readInteger(m["is_inventory"]);
    return menu;
}

Modifier readModifier(const Members<kModifierKeys> &m)
{
    Modifier modifier;
    modifier.id = readInteger(m["id"]);
    modifier.quantity = readInteger(m["quantity"]);
    modifier.name = readText(m["name"]);
    modifier.price = readReal(m["price"]);
    static const json::value kNull;
    const Member freeCount = withFallback(m["free_count"], m["freeCount"]);
    modifier.freeCount = Modifier::_toInt(freeCount.value ? *freeCount.value : kNull);
    const Member rate = withFallback(m["discount_rate"], m["discountRate"]);
    modifier.discountRate = Modifier::_toDouble(rate.value ? *rate.value : kNull);
    return modifier;
}

// A line from its members; its menu item and its add-ons come from `menu` and `modifiers`,
// called where the line reads them, so that the first problem found is the same whichever
// way the members were gathered.
template <typename ReadMenu, typename ReadModifiers>
TicketObject readLine(const Members<kLineKeys> &m, ReadMenu menu, ReadModifiers modifiers)
{
    TicketObject line;
    line.orderMeta = readOrderMeta(m["order_meta"]);
    line.id = readText(m["id"]);
    line.count = readReal(m["count"]);
    line.voidItem = readInteger(m["voidItem"]);
    line.voidReason = readAny(m["voidReason"]);
    line.kitchenNote = readText(m["kitchenNote"]);
    line.notePrice = readRealOrZero(m["notePrice"]);
    line.rateOfDiscount = readReal(m["rateOfDiscount"]);
    line.tempRate = readReal(m["tempRate"]);
    try {
        line.menu = menu();
    } catch (const TicketParseError &error) {
        throw error.within("menu");
    }
    line.sizeName = sizeNameOf(m["size"].value, m["size_name"].value);
    line.paidcount = readInteger(m["paidcount"]);
    line.discountReason = readAsText(m["discountReason"].value);
    line.comboName = readText(m["combo_name"]);
    line.comboBatchId = comboBatchOf(m["combo_batch_id"].value, m["comboBatch"].value);
    line.tag = readAny(m["tag"]);
    line.modifiers = modifiers();
    line.comboCombinedPrice = readRealOrZero(m["combo_combined_price"], true);
    line.storeId = readInteger(m["store_id"]);
    line.promoId = readText(m["promoId"]);
    line.promoName = readText(m["promo_name"]);
    return line;
}

} // namespace

Menu Menu::fromJson(const json::object &object)
{
    return readMenu(Members<kMenuKeys>(object));
}

json::object Menu::toJson() const
{
    json::object object;
    object.reserve(21);
    object.emplace("id", optionalJson(id));
    object.emplace("category_id", optionalJson(categoryId));
    object.emplace("subcategory_id", optionalJson(subcategoryId));
    object.emplace("user_id", optionalJson(userId));
    object.emplace("name", optionalJson(name));
    object.emplace("description", optionalJson(description));
    object.emplace("sale_price", salePrice);
    object.emplace("photo", optionalJson(photo));
    object.emplace("color", optionalJson(color));
    object.emplace("vat_id", optionalJson(vatId));
    object.emplace("code", optionalJson(code));
    object.emplace("askprice", optionalJson(askprice));
    object.emplace("askqty", optionalJson(askqty));
    object.emplace("kitchennote", optionalJson(kitchennote));
    object.emplace("weight", optionalJson(weight));
    object.emplace("discountable", optionalJson(discountable));
    object.emplace("cost", cost);
    object.emplace("is_delete", optionalJson(isDelete));
    object.emplace("created_at", optionalJson(createdAt));
    object.emplace("updated_at", optionalJson(updatedAt));
    object.emplace("is_inventory", optionalJson(isInventory));
    return object;
}

Modifier Modifier::fromJson(const json::object &object)
{
    return readModifier(Members<kModifierKeys>(object));
}

json::object Modifier::toJson() const
{
    json::object object;
    object.reserve(6);
    object.emplace("id", optionalJson(id));
    object.emplace("quantity", optionalJson(quantity));
    object.emplace("name", optionalJson(name));
    object.emplace("price", price);
    object.emplace("free_count", freeCount);
    object.emplace("discount_rate", discountRate);
    return object;
}

std::int64_t Modifier::chargedCount() const
{
    const std::int64_t q = quantity.value_or(0);
    if (q <= 0)
        return 0;
    return q - std::clamp<std::int64_t>(freeCount, 0, q);
}

double Modifier::netAmount() const
{
    if (!std::isfinite(price))
        return 0;
    const double gross = price * static_cast<double>(chargedCount());
    const double rate = std::isfinite(discountRate) ? std::clamp(discountRate, 0.0, 100.0) : 0.0;
    return gross - (gross * rate) / 100;
}

double Modifier::_toDouble(const json::value &value)
{
    switch (value.kind()) {
    case json::kind::double_: return value.get_double();
    case json::kind::int64: return static_cast<double>(value.get_int64());
    case json::kind::uint64: return static_cast<double>(value.get_uint64());
    case json::kind::null: return 0;
    default: return textform::parseDecimal(textform::textForm(value)).value_or(0);
    }
}

std::int64_t Modifier::_toInt(const json::value &value)
{
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    switch (value.kind()) {
    case json::kind::int64: return value.get_int64();
    case json::kind::uint64:
        return value.get_uint64() > static_cast<std::uint64_t>(kMax)
                   ? kMax
                   : static_cast<std::int64_t>(value.get_uint64());
    case json::kind::double_: {
        const double real = value.get_double();
        if (std::isnan(real))
            return 0;
        // 2^63 is exact as a double; anything at or beyond it does not fit.
        if (real >= 9223372036854775808.0)
            return kMax;
        if (real < -9223372036854775808.0)
            return kMin;
        return static_cast<std::int64_t>(real); // truncates toward zero
    }
    case json::kind::null: return 0;
    default: break;
    }
    const std::string text = textform::textForm(value);
    std::string_view literal = trimWhiteSpace(text);
    if (!literal.empty() && literal.front() == '+') {
        literal.remove_prefix(1);
        if (!literal.empty() && literal.front() == '-')
            return 0;
    }
    std::int64_t result = 0;
    const char *const last = literal.data() + literal.size();
    const auto [end, error] = std::from_chars(literal.data(), last, result);
    if (error != std::errc() || end != last)
        return 0;
    return result;
}

TicketObject TicketObject::fromJson(const json::object &object)
{
    const Members<kLineKeys> m(object);
    return readLine(
        m, [&] { return Menu::fromJson(requireObject({}, m["menu"].value)); },
        [&] { return readModifiers(m["modifiers"]); });
}

json::object TicketObject::toJson() const
{
    json::object object;
    object.reserve(23);
    object.emplace("id", optionalJson(id));
    if (orderMeta)
        object.emplace("order_meta", *orderMeta);
    object.emplace("count", count);
    object.emplace("voidItem", optionalJson(voidItem));
    object.emplace("voidReason", voidReason);
    object.emplace("kitchenNote", optionalJson(kitchenNote));
    object.emplace("notePrice", notePrice);
    object.emplace("rateOfDiscount", rateOfDiscount);
    object.emplace("tempRate", tempRate);
    object.emplace("menu", menu.toJson());
    object.emplace("size", optionalJson(sizeName));
    object.emplace("size_name", optionalJson(sizeName));
    object.emplace("paidcount", optionalJson(paidcount));
    object.emplace("tag", tag);
    object.emplace("discountReason", optionalJson(discountReason));
    json::array modifierArray;
    modifierArray.reserve(modifiers.size());
    for (const Modifier &modifier : modifiers)
        modifierArray.emplace_back(modifier.toJson());
    object.emplace("modifiers", std::move(modifierArray));
    object.emplace("combo_name", optionalJson(comboName));
    object.emplace("combo_batch_id", optionalJson(comboBatchId));
    object.emplace("combo_combined_price", comboCombinedPrice);
    object.emplace("store_id", optionalJson(storeId));
    object.emplace("promoId", optionalJson(promoId));
    object.emplace("promo_name", optionalJson(promoName));
    return object;
}

std::optional<std::string> TicketObject::_ticketSizeName(const json::object &line)
{
    return sizeNameOf(line.if_contains("size"), line.if_contains("size_name"));
}

std::optional<std::string> TicketObject::_comboBatchId(const json::object &line)
{
    return comboBatchOf(line.if_contains("combo_batch_id"), line.if_contains("comboBatch"));
}

bool TicketObject::isAutomaticFee() const
{
    unsigned char buffer[kMetaBufferSize];
    json::monotonic_resource resource(buffer);
    json::value decoded(&resource);
    return orderFee(orderMeta, decoded) != nullptr;
}

std::string TicketObject::feeDescription() const
{
    unsigned char buffer[kMetaBufferSize];
    json::monotonic_resource resource(buffer);
    json::value decoded(&resource);
    const json::object *fee = orderFee(orderMeta, decoded);
    if (!fee)
        return {};
    const json::value *description = fee->if_contains("description");
    if (isNothing(description))
        return {};
    return std::string(trimWhiteSpace(textform::textForm(*description)));
}

double TicketObject::discountRate() const
{
    if (isAutomaticFee())
        return 0;
    return std::clamp(rateOfDiscount, 0.0, 100.0);
}

double TicketObject::discountAmount() const
{
    return tempRate * count * discountRate() / 100;
}

double TicketObject::discountedTotal() const
{
    return tempRate * count - discountAmount();
}

namespace {
constexpr std::string_view kOrdersKey = "orders";
} // namespace

std::vector<TicketObject> readTicketLines(const json::value &orders)
{
    const json::array *array = orders.if_array();
    if (!array)
        fail(kOrdersKey, "an array", kindName(&orders));
    return readTicketLines(*array);
}

std::vector<TicketObject> readTicketLines(const json::array &orders)
{
    requireAtMost(kOrdersKey, orders.size(), kMaxTicketLines, "lines");
    std::vector<TicketObject> lines;
    lines.reserve(orders.size());
    for (std::size_t i = 0; i < orders.size(); ++i) {
        try {
            lines.push_back(TicketObject::fromJson(requireObject({}, &orders[i])));
        } catch (const TicketParseError &error) {
            throw error.within(indexedKey(kOrdersKey, i));
        }
    }
    return lines;
}

namespace {

// Reads an orders update from its text as the grammar goes, keeping of each line only the
// members the records read, and reading the line as soon as it ends: no value of the whole
// update is built. Whatever it does not read the plain way it declines (see
// readOrdersEventText), and the caller reads the text the ordinary way.
class OrdersEventReader
{
public:
    static constexpr std::size_t max_object_size = json::object::max_size();
    static constexpr std::size_t max_array_size = json::array::max_size();
    static constexpr std::size_t max_key_size = json::string::max_size();
    static constexpr std::size_t max_string_size = json::string::max_size();

    // Whether the "orders" list was read to its end (a declined text stops the grammar first).
    bool complete() const { return m_ordersRead; }
    // The text may come in pieces: which one is being read, and the one in which the "orders"
    // list began.
    void setPiece(int piece) { m_piece = piece; }
    int ordersPiece() const { return m_ordersPiece; }
    std::vector<TicketObject> &lines() { return m_lines; }
    json::object &others() { return m_others; }

    bool on_document_begin(json::error_code &) { return true; }
    bool on_document_end(json::error_code &) { return true; }

    bool on_object_begin(json::error_code &ec)
    {
        if (m_skipDepth > 0 || m_keepDepth > 0)
            return enterNested(ec);
        if (m_where.empty()) {
            m_where.push_back(Where::Event);
            return true;
        }
        switch (m_where.back()) {
        case Where::Orders:
            if (++m_lineCount > kMaxTicketLines)
                return decline(ec);
            startLine();
            m_where.push_back(Where::Line);
            return true;
        case Where::Modifiers:
            if (++m_modifierCount > kMaxModifiersPerLine)
                return decline(ec);
            clear(m_modifierValues, m_modifierSeen);
            m_modifierSeen = 0;
            m_where.push_back(Where::Modifier);
            return true;
        default: break;
        }
        switch (m_next) {
        case Next::Skip: m_skipDepth = 1; return true;
        case Next::Keep: startKeeping(); return true;
        case Next::Menu: m_menuRead = true; m_where.push_back(Where::Menu); return true;
        default: return decline(ec); // "orders" or "modifiers" that is not a list
        }
    }

    bool on_object_end(std::size_t n, json::error_code &ec)
    {
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return true;
        }
        if (m_keepDepth > 0) {
            m_stack.push_object(n);
            finishKeeping();
            return true;
        }
        const Where where = m_where.back();
        m_where.pop_back();
        try {
            if (where == Where::Line)
                finishLine();
            else if (where == Where::Modifier)
                m_modifiers.push_back(readModifier(Members<kModifierKeys>(present(m_modifierValues, m_modifierSeen))));
        } catch (const std::exception &) {
            return decline(ec); // read again the ordinary way, which says what is wrong
        }
        return true;
    }

    bool on_array_begin(json::error_code &ec)
    {
        if (m_skipDepth > 0 || m_keepDepth > 0)
            return enterNested(ec);
        if (m_where.empty() || m_where.back() == Where::Orders || m_where.back() == Where::Modifiers)
            return decline(ec);
        switch (m_next) {
        case Next::Skip: m_skipDepth = 1; return true;
        case Next::Keep: startKeeping(); return true;
        case Next::Orders:
            m_ordersPiece = m_piece;
            m_where.push_back(Where::Orders);
            return true;
        case Next::Modifiers:
            m_modifiersRead = true;
            m_modifierCount = 0;
            m_where.push_back(Where::Modifiers);
            return true;
        default: return decline(ec);
        }
    }

    bool on_array_end(std::size_t n, json::error_code &)
    {
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return true;
        }
        if (m_keepDepth > 0) {
            m_stack.push_array(n);
            finishKeeping();
            return true;
        }
        if (m_where.back() == Where::Orders)
            m_ordersRead = true;
        m_where.pop_back();
        return true;
    }

    bool on_key_part(json::string_view s, std::size_t, json::error_code &)
    {
        addPart(s);
        return true;
    }

    bool on_key(json::string_view s, std::size_t, json::error_code &ec)
    {
        if (m_keepDepth > 0) {
            m_stack.push_key(s);
            return true;
        }
        if (m_skipDepth > 0)
            return true;
        const std::string_view key = whole(s);
        bool known = true;
        switch (m_where.back()) {
        case Where::Event: known = eventKey(key); break;
        case Where::Line: known = memberKey<kLineKeys>(key, m_lineValues, m_lineSeen); break;
        case Where::Menu: known = memberKey<kMenuKeys>(key, m_menuValues, m_menuSeen); break;
        case Where::Modifier: known = memberKey<kModifierKeys>(key, m_modifierValues, m_modifierSeen); break;
        default: break;
        }
        m_text.clear();
        return known || decline(ec);
    }

    bool on_string_part(json::string_view s, std::size_t, json::error_code &)
    {
        addPart(s);
        return true;
    }

    bool on_string(json::string_view s, std::size_t, json::error_code &ec)
    {
        const bool read = scalar(ec, [s](json::value_stack &stack) { stack.push_string(s); },
                                 [&](json::value &slot) { slot.emplace_string() = json::string_view(whole(s)); });
        m_text.clear();
        return read;
    }

    bool on_number_part(json::string_view s, json::error_code &)
    {
        m_numberText.append(s.data(), s.size());
        return true;
    }

    bool on_int64(std::int64_t i, json::string_view, json::error_code &ec)
    {
        m_numberText.clear();
        return scalar(ec, [i](json::value_stack &stack) { stack.push_int64(i); },
                      [i](json::value &slot) { slot.emplace_int64() = i; });
    }

    bool on_uint64(std::uint64_t u, json::string_view, json::error_code &ec)
    {
        m_numberText.clear();
        return scalar(ec, [u](json::value_stack &stack) { stack.push_uint64(u); },
                      [u](json::value &slot) { slot.emplace_uint64() = u; });
    }

    bool on_double(double approximate, json::string_view s, json::error_code &ec)
    {
        std::string_view text(s.data(), s.size());
        if (!m_numberText.empty()) {
            m_numberText.append(s.data(), s.size());
            text = m_numberText;
        }
        const double real = m_skipDepth > 0 ? 0 : exactReal(approximate, text);
        m_numberText.clear();
        return scalar(ec, [real](json::value_stack &stack) { stack.push_double(real); },
                      [real](json::value &slot) { slot.emplace_double() = real; });
    }

    bool on_bool(bool b, json::error_code &ec)
    {
        return scalar(ec, [b](json::value_stack &stack) { stack.push_bool(b); },
                      [b](json::value &slot) { slot.emplace_bool() = b; });
    }

    bool on_null(json::error_code &ec)
    {
        return scalar(ec, [](json::value_stack &stack) { stack.push_null(); },
                      [](json::value &slot) { slot.emplace_null(); });
    }

    bool on_comment_part(json::string_view, json::error_code &) { return true; }
    bool on_comment(json::string_view, json::error_code &) { return true; }

private:
    // The containers the reader is in, outside any value it skips or keeps whole.
    enum class Where { Event, Orders, Line, Menu, Modifiers, Modifier };
    // What the value after the last key is to the reader.
    enum class Next { Skip, Keep, Orders, Menu, Modifiers };

    // Values that live in `memory`: a value keeps its memory when another is assigned to it.
    template <std::size_t N>
    static std::array<json::value, N> valuesIn(json::memory_resource &memory)
    {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<json::value, N>{(static_cast<void>(I), json::value(&memory))...};
        }(std::make_index_sequence<N>());
    }

    template <std::size_t N>
    static std::array<const json::value *, N> present(const std::array<json::value, N> &values, std::uint32_t seen)
    {
        std::array<const json::value *, N> members{};
        for (std::size_t i = 0; i < N; ++i)
            members[i] = (seen >> i) & 1u ? &values[i] : nullptr;
        return members;
    }

    bool decline(json::error_code &ec)
    {
        ec = json::error::exception; // stops the grammar; the text is read again
        return false;
    }

    // Part of a key or a text that comes in pieces (around escapes).
    void addPart(json::string_view s)
    {
        if (m_keepDepth > 0)
            m_stack.push_chars(s);
        else if (m_skipDepth == 0)
            m_text.append(s.data(), s.size());
    }

    std::string_view whole(json::string_view last)
    {
        if (m_text.empty())
            return {last.data(), last.size()};
        m_text.append(last.data(), last.size());
        return m_text;
    }

    // An object or a list inside one the reader skips or keeps whole.
    bool enterNested(json::error_code &ec)
    {
        if (m_skipDepth > 0) {
            ++m_skipDepth;
            return true;
        }
        ++m_keepDepth;
        return keptOne(ec);
    }

    // One more value kept whole. The event's other members are small in an orders update; one
    // that holds more is some other event's, and the ordinary reading takes the frame before
    // this one has read all of it.
    bool keptOne(json::error_code &ec)
    {
        if (m_where.back() == Where::Event && ++m_eventValues > kMostEventValues)
            return decline(ec);
        return true;
    }

    // A member of the event: "orders" is read line by line, any other kept whole; a member
    // that comes twice declines.
    bool eventKey(std::string_view key)
    {
        if (key == "orders") {
            if (m_ordersSeen)
                return false;
            m_ordersSeen = true;
            m_next = Next::Orders;
            return true;
        }
        if (m_others.contains(key))
            return false;
        m_slot = &m_others[key];
        m_next = Next::Keep;
        return true;
    }

    // A member of a record: one the record reads is kept (a repeated one declines: which of
    // the two counts is the ordinary reading's business), any other skipped.
    template <const auto &Names, std::size_t N>
    bool memberKey(std::string_view key, std::array<json::value, N> &values, std::uint32_t &seen)
    {
        static_assert(N <= 32);
        const std::size_t index = Names.find(key);
        if (index == N) {
            m_next = Next::Skip;
            return true;
        }
        if ((seen >> index) & 1u)
            return false;
        seen |= 1u << index;
        if constexpr (static_cast<const void *>(&Names) == static_cast<const void *>(&kLineKeys)) {
            if (index == kLineKeys.indexOf("menu")) {
                m_next = Next::Menu;
                return true;
            }
            if (index == kLineKeys.indexOf("modifiers")) {
                m_next = Next::Modifiers;
                return true;
            }
        }
        m_slot = &values[index];
        m_next = Next::Keep;
        return true;
    }

    // A number, a text, a boolean or null: pushed into a value kept whole, passed over in a
    // skipped one, else put in its member's slot; declined where the reader wants an object
    // or a list.
    template <typename Push, typename Set>
    bool scalar(json::error_code &ec, Push push, Set set)
    {
        if (m_keepDepth > 0) {
            push(m_stack);
            return keptOne(ec);
        }
        return m_skipDepth > 0 || keepScalar(set) || decline(ec);
    }

    // The scalar after a key: kept when it is a member read, passed over when not; false where
    // the reader wants an object or a list.
    template <typename Set>
    bool keepScalar(Set set)
    {
        if (m_where.empty() || m_where.back() == Where::Orders || m_where.back() == Where::Modifiers)
            return false;
        if (m_next == Next::Skip)
            return true;
        if (m_next != Next::Keep)
            return false;
        // In place: the slot keeps its memory, and a value of the same kind is only rewritten.
        set(*m_slot);
        return true;
    }

    // An object or a list kept whole as a member's value.
    void startKeeping()
    {
        m_stack.reset(m_slot->storage());
        m_keepDepth = 1;
    }

    void finishKeeping()
    {
        if (--m_keepDepth == 0)
            *m_slot = m_stack.release();
    }

    // Only the members a line had hold anything to let go of.
    template <std::size_t N>
    static void clear(std::array<json::value, N> &values, std::uint32_t seen)
    {
        for (std::size_t i = 0; seen != 0; ++i, seen >>= 1) {
            if (seen & 1u)
                values[i].emplace_null();
        }
    }

    void startLine()
    {
        clear(m_lineValues, m_lineSeen);
        clear(m_menuValues, m_menuSeen);
        clear(m_modifierValues, m_modifierSeen);
        m_lineMemory.release();
        m_lineSeen = m_menuSeen = m_modifierSeen = 0;
        m_menuRead = m_modifiersRead = false;
        m_modifiers.clear();
    }

    void finishLine()
    {
        if (!m_menuRead || !m_modifiersRead)
            throw TicketParseError({}, "no menu or no add-ons"); // the ordinary reading names which
        const Members<kMenuKeys> menu(present(m_menuValues, m_menuSeen));
        m_lines.push_back(readLine(
            Members<kLineKeys>(present(m_lineValues, m_lineSeen)), [&] { return readMenu(menu); },
            [&] { return std::move(m_modifiers); }));
        m_modifiers = {};
    }

    static constexpr std::size_t kMostEventValues = 4096;
    json::object m_others;
    std::size_t m_eventValues = 0; // values kept whole among the event's other members
    bool m_ordersSeen = false;
    bool m_ordersRead = false;
    int m_piece = 0;
    int m_ordersPiece = -1;

    std::vector<Where> m_where;
    Next m_next = Next::Skip;
    json::value *m_slot = nullptr;
    int m_skipDepth = 0;
    int m_keepDepth = 0;
    json::value_stack m_stack;
    std::string m_text;       // a key or a text that came in parts
    std::string m_numberText; // a number that came in parts

    // The members of the line being read, in memory let go when the next line starts.
    unsigned char m_lineBuffer[4096];
    json::monotonic_resource m_lineMemory{m_lineBuffer};
    std::array<json::value, kLineKeys.size> m_lineValues = valuesIn<kLineKeys.size>(m_lineMemory);
    std::array<json::value, kMenuKeys.size> m_menuValues = valuesIn<kMenuKeys.size>(m_lineMemory);
    std::array<json::value, kModifierKeys.size> m_modifierValues = valuesIn<kModifierKeys.size>(m_lineMemory);
    std::uint32_t m_lineSeen = 0;
    std::uint32_t m_menuSeen = 0;
    std::uint32_t m_modifierSeen = 0;
    bool m_menuRead = false;
    bool m_modifiersRead = false;
    std::size_t m_lineCount = 0;
    std::size_t m_modifierCount = 0;
    std::vector<Modifier> m_modifiers;
    std::vector<TicketObject> m_lines;
};

} // namespace

namespace {

using OrdersParser = json::basic_parser<OrdersEventReader>;

// At most this many parts, read by the caller and the threads below.
constexpr std::size_t kMostParts = 8;

// The threads that read parts beside the caller: always the same few, so that the memory the
// allocator keeps for each thread's lines stays with a few threads and is reused, where the
// shared pool's threads would each take an arena of their own (a 2,000-line cart left about
// 0.7 MB more behind on every round). Never freed: they may still run as the program ends.
QThreadPool &partReaders()
{
    static QThreadPool *const pool = [] {
        auto *readers = new QThreadPool;
        readers->setObjectName(QStringLiteral("order readers"));
        readers->setMaxThreadCount(int(kMostParts) - 1);
        readers->setExpiryTimeout(-1);
        return readers;
    }();
    return *pool;
}

// Reads `pieces` one after another as one text; false when the reader declines it.
bool readPieces(OrdersParser &parser, std::initializer_list<std::string_view> pieces)
{
    int piece = 0;
    for (const std::string_view text : pieces) {
        parser.handler().setPiece(piece++);
        json::error_code ec;
        const bool last = piece == int(pieces.size());
        const std::size_t used = parser.write_some(!last, text.data(), text.size(), ec);
        if (ec || used < text.size())
            return false;
    }
    return parser.handler().complete();
}

std::optional<OrdersEventText> readWhole(std::string_view text)
{
    OrdersParser parser(json::parse_options{});
    // Room for the lines a POS's update of this length holds, so that they are not moved as
    // the list grows.
    parser.handler().lines().reserve(std::min(text.size() / 1024, kMaxTicketLines));
    if (!readPieces(parser, {text}))
        return std::nullopt;
    OrdersEventText event;
    event.lines = std::move(parser.handler().lines());
    event.others = std::move(parser.handler().others());
    return event;
}

// Lines `body` (elements of an orders list, without its brackets) as the list of an update
// of their own; nothing when they are not read the plain way.
std::optional<std::vector<TicketObject>> readLinesPart(std::string_view body)
{
    OrdersParser parser(json::parse_options{});
    parser.handler().lines().reserve(std::min(body.size() / 1024, kMaxTicketLines));
    if (!readPieces(parser, {R"({"orders":[)", body, "]}"}))
        return std::nullopt;
    return std::move(parser.handler().lines());
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The list's brackets, going on from the opening bracket at span.open: one byte
// at a time, with where it is (in a text or not, how deep) carried in `state`.
struct ScanState
{
    bool inText = false;
    bool escaped = false;
    int depth = 0;
};

// Scans [from, to) byte by byte; true when the list closed (span.close is then set).
bool scanBytes(std::string_view text, std::size_t from, std::size_t to, ScanState &state, OrdersListSpan &span)
{
    for (std::size_t i = from; i < to; ++i) {
        const char c = text[i];
        if (state.inText) {
            if (state.escaped)
                state.escaped = false;
            else if (c == '\\')
                state.escaped = true;
            else if (c == '"')
                state.inText = false;
        } else if (c == '"') {
            state.inText = true;
        } else if (c == '{' || c == '[') {
            ++state.depth;
        } else if (c == '}' || c == ']') {
            if (--state.depth < 0) {
                span.close = i;
                return true;
            }
            if (state.depth == 0)
                span.elementEnds.push_back(i);
        }
    }
    return false;
}

#if defined(__SSE2__)
// Of the 64 bytes at a block: bit i set where byte i is a quote, a backslash, an opening or a
// closing bracket.
struct BlockMarks
{
    std::uint64_t quotes = 0;
    std::uint64_t backslashes = 0;
    std::uint64_t opens = 0;
    std::uint64_t closes = 0;
};

BlockMarks marksOf(const char *block)
{
    // '{' and '[' differ only in the bit 0x20, as do '}' and ']'.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i caseBit = _mm_set1_epi8(0x20);
    BlockMarks marks;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * k));
        const __m128i folded = _mm_or_si128(bytes, caseBit);
        const auto bits = [k](__m128i equal) {
            return std::uint64_t(std::uint32_t(_mm_movemask_epi8(equal))) << (16 * k);
        };
        marks.quotes |= bits(_mm_cmpeq_epi8(bytes, quote));
        marks.backslashes |= bits(_mm_cmpeq_epi8(bytes, backslash));
        marks.opens |= bits(_mm_cmpeq_epi8(folded, open));
        marks.closes |= bits(_mm_cmpeq_epi8(folded, close));
    }
    return marks;
}
#endif

bool scanList(std::string_view text, OrdersListSpan &span)
{
    ScanState state;
    std::size_t i = span.open + 1;
#if defined(__SSE2__)
    // 64 bytes at a time: the quotes say which bytes are inside texts, and the brackets outside
    // them are counted; they are looked at one by one only in a block where the depth may come
    // back to the list's own. A block with a backslash in it goes byte by byte, escapes and all.
    for (; i + 64 <= text.size(); i += 64) {
        const char *const block = text.data() + i;
        const BlockMarks marks = marksOf(block);
        if (state.escaped || marks.backslashes != 0) {
            if (scanBytes(text, i, i + 64, state, span))
                return true;
            continue;
        }
        // Bit i set where byte i is inside a text (its opening quote included): every quote
        // turns it over.
        std::uint64_t inside = marks.quotes;
        for (int shift = 1; shift < 64; shift *= 2)
            inside ^= inside << shift;
        if (state.inText)
            inside = ~inside;
        state.inText = (inside >> 63) != 0;
        const std::uint64_t opens = marks.opens & ~inside;
        const std::uint64_t closes = marks.closes & ~inside;
        if (state.depth > std::popcount(closes)) {
            state.depth += std::popcount(opens) - std::popcount(closes);
            continue;
        }
        for (std::uint64_t brackets = opens | closes; brackets != 0; brackets &= brackets - 1) {
            const int at = std::countr_zero(brackets);
            if ((opens >> at) & 1u) {
                ++state.depth;
            } else if (--state.depth < 0) {
                span.close = i + std::size_t(at);
                return true;
            } else if (state.depth == 0) {
                span.elementEnds.push_back(i + std::size_t(at));
            }
        }
    }
#endif
    return scanBytes(text, i, text.size(), state, span);
}

} // namespace

std::optional<OrdersListSpan> findOrdersList(std::string_view text)
{
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *p = begin;
    const auto skipSpace = [&] {
        while (p < end && isJsonSpace(*p))
            ++p;
    };
    // Past a text whose opening quote is at p; false when it does not end.
    const auto skipString = [&] {
        for (++p; p < end; ++p) {
            if (*p == '\\')
                ++p;
            else if (*p == '"')
                return ++p, true;
        }
        return false;
    };
    skipSpace();
    if (p == end || *p != '{')
        return std::nullopt;
    ++p;
    // The members of the event: a key, then its value, which is skipped up to the comma after
    // it at this depth, unless the key is "orders".
    for (;;) {
        skipSpace();
        if (p == end || *p != '"')
            return std::nullopt;
        const char *const key = p + 1;
        if (!skipString())
            return std::nullopt;
        const bool isOrders = std::string_view(key, std::size_t(p - 1 - key)) == "orders";
        skipSpace();
        if (p == end || *p != ':')
            return std::nullopt;
        ++p;
        skipSpace();
        if (isOrders) {
            if (p == end || *p != '[')
                return std::nullopt;
            break;
        }
        int depth = 0;
        while (p < end) {
            const char c = *p;
            if (c == '"') {
                if (!skipString())
                    return std::nullopt;
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']') {
                if (--depth < 0)
                    return std::nullopt; // the event ended without an "orders" list
            } else if (c == ',' && depth == 0)
                break;
            ++p;
        }
        if (p == end)
            return std::nullopt;
        ++p;
    }
    OrdersListSpan span;
    span.open = std::size_t(p - begin);
    // A list that ends with a brace is no list: the event read with an empty one in its place
    // would be another text.
    if (!scanList(text, span) || text[span.close] != ']')
        return std::nullopt;
    return span;
}

std::optional<OrdersEventText> readOrdersEventText(std::string_view text, std::size_t parts, std::size_t *partsRead,
                                                   bool onPool)
{
    if (partsRead)
        *partsRead = 1;
    if (parts <= 1)
        return readWhole(text);
    std::optional<OrdersListSpan> span = findOrdersList(text);
    if (!span || span->elementEnds.size() < 2)
        return readWhole(text);
    // The list cut after elements into parts of about the same length: each part ends with an
    // element, and the next starts after the comma that follows it.
    parts = std::min(parts, span->elementEnds.size());
    std::vector<std::string_view> bodies;
    std::size_t from = span->open + 1;
    const std::vector<std::size_t> &ends = span->elementEnds;
    for (std::size_t k = 1; k < parts; ++k) {
        // The end nearest the part's share of the list, if it is past the last part's and
        // not the last element's.
        const std::size_t target = span->open + (span->close - span->open) * k / parts;
        auto end = std::lower_bound(ends.begin(), ends.end(), target);
        if (end != ends.begin() && (end == ends.end() || target - *(end - 1) < *end - target))
            --end;
        if (*end < from || *end >= ends.back())
            continue;
        std::size_t comma = *end + 1;
        while (comma < span->close && isJsonSpace(text[comma]))
            ++comma;
        if (text[comma] != ',')
            return readWhole(text);
        bodies.push_back(text.substr(from, *end + 1 - from));
        from = comma + 1;
    }
    bodies.push_back(text.substr(from, span->close - from));
    if (bodies.size() < 2)
        return readWhole(text);

    // The parts are taken one at a time, in order, by this thread and by the part readers
    // that start while some are left; this thread then waits only for parts that others have
    // begun, never for a busy reader to start. Meanwhile it reads the rest of the
    // event with an empty list in place of this one.
    struct Shared
    {
        std::vector<std::string_view> bodies;
        std::vector<std::optional<std::vector<TicketObject>>> read;
        std::atomic<std::size_t> next{0};
        std::size_t finished = 0;
        std::mutex mutex;
        std::condition_variable allRead;

        // Reads parts until none is left.
        void takeParts()
        {
            for (std::size_t k = next++; k < bodies.size(); k = next++) {
                std::optional<std::vector<TicketObject>> lines;
                try {
                    lines = readLinesPart(bodies[k]);
                } catch (...) {
                    // Left unread: the text is read in one piece.
                }
                const std::lock_guard lock(mutex);
                read[k] = std::move(lines);
                if (++finished == bodies.size())
                    allRead.notify_all();
            }
        }
    };
    const auto shared = std::make_shared<Shared>();
    shared->bodies = std::move(bodies);
    shared->read.resize(shared->bodies.size());
    for (std::size_t k = 1; onPool && k < shared->bodies.size(); ++k)
        partReaders().start([shared] {
            // Once per reader: handing it a part must not cost the caller its core.
            static thread_local const bool marked = runAsBackgroundWork(0);
            (void)marked;
            shared->takeParts();
        });
    OrdersParser rest(json::parse_options{});
    // Read as the same event it is: the list must be the one found, and the only one.
    const bool restRead = readPieces(rest, {text.substr(0, span->open), "[]", text.substr(span->close + 1)})
                          && rest.handler().ordersPiece() == 1 && rest.handler().lines().empty();
    shared->takeParts();
    std::vector<std::optional<std::vector<TicketObject>>> read;
    {
        std::unique_lock lock(shared->mutex);
        shared->allRead.wait(lock, [&] { return shared->finished == shared->bodies.size(); });
        read = std::move(shared->read);
    }
    std::size_t count = 0;
    bool everyPartRead = true;
    for (const auto &lines : read) {
        everyPartRead = everyPartRead && lines;
        count += lines ? lines->size() : 0;
    }
    // Anything not read the plain way is read whole again, which says what the reader makes of it.
    if (!restRead || !everyPartRead || count > kMaxTicketLines)
        return readWhole(text);
    OrdersEventText event;
    event.lines = std::move(*read[0]);
    event.lines.reserve(count);
    for (std::size_t k = 1; k < read.size(); ++k)
        event.lines.insert(event.lines.end(), std::make_move_iterator(read[k]->begin()),
                           std::make_move_iterator(read[k]->end()));
    event.others = std::move(rest.handler().others());
    if (partsRead)
        *partsRead = read.size();
    return event;
}

std::size_t ordersReadingParts(std::size_t textBytes)
{
    // Below this a part costs more in handing it to a thread than it saves.
    constexpr std::size_t kPartBytes = 64 * 1024;
    if (textBytes < 2 * kPartBytes)
        return 1;
    // Asked once. The CPUs the display may run on, not those online: pinned to one core, parts
    // read side by side there only take turns with the screen.
    static const std::size_t cores = usableCpuCount();
    return std::clamp<std::size_t>(textBytes / kPartBytes, 1, std::min(cores, kMostParts));
}

std::optional<OrdersEventText> readOrdersEventText(std::string_view text)
{
    return readOrdersEventText(text, ordersReadingParts(text.size()));
}

#include "base/fontoverrides.h"

#include "base/textform.h"

#include <boost/json/parse.hpp>

#include <cmath>
#include <system_error>

namespace json = boost::json;

double FontOverrides::font(std::string_view key, double base) const
{
    for (const Item &item : m_items) {
        if (item.first == key)
            return item.second;
    }
    return base;
}

void FontOverrides::set(std::string key, double size)
{
    for (Item &item : m_items) {
        if (item.first == key) {
            item.second = size;
            return;
        }
    }
    m_items.emplace_back(std::move(key), size);
}

int FontOverrides::merge(const json::object &sizes)
{
    int taken = 0;
    for (const auto &member : sizes) {
        const std::optional<double> size = textform::parseDecimal(textform::textForm(member.value()));
        // A negative size would turn the scaling bounds upside down, and a non-finite one has
        // no meaning; both are skipped like text that is not a number.
        if (!size || !std::isfinite(*size) || *size < 0)
            continue;
        set(std::string(member.key()), *size);
        ++taken;
    }
    return taken;
}

void FontOverrides::merge(const FontOverrides &sizes)
{
    for (const Item &item : sizes)
        set(item.first, item.second);
}

int FontOverrides::mergeStored(const json::value *stored)
{
    if (!stored)
        return 0;
    if (stored->is_object())
        return merge(stored->get_object());
    if (stored->is_string()) {
        std::error_code error;
        const json::value decoded = json::parse(stored->get_string(), error);
        if (!error && decoded.is_object())
            return merge(decoded.get_object());
    }
    return 0;
}

json::object FontOverrides::toStored() const
{
    json::object stored;
    for (const Item &item : m_items)
        stored[item.first] = textform::realText(item.second);
    return stored;
}

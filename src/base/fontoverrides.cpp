/*
 * Keeps sizes in a vector in order of arrival, with a hash index from key to position for lookups.
 * Events, stored settings and other tables all enter through set, which alone enforces the limit
 * on keys that are no text role. Positions stay valid because nothing is ever removed.
 */
#include "base/fontoverrides.h"

#include "base/jsonparse.h"
#include "base/textform.h"

#include <QDebug>
#include <QString>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace json = boost::json;

bool isFontRoleKey(std::string_view key)
{
    return std::find(kFontRoleKeys.begin(), kFontRoleKeys.end(), key) != kFontRoleKeys.end();
}

double FontOverrides::font(std::string_view key, double base) const
{
    const auto found = m_index.find(key);
    return found == m_index.end() ? base : m_items[found->second].second;
}

bool FontOverrides::set(std::string key, double size)
{
    if (const auto found = m_index.find(key); found != m_index.end()) {
        m_items[found->second].second = size;
        return true;
    }
    // Only new keys get this far, so a full table still accepts updates. With 32 other keys kept,
    // a 33rd is refused, while a new role key still gets in.
    const bool role = isFontRoleKey(key);
    if (!role && m_otherKeys >= kMaxOtherKeys)
        return false;
    m_otherKeys += role ? 0 : 1;
    // The index takes its copy of the key and the coming position, the current size, before the
    // key is moved into the vector.
    m_index.emplace(key, m_items.size());
    m_items.emplace_back(std::move(key), size);
    return true;
}

int FontOverrides::merge(const json::object &sizes)
{
    int taken = 0;
    std::size_t dropped = 0;
    std::string firstDropped;
    for (const auto &member : sizes) {
        const std::optional<double> size = textform::parseDecimal(textform::textForm(member.value()));
        // A negative size would turn the scaling bounds upside down, and a non-finite one has
        // no meaning; both are skipped like text that is not a number.
        if (!size || !std::isfinite(*size) || *size < 0)
            continue;
        if (!set(std::string(member.key()), *size)) {
            // Only the first refused key is remembered, and at most 64 bytes of it are logged, so
            // a large event cannot flood the log.
            if (dropped++ == 0)
                firstDropped = member.key();
            continue;
        }
        ++taken;
    }
    if (dropped > 0)
        qInfo().noquote() << QStringLiteral("font sizes: %1 keys dropped (the first \"%2\"): no text role uses them "
                                            "and %3 such keys are kept already")
                                 .arg(dropped)
                                 .arg(QString::fromStdString(firstDropped.substr(0, 64)))
                                 .arg(kMaxOtherKeys);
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
    // A text is parsed once; if it fails to parse or holds no object, the overrides stay as they
    // were.
    if (stored->is_string()) {
        std::error_code error;
        const json::value decoded = parseJson(stored->get_string(), error);
        if (!error && decoded.is_object())
            return merge(decoded.get_object());
    }
    return 0;
}

json::object FontOverrides::toStored() const
{
    json::object stored;
    stored.reserve(m_items.size());
    // Sizes are written as text, which merge parses back into numbers on the next load.
    for (const Item &item : m_items)
        stored.emplace(item.first, textform::realText(item.second));
    return stored;
}

/*
 * Parses a whole JSON document by running Boost.JSON's grammar over a handler that assembles the
 * value on a stack. The parser calls the handler once per token; scalars and keys are pushed, and
 * the end of an array or object folds the entries on top into one value. Reals take a detour:
 * their source text is converted again before the push. The finished value is released only after
 * the parser has accepted the entire text.
 */
#include "base/jsonparse.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/value_stack.hpp>

#include <charconv>
#include <string>
#include <utility>

namespace json = boost::json;

namespace {

// Builds the value as Boost.JSON's own parser does; only the reals are read differently.
class ValueBuilder
{
public:
    static constexpr std::size_t max_object_size = json::object::max_size();
    static constexpr std::size_t max_array_size = json::array::max_size();
    static constexpr std::size_t max_key_size = json::string::max_size();
    static constexpr std::size_t max_string_size = json::string::max_size();

    // The stack has to be reset with the storage before the first push; values built on it then
    // allocate from that storage.
    explicit ValueBuilder(json::storage_ptr storage) { m_stack.reset(std::move(storage)); }

    json::value release() { return m_stack.release(); }

    bool on_document_begin(json::error_code &) { return true; }
    bool on_document_end(json::error_code &) { return true; }
    bool on_object_begin(json::error_code &) { return true; }
    // By now the n members lie on the stack as key and value pairs; push_object replaces them with
    // one object.
    bool on_object_end(std::size_t n, json::error_code &)
    {
        m_stack.push_object(n);
        return true;
    }
    bool on_array_begin(json::error_code &) { return true; }
    bool on_array_end(std::size_t n, json::error_code &)
    {
        m_stack.push_array(n);
        return true;
    }
    // Characters pushed here stay on the stack until push_key joins them with the last piece.
    bool on_key_part(json::string_view s, std::size_t, json::error_code &)
    {
        m_stack.push_chars(s);
        return true;
    }
    bool on_key(json::string_view s, std::size_t, json::error_code &)
    {
        m_stack.push_key(s);
        return true;
    }
    bool on_string_part(json::string_view s, std::size_t, json::error_code &)
    {
        m_stack.push_chars(s);
        return true;
    }
    bool on_string(json::string_view s, std::size_t, json::error_code &)
    {
        m_stack.push_string(s);
        return true;
    }
    // A number split over several input buffers; the whole document comes in one here, but the
    // grammar allows it.
    bool on_number_part(json::string_view s, json::error_code &)
    {
        m_numberText.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, json::string_view, json::error_code &)
    {
        // Digits collected for a split integer must go, or they would be put in front of the next
        // real's text.
        m_numberText.clear();
        m_stack.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, json::string_view, json::error_code &)
    {
        m_numberText.clear();
        m_stack.push_uint64(u);
        return true;
    }
    bool on_double(double approximate, json::string_view s, json::error_code &)
    {
        std::string_view text(s.data(), s.size());
        // For a real split as "12." and "5e3", the parts are joined so that "12.5e3" is converted,
        // not just the tail.
        if (!m_numberText.empty()) {
            m_numberText.append(s.data(), s.size());
            text = m_numberText;
        }
        m_stack.push_double(exactReal(approximate, text));
        m_numberText.clear();
        return true;
    }
    bool on_bool(bool b, json::error_code &)
    {
        m_stack.push_bool(b);
        return true;
    }
    bool on_null(json::error_code &)
    {
        m_stack.push_null();
        return true;
    }
    bool on_comment_part(json::string_view, json::error_code &) { return true; }
    bool on_comment(json::string_view, json::error_code &) { return true; }

private:
    json::value_stack m_stack;
    std::string m_numberText;
};

} // namespace

double exactReal(double approximate, std::string_view text)
{
    double exact = 0;
    // The conversion counts only if it consumed the whole text; "1e400" reports out of range, so
    // the approximate value is returned.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), exact);
    // Out of range keeps what the grammar's own reading gave (an infinity or a zero).
    return ec == std::errc() && end == text.data() + text.size() ? exact : approximate;
}

json::value parseJson(std::string_view text, std::error_code &error, json::storage_ptr storage,
                      const json::parse_options &options)
{
    error.clear();
    json::basic_parser<ValueBuilder> parser(options, std::move(storage));
    json::error_code ec;
    // Passing false says no more input follows, so a truncated document is an error. For "{} x"
    // parsing stops at the x, and the unread rest becomes extra_data below.
    const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
    if (!ec && used < text.size())
        ec = json::error::extra_data;
    if (ec) {
        error = ec;
        return nullptr;
    }
    return parser.handler().release();
}

json::value parseJson(std::string_view text, json::storage_ptr storage, const json::parse_options &options)
{
    std::error_code error;
    json::value value = parseJson(text, error, std::move(storage), options);
    if (error)
        throw std::system_error(error);
    return value;
}

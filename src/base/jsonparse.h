#pragma once
// The one JSON reader of the program: Boost.JSON's grammar, key order and integer/real
// distinction, with every real read correctly rounded from its text.

#include <boost/json/parse_options.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

#include <string_view>
#include <system_error>

// Parses one whole JSON document (white space around it allowed). Integers keep Boost.JSON's
// int64/uint64 forms; every number written with a fraction or an exponent, or too large for an
// integer, is re-read from its text with std::from_chars, so it is the double nearest to the
// decimal the sender wrote. On failure `error` is set and the result is null.
boost::json::value parseJson(std::string_view text, std::error_code &error, boost::json::storage_ptr storage = {},
                             const boost::json::parse_options &options = {});

// The double nearest to the decimal `text` (a JSON number with a fraction or an exponent, as
// the grammar read it); `approximate`, the grammar's own reading, when it is out of range.
double exactReal(double approximate, std::string_view text);

// The same, throwing std::system_error on failure.
boost::json::value parseJson(std::string_view text, boost::json::storage_ptr storage = {},
                             const boost::json::parse_options &options = {});

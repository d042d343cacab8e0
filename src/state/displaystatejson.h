#pragma once
// The display state written as one JSON object, one key per field; the contract of the replay
// tool's output.

#include <boost/json/object.hpp>

class DisplayState;

// Reads the totals, so a dirty state's cache is brought up to date first.
boost::json::object displayStateToJson(const DisplayState &state);

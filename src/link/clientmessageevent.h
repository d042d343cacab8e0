#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <string>
#include <string_view>

// One message the display sends on the channel. A field that holds JSON null counts as none.
struct ClientMessageEvent
{
    std::string event;
    boost::json::value room;
    boost::json::value requestTime;
    boost::json::value owner;
    boost::json::value data;

    // Always all five keys, in the order "event", "data", "owner", "room", "request_time".
    boost::json::object toJson() const;

    // The answer to a relay's "pusher:ping".
    static ClientMessageEvent pong();
};

// {"event":"pusher:subscribe","data":{"channel":<channel>}} as compact JSON text.
std::string subscriptionMessage(std::string_view channel);

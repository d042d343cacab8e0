/*
 * Builds the JSON for outgoing channel messages: general events as an object the caller
 * serializes, subscriptions directly as text.
 */
#include "link/clientmessageevent.h"

#include <boost/json/serialize.hpp>

boost::json::object ClientMessageEvent::toJson() const
{
    boost::json::object object;
    object.reserve(5);
    object.emplace("event", event);
    // Null fields are written as JSON null, not left out.
    object.emplace("data", data);
    object.emplace("owner", owner);
    object.emplace("room", room);
    object.emplace("request_time", requestTime);
    return object;
}

ClientMessageEvent ClientMessageEvent::pong()
{
    // The values follow the struct's declaration order, which differs from toJson()'s key order.
    return ClientMessageEvent{"pusher:pong", nullptr, nullptr, nullptr, nullptr};
}

std::string subscriptionMessage(std::string_view channel)
{
    boost::json::object data;
    data.emplace("channel", channel);
    boost::json::object message;
    message.emplace("event", "pusher:subscribe");
    message.emplace("data", std::move(data));
    return boost::json::serialize(message);
}

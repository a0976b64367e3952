#pragma once
// The hostile answers a fault can ask for: a gzip bomb, an endless stream, a
// huge or a deeply nested body, a redirect. Each replaces the endpoint's
// answer.

#include "servicesim.h"

#include <httplib.h>

#include <functional>

namespace simhostile
{

// Fills res with the fault's hostile answer; false when it asks for none.
// Streams stop as soon as stopped() says so.
bool answer(const ServiceSim::Fault& f, httplib::Response& res,
            const std::function<bool()>& stopped);

} // namespace simhostile

#pragma once

#include <string>

// A plain HTTP/1.0 GET as the launcher makes it: status 200 and a Content-Length that the
// body matches are required, anything else is a failure with a reason.
bool HttpGet(const std::string& url, std::string& body, std::string& error);

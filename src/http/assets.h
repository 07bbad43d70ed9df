#pragma once

#include <cstddef>
#include <string_view>

namespace tarvo::http {

// One file of the page, built into the executable (see http/CMakeLists.txt).
struct Asset {
    std::string_view path; // where it is served, e.g. "/app.js"
    std::string_view contentType;
    std::string_view body;
};

// Generated from web/ and Debian's Leaflet at build time.
extern const Asset assets[];
extern const std::size_t assetCount;

// The asset served at `path` ("/" is the page); nullptr if none.
const Asset* findAsset(std::string_view path);

} // namespace tarvo::http

#include "http/assets.h"

namespace tarvo::http {

const Asset* findAsset(std::string_view path)
{
    if (path == "/") path = "/index.html";
    for (std::size_t i = 0; i < assetCount; ++i)
        if (assets[i].path == path) return &assets[i];
    return nullptr;
}

} // namespace tarvo::http

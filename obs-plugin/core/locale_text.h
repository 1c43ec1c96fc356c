#pragma once
// The plug-in's texts come from its locale files by key ("Settings.Title");
// a missing key gives the key itself. Pure: both trees.
#include <functional>
#include <string>

using TextLookup = std::function<std::string(const char* key)>;

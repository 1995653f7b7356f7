#pragma once

// Parameter strings: name = value assignments separated by ";", values bare
// or in double quotes with backslash escapes (for example
// id=menu; action="enter").

#include <string>
#include <utility>
#include <vector>

// (name, value) pairs in the order of the text; a name may repeat.
using ParameterList = std::vector<std::pair<std::string, std::string>>;

// Parses text into list (emptied first). On failure the list is empty, false
// is returned and, when error is given, it receives the message (empty when
// an assignment does not begin with a name).
bool ParseParameterString(ParameterList& list, const std::string& text, std::string* error = nullptr);

#pragma once

#include <string>

namespace tarvo::run {

// "tarvo-cli: TEXT" and a line end on standard error; from any thread.
void reportError(const std::string& text);

// What reportError adds to a text before writing it: the program puts the
// settings file's line before an error that names an option set there.
// Set once, before anything reports.
using ErrorAnnotator = std::string (*)(const std::string& text);
void setErrorAnnotator(ErrorAnnotator annotate);

} // namespace tarvo::run

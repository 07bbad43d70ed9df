#pragma once

#include <string>
#include <vector>

#include "sources/input_files.h"

namespace tarvo::run {

// The inputs of decode, export and replay, opened (standard input in binary
// mode) and listed in time order; false after saying on standard error which
// input could not be read and why (a usage error).
bool openFileInputs(
    sources::InputSequence& inputs, const std::vector<std::string>& arguments, bool raw,
    sources::InputSequence::Folders folders = sources::InputSequence::Folders::JournalsAndLogs);

} // namespace tarvo::run

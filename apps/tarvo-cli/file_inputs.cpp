#include "tarvo-cli/file_inputs.h"

#include <cstdio>

#include "tarvo-cli/commands.h"
#include "tarvo-cli/display_output.h"

namespace tarvo::cli {

bool openFileInputs(sources::InputSequence& inputs, const std::vector<std::string>& arguments, bool raw,
                    sources::InputSequence::Folders folders)
{
    setBinaryMode(stdin);
    std::string error;
    if (inputs.open(arguments, raw, error, folders)) return true;
    reportError(error);
    return false;
}

} // namespace tarvo::cli

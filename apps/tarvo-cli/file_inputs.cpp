#include "tarvo-cli/file_inputs.h"

#include <cstdio>

#include "run/display_output.h"
#include "tarvo-cli/commands.h"

namespace tarvo::cli {

bool openFileInputs(sources::InputSequence& inputs, const std::vector<std::string>& arguments, bool raw,
                    sources::InputSequence::Folders folders)
{
    run::setBinaryMode(stdin);
    std::string error;
    if (inputs.open(arguments, raw, error, folders)) return true;
    run::reportError(error);
    return false;
}

} // namespace tarvo::cli

#include "run/file_inputs.h"

#include <cstdio>

#include "run/display_output.h"
#include "run/report_error.h"

namespace tarvo::run {

bool openFileInputs(sources::InputSequence& inputs, const std::vector<std::string>& arguments, bool raw,
                    sources::InputSequence::Folders folders)
{
    setBinaryMode(stdin);
    std::string error;
    if (inputs.open(arguments, raw, error, folders)) return true;
    reportError(error);
    return false;
}

} // namespace tarvo::run

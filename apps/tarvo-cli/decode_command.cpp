#include <CLI/CLI.hpp>

#include <memory>

#include "run/file_commands.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/options.h"

namespace tarvo::cli {

void addDecodeCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<run::DecodeOptions>();
    CLI::App* decode = app.add_subcommand(
        "decode", "Decode logs written by Tarvo, captures of a receiver's bytes, or journals, into display "
                  "lines or JSON records");
    decode
        ->add_option("INPUT", options->inputs,
                     "The files or folders to decode, in time order (see the manual), or - for standard "
                     "input")
        ->required()
        ->type_name("FILE");
    addRawFlag(*decode, options->raw,
               "INPUT is a capture of the receiver's bytes, fed unchanged (default: a Tarvo log, whose "
               "CR LF line ends are undone)");
    addBytesFlag(*decode, options->bytes);
    addFormatOption(
        *decode, options->format,
        "Display lines (text) or one JSON object per '#' line (json, see docs/json.md). A journal "
        "(first byte that is not white space '{') is recognised whatever --raw says");
    addLogOption(*decode, options->logPath, "Also write the log records to FILE, emptied first");
    decode->callback([options, &exitCode] { exitCode = run::runDecode(*options); });
}

} // namespace tarvo::cli

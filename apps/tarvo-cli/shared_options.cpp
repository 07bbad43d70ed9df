#include <CLI/CLI.hpp>

#include "tarvo-cli/options.h"

namespace tarvo::cli {

CLI::Option* addPortArgument(CLI::App& command, std::string& port)
{
    return command.add_option("PORT", port, "The serial port, e.g. /dev/ttyUSB0 or COM3 (see 'ports')")
        ->required()
        ->ignore_case(); // so that a configuration file's "port = ..." names it
}

CLI::Option* addLogOption(CLI::App& command, std::string& path, const std::string& help)
{
    return command.add_option("--log", path, help)->type_name("FILE");
}

CLI::Option* addJournalOption(CLI::App& command, std::string& path, const std::string& help)
{
    return command.add_option("--journal", path, help)->type_name("FILE");
}

CLI::Option* addBytesFlag(CLI::App& command, bool& bytes)
{
    return command.add_flag("--bytes", bytes,
                            "Write the display lines' bytes unchanged (Windows-1252), each followed by LF");
}

CLI::Option* addFormatOption(CLI::App& command, std::string& format, const std::string& help)
{
    return command.add_option("--format", format, help)
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
}

CLI::Option* addRawFlag(CLI::App& command, bool& raw, const std::string& help)
{
    return command.add_flag("--raw", raw, help);
}

} // namespace tarvo::cli

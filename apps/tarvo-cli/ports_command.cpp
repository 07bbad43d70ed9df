#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "run/display_output.h"
#include "serial/serial_link.h"
#include "tarvo-cli/commands.h"

namespace tarvo::cli {

void addPortsCommand(CLI::App& app, int& exitCode)
{
    CLI::App* ports = app.add_subcommand("ports", "List the serial ports that open now, one per line");
    ports->callback([&exitCode] {
        run::setBinaryMode(stdout); // LF line ends on Windows too
        for (const std::string& name : serial::probePorts())
            std::printf("%s\n", name.c_str());
        exitCode = std::fflush(stdout) == 0 ? run::exitOk : run::exitFailure;
    });
}

} // namespace tarvo::cli

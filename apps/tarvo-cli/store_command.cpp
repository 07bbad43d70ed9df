#include <CLI/CLI.hpp>

#include <memory>

#include "run/store_commands.h"
#include "tarvo-cli/commands.h"

namespace tarvo::cli {

void addStoreCommand(CLI::App& app, int& exitCode)
{
    CLI::App* store =
        app.add_subcommand("store", "Keep the station's history in a SQLite file (docs/store.md)");
    store->require_subcommand(1);

    auto import = std::make_shared<run::StoreImportOptions>();
    CLI::App* command = store->add_subcommand(
        "import", "Add journals and day files to the store; what is there already is not stored again");
    command->add_option("INPUT", import->inputs, "Journals (JSON Lines, with times), or folders of them")
        ->required()
        ->type_name("JOURNAL|DIR");
    command
        ->add_option("--store", import->store,
                     "The store (a SQLite file, made when missing, or postgresql://URL)")
        ->type_name("FILE")
        ->capture_default_str();
    command
        ->add_option("--station-id", import->stationId,
                     "The receiver the journals are from, when the store holds several stations' "
                     "(default: none, as the station's own live run stores them)")
        ->type_name("ID");
    command->callback([import, &exitCode] { exitCode = run::runStoreImport(*import); });
}

} // namespace tarvo::cli

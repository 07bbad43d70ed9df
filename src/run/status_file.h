#pragma once

#include <string>

namespace tarvo::run {

// Where the station's service keeps its status file (its state folder), and
// where `tarvo-cli status` looks unless told.
inline constexpr const char* defaultStatusFile = "/var/lib/tarvo/status.json";

// --status-file: /api/status's JSON in a file, replaced whole each second
// (written beside it, then renamed over it), so that `tarvo-cli status` and
// other readers never see half of one, with or without the map's server.
class StatusFile {
  public:
    explicit StatusFile(std::string path) : path_(std::move(path)) {}
    // Replaces the file with `json`; false with the reason in `error`.
    bool write(const std::string& json, std::string& error);
    // The same, a failure said once until the file is written again.
    void update(const std::string& json);
    // The file goes at the end: a station that runs no more has no status.
    void remove();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    bool failing_ = false;
};

// What the file at `path` holds (a status is a few KiB; more than 1 MiB is
// none); false with the reason in `error`, naming the likely cause when
// there is no file.
bool readStatusFile(const std::string& path, std::string& out, std::string& error);

} // namespace tarvo::run

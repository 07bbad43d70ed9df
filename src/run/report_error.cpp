#include "run/report_error.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace tarvo::run {

namespace {
std::atomic<ErrorAnnotator> annotator{nullptr};
} // namespace

void setErrorAnnotator(ErrorAnnotator annotate)
{
    annotator = annotate;
}

void reportError(const std::string& text)
{
    // The OGN uplink and MQTT report from threads of their own: one whole
    // line at a time, written in one piece.
    static std::mutex mutex;
    const ErrorAnnotator annotate = annotator.load();
    const std::string line = "tarvo-cli: " + (annotate != nullptr ? annotate(text) : text) + '\n';
    std::lock_guard lock(mutex);
    std::cerr << line << std::flush;
}

} // namespace tarvo::run

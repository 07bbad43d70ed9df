// gpsd_probe PORT FIXES: the own position from the gpsd on PORT, and where a
// fixed aircraft (46.02 N, 7.0 E) lies from it, a line "LAT LON NORTH_M
// EAST_M" for each new fix, until FIXES of them; exits 1 when no new fix
// comes for 60 s. For gpsd_process_test.sh.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "flightapps/gpsd_client.h"
#include "flightapps/targets.h"
#include "tests/traffic/records.h"

int main(int argc, char** argv)
{
    using namespace tarvo;
    if (argc != 3) {
        std::fprintf(stderr, "usage: gpsd_probe PORT FIXES\n");
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::stoi(argv[1]));
    const int wanted = std::stoi(argv[2]);

    traffic::TrafficState state;
    const record::TimeMs now = traffic::testing::t0;
    traffic::testing::feed(state, traffic::testing::addr(0x11, 0x2B5), traffic::testing::tracking(46.02, 7.0),
                           now);

    flightapps::GpsdClient client;
    client.start({"127.0.0.1", port, 60'000});
    double lastLat = 1000;
    int fixes = 0;
    auto lastNews = std::chrono::steady_clock::now();
    while (fixes < wanted) {
        const auto own = client.latest();
        if (own && own->lat_deg != lastLat) {
            lastLat = own->lat_deg;
            ++fixes;
            lastNews = std::chrono::steady_clock::now();
            const auto targets = flightapps::targetsAt(state, *own, now);
            if (targets.size() != 1) {
                std::fprintf(stderr, "gpsd_probe: %zu targets, not 1\n", targets.size());
                return 1;
            }
            std::printf("%.6f %.6f %.1f %.1f\n", own->lat_deg, own->lon_deg, targets[0].north_m,
                        targets[0].east_m);
            std::fflush(stdout);
        }
        if (std::chrono::steady_clock::now() - lastNews > std::chrono::seconds(60)) {
            std::fprintf(stderr, "gpsd_probe: no new fix for 60 s (%d of %d)\n", fixes, wanted);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

#include "export/track_collector.h"

#include <algorithm>

#include "fanet/text.h"

namespace tarvo::exporter {

void TrackCollector::consume(const record::Record& record)
{
    const auto* frame = std::get_if<fanet::Frame>(&record.decoded);
    if (frame == nullptr) return;

    if (const auto* name = std::get_if<fanet::Name>(&frame->body)) {
        names_[frame->src] = name->text;
        return;
    }
    if (!keeps(*frame, record)) return;

    if (const auto* tracking = std::get_if<fanet::Tracking>(&frame->body)) {
        AircraftTrack& track = aircraft_[frame->src];
        track.address = frame->src;
        track.aircraft = tracking->aircraft;
        track.points.push_back(TrackPoint{tracking->position, tracking->alt_m, record.time});
        ++points_;
    } else if (const auto* service = std::get_if<fanet::Service>(&frame->body)) {
        if (!service->position) return;
        stations_[frame->src] = StationReport{frame->src, *service->position, *service, record.time};
    } else if (const auto* ground = std::get_if<fanet::GroundTracking>(&frame->body)) {
        if (!fanet::isHelpCall(ground->state)) return;
        const auto [entry, inserted] = helpCalls_.try_emplace({frame->src, ground->state});
        HelpCall& call = entry->second;
        if (inserted) {
            call.address = frame->src;
            call.state = ground->state;
            call.first = record.time;
        }
        call.position = ground->position;
        call.last = record.time;
    } else if (const auto* thermal = std::get_if<fanet::Thermal>(&frame->body)) {
        thermals_.push_back(ThermalReport{frame->src, *thermal, record.time});
    }
}

bool TrackCollector::keeps(const fanet::Frame& frame, const record::Record& record) const
{
    if (!filter_.only.empty() &&
        std::find(filter_.only.begin(), filter_.only.end(), frame.src) == filter_.only.end())
        return false;
    if (!filter_.from && !filter_.to) return true;
    if (!record.time) return false;
    if (filter_.from && *record.time < *filter_.from) return false;
    if (filter_.to && *record.time > *filter_.to) return false;
    return true;
}

std::string TrackCollector::name(fanet::Address address) const
{
    const auto found = names_.find(address);
    if (found == names_.end()) return {};
    return fanet::windows1252ToUtf8(found->second);
}

std::string TrackCollector::label(fanet::Address address) const
{
    std::string text = name(address);
    if (text.empty()) return fanet::formatAddress(address);
    text += " (";
    text += fanet::formatAddress(address);
    text += ')';
    return text;
}

} // namespace tarvo::exporter

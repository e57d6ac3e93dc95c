#pragma once

#include "ReleaseCore/Records/Track.hpp"

#include <string>

// The code a developer adds to their app so testers can opt in to a channel track: the updater delegate allows the
// channel while a user default of the app is on.
namespace qm::channelcode {

/// The app's user default that turns the channel on: the track's file-safe name without "-", then "Updates".
std::string defaultsKey(const Track& track);
/// The channel the code allows: a channel track's own, else the channel made from the track's name.
std::string channel(const Track& track);
/// The three lines of the delegate method, without a line feed after the last.
std::string snippet(const Track& track);
/// What the box says above the code.
std::string explanation(const Track& track, const std::string& appName);

} // namespace qm::channelcode

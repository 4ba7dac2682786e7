// Parameters animated over time, the way the host animates them: keys of
// value at time, each with how it moves on to the next one. The host asks
// for a parameter's value at a time; a track answers.
#pragma once

#include <vector>

#include "standalone_host/standalone_host.h"

namespace standalone_host {

enum class Interpolation {
  kLinear,  // straight to the next key's value
  kHold,    // this value until the next key
  kEase,    // smooth out of this key and into the next: 3u^2 - 2u^3
};

struct Key {
  double seconds = 0.0;
  double value = 0.0;
  Interpolation to_next = Interpolation::kLinear;
};

// Keys in strictly increasing time. Before the first key a track holds the
// first value, after the last the last one. One key is a constant.
class Track {
 public:
  Track() = default;
  explicit Track(double constant) : keys_{Key{0.0, constant, Interpolation::kHold}} {}
  explicit Track(std::vector<Key> keys) : keys_(std::move(keys)) {}

  double ValueAt(double seconds) const;
  // The value of the last key at or before the time, whatever the keys'
  // interpolation: for values without in-betweens, such as a menu.
  double HeldValueAt(double seconds) const;
  bool Animated() const { return keys_.size() > 1; }
  const std::vector<Key>& keys() const { return keys_; }

 private:
  std::vector<Key> keys_;
};

// The four controls over time. Direction is in degrees; Tiling holds its
// value from key to key whatever the keys say.
struct ParamTracks {
  Track distance;
  Track direction_degrees;
  Track speed;
  Track tiling;
};

// The values the host hands the effect at a time: Direction in 16.16 fixed
// point, rounded half away from zero.
ParamValues ValuesAt(const ParamTracks& tracks, double seconds);

// What a FrameRequest's `animation` calls with the host's time.
std::function<ParamValues(A_long what_time, A_u_long time_scale)> Animate(ParamTracks tracks);

}  // namespace standalone_host

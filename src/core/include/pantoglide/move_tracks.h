// The controls over time, as the host animates them: each control a track
// of keys (value at time, and how it moves on to the next key), asked for
// its value at any moment. A front end that animates the effect hands the
// tracks to RenderFrame, which takes every moment's move from them itself,
// the frame's and each of the shutter's samples alike.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "pantoglide/frame_move.h"

namespace pantoglide {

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
// first value, after the last the last one. One key is a constant; a track
// without keys is 0.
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
// value from key to key whatever the keys say, and is the effect's default
// when it has no keys.
struct MoveTracks {
  Track distance;
  Track direction_degrees;
  Track speed;
  Track tiling;

  bool Animated() const {
    return distance.Animated() || direction_degrees.Animated() || speed.Animated() ||
           tiling.Animated();
  }
  // Whether the picture moves over time at all: keys, or a Speed not 0.
  bool Moves() const { return Animated() || speed.ValueAt(0.0) != 0.0; }
};

// The move at time_value / time_scale seconds (a scale of 0 reads as 1):
// the controls' values at that moment, as the host hands them to the
// effect (Direction in 16.16, rounded half away from zero), and that time.
FrameMove MoveAt(const MoveTracks& tracks, std::int32_t time_value, std::uint32_t time_scale);

// `move` with the controls the tracks give at its time; its time and its
// downsampling stay.
FrameMove ControlsAt(const MoveTracks& tracks, const FrameMove& move);

}  // namespace pantoglide

#include "pantoglide/move_tracks.h"

#include <algorithm>

#include "pantoglide/effect_settings.h"
#include "pantoglide/fixed_angle.h"

namespace pantoglide {

double Track::HeldValueAt(double seconds) const {
  if (keys_.empty()) return 0.0;
  // The last key at or before the time, or the first before them all.
  const auto next = std::upper_bound(keys_.begin(), keys_.end(), seconds,
                                     [](double t, const Key& key) { return t < key.seconds; });
  return next == keys_.begin() ? keys_.front().value : (next - 1)->value;
}

double Track::ValueAt(double seconds) const {
  if (keys_.empty()) return 0.0;
  if (!(seconds > keys_.front().seconds)) return keys_.front().value;  // NaN too
  if (seconds >= keys_.back().seconds) return keys_.back().value;
  // The last key at or before the time; the next one is after it.
  const auto next = std::upper_bound(keys_.begin(), keys_.end(), seconds,
                                     [](double t, const Key& key) { return t < key.seconds; });
  const Key& from = *(next - 1);
  const Key& to = *next;
  const double u = (seconds - from.seconds) / (to.seconds - from.seconds);
  switch (from.to_next) {
    case Interpolation::kHold:
      return from.value;
    case Interpolation::kEase:
      return from.value + (to.value - from.value) * (u * u * (3.0 - 2.0 * u));
    case Interpolation::kLinear:
      break;
  }
  return from.value + (to.value - from.value) * u;
}

FrameMove MoveAt(const MoveTracks& tracks, std::int32_t time_value, std::uint32_t time_scale) {
  const double seconds =
      static_cast<double>(time_value) / (time_scale == 0 ? 1.0 : static_cast<double>(time_scale));
  FrameMove move;
  move.distance = tracks.distance.ValueAt(seconds);
  // Keys are checked as angles the effect holds, so in between they are too.
  move.direction_fixed = FixedFromDegrees(tracks.direction_degrees.ValueAt(seconds)).value_or(0);
  move.speed = tracks.speed.ValueAt(seconds);
  // The popup has no in-betweens.
  move.tiling = tracks.tiling.keys().empty()
                    ? static_cast<TilingMode>(SettingSpecOf(Setting::kTiling).default_value)
                    : static_cast<TilingMode>(tracks.tiling.HeldValueAt(seconds));
  move.time_value = time_value;
  move.time_scale = time_scale;
  return move;
}

FrameMove ControlsAt(const MoveTracks& tracks, const FrameMove& move) {
  FrameMove at = MoveAt(tracks, move.time_value, move.time_scale);
  at.downsample_x = move.downsample_x;
  at.downsample_y = move.downsample_y;
  return at;
}

}  // namespace pantoglide

#include "standalone_host/animation.h"

#include <algorithm>

namespace standalone_host {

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

ParamValues ValuesAt(const ParamTracks& tracks, double seconds) {
  ParamValues values;
  values.distance = tracks.distance.ValueAt(seconds);
  // Keys are checked as angles the host holds, so in between they are too.
  values.direction_fixed = FixedFromDegrees(tracks.direction_degrees.ValueAt(seconds)).value_or(0);
  values.speed = tracks.speed.ValueAt(seconds);
  // The popup has no in-betweens.
  if (!tracks.tiling.keys().empty()) {
    values.tiling = static_cast<A_long>(tracks.tiling.HeldValueAt(seconds));
  }
  return values;
}

std::function<ParamValues(A_long, A_u_long)> Animate(ParamTracks tracks) {
  return [tracks = std::move(tracks)](A_long what_time, A_u_long time_scale) {
    const double scale = time_scale == 0 ? 1.0 : static_cast<double>(time_scale);
    return ValuesAt(tracks, static_cast<double>(what_time) / scale);
  };
}

}  // namespace standalone_host

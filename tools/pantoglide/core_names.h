// The core's names the command is written in, in the command's namespace:
// the core keeps its own (namespace pantoglide) so that no host that links
// it meets them by accident; the command, one of its front ends, names
// them as its own.
#pragma once

#include "core/animation/key_syntax.h"
#include "core/animation/move_tracks.h"
#include "core/geometry/fixed_angle.h"
#include "core/geometry/frame_move.h"
#include "core/geometry/tiling_mode.h"
#include "core/image_view.h"
#include "core/motion_blur/shutter.h"
#include "core/pixel_layout.h"
#include "core/render_request.h"
#include "core/settings/effect_settings.h"

namespace cli {

namespace motion_blur = ::pantoglide::motion_blur;
using pantoglide::BlurRequest;
using pantoglide::ChannelOrder;
using pantoglide::FixedFromDegrees;
using pantoglide::FrameMove;
using pantoglide::ImageView;
using pantoglide::Interpolation;
using pantoglide::kDefaultFramesPerSecond;
using pantoglide::Key;
using pantoglide::kLargestSide;
using pantoglide::kTilingModeCount;
using pantoglide::kTilingModes;
using pantoglide::MoveAt;
using pantoglide::MoveTracks;
using pantoglide::PixelLayout;
using pantoglide::PreparedLayer;
using pantoglide::Range16;
using pantoglide::RenderFrame;
using pantoglide::RenderOutcome;
using pantoglide::RenderRequest;
using pantoglide::SampleDepth;
using pantoglide::Setting;
using pantoglide::SettingKind;
using pantoglide::SettingSpec;
using pantoglide::SettingSpecOf;
using pantoglide::TilingMode;
using pantoglide::TilingModeInfo;
using pantoglide::TilingModeInfoOf;
using pantoglide::Track;
using enum pantoglide::TilingMode;

}  // namespace cli

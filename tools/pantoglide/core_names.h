// The core's names the command is written in, in the command's namespace:
// the core keeps its own (namespace pantoglide) so that no host that links
// it meets them by accident; the command, one of its front ends, names
// them as its own.
#pragma once

#include "pantoglide/effect_settings.h"
#include "pantoglide/fixed_angle.h"
#include "pantoglide/frame_move.h"
#include "pantoglide/image_view.h"
#include "pantoglide/key_syntax.h"
#include "pantoglide/move_tracks.h"
#include "pantoglide/pixel_layout.h"
#include "pantoglide/render_request.h"
#include "pantoglide/shutter.h"
#include "pantoglide/tiling_mode.h"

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

// Rendering through the loaded module and the standalone host: the depth's suite
// and sampler, the pre-render's answers, the smart render's failure table,
// and equivalences between the render paths, requests and thread counts.
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "loaded_module.h"
#include "standalone_host/test_pictures.h"

using namespace pantoglide;

namespace {

using standalone_host::Depth;
using standalone_host::FrameRequest;
using standalone_host::Image;
using standalone_host::RenderResult;

// Renders small pictures through the loaded module and checks what comes back: the error code, the
// output bytes and the host's record of the calls the module made. Moving builds a request, a test
// then changes its region, time, scale or faults, and RenderSmart or RenderSingleCall turns it
// into a RenderResult. AllBytes and Balance judge the output and the record. A request refers to
// its layer by pointer, so the layer has to stay alive until the render returns. The
// HostDownsample test works without the module and compares two of the host's own functions.
bool AllBytes(const Image& image, std::uint8_t value) {
  for (std::uint8_t b : image.bytes()) {
    if (b != value) return false;
  }
  return true;
}

// Gives the first imbalance as text, suites before checkouts, and an empty string when both
// balance. Comparing the result with "" therefore prints the reason when a test fails.
std::string Balance(const standalone_host::CallRecord& record) {
  std::string why;
  if (!record.SuitesBalanced(&why)) return why;
  if (!record.CheckoutsBalanced(&why)) return why;
  return "";
}

// Stores the address of the layer, so pass a named image that outlives the request, not a
// temporary. The default move of 3.25 at 30 degrees splits into 1.625 and about 2.81 pixels, so it
// is fractional on both axes and needs the blend, not a plain copy. The degrees must convert to
// the fixed angle, because value() is called without testing first.
FrameRequest Moving(const Image& layer, double distance = 3.25, double degrees = 30.0) {
  FrameRequest request;
  request.layer = &layer;
  request.values.distance = distance;
  request.values.direction_fixed = FixedFromDegrees(degrees).value();
  request.values.tiling = TILING_MIRROR;
  return request;
}

// Runs six renders, three depths on two paths. Each must make a single iterate call that covers
// the whole output and reports progress from 0 to the output's height.
TEST(IterateOutput, EachDepthUsesItsSuite) {
  const standalone_host::StandaloneHost host = AppliedHost();
  const struct {
    Depth depth;
    const char* suite;
    int version;
  } cases[] = {{Depth::k8, "PF Iterate8 Suite", 2},
               {Depth::k16, "PF iterate16 Suite", 2},
               {Depth::kFloat, "PF iterateFloat Suite", 1}};
  for (const auto& c : cases) {
    const Image layer = standalone_host::MakePicture(9, 7, c.depth);
    for (bool smart : {true, false}) {
      const FrameRequest request = Moving(layer);
      const RenderResult r = smart ? host.RenderSmart(request) : host.RenderSingleCall(request);
      ASSERT_EQ(r.err, PF_Err_NONE);
      // Stops the test here if the count is wrong, since the next line reads element 0.
      ASSERT_EQ(r.render.iterates.size(), 1u);
      const standalone_host::IterateCall& call = r.render.iterates[0];
      EXPECT_EQ(call.suite, c.suite);
      EXPECT_EQ(call.progress_base, 0);
      EXPECT_EQ(call.progress_final, r.output.height());
      EXPECT_TRUE(call.whole_area);
      EXPECT_TRUE(call.src_is_dst);
      // The suites acquired, whatever the order; the balance check below
      // says each was released once.
      std::multiset<std::pair<std::string, int>> acquired;
      // A multiset keeps repeats, so acquiring the same suite and version twice fails the
      // comparison, where a plain set would hide it.
      for (const standalone_host::SuiteEvent& e : r.render.suites) {
        if (e.acquire) acquired.insert({e.name, e.version});
      }
      EXPECT_EQ(acquired, (std::multiset<std::pair<std::string, int>>{{"PF World Suite", 2},
                                                                      {c.suite, c.version}}));
      // The pixel format is asked for once per frame. The next test shows that no query is made
      // when the World Suite is missing.
      EXPECT_EQ(r.render.format_queries, 1);
      EXPECT_EQ(Balance(r.render), "");
      EXPECT_FALSE(AllBytes(r.output, 0xA5)) << "every pixel was written";
    }
  }
}

// The layer really is 8-bit here, so the fallback depth is also the right one and the picture can
// be compared with a normal render.
TEST(IterateOutput, WithoutTheWorldSuiteRendersEightBit) {
  const standalone_host::StandaloneHost host = AppliedHost();
  const Image layer = standalone_host::MakePicture(6, 5, Depth::k8);
  FrameRequest request = Moving(layer);
  request.faults.missing_suites = {"PF World Suite"};
  const RenderResult r = host.RenderSmart(request);
  EXPECT_EQ(r.err, PF_Err_NONE);
  EXPECT_EQ(r.render.format_queries, 0);
  EXPECT_EQ(Balance(r.render), "") << "nothing released that was not acquired";
  ASSERT_EQ(r.render.iterates.size(), 1u);
  EXPECT_EQ(r.render.iterates[0].suite, "PF Iterate8 Suite");
  // Clearing the faults brings the World Suite back for the same request. Both renders must give
  // identical output, so the fallback costs no accuracy at this depth.
  request.faults = {};
  EXPECT_EQ(host.RenderSmart(request).output, r.output);

  // Here the suite is present but reports a format that is none of the three depths. That too ends
  // at the 8-bit iterate suite, this time on the single-call path.
  FrameRequest odd_format = Moving(layer);
  odd_format.faults.reported_format = PF_PixelFormat_INVALID;
  const RenderResult odd = host.RenderSingleCall(odd_format);
  ASSERT_EQ(odd.render.iterates.size(), 1u);
  EXPECT_EQ(odd.render.iterates[0].suite, "PF Iterate8 Suite");
}

// A suite can be refused in two ways, as missing or as null, and both must give the same error on
// both render paths. The World Suite is still available in these runs, so the balance check also
// covers the early exit after a successful acquire.
TEST(IterateOutput, RefusedSuiteAndFailedIterate) {
  const standalone_host::StandaloneHost host = AppliedHost();
  const Image layer = standalone_host::MakePicture(6, 5, Depth::k16);
  for (bool null_suite : {false, true}) {
    for (bool smart : {true, false}) {
      FrameRequest request = Moving(layer);
      (null_suite ? request.faults.null_suites
                  : request.faults.missing_suites) = {"PF iterate16 Suite"};
      const RenderResult r = smart ? host.RenderSmart(request) : host.RenderSingleCall(request);
      EXPECT_EQ(r.err, PF_Err_BAD_CALLBACK_PARAM);
      EXPECT_EQ(Balance(r.render), "");
      // 0xA5 is the byte the host fills an output with beforehand, so finding it everywhere means
      // the render left the pixels alone.
      EXPECT_TRUE(AllBytes(r.output, 0xA5)) << "no pixel is written";
    }
  }
  // An error returned by iterate itself comes back unchanged, so a cancel reaches the host as a
  // cancel and not as BAD_CALLBACK_PARAM like a refused suite.
  FrameRequest failing = Moving(layer);
  failing.faults.iterate_error = PF_Interrupt_CANCEL;
  EXPECT_EQ(host.RenderSmart(failing).err, PF_Interrupt_CANCEL);
  EXPECT_EQ(host.RenderSingleCall(failing).err, PF_Interrupt_CANCEL);
}

TEST(PreRender, TileSizesAtDownsampling) {
  const standalone_host::StandaloneHost host = AppliedHost();
  // Expected widths round to the nearest pixel with halves going up: 641 / 2 = 320.5 gives 321,
  // and 100 / 3 = 33.3 gives 33. A zero denominator leaves the width of 7 as it is, and a zero
  // numerator still yields one pixel, not an empty tile.
  const struct {
    int width;
    PF_RationalScale scale;
    int tile;
  } cases[] = {
      {640, {1, 2}, 320}, {641, {1, 2}, 321}, {100, {1, 3}, 33}, {7, {1, 0}, 7}, {5, {0, 1}, 1}};
  for (const auto& c : cases) {
    const Image layer(c.width, 3, Depth::k8);
    FrameRequest request = Moving(layer);
    request.downsample_x = c.scale;
    // The region reaches past the layer on all four sides, so the right edge of the result comes
    // from the scaled tile and not from the request.
    request.region = PF_LRect{-100, -100, 100000, 100000};
    const RenderResult r = host.RenderSmart(request);
    EXPECT_EQ(r.pre_render_output.max_result_rect.right, c.tile) << c.width;
    EXPECT_EQ(r.pre_render_output.result_rect.right, c.tile) << c.width;
    ASSERT_EQ(r.pre_render.layer_checkouts.size(), 1u);
    // The layer is requested at the downsampled width as well, so the request and the result use
    // the same pixel grid.
    EXPECT_EQ(r.pre_render.layer_checkouts[0].request.rect.right, c.tile);
  }
}

// A draft whose factor divides the sides takes the host's whole-cell path:
// its bytes must be those of the general weights, at every depth, with
// partial and zero alpha (MakePicture's), on one thread's rows and on many.
TEST(HostDownsample, WholeCellsGiveTheWeightsBytes) {
  // The factors run from 2 up to the 8 by 6 case, which reduces a whole picture to one pixel. The
  // last case, 20 by 17, lies past the whole-cell limit, so there both functions should go by the
  // weights.
  const struct {
    int width, height, factor_x, factor_y;
  } cases[] = {{64, 48, 2, 2}, {60, 48, 4, 4},  {63, 45, 3, 3}, {64, 2000, 2, 4},
               {8, 6, 8, 6},   {40, 34, 20, 17}};  // beyond 16 cells a side: by the weights
  for (const Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    for (const auto& c : cases) {
      const Image full = standalone_host::MakePicture(c.width, c.height, depth, 5);
      // Each factor divides its side exactly, as in 63 / 3 = 21 and 45 / 3 = 15, so the integer
      // division drops nothing and every cell is whole.
      const int width = c.width / c.factor_x, height = c.height / c.factor_y;
      const Image fast = standalone_host::Downsample(full, width, height);
      const Image weighed = standalone_host::DownsampleByWeights(full, width, height);
      ASSERT_EQ(fast.bytes().size(), weighed.bytes().size());
      // Comparing inside EXPECT_TRUE makes a failure print the size, factors and depth below, not
      // a dump of the bytes.
      EXPECT_TRUE(fast.bytes() == weighed.bytes())
          << c.width << "x" << c.height << " / " << c.factor_x << "," << c.factor_y << " at "
          << static_cast<int>(depth);
    }
  }
}

TEST(PreRender, AnswersTheRequestAndAsksForTheWholeLayer) {
  const standalone_host::StandaloneHost host = AppliedHost();
  const Image layer = standalone_host::MakePicture(320, 240, Depth::k8);
  // The left and top are only raised to 0, and the right and bottom only lowered to the layer's
  // size. A request that lies wholly to the right therefore keeps left 400 with right 320: an
  // empty result stays inverted and is not normalised to zeros.
  const struct {
    PF_LRect request;
    PF_LRect result;
  } cases[] = {{{-10, -5, 700, 500}, {0, 0, 320, 240}},
               {{400, 10, 450, 20}, {400, 10, 320, 20}},
               {{16, 32, 48, 64}, {16, 32, 48, 64}}};
  for (const auto& c : cases) {
    FrameRequest request = Moving(layer);
    request.region = c.request;
    // The three numbers are the time, the time step and the time scale. The step of 0 is
    // deliberate, see the check on time_step below.
    request.time = standalone_host::FrameTime{36, 0, 30};
    const RenderResult r = host.RenderSmart(request);
    EXPECT_EQ(r.err, PF_Err_NONE);
    const PF_LRect& got = r.pre_render_output.result_rect;
    // PF_LRect is four integers without padding, so comparing its bytes compares exactly its four
    // edges.
    EXPECT_EQ(std::memcmp(&got, &c.result, sizeof(PF_LRect)), 0)
        << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    EXPECT_FALSE(r.pre_render_output.solid);
    ASSERT_EQ(r.pre_render.layer_checkouts.size(), 1u);
    const standalone_host::LayerCheckout& checkout = r.pre_render.layer_checkouts[0];
    EXPECT_EQ(checkout.index, 0);
    EXPECT_EQ(checkout.checkout_id, 0);
    // The whole layer is asked for even when the request is 32 by 32, because the move and the
    // tiling can bring any part of the layer into the requested region.
    const PF_LRect whole{0, 0, 320, 240};
    EXPECT_EQ(std::memcmp(&checkout.request.rect, &whole, sizeof(PF_LRect)), 0);
    EXPECT_EQ(checkout.request.channel_mask, PF_ChannelMask_ARGB) << "other members kept";
    EXPECT_EQ(checkout.what_time, 36);
    EXPECT_EQ(checkout.time_step, 1) << "a time step of 0 is sent as 1";
    EXPECT_EQ(checkout.time_scale, 30u);
    // The pre-render hands the host a record to keep for the smart render. It must be freed once:
    // zero would be a leak and two a double free.
    EXPECT_EQ(r.pre_render_records_freed, 1);
  }
}

// Each case injects one fault and then checks the error, the checkouts made and the output.
// Together they show how far the render goes: an output failure stops it before the parameters,
// while a failed input checkout still lets all four parameters be checked out and in. Whatever was
// checked out successfully is returned in every case.
TEST(SmartRender, FailureTable) {
  const standalone_host::StandaloneHost host = AppliedHost();
  const Image layer = standalone_host::MakePicture(8, 6, Depth::k8);

  FrameRequest output_error = Moving(layer);
  output_error.faults.checkout_output_error = PF_Err_OUT_OF_MEMORY;
  RenderResult r = host.RenderSmart(output_error);
  EXPECT_EQ(r.err, PF_Err_OUT_OF_MEMORY);
  EXPECT_TRUE(r.render.param_checkouts.empty());
  EXPECT_EQ(Balance(r.render), "") << "the input is checked in";
  EXPECT_EQ(r.render.pixel_checkins.size(), 1u);

  // Success with no output world means there is nothing to draw. The render ends without an error
  // and without asking for parameters.
  FrameRequest no_output = Moving(layer);
  no_output.faults.null_output = true;
  r = host.RenderSmart(no_output);
  EXPECT_EQ(r.err, PF_Err_NONE);
  EXPECT_TRUE(r.render.param_checkouts.empty());
  EXPECT_EQ(Balance(r.render), "");

  FrameRequest third_param = Moving(layer);
  // Parameter 3 was never obtained, so it must not be checked in, while 1, 2 and 4 must be. The
  // host's INVALID_INDEX is reported as INTERNAL_STRUCT_DAMAGED, unlike the output error above,
  // which passes through unchanged.
  third_param.faults.checkout_param_error[3] = PF_Err_INVALID_INDEX;
  r = host.RenderSmart(third_param);
  EXPECT_EQ(r.err, PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(r.render.param_checkouts.size(), 4u) << "all four checkouts are made";
  EXPECT_EQ(r.render.param_checkins, (std::vector<A_long>{1, 2, 4}));
  EXPECT_EQ(Balance(r.render), "");
  EXPECT_TRUE(AllBytes(r.output, 0xA5)) << "the output stays as the host gave it";
  EXPECT_TRUE(r.render.iterates.empty());

  FrameRequest no_record = Moving(layer);
  // The missing record is an error of its own, yet the parameters and the input pixels were
  // obtained normally and all have to go back.
  no_record.faults.drop_pre_render_record = true;
  r = host.RenderSmart(no_record);
  EXPECT_EQ(r.err, PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(r.render.param_checkins, (std::vector<A_long>{1, 2, 3, 4}));
  EXPECT_EQ(r.render.pixel_checkins.size(), 1u);
  EXPECT_EQ(Balance(r.render), "");

  // A failed input checkout is the frame's result: a host's out-of-memory or
  // a user's cancel must never be cached as a transparent picture.
  FrameRequest no_input = Moving(layer);
  no_input.faults.checkout_layer_pixels_error = PF_Interrupt_CANCEL;
  r = host.RenderSmart(no_input);
  EXPECT_EQ(r.err, PF_Interrupt_CANCEL);
  EXPECT_EQ(r.render.param_checkouts.size(), 4u);
  EXPECT_EQ(r.render.param_checkins, (std::vector<A_long>{1, 2, 3, 4}));
  EXPECT_TRUE(r.render.pixel_checkins.empty()) << "nothing to check in";
  EXPECT_EQ(Balance(r.render), "");
  EXPECT_TRUE(r.render.iterates.empty());
  EXPECT_TRUE(AllBytes(r.output, 0xA5)) << "the output stays as the host gave it";

  // A host that has no pixels for the layer hands out a null world with
  // success: that is a layer with nothing in it, rendered as such.
  FrameRequest empty_layer = Moving(layer);
  empty_layer.faults.null_input = true;
  r = host.RenderSmart(empty_layer);
  EXPECT_EQ(r.err, PF_Err_NONE);
  // Mirror tiling would normally fill every pixel, so an all-zero output can only come from the
  // missing source.
  EXPECT_TRUE(AllBytes(r.output, 0)) << "no source: every pixel transparent";
  EXPECT_EQ(Balance(r.render), "");

  // The pre-render does not examine its checkout; the host then has no
  // pixels for the smart render, and that error is the frame's result.
  FrameRequest no_layer = Moving(layer);
  no_layer.faults.checkout_layer_error = PF_Err_OUT_OF_MEMORY;
  r = host.RenderSmart(no_layer);
  // The reported error is that of the later pixel checkout, not the OUT_OF_MEMORY injected into
  // the pre-render.
  EXPECT_EQ(r.err, PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(r.pre_render_records_freed, 1) << "the pre-render still hands over its record";
  EXPECT_TRUE(AllBytes(r.output, 0xA5));
}

TEST(SmartRender, CheckoutArgumentsAndOrigin) {
  const standalone_host::StandaloneHost host = AppliedHost();
  const Image layer = standalone_host::MakePicture(40, 30, Depth::k8);
  FrameRequest request = Moving(layer);
  // A negative time is passed on as it is, while the negative step of -2 is sent as 1, just as a
  // step of 0 is.
  request.time = standalone_host::FrameTime{-7, -2, 25};
  request.region = PF_LRect{-3, 5, 20, 12};
  const RenderResult r = host.RenderSmart(request);
  ASSERT_EQ(r.err, PF_Err_NONE);
  ASSERT_EQ(r.render.param_checkouts.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    // Index 0 is the layer, so the effect's own four parameters are numbered from 1.
    EXPECT_EQ(r.render.param_checkouts[i].index, i + 1);
    EXPECT_EQ(r.render.param_checkouts[i].what_time, -7);
    EXPECT_EQ(r.render.param_checkouts[i].time_step, 1);
    EXPECT_EQ(r.render.param_checkouts[i].time_scale, 25u);
  }
  // The region -3..20 by 5..12 loses its three columns left of the layer, which leaves 20 by 7.
  EXPECT_EQ(r.output.width(), 20);
  EXPECT_EQ(r.output.height(), 7);
  // Without a region the whole frame is rendered. Its crop must equal the partial render, which
  // fails if the output's top of 5 is left out of the sampling position.
  request.region.reset();
  EXPECT_EQ(host.RenderSmart(request).output.Crop({0, 5, 20, 12}), r.output)
      << "a negative left becomes 0, a positive top stays";
}

TEST(Equivalence, SmartWholeFrameEqualsSingleCallRender) {
  const standalone_host::StandaloneHost host = AppliedHost();
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    const Image layer = standalone_host::MakePicture(37, 23, depth, 5);
    for (const TilingModeInfo& mode : kTilingModes) {
      // The distances cover no move, short moves and a long negative one. At 200 degrees, -250.3
      // splits into about 85.6 and 235.2 pixels, more than two layer lengths on either axis, so
      // the tiling has to wrap several times.
      for (double distance : {0.0, 4.0, 7.6, -250.3}) {
        FrameRequest request = Moving(layer, distance, 200.0);
        request.values.tiling = mode.mode;
        const RenderResult smart = host.RenderSmart(request);
        const RenderResult single = host.RenderSingleCall(request);
        ASSERT_EQ(smart.err, PF_Err_NONE);
        ASSERT_EQ(single.err, PF_Err_NONE);
        EXPECT_EQ(smart.output, single.output)
            << "tiling " << mode.name << " distance " << distance;
      }
    }
  }
}

TEST(Equivalence, PartialRequestsAreCropsOfTheWholeFrame) {
  const standalone_host::StandaloneHost host = AppliedHost();
  const Image layer = standalone_host::MakePicture(50, 40, Depth::k16, 9);
  for (PF_RationalScale scale : {PF_RationalScale{1, 1}, PF_RationalScale{1, 2}}) {
    FrameRequest whole_request = Moving(layer, 11.3, 123.0);
    whole_request.downsample_x = whole_request.downsample_y = scale;
    const Image whole = host.RenderSmart(whole_request).output;
    // At half scale the frame is 25 by 20, so the third region ends exactly at its bottom right
    // corner. The fourth starts outside the frame and runs past its bottom.
    for (PF_LRect region : {PF_LRect{0, 0, 10, 10}, PF_LRect{7, 3, 19, 20}, PF_LRect{12, 9, 25, 20},
                            PF_LRect{-4, -4, 3, 100}}) {
      FrameRequest request = whole_request;
      request.region = region;
      const RenderResult part = host.RenderSmart(request);
      ASSERT_EQ(part.err, PF_Err_NONE);
      // The crop uses the rectangle that was rendered, not the one requested, because the fourth
      // region is clipped to the frame.
      EXPECT_EQ(part.output, whole.Crop(part.output_rect))
          << region.left << "," << region.top << "," << region.right << "," << region.bottom;
    }
  }
}

TEST(Equivalence, ThreadCountDoesNotChangeAPixel) {
  // 61 rows cannot be shared evenly by 2 or 8 threads, so the shares are unequal.
  const Image layer = standalone_host::MakePicture(64, 61, Depth::kFloat, 3);
  FrameRequest request = Moving(layer, 13.7, 77.0);
  const Image one = AppliedHost(1).RenderSmart(request).output;
  EXPECT_EQ(AppliedHost(2).RenderSmart(request).output, one);
  EXPECT_EQ(AppliedHost(8).RenderSmart(request).output, one);
  EXPECT_EQ(AppliedHost(8).RenderSingleCall(request).output, one);
}

TEST(Render, SpeedMovesThePictureOverTime) {
  const standalone_host::StandaloneHost host = AppliedHost();
  const Image layer = standalone_host::MakePicture(30, 20, Depth::k8, 2);
  FrameRequest moving = Moving(layer, 1.0, 90.0);
  moving.values.speed = 3.0;
  moving.time = standalone_host::FrameTime{36, 1, 24};  // 1.5 s: travel 5.5
  FrameRequest still = Moving(layer, 5.5, 90.0);
  EXPECT_EQ(host.RenderSmart(moving).output, host.RenderSmart(still).output);
  EXPECT_EQ(host.RenderSingleCall(moving).output, host.RenderSmart(still).output);
  // Guards the two checks above: if the speed were ignored, the moving frame would equal this one
  // with distance 1.
  EXPECT_NE(host.RenderSmart(moving).output, host.RenderSmart(Moving(layer, 1.0, 90.0)).output);
}

TEST(Render, DistanceZeroReproducesTheLayer) {
  const standalone_host::StandaloneHost host = AppliedHost();
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    const Image layer = standalone_host::MakePicture(17, 9, depth, 4);
    // The match is exact at every depth. A blend would clear the colour stored under zero alpha,
    // so this holds only if an unmoved layer is copied.
    EXPECT_EQ(host.RenderSmart(Moving(layer, 0.0)).output, layer);
  }
}

TEST(Render, EmptyOutputsAndLayers) {
  const standalone_host::StandaloneHost host = AppliedHost();
  const Image layer = standalone_host::MakePicture(8, 8, Depth::k8);
  FrameRequest flat = Moving(layer);
  // Top and bottom are both 4, so the output is four pixels wide and has no rows.
  flat.region = PF_LRect{2, 4, 6, 4};
  const RenderResult r = host.RenderSmart(flat);
  EXPECT_EQ(r.err, PF_Err_NONE);
  ASSERT_EQ(r.render.iterates.size(), 1u) << "a zero-height output still goes to iterate";
  EXPECT_EQ(r.render.iterates[0].progress_final, 0);

  // A layer without columns makes an output without columns on the single-call path, and that
  // counts as success.
  const Image empty(0, 5, Depth::k8);
  const RenderResult single = host.RenderSingleCall(Moving(empty));
  EXPECT_EQ(single.err, PF_Err_NONE);
  EXPECT_EQ(single.output.width(), 0);
}

}  // namespace

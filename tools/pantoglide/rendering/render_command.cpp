// The render sub-command: every check and the plan first (render_plan.h),
// then the frames, several at once, each written to its image file or into
// the video as it is done.
#include "rendering/render_command.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "cli_error.h"
#include "colour/colour.h"
#include "files/file_formats.h"
#include "files/held_temporary.h"
#include "files/path_names.h"
#include "rendering/core_engine.h"
#include "rendering/frame_scheduler.h"
#include "rendering/module_engine.h"
#include "rendering/render_plan.h"
#include "rendering/render_progress.h"
#include "session.h"

using namespace pantoglide;

namespace cli {

namespace {

// Notes on what the output cannot hold of the input: a display window
// elsewhere than 0,0 in TIFF, a timecode, chromaticities other than Rec.709's.
void NoteWhatTheOutputLeavesOut(const RenderOptions& o, const InputSource& input,
                                const FrameInfo& frame_info, RenderPlan& plan) {
  const FileFormat& format = FormatOf(o.output);
  if (!plan.video && frame_info.full_width > 0 &&
      format.windows == WindowStorage::kDataAndDisplayAtOrigin &&
      !FormatHoldsDisplayWindow(o.output, frame_info)) {
    plan.notes.push_back(o.output + ": " + std::string(format.name) +
                         " holds no display window that starts elsewhere than "
                         "0,0; the input's frame at " +
                         std::to_string(frame_info.full_x) + "," +
                         std::to_string(frame_info.full_y) + " is left out (EXR keeps it)");
  }
  if (plan.sequence && plan.pattern && format.frame_rate == FrameRateStorage::kNone) {
    plan.notes.push_back(o.output + ": " + std::string(format.name) +
                         " holds no frame rate; the frames' " + plan.rate.Text() +
                         " fps is left out (give --fps when rendering them again; EXR and PNG "
                         "keep it)");
  }
  // A BT.709 video's values kept as they are, into pictures whose format
  // records no such tag: read back they would be taken as sRGB.
  if (input.video && !plan.video && !plan.colour && !format.keeps_colour_tag &&
      ConventionalSpace(o.input, input.colour_tag, input.sample_type, true) == "Rec709") {
    plan.notes.push_back(o.output + ": " + std::string(format.name) +
                         " holds no colour tag; the frames keep the video's BT.709 values, which "
                         "are read back as sRGB (give --input-space Rec709 when rendering them "
                         "again)");
  }
  if (!TimecodeOf(frame_info.kept).empty() && !format.keeps_timecode) {
    plan.notes.push_back(o.output + ": this format holds no timecode; the input's (" +
                         TimecodeOf(frame_info.kept) + " on its first frame) is left out");
  }
  // Primaries other than Rec.709's: kept by EXR; otherwise said, since
  // neither the conversion nor the other formats know them.
  if (const auto xy = OtherChromaticities(input.frame.kept);
      xy && (plan.colour || plan.video || !format.keeps_chromaticities)) {
    const std::string primaries =
        Format("red %g,%g green %g,%g blue %g,%g white %g,%g", (*xy)[0], (*xy)[1], (*xy)[2],
               (*xy)[3], (*xy)[4], (*xy)[5], (*xy)[6], (*xy)[7]);
    plan.notes.push_back(plan.colour
                             ? o.input + ": its chromaticities (" + primaries +
                                   ") are not Rec.709's; the colour conversion takes its values as "
                                   "Rec.709's (--keep-values keeps them as they are)"
                             : o.output +
                                   ": this format holds no chromaticities and implies Rec.709's; "
                                   "the input's (" +
                                   primaries + ") are left out and its values are not converted");
  }
}

// The frames to render: the range, less those already there with --resume.
// A frame that cannot be read whole (cut short by a full disk or a crash of
// an older render) is not there.
FrameList FramesToRender(const RenderOptions& o, const RenderPlan& plan) {
  std::set<std::int64_t> there;
  if (o.resume && plan.pattern) {
    there = FramesOnDisk(*plan.pattern);
    std::erase_if(there, [&](std::int64_t n) {
      return n >= plan.range.first && n <= plan.range.last && !ReadsWhole(OutputPath(o, plan, n));
    });
  } else if (o.resume && Exists(o.output) && (plan.video || ReadsWhole(o.output))) {
    there.insert(plan.range.first);
  }
  return FrameList(plan.range.first, plan.range.last, there);
}

// Whether no frame of the render can be see-through: every Tiling but Off
// fills what the move uncovers, so an input without alpha gives frames
// without it.
bool NothingSeeThrough(const RenderPlan& plan, const InputSource& input) {
  bool never_off = true;
  for (const Key& key : plan.tracks.tiling.keys()) {
    never_off = never_off && static_cast<int>(key.value) != TILING_OFF;
  }
  return !input.frame.has_alpha && never_off;
}

// Whether the output shows the input's display window rather than its
// data window: formats that hold no data window (PNG, JPEG, video) get the
// format a compositor delivers, with the picture in its place in it.
bool ShowsDisplayWindow(const RenderOptions& o, const RenderPlan& plan, const FrameInfo& frame) {
  if (frame.full_width <= 0 || frame.full_height <= 0 || plan.extents.region) return false;
  return plan.video || FormatOf(o.output).windows == WindowStorage::kNone;
}

// Whether a frame of this size at the frame's data window covers its
// display window and nothing more.
bool FillsDisplayWindow(const Frame& picture, const FrameInfo& frame) {
  return frame.x == frame.full_x && frame.y == frame.full_y &&
         picture.width() == frame.full_width && picture.height() == frame.full_height;
}

// Temporaries of this output (of any of its frames) that killed renders
// left are removed before it renders again.
void RemoveWhatKilledRendersLeft(const RenderOptions& o, const RenderPlan& plan) {
  const std::string single = o.output.substr(o.output.find_last_of('/') + 1);
  const int removed = RemoveLeftTemporaries(Directory(o.output), [&](const std::string& name) {
    return plan.pattern ? FrameOfFileName(*plan.pattern, name).has_value() : name == single;
  });
  if (removed > 0) {
    std::fprintf(Messages(), "note: removed %d unfinished file%s that a killed render of %s left\n",
                 removed, removed == 1 ? "" : "s", o.output.c_str());
  }
}

// Whether the move is nothing at every moment (Distance 0, Speed 0, no
// keys): the effect then gives every stored value back, blurred or not, so
// an 8-bit or float frame is its layer. (A 16-bit layer still goes through
// the effect, whose 16-bit samples are the host's 0 .. 32768: that round
// trip is part of the result.) The farm's encode of the frames it rendered
// is such a render.
bool AtRest(const MoveTracks& tracks) {
  return !tracks.Moves() && tracks.distance.ValueAt(0.0) == 0.0;
}

// The layer, copied into memory of the pool's.
Frame CopyOf(const Frame& layer, FramePool* frames) {
  Frame copy = FrameLike(layer, frames);
  std::memcpy(copy.bytes().data(), layer.bytes().data(), layer.rowbytes() * layer.height());
  return copy;
}

// Output frame n through the effect (averaged over the shutter when the
// motion is blurred), in the output's colour.
Frame RenderOutputFrame(const RenderPlan& plan, const Session& session, InputSource& input,
                        std::int64_t n, FramePool* frames, const PreparedLayer* still) {
  // Output frame N moves input frame N (+ the offset); a still serves all.
  std::shared_ptr<const Frame> footage;
  if (input.Footage()) footage = input.FrameFor(n);
  const Frame& layer = footage ? *footage : input.first();
  // Frame n is n - origin frames after time 0. A loop's blurred frames are
  // taken in its first turn: sums of times one loop apart can differ in the
  // last bit, and the frame after the last must be the first again.
  std::int64_t at = n - plan.origin;
  if (plan.shutter && plan.loop_frames && !plan.tracks.distance.Animated()) {
    const std::int64_t m = *plan.loop_frames;
    at = ((at % m) + m) % m;
  }
  const motion_blur::Shutter* shutter = plan.shutter ? &*plan.shutter : nullptr;
  Frame frame = session.host
                    ? RenderThroughModule(ModuleRender{session.host.get(), plan.smart, plan.extents,
                                                       &plan.tracks, plan.rate},
                                          layer, at, shutter)
                : AtRest(plan.tracks) && layer.depth() != Depth::k16
                    ? CopyOf(layer, frames)
                    : RenderFrameOfTracks(layer, plan.tracks, at, plan.rate, shutter,
                                          session.threads, frames, footage ? nullptr : still);
  // Returned as it is (a conditional would copy the frame).
  if (plan.colour) return plan.colour->Convert(std::move(frame));
  return frame;
}

// What the writers of a video and of files share.
struct Delivery {
  const RenderOptions& o;
  const RenderPlan& plan;
  InputSource& input;
  const FrameInfo& frame_info;
  const FrameList& frames;
  int jobs = 1;
  std::function<Frame(std::int64_t)> render;
  // Formats without alpha show the picture over the background: said once
  // the frames are written, and only when some pixel was see-through.
  bool flattens = false;
  std::atomic<bool> flattened{false};
  Progress progress;
  // Where written frames leave their memory for the next ones.
  FramePool* frame_memory = nullptr;
  bool shows_display_window = false;  // ShowsDisplayWindow
  // The threads a video's frames are turned into its encoder's planes on:
  // as many as the frames render on.
  int video_threads = 1;
  bool quiet = false;              // nothing said on the terminal (RunCheckedRender)
  std::string* encoded = nullptr;  // set: a picture's bytes go here, not to its file

  void Recycle(Frame&& frame) const {
    if (frame_memory != nullptr) frame_memory->Give(std::move(frame));
  }

  // Frame n's own: its timecode and date, and its data window where the
  // input's frame n has one of its own (a sequence's each may); the colour
  // tags are the render's.
  FrameInfo OwnFrameInfo(std::int64_t n) const {
    FrameInfo own_info = frame_info;
    if (std::optional<KeptAttributes> own = input.AttributesOf(n)) {
      std::erase_if(own_info.kept,
                    [](const auto& named) { return named.first != "chromaticities"; });
      for (auto& named : *own) {
        if (named.first != "chromaticities") own_info.kept.push_back(std::move(named));
      }
    }
    if (const std::optional<std::array<int, 2>> origin = input.OriginOf(n)) {
      own_info.x += (*origin)[0] - input.frame.x;
      own_info.y += (*origin)[1] - input.frame.y;
    }
    return own_info;
  }

  // The frame as the output shows it: in the display window where it shows
  // one (`info` then says the data window is the display window), or as it is.
  const Frame& AsShown(const Frame& frame, FrameInfo& info, Frame* placed) const {
    if (!shows_display_window || FillsDisplayWindow(frame, info)) return frame;
    *placed = PlacedIn(frame, info.x - info.full_x, info.y - info.full_y, info.full_width,
                       info.full_height);
    info.x = info.full_x;
    info.y = info.full_y;
    return *placed;
  }

  void NoteFlattening() const {
    if (flattened.load() && !quiet) {
      std::fprintf(Messages(), "note: %s has no alpha; see-through pixels are shown over %s\n",
                   o.output.c_str(), o.background.c_str());
    }
  }
};

int WriteVideo(Delivery& d, const VideoSettings& sound_settings) {
  const std::int64_t total = d.frames.count();
  std::unique_ptr<VideoPipe> pipe;
  // Started at the first frame: the timecode track starts at its own.
  const auto start = [&](const Frame& frame, const FrameInfo& own_info) {
    VideoSettings settings = sound_settings;
    settings.timecode = TimecodeOf(own_info.kept);
    pipe = std::make_unique<VideoPipe>(d.o.output, frame.width(), frame.height(), d.plan.rate,
                                       frame.depth(), settings, total, d.video_threads);
  };
  const auto deliver = [&](std::int64_t n, const Frame& rendered) {
    FrameInfo own_info = d.OwnFrameInfo(n);
    Frame placed;
    const Frame& frame = d.AsShown(rendered, own_info, &placed);
    if (!pipe) start(frame, own_info);
    pipe->Write(frame);
    if (d.flattens && pipe->SawSeeThrough()) d.flattened.store(true);
    d.progress.Step();
  };
  const bool finished =
      !Interrupted().load() && ForEachFrame(d.frames, d.jobs, true, d.render, deliver,
                                            [&](Frame&& frame) { d.Recycle(std::move(frame)); });
  if (!finished) {
    if (pipe) pipe->Abandon();
    d.progress.EndLine();
    std::fprintf(Messages(), "pantoglide: interrupted; no video written\n");
    return kExitInterrupted;
  }
  pipe->Finish();
  d.NoteFlattening();
  std::printf("wrote %s (%lld frame%s)\n", d.o.output.c_str(), static_cast<long long>(total),
              total == 1 ? "" : "s");
  return kExitOk;
}

int WriteFiles(Delivery& d, SampleType output_type, std::int64_t kept) {
  const RenderOptions& o = d.o;
  const RenderPlan& plan = d.plan;
  const bool opaque_input = NothingSeeThrough(plan, d.input);
  // A float render into 8- or 16-bit files: what does not fit is said.
  const bool clips = output_type == SampleType::kUint8 || output_type == SampleType::kUint16;
  std::atomic<std::int64_t> clipped{0};
  const bool finished =
      !Interrupted().load() &&
      ForEachFrame(
          d.frames, d.jobs, false, d.render,
          [&](std::int64_t n, const Frame& rendered) {
            const std::string path = OutputPath(o, plan, n);
            // A file that appeared since the check is still not replaced; with
            // --resume another render finished it, which is as good (a broken
            // one is replaced).
            const bool to_file = d.encoded == nullptr;
            if (to_file && o.resume && Exists(path) && ReadsWhole(path)) return;
            if (to_file && !o.force && !o.resume && Exists(path)) {
              throw CliError(path + ": already exists (use --force to replace it)");
            }
            FrameInfo own_info = d.OwnFrameInfo(n);
            Frame placed;
            const Frame& frame = d.AsShown(rendered, own_info, &placed);
            if (d.flattens && !d.flattened.load() && SeeThrough(frame)) d.flattened.store(true);
            if (clips) clipped += ValuesOutsideUnit(frame);
            OutputStyle style;
            style.background = plan.video_settings.background;
            style.sample_type = output_type;
            style.premultiplied = d.input.premultiplied;
            style.frame = own_info;
            style.originals = plan.colour ? nullptr : d.input.OriginalsOf(n);
            // Without --force a file another render wrote meanwhile stays;
            // with --resume that render's frame is as good (and a broken one,
            // there already, is replaced).
            style.replace = o.force || (o.resume && Exists(path));
            style.keep_other = o.resume;
            style.opaque_input = opaque_input;
            style.uncompressed = o.uncompressed;
            if (to_file) {
              WriteImage(path, frame, style);
            } else {
              *d.encoded = EncodeImage(path, frame, style);
            }
            d.progress.Step();
          },
          [&](Frame&& frame) { d.Recycle(std::move(frame)); });
  if (!finished) {
    if (d.quiet) return kExitInterrupted;
    d.progress.EndLine();
    std::fprintf(Messages(), plan.sequence
                                 ? "pantoglide: interrupted; finished frames are whole, the rest "
                                   "were not written\n"
                                 : "pantoglide: interrupted; nothing written\n");
    return kExitInterrupted;
  }
  d.NoteFlattening();
  if (d.quiet) return kExitOk;
  if (clipped.load() > 0) {
    // Only a format that holds float can keep them.
    std::fprintf(Messages(),
                 "note: %lld values outside 0..1 were clipped to fit %s-bit samples; %s\n",
                 static_cast<long long>(clipped.load()), SampleTypeName(output_type),
                 FormatOf(o.output).Holds(SampleType::kFloat)
                     ? "--output-type float keeps them"
                     : "an .exr or .tif output with --output-type float keeps them");
  }
  const std::int64_t total = d.frames.count();
  if (plan.sequence) {
    std::printf("wrote %lld frame%s: %s .. %s", static_cast<long long>(total),
                total == 1 ? "" : "s", OutputPath(o, plan, d.frames.front()).c_str(),
                OutputPath(o, plan, d.frames.back()).c_str());
    if (kept > 0) std::printf(" (%lld were there already)", static_cast<long long>(kept));
    std::printf("\n");
  } else {
    std::printf("wrote %s\n", OutputPath(o, plan, plan.range.first).c_str());
  }
  return kExitOk;
}

}  // namespace

int RunRender(const RenderOptions& o) {
  CheckedRender checked = CheckRender(o);
  return RunCheckedRender(o, checked, false);
}

int RunCheckedRender(const RenderOptions& o, CheckedRender& checked, bool quiet,
                     std::string* encoded) {
  InputSource& input = *checked.input;
  RenderPlan& plan = checked.plan;
  const FrameInfo frame_info = OutputFrame(o, input, plan);
  NoteWhatTheOutputLeavesOut(o, input, frame_info, plan);

  RemoveWhatKilledRendersLeft(o, plan);
  const FrameList frames = FramesToRender(o, plan);
  const std::int64_t kept = plan.range.last - plan.range.first + 1 - frames.count();
  if (frames.count() == 0) {
    if (quiet) return kExitOk;
    std::printf("nothing to render: all %lld frames are there already\n",
                static_cast<long long>(kept));
    return kExitOk;
  }
  // A video's sound goes with its frames: from the first frame shown, for
  // as long as the output lasts.
  VideoSettings sound_settings = plan.video_settings;
  sound_settings.replace = o.force;
  const bool shows_display_window = ShowsDisplayWindow(o, plan, frame_info);
  if (shows_display_window &&
      (frame_info.full_width > kLargestSide || frame_info.full_height > kLargestSide)) {
    throw CliError(o.input + ": its display window (" + std::to_string(frame_info.full_width) +
                   "x" + std::to_string(frame_info.full_height) +
                   ") is beyond the largest picture the command writes; an .exr output keeps "
                   "the data window alone");
  }
  // What the encoder cannot take is said before anything renders.
  if (plan.video && plan.extents.Whole()) {
    VideoPipe::CheckSize(o.output,
                         shows_display_window ? frame_info.full_width : input.first().width(),
                         shows_display_window ? frame_info.full_height : input.first().height());
  }
  // A display window larger than the picture shows transparency around it.
  sound_settings.opaque = NothingSeeThrough(plan, input) &&
                          !(shows_display_window && !FillsDisplayWindow(input.first(), frame_info));
  const SoundPlan sound = PlanSound(o, input, plan, frames.front());
  sound_settings.sound = sound.path;
  sound_settings.sound_start = sound.start;
  if (!sound.note.empty()) plan.notes.push_back(sound.note);
  for (const std::string& note : plan.notes) {
    if (!quiet) std::fprintf(Messages(), "note: %s\n", note.c_str());
  }

  // Several frames: by default whole frames render side by side, each on
  // one thread, so that reading, encoding and writing files (a video's
  // encoder, a PNG's compression) overlap the rendering of the others. One
  // picture renders on every core.
  const int cores = ProcessorsForThisProcess();
  const bool auto_jobs = o.jobs == 0;
  const bool several = plan.video || plan.sequence;
  const int jobs = auto_jobs ? (several ? cores : 1) : o.jobs;
  const int threads = auto_jobs && several && o.threads == 0 ? 1 : o.threads;
  input.ExpectFramesInFlight(jobs, FramesAhead(jobs));
  // The module is loaded only when the frames go through it.
  Session session = plan.ThroughModule() ? OpenSession(o.module, threads) : CoreSession(threads);
  // The frames in flight: those rendering (and the core's copy of each
  // one's layer), those rendered ahead of the next to write, and the one
  // being written.
  FramePool frame_memory(static_cast<std::size_t>(4 * jobs + 1));
  // A still's layer is turned into the effect's layout once for all frames.
  std::optional<PreparedLayer> still;
  if (!input.Footage() && !session.host && frames.count() > 1) {
    still =
        PreparedLayer::Make(input.first().View(), LayoutOf(input.first().depth()), session.threads);
  }

  Delivery delivery{o,
                    plan,
                    input,
                    frame_info,
                    frames,
                    jobs,
                    [&](std::int64_t n) {
                      return RenderOutputFrame(plan, session, input, n, &frame_memory,
                                               still ? &*still : nullptr);
                    },
                    plan.video ? !VideoPipe::KeepsAlpha(o.output, plan.video_settings)
                               : !FormatKeepsAlpha(o.output),
                    {},
                    Progress(plan.sequence ? frames.count() : 0),
                    &frame_memory,
                    shows_display_window,
                    std::min(cores, jobs * (threads == 0 ? cores : threads)),
                    quiet,
                    encoded};
  return plan.video ? WriteVideo(delivery, sound_settings)
                    : WriteFiles(delivery, checked.output_type, kept);
}

}  // namespace cli

// pantoglide: renders images through the ZQ Pantoglide module without the
// compositing host.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "cli_error.h"
#include "command_library.h"
#include "compression.h"
#include "farm_command.h"
#include "info_command.h"
#include "parse_errors.h"
#include "render_command.h"
#include "render_help.h"
#include "session.h"

namespace {

// The render's options, which `farm` takes too: the same names and meanings.
void AddRenderOptions(CLI::App* command, cli::RenderOptions& r) {
  command->add_option("--distance", r.distance,
                      "Distance in pixels" + cli::RangeText(PARAM_DISTANCE));
  command->add_option("--direction", r.direction,
                      "Direction in degrees, clockwise from up" + cli::RangeText(PARAM_DIRECTION));
  command->add_option("--speed", r.speed,
                      "Speed in pixels per second" + cli::RangeText(PARAM_SPEED));
  command->add_option("--tiling", r.tiling, cli::TilingChoicesText());
  command->add_option("--fps", r.fps,
                      "Frame rate: 24, 29.97 or 30000/1001 (default: the input video's, or 24)");
  CLI::Option* frame = command->add_option("--frame", r.frame, "Frame number to render (0)");
  command
      ->add_option("--frames", r.frames,
                   "Inclusive range A-B of frames to render (default for footage: its own)")
      ->excludes(frame);
  command->add_option("--start-frame", r.start_frame,
                      "The frame whose time is 0: frame N is at (N - start) / fps seconds "
                      "(default: footage's first frame, such as 1001 for a plate; else 0)");
  command->add_option("--input-offset", r.input_offset,
                      "Output frame N shows input frame N+K of a sequence or video (0)");
  command
      ->add_option("--jobs", r.jobs,
                   "Frames rendered at once, 1..64 (default: one per core for a sequence or a "
                   "video, each on "
                   "one thread; 1 for a picture)")
      ->check(CLI::Range(1, 64));
  command->add_option("--depth", r.depth, "Render depth 8, 16 or 32 (default: the input's)");
  command->add_option("--layer", r.layer,
                      "The input's channel layer to render (its R, G, B, A); default: RGBA");
  command->add_option("--output-type", r.output_type,
                      "How output files store samples: 8, 16, half or float (default: as the "
                      "input does)");
  command->add_option("--pipeline", r.pipeline, "smart or render (smart)");
  command->add_option("--region", r.region, "Output request L,T,R,B in layer pixels (smart only)");
  command->add_option("--downsample", r.downsample, "Render at 1/N resolution: N or NX,NY");
  command->add_option("--threads", r.threads, "Iteration threads, 1..256 (default: all cores)")
      ->check(CLI::Range(1, 256));
  command->add_option("--loop", r.loop,
                      "Set Speed so the motion returns to its start after SECONDS");
  CLI::Option* blur = command->add_flag(
      "--motion-blur", r.motion_blur,
      "Blur the motion as a camera records it: each frame averages renders at the shutter's "
      "sample times");
  command
      ->add_option("--shutter-angle", r.shutter_angle,
                   "How long the shutter stays open, in whole degrees of a frame: 0..720, 360 is "
                   "a whole frame (180)")
      ->needs(blur);
  command
      ->add_option("--shutter-phase", r.shutter_phase,
                   "Where the shutter opens, in whole degrees of a frame from the frame's time: "
                   "-360..360 (-90)")
      ->needs(blur);
  command->add_option("--samples", r.samples, "Renders averaged per blurred frame: 1..64 (16)")
      ->needs(blur);
  command->add_flag("--force", r.force, "Replace existing output files");
  command->add_flag("--resume", r.resume,
                    "Render only the frames whose files are not there yet (after an interrupted "
                    "or failed sequence)");
  command->add_option("--background", r.background,
                      "What outputs without alpha show behind the picture: black, white, "
                      "#RRGGBB or R,G,B (black)");
  command->add_option("--input-space", r.input_space,
                      "The input's colour space (default: its tag, or its format's: EXR and float "
                      "TIFF linear, pictures and untagged video sRGB, BT.709 video Rec709)");
  command->add_option(
      "--output-space", r.output_space,
      "The output's colour space (default: EXR and float TIFF linear; pictures and "
      "video keep display codes as they are, linear goes through the configuration's default "
      "display, sRGB without one); values "
      "are converted once, at the end");
  command->add_option("--ocio-config", r.ocio_config,
                      "An OpenColorIO configuration (default: $OCIO, else the built-in linear, "
                      "sRGB and Rec709)");
  command->add_option("--display", r.display,
                      "Show the output through this display of the configuration, as oiiotool "
                      "--ociodisplay (default for linear input into pictures and video: the "
                      "configuration's default display; `pantoglide info` lists them)");
  command->add_option("--view", r.view, "The display's view (default: the display's default view)");
  command->add_flag("--keep-values", r.keep_values,
                    "Convert no colour: the output's values are the render's, tagged with the "
                    "input's space");
  command->add_option("--crf", r.crf, ".mp4 quality, 0 (lossless) to 51 (16)");
  command->add_option("--preset", r.preset, ".mp4 encoder speed: ultrafast .. veryslow (medium)");
  command->add_option("--prores", r.prores, ".mov codec: 4444 (keeps alpha) or 422 (4444)");
  command->add_option("--gif-width", r.gif_width, ".gif width in pixels (default: the render's)");
  command->add_option("--compression", r.compression, cli::CompressionHelpText());
  command->add_option("--sound", r.sound,
                      ".mp4/.mov sound: a file whose audio to carry instead of the input "
                      "video's, or none");
  command->add_option("--sound-start", r.sound_start,
                      "Where in the sound the first output frame begins, in seconds (default: "
                      "that frame's time in the input video)");
}

// The options given on the command line, as they were given, except those
// in `leave_out`: what a farm's tasks pass on to `pantoglide render`.
std::vector<std::string> GivenOptions(const CLI::App& command,
                                      const std::vector<std::string>& leave_out) {
  std::vector<std::string> args;
  for (const CLI::Option* option : command.get_options()) {
    if (option->count() == 0 || option->get_lnames().empty()) continue;
    const std::string name = "--" + option->get_lnames().front();
    if (std::find(leave_out.begin(), leave_out.end(), name) != leave_out.end()) continue;
    if (option->get_expected_min() == 0) {  // a flag
      args.push_back(name);
      continue;
    }
    for (const std::string& value : option->results()) args.push_back(name + "=" + value);
  }
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  // Ctrl-C from the first moment: long jobs stop cleanly between frames.
  cli::CatchInterrupts();
  CLI::App app{
      "pantoglide: moves an image by Distance along Direction plus Speed x time, "
      "through the ZQ Pantoglide effect module"};
  app.require_subcommand(0, 1);
  bool version = false;
  app.add_flag("--version", version, "Show the effect's version, as the module reports it");
  app.fallthrough();  // --module may follow the sub-command too
  std::string module;
  app.add_option("--module", module,
                 "The effect module to load (default: the one built beside "
                 "this command)");

  cli::RenderOptions r;
  CLI::App* render = app.add_subcommand("render", "Render an image or a sequence of frames");
  render
      ->add_option("INPUT", r.input,
                   "Input image (PNG, TIFF, EXR, ...), sequence (plate.####.exr) or video")
      ->required();
  render
      ->add_option("OUTPUT", r.output,
                   "Output image; #### or %04d for a sequence; .mp4/.mov/.gif for a video")
      ->required();
  AddRenderOptions(render, r);

  // The same render, split into chunks of frames for a Slurm cluster.
  cli::RenderOptions farm_render;
  cli::FarmOptions farm_options;
  CLI::App* farm = app.add_subcommand(
      "farm", "Render on a Slurm cluster: the frames in chunks, one array task each");
  farm->add_option("INPUT", farm_render.input, "As for render");
  farm->add_option("OUTPUT", farm_render.output,
                   "As for render; a video is encoded by a last job once every chunk is done");
  AddRenderOptions(farm, farm_render);
  farm->add_option("--chunk", farm_options.chunk, "Frames per array task (24)");
  farm->add_option("--partition", farm_options.partition,
                   "Slurm partition (the cluster's default)");
  farm->add_option("--time", farm_options.time, "Time limit per task, as sbatch takes it");
  farm->add_option("--mem", farm_options.mem, "Memory per task, as sbatch takes it (8G)");
  farm->add_option("--cpus-per-task", farm_options.cpus_per_task,
                   "Cores per task; the render's threads follow it");
  farm->add_option("--sbatch", farm_options.sbatch_args,
                   "One more argument for sbatch, such as --sbatch=--qos=high (repeatable)");
  farm->add_flag("--dry-run", farm_options.dry_run,
                 "Print the job scripts and the sbatch commands; submit nothing");
  std::string colours_config;
  CLI::App* colours = app.add_subcommand(
      "colours", "List the OpenColorIO configuration's spaces, defaults, displays and views");
  colours->add_option("--ocio-config", colours_config,
                      "An OpenColorIO configuration (default: $OCIO, else the built-in one)");
  std::string status_target;
  CLI::App* farm_status = farm->add_subcommand(
      "status", "How many frames of a farmed render are done, running and failed");
  farm_status->add_option("TARGET", status_target, "The render's OUTPUT, or its job id")
      ->required();

  CLI::App* info = app.add_subcommand("info", "Show what the host learns from the module");

  std::string demo_dir = "demo-output";
  int demo_threads = 0;
  CLI::App* demo = app.add_subcommand("demo", "Render the built-in test card in all four modes");
  demo->add_option("DIR", demo_dir, "Folder for the frames, contact sheet and video");
  demo->add_option("--threads", demo_threads, "Iteration threads (default: all cores)");

  std::string help_topic;
  CLI::App* help = app.add_subcommand("help", "Show this help, or a sub-command's");
  help->add_option("COMMAND", help_topic, "The sub-command to explain");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "pantoglide: %s\n", cli::ExplainParseError(app, argc, argv, e).c_str());
    return kExitBadInput;
  }

  return ReportingErrors([&] {
    if (*help) {
      CLI::App* topic = &app;
      if (!help_topic.empty()) {
        topic = nullptr;
        for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
          if (sub->get_name() == help_topic) topic = sub;
        }
        if (topic == nullptr) throw CliError(cli::UnknownCommand(app, help_topic));
      }
      // The chosen command's help, with the command's name in its usage line.
      const std::string name =
          topic == &app ? std::string("pantoglide") : "pantoglide " + topic->get_name();
      std::printf(
          "%s", topic->get_formatter()->make_help(topic, name, CLI::AppFormatMode::Normal).c_str());
      return kExitOk;
    }
    if (version) return cli::RunVersion(module);
    if (app.get_subcommands().empty()) {
      std::fprintf(stderr, "%s", app.help().c_str());
      return kExitBadInput;
    }
    if (*render) {
      r.module = module;
      return cli::LoadCommandLibrary().render(r, cli::Interrupted().load());
    }
    if (*farm_status) {
      return cli::LoadCommandLibrary().farm_status(status_target, cli::Interrupted().load());
    }
    if (*farm) {
      if (farm_render.input.empty() || farm_render.output.empty()) {
        throw CliError("farm needs INPUT and OUTPUT, as render does (or: farm status TARGET)");
      }
      farm_render.module = module;
      // Each task gets its own frames, and its output name, force and resume.
      farm_options.render_args = GivenOptions(
          *farm, {"--frames", "--frame", "--force", "--resume", "--chunk", "--partition", "--time",
                  "--mem", "--cpus-per-task", "--sbatch", "--dry-run"});
      return cli::LoadCommandLibrary().farm(farm_render, farm_options, cli::Interrupted().load());
    }
    if (*info) return cli::RunInfo(module);
    if (*colours) {
      return cli::LoadCommandLibrary().colours(colours_config, cli::Interrupted().load());
    }
    return cli::LoadCommandLibrary().demo(demo_dir, module, demo_threads,
                                          cli::Interrupted().load());
  });
}

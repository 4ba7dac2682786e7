// pantoglide: renders pictures, sequences and videos with the ZQ Pantoglide
// effect without the compositing host.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <type_traits>
#include <variant>

#include "cli_error.h"
#include "command_library.h"
#include "farm/farm_command.h"
#include "files/file_formats.h"
#include "info_command.h"
#include "options/render_option_table.h"
#include "parse_errors.h"
#include "rendering/render_command.h"
#include "session.h"

namespace {

// A check that the value is one of `names`: "'x' is not smart or render".
CLI::Validator OneOf(const std::vector<std::string>& names) {
  return CLI::Validator(
      [names](std::string& value) -> std::string {
        for (const std::string& name : names) {
          if (value == name) return "";
        }
        return "'" + value + "' is not " + cli::Listed(names);
      },
      "", "OneOf");
}

// The render's options, which `farm` takes too: the same names, meanings
// and checks, from the one table of them.
void AddRenderOptions(CLI::App* command, cli::RenderOptions& r) {
  for (const cli::RenderOptionSpec& spec : cli::RenderOptionTable()) {
    const std::string help = cli::HelpOf(spec);
    CLI::Option* option = std::visit(
        [&](auto field) -> CLI::Option* {
          auto& value = r.*field;
          if constexpr (std::is_same_v<std::remove_reference_t<decltype(value)>, bool>) {
            return command->add_flag(spec.name, value, help);
          } else {
            return command->add_option(spec.name, value, help);
          }
        },
        spec.field);
    if (!spec.choices.empty()) option->check(OneOf(spec.choices));
    if (spec.max > spec.min) option->check(CLI::Range(spec.min, spec.max));
    if (!spec.needs.empty()) option->needs(spec.needs);
    if (!spec.excludes.empty()) option->excludes(spec.excludes);
  }
}

// The render options given on the command line, as they were given, except
// those the farm sets for each task itself: what a farm passes on.
std::vector<std::string> GivenRenderOptions(const CLI::App& command) {
  std::vector<std::string> args;
  for (const CLI::Option* option : command.get_options()) {
    if (option->count() == 0 || option->get_lnames().empty()) continue;
    const std::string name = "--" + option->get_lnames().front();
    const cli::RenderOptionSpec* spec = cli::RenderOptionOf(name);
    if (spec == nullptr || spec->farm == cli::FarmUse::kFramesOfTask) continue;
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
      "as the ZQ Pantoglide effect does"};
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
  CLI::App* formats = app.add_subcommand(
      "formats", "List the file formats: what each reads and writes (alpha, samples, metadata)");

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
      farm_options.render_args = GivenRenderOptions(*farm);
      return cli::LoadCommandLibrary().farm(farm_render, farm_options, cli::Interrupted().load());
    }
    if (*info) return cli::RunInfo(module);
    if (*formats) {
      std::printf("%s", cli::FormatsTable().c_str());
      return kExitOk;
    }
    if (*colours) {
      return cli::LoadCommandLibrary().colours(colours_config, cli::Interrupted().load());
    }
    return cli::LoadCommandLibrary().demo(demo_dir, demo_threads, cli::Interrupted().load());
  });
}

// pantoglide: renders pictures, sequences and videos with the ZQ Pantoglide
// effect without the compositing host.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <variant>

#include "cli_error.h"
#include "command_library.h"
#include "farm/farm_command.h"
#include "files/file_formats.h"
#include "info_command.h"
#include "options/render_option_table.h"
#include "pantoglide/instruction_set.h"
#include "parse_errors.h"
#include "rendering/render_command.h"
#include "session.h"

namespace {

// A check that the value is one of `names`: "'x' is not smart or render".
CLI::Validator OneOf(const std::vector<std::string>& names) {
  // The names are captured by value: the option keeps the validator and runs it during the parse,
  // when the caller's list may be gone.
  return CLI::Validator(
      [names](std::string& value) -> std::string {
        for (const std::string& name : names) {
          if (value == name) return "";
        }
        return "'" + value + "' is not " + cli::Listed(names);
      },
      "", "OneOf");
}

// A check that a whole number fits the option's type: CLI11 would take
// 99999999999999999999 as the largest it holds.
template <typename T>
CLI::Validator FitsIn() {
  // Runs on the text before CLI11 converts it. from_chars tells a number that is too large from
  // text that is no number; the first is refused here and the second is left to CLI11's own
  // conversion. 3000000000 is refused for an int and passes for a long long.
  return CLI::Validator(
      [](std::string& value) -> std::string {
        T number{};
        const char* end = value.data() + value.size();
        const auto [at, error] = std::from_chars(value.data(), end, number);
        if (error == std::errc::result_out_of_range) {
          return "'" + value + "' is beyond the whole numbers it takes";
        }
        return "";
      },
      "", "FitsIn");
}

// The render's options, which `farm` takes too: the same names, meanings
// and checks, from the one table of them.
void AddRenderOptions(CLI::App* command, cli::RenderOptions& r) {
  // Ties each row of the table to its field in `r`. CLI11 keeps references to the fields and
  // writes through them during the parse, so `r` must stay where it is until then.
  for (const cli::RenderOptionSpec& spec : cli::RenderOptionTable()) {
    const std::string help = cli::HelpOf(spec);
    // spec.field is a variant of pointers to members. Visiting it recovers the field's type, which
    // picks the kind of option: a bool becomes a flag without a value, whole numbers get FitsIn,
    // and other types rely on CLI11's conversion. A field type new to the variant lands in that
    // last branch.
    CLI::Option* option = std::visit(
        [&](auto field) -> CLI::Option* {
          auto& value = r.*field;
          using T = std::remove_reference_t<decltype(value)>;
          if constexpr (std::is_same_v<T, bool>) {
            return command->add_flag(spec.name, value, help);
          } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, std::optional<int>>) {
            return command->add_option(spec.name, value, help)->check(FitsIn<int>());
          } else if constexpr (std::is_same_v<T, long long> ||
                               std::is_same_v<T, std::optional<long long>>) {
            return command->add_option(spec.name, value, help)->check(FitsIn<long long>());
          } else {
            return command->add_option(spec.name, value, help);
          }
        },
        spec.field);
    if (!spec.choices.empty()) option->check(OneOf(spec.choices));
    // A row whose min and max are equal, such as 0 and 0, has no range check.
    if (spec.max > spec.min) option->check(CLI::Range(spec.min, spec.max));
    // CLI11 looks the other option up by name among those the command already has and throws if it
    // is not there, so a row must come after the one it needs or excludes.
    if (!spec.needs.empty()) option->needs(spec.needs);
    if (!spec.excludes.empty()) option->excludes(spec.excludes);
  }
}

// The render options given on the command line, as they were given, except
// those the farm sets for each task itself: what a farm passes on.
std::vector<std::string> GivenRenderOptions(const CLI::App& command) {
  std::vector<std::string> args;
  for (const CLI::Option* option : command.get_options()) {
    // An option without a long name is a positional, here INPUT or OUTPUT; those reach the farm
    // through farm_render instead.
    if (option->count() == 0 || option->get_lnames().empty()) continue;
    const std::string name = "--" + option->get_lnames().front();
    const cli::RenderOptionSpec* spec = cli::RenderOptionOf(name);
    // The farm's own options, such as --chunk, are not in the render table and drop out here.
    if (spec == nullptr || spec->farm == cli::FarmUse::kFramesOfTask) continue;
    if (option->get_expected_min() == 0) {  // a flag
      args.push_back(name);
      continue;
    }
    // Name and value are joined by '=' so that a value like -5 cannot be taken for an option. An
    // option with several values is written once for each.
    for (const std::string& value : option->results()) args.push_back(name + "=" + value);
  }
  return args;
}

// What the command line says: every sub-command's values, and which
// sub-command it names.
struct CommandLine {
  // CLI11 holds references to these fields from the Add functions on, so the object must not move
  // or go away before the parse is over.
  bool version = false;
  std::string module;
  cli::RenderOptions render_options;
  // Kept apart from render_options because farm declares the same options a second time, with its
  // own places to store them.
  cli::RenderOptions farm_render;
  cli::FarmOptions farm_options;
  cli::PreviewOptions preview_options;
  std::string colours_config, status_target, help_topic;
  std::string demo_dir = "demo-output";
  int demo_threads = 0;
  // The sub-commands belong to the app. The Add functions set these pointers, and all four must
  // have run before Run, which dereferences them: `*c.render` is true when the command line named
  // render.
  CLI::App *render = nullptr, *farm = nullptr, *farm_status = nullptr, *colours = nullptr,
           *info = nullptr, *formats = nullptr, *demo = nullptr, *help = nullptr,
           *preview = nullptr;
};

void AddRenderCommand(CLI::App& app, CommandLine& c) {
  c.render = app.add_subcommand("render", "Render an image or a sequence of frames");
  // Positionals are filled in the order they are added, so INPUT has to come before OUTPUT.
  c.render
      ->add_option("INPUT", c.render_options.input,
                   "Input image (PNG, TIFF, EXR, ...), sequence (plate.####.exr) or video")
      ->required();
  c.render
      ->add_option("OUTPUT", c.render_options.output,
                   "Output image; #### or %04d for a sequence; .mp4/.mov/.gif for a video")
      ->required();
  AddRenderOptions(c.render, c.render_options);
}

// The effect live in a browser page: the render's options are its starting values.
void AddPreviewCommand(CLI::App& app, CommandLine& c) {
  c.preview = app.add_subcommand(
      "preview", "Show the effect on INPUT in a browser page, with its controls, on this machine");
  cli::RenderOptions& r = c.preview_options.render;
  c.preview->add_option("INPUT", r.input, "As for render")->required();
  AddRenderOptions(c.preview, r);
  c.preview
      ->add_option("--port", c.preview_options.port,
                   "The port on 127.0.0.1 to serve the page on (default: a free one)")
      ->check(CLI::Range(0, 65535));
}

// The same render, split into chunks of frames for a Slurm cluster.
void AddFarmCommand(CLI::App& app, CommandLine& c) {
  c.farm = app.add_subcommand(
      "farm", "Render on a Slurm cluster: the frames in chunks, one array task each");
  // Not marked as required, unlike render's: `farm status TARGET` goes through farm as well and
  // would then be refused. Run makes the check instead.
  c.farm->add_option("INPUT", c.farm_render.input, "As for render");
  c.farm->add_option("OUTPUT", c.farm_render.output,
                     "As for render; a video is encoded by a last job once every chunk is done");
  AddRenderOptions(c.farm, c.farm_render);
  cli::FarmOptions& f = c.farm_options;
  c.farm->add_option("--chunk", f.chunk, "Frames per array task (24)");
  c.farm->add_option("--partition", f.partition, "Slurm partition (the cluster's default)");
  c.farm->add_option("--time", f.time, "Time limit per task, as sbatch takes it");
  c.farm->add_option("--mem", f.mem, "Memory per task, as sbatch takes it (8G)");
  c.farm->add_option("--cpus-per-task", f.cpus_per_task,
                     "Cores per task; the render's threads follow it");
  c.farm->add_option("--sbatch", f.sbatch_args,
                     "One more argument for sbatch, such as --sbatch=--qos=high (repeatable)");
  c.farm->add_flag("--dry-run", f.dry_run,
                   "Print the job scripts and the sbatch commands; submit nothing");
  // Nested in farm, so naming it marks both sub-commands as used.
  c.farm_status = c.farm->add_subcommand(
      "status", "How many frames of a farmed render are done, running and failed");
  c.farm_status->add_option("TARGET", c.status_target, "The render's OUTPUT, or its job id")
      ->required();
}

void AddOtherCommands(CLI::App& app, CommandLine& c) {
  c.colours = app.add_subcommand(
      "colours", "List the OpenColorIO configuration's spaces, defaults, displays and views");
  c.colours->add_option("--ocio-config", c.colours_config,
                        "An OpenColorIO configuration (default: $OCIO, else the built-in one)");
  c.info = app.add_subcommand("info", "Show what the host learns from the module");
  c.formats = app.add_subcommand(
      "formats", "List the file formats: what each reads and writes (alpha, samples, metadata)");
  c.demo = app.add_subcommand("demo", "Render the built-in test card in all four modes");
  c.demo->add_option("DIR", c.demo_dir, "Folder for the frames, contact sheet and video");
  c.demo->add_option("--threads", c.demo_threads, "Threads to render on (default: all cores)");
  c.help = app.add_subcommand("help", "Show this help, or a sub-command's");
  c.help->add_option("COMMAND", c.help_topic, "The sub-command to explain");
}

// The help of the command, or of the sub-command `topic` names.
int ShowHelp(CLI::App& app, const std::string& topic_name) {
  CLI::App* topic = &app;
  if (!topic_name.empty()) {
    topic = nullptr;
    // With a filter, CLI11 returns the declared sub-commands it accepts; without one, those the
    // command line named. Only the top level is searched, so farm's status is not a topic.
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
      if (sub->get_name() == topic_name) topic = sub;
    }
    if (topic == nullptr) throw CliError(cli::UnknownCommand(app, topic_name));
  }
  // The chosen command's help, with the command's name in its usage line.
  const std::string name =
      topic == &app ? std::string("pantoglide") : "pantoglide " + topic->get_name();
  // Passed through %s because the help text has percent signs of its own, as in %04d.
  std::printf("%s",
              topic->get_formatter()->make_help(topic, name, CLI::AppFormatMode::Normal).c_str());
  return kExitOk;
}

// Runs the sub-command the command line names.
int Run(CLI::App& app, CommandLine& c) {
  const std::atomic<bool>& interrupted = cli::Interrupted();
  // The order of the tests matters. --version can stand alone, so it is answered before the case
  // without a sub-command, which prints the help to stderr and counts as bad input.
  if (*c.help) return ShowHelp(app, c.help_topic);
  if (c.version) return cli::RunVersion(c.module);
  if (app.get_subcommands().empty()) {
    std::fprintf(stderr, "%s", app.help().c_str());
    return kExitBadInput;
  }
  if (*c.render) {
    // --module is an option of the app, not of the render table, so its value is copied over by
    // hand here, and likewise for preview and farm.
    c.render_options.module = c.module;
    return cli::LoadCommandLibrary().render(c.render_options, interrupted);
  }
  if (*c.preview) {
    c.preview_options.render.module = c.module;
    return cli::LoadCommandLibrary().preview(c.preview_options, interrupted);
  }
  // Tested before farm, which is also true for `farm status`; the other way round, a status
  // request would end in the complaint about INPUT and OUTPUT.
  if (*c.farm_status) return cli::LoadCommandLibrary().farm_status(c.status_target, interrupted);
  if (*c.farm) {
    if (c.farm_render.input.empty() || c.farm_render.output.empty()) {
      throw CliError("farm needs INPUT and OUTPUT, as render does (or: farm status TARGET)");
    }
    c.farm_render.module = c.module;
    // Taken from the parsed options rather than from farm_render, so that what was left out stays
    // left out for the tasks.
    c.farm_options.render_args = GivenRenderOptions(*c.farm);
    return cli::LoadCommandLibrary().farm(c.farm_render, c.farm_options, interrupted);
  }
  // info and formats are answered without loading the command library, as are help and --version.
  if (*c.info) return cli::RunInfo(c.module);
  if (*c.formats) {
    std::printf("%s", cli::FormatsTable().c_str());
    return kExitOk;
  }
  if (*c.colours) return cli::LoadCommandLibrary().colours(c.colours_config, interrupted);
  // What is left is demo. A new sub-command needs its own test above this line, or it would run
  // the demo.
  return cli::LoadCommandLibrary().demo(c.demo_dir, c.demo_threads, interrupted);
}

}  // namespace

// Declares the options, parses, and hands over to Run. Errors in the command line are reported
// here; those thrown later go through ReportingErrors.
int main(int argc, char** argv) {
  // Ctrl-C from the first moment: long jobs stop cleanly between frames.
  cli::CatchInterrupts();
  cli::KeepStandardDescriptorsOpen();
  CLI::App app{
      "pantoglide: moves an image by Distance along Direction plus Speed x time, "
      "as the ZQ Pantoglide effect does"};
  // None is allowed so that --version works alone; more than one is refused, so Run can take the
  // first that matches.
  app.require_subcommand(0, 1);
  CommandLine c;
  app.add_flag("--version", c.version, "Show the effect's version, as the module reports it");
  // Set before the sub-commands are added, because a CLI11 sub-command copies this setting from
  // its parent when it is created.
  app.fallthrough();  // --module may follow the sub-command too
  app.add_option("--module", c.module,
                 "The effect module to load, where one is loaded (default: the one built beside "
                 "this command)");
  AddRenderCommand(app, c);
  AddFarmCommand(app, c);
  AddPreviewCommand(app, c);
  AddOtherCommands(app, c);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // A request for help arrives as an exception derived from ParseError, so both kinds are caught
    // ahead of it; app.exit prints the help and gives the exit code.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "pantoglide: %s\n", cli::ExplainParseError(app, argc, argv, e).c_str());
    return kExitBadInput;
  }
  // An instruction set the processor lacks would not be run: say so rather
  // than measure or test another one.
  if (const std::string problem = pantoglide::InstructionSetProblem(); !problem.empty()) {
    std::fprintf(stderr, "pantoglide: %s\n", problem.c_str());
    return kExitBadInput;
  }
  // Run is wrapped because it reports failures by throwing, as ShowHelp does for an unknown topic.
  return ReportingErrors([&] { return Run(app, c); });
}

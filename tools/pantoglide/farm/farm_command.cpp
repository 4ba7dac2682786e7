#include "farm/farm_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "cli_error.h"
#include "farm/run_program.h"
#include "files/file_formats.h"
#include "files/image_files.h"
#include "files/path_names.h"
#include "options/render_option_table.h"
#include "session.h"
#include "shell_words.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// The lines of a job script that say what it renders, read back by
// `farm status`.
constexpr char kFirstLine[] = "# first frame: ";
constexpr char kLastLine[] = "# last frame: ";
constexpr char kChunkLine[] = "# frames per task: ";
constexpr char kFramesLine[] = "# frames: ";
constexpr char kOutputLine[] = "# output: ";

// Whether the text holds a control character (a line break, a tab, an escape).
bool HasControlCharacter(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// A comment's text on one line, whatever it holds: a line break in a
// comment would end it, and bash would run the rest as a command.
std::string CommentText(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return text;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) {
    if (!line.empty()) line += ' ';
    line += SingleQuoted(a);
  }
  return line;
}

std::string Absolute(const std::string& path) {
  return fs::absolute(fs::path(path)).lexically_normal().string();
}

// sbatch reads % in a log file name as a field (%j, %a, ...): %% is a %.
std::string LogPattern(const std::string& path) {
  std::string escaped;
  for (char c : path) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return escaped;
}

std::string FirstLine(const std::string& text) {
  const std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? "no message" : line;
}

// Where a farmed render keeps its job scripts, logs and (for a video) the
// frames the tasks render: beside the output.
std::string FarmFolder(const std::string& output) { return output + ".farm"; }

struct Chunks {
  FrameRange range;
  int chunk = 1;
  std::int64_t Count() const { return (range.last - range.first) / chunk + 1; }
  FrameRange Of(std::int64_t task) const {
    const std::int64_t a = range.first + task * chunk;
    return {a, std::min(range.last, a + chunk - 1)};
  }
};

// The Slurm options every job of the render gets.
std::vector<std::string> SlurmOptions(const FarmOptions& farm) {
  std::vector<std::string> options;
  if (!farm.partition.empty()) options.push_back("--partition=" + farm.partition);
  if (!farm.time.empty()) options.push_back("--time=" + farm.time);
  if (!farm.mem.empty()) options.push_back("--mem=" + farm.mem);
  if (farm.cpus_per_task > 0) {
    options.push_back("--cpus-per-task=" + std::to_string(farm.cpus_per_task));
  }
  options.insert(options.end(), farm.sbatch_args.begin(), farm.sbatch_args.end());
  return options;
}

bool Given(const std::vector<std::string>& args, const std::string& option) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
    return a == option || a.rfind(option + "=", 0) == 0;
  });
}

// The start of both job scripts: what they do, and the checks a node makes
// before it renders.
// The script's head: the command every node runs and, when the frames go
// through the built plug-in, its module, each checked on the node.
std::string ScriptHead(const std::string& what, const std::string& command,
                       const std::string& module) {
  std::string head = "#!/bin/bash\n# Written by pantoglide farm. " + what +
                     "\nset -u\npantoglide=" + SingleQuoted(command) + "\n";
  if (!module.empty()) head += "module=" + SingleQuoted(module) + "\n";
  head +=
      "if [ ! -x \"$pantoglide\" ]; then\n"
      "  echo \"pantoglide farm: $pantoglide: no such command on $(hostname)\" >&2\n"
      "  exit 2\nfi\n";
  if (!module.empty()) {
    head +=
        "if [ ! -r \"$module\" ]; then\n"
        "  echo \"pantoglide farm: $module: no such effect module on $(hostname)\" >&2\n"
        "  exit 2\nfi\n";
  }
  return head;
}

// How a node runs the command: with the module when there is one.
std::string RunLine(const std::string& module) {
  return module.empty() ? "\"$pantoglide\" render "
                        : "\"$pantoglide\" --module \"$module\" render ";
}

void WriteScript(const std::string& path, const std::string& text) {
  const std::string temporary = TemporaryBeside(path);
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) {
      std::remove(temporary.c_str());
      throw CliError(path + ": cannot write the job script");
    }
  }
  ::chmod(temporary.c_str(), 0755);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw CliError(path + ": cannot write the job script");
  }
}

void MakeFolder(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) throw CliError(path + ": cannot create the folder (" + error.message() + ")");
}

// The job id sbatch --parsable prints: "12" or "12;cluster".
std::string JobId(const std::string& printed) {
  const std::string id = printed.substr(0, printed.find_first_of(";\n"));
  if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
    throw std::runtime_error("sbatch printed no job id: " + FirstLine(printed));
  }
  return id;
}

std::string Submit(std::vector<std::string> args) {
  args.insert(args.begin(), {"sbatch", "--parsable"});
  const ProgramResult run = RunProgram(args);
  if (!run.started) throw CliError("cannot start sbatch");
  if (run.exit_status != 0) throw CliError("sbatch refused the job: " + FirstLine(run.errors));
  return JobId(run.output);
}

// Slurm's controller answers here: asked before anything is written, so a
// machine without a cluster gets one line and no folder. Slurm's own last
// line says why ("Could not establish a configuration source" where no
// slurm.conf is found, "Unable to contact slurm controller" where it is down).
void CheckSlurmAnswers() {
  // Slurm's commands wait a minute for a configuration file that is not
  // there before they give up.
  if (const char* conf = std::getenv("SLURM_CONF"); conf != nullptr && !Exists(conf)) {
    throw CliError(std::string("SLURM_CONF names ") + conf +
                   ", which does not exist: farm submits through Slurm, whose configuration "
                   "that is meant to be");
  }
  const ProgramResult run = RunProgram({"sinfo", "--noheader", "--format=%R"});
  if (run.started && run.exit_status == 0) return;
  std::string reason = run.started ? run.errors : "sinfo cannot be started";
  while (!reason.empty() && reason.back() == '\n') reason.pop_back();
  reason = reason.substr(reason.rfind('\n') + 1);
  for (const char* prefix : {"sinfo: fatal: ", "sinfo: error: "}) {
    if (reason.rfind(prefix, 0) == 0) reason.erase(0, std::string(prefix).size());
  }
  throw CliError("Slurm does not answer here (" + reason +
                 "): farm submits through Slurm; run it where the cluster's commands reach its "
                 "controller (SLURM_CONF), or give --dry-run to see the jobs");
}

void CheckPartition(const std::string& partition) {
  if (partition.empty()) return;
  const ProgramResult run = RunProgram({"scontrol", "show", "partition", partition});
  if (run.started && run.exit_status == 0) return;
  const ProgramResult known = RunProgram({"sinfo", "--noheader", "--format=%R"});
  std::string names;
  std::istringstream lines(known.output);
  for (std::string line; std::getline(lines, line);) names += (names.empty() ? "" : ", ") + line;
  throw CliError("--partition: '" + partition + "' is not a partition of this cluster" +
                 (names.empty() ? "" : " (it has " + names + ")"));
}

// The frames of a chunk already on disk.
std::int64_t FramesThere(const std::set<std::int64_t>& there, FrameRange range) {
  return std::distance(there.lower_bound(range.first), there.upper_bound(range.last));
}

// What a farmed render submits, worked out before anything is written.
struct FarmPlan {
  RenderOptions checked;  // the render with the paths every node will use
  RenderOutline outline;
  bool video = false;
  std::string folder;  // the scripts, logs and a video's frames
  Chunks chunks;
  std::string frames;               // what the tasks write: the output, or a video's frames
  std::vector<std::int64_t> tasks;  // the chunks with a frame still missing
  std::string command, module;      // what every node runs
};

// Checks the render as `pantoglide render` would and finds the chunks that
// still have frames to render (all of them with --force).
FarmPlan PlanFarm(const RenderOptions& render, const FarmOptions& farm) {
  if (farm.chunk < 1) throw CliError("--chunk: must be at least 1 frame");
  if (!farm.dry_run && !OnPath("sbatch")) {
    throw CliError(
        "sbatch is not on the PATH: farm submits through Slurm (run it where Slurm's "
        "commands are, such as a cluster's login node; --dry-run shows the jobs without it)");
  }
  for (const std::string& path : {render.input, render.output}) {
    if (path.find('\n') != std::string::npos) {
      throw CliError("a file name with a line break cannot go into a job script");
    }
  }
  // sbatch reads its arguments from the job script's own #SBATCH lines too;
  // no value of them may end a line.
  for (const std::string& arg : farm.sbatch_args) {
    if (HasControlCharacter(arg)) {
      throw CliError("--sbatch: '" + CommentText(arg) +
                     "' holds a line break or another control character, which no sbatch "
                     "argument takes");
    }
  }
  FarmPlan plan;
  plan.command = CommandPath();
  if (plan.command.empty()) throw CliError("cannot tell where this pantoglide command is");
  plan.checked = render;
  plan.checked.input = Absolute(render.input);
  plan.checked.output = Absolute(render.output);
  plan.video = IsVideoPath(plan.checked.output);
  plan.checked.resume = !render.force && !plan.video;
  plan.checked.output_folder_made_later = true;
  plan.outline = OutlineRender(plan.checked);
  // A module given is passed on; otherwise only frames that go through the
  // built plug-in need one.
  plan.module = !render.module.empty()        ? Absolute(render.module)
                : plan.outline.through_module ? DefaultModulePath()
                                              : std::string();
  if (!farm.dry_run) {
    CheckSlurmAnswers();
    CheckPartition(farm.partition);
  }

  plan.folder = FarmFolder(plan.checked.output);
  plan.chunks = Chunks{plan.outline.range, farm.chunk};
  const int width = std::max(6, static_cast<int>(std::to_string(plan.outline.range.last).size()));
  // A video's frames go to a lossless sequence first, in the render's depth,
  // in the picture format its row of the format table names.
  plan.frames = plan.video ? plan.folder + "/frames/frame_" +
                                 std::string(static_cast<std::size_t>(width), '#') + "." +
                                 std::string(FormatOf(plan.checked.output).farm_frames)
                           : plan.checked.output;

  const std::optional<FramePattern> pattern = FindFramePattern(plan.frames);
  const std::set<std::int64_t> there =
      render.force || !pattern ? std::set<std::int64_t>{} : FramesOnDisk(*pattern);
  for (std::int64_t t = 0; t < plan.chunks.Count(); ++t) {
    const FrameRange r = plan.chunks.Of(t);
    if (FramesThere(there, r) < r.last - r.first + 1) plan.tasks.push_back(t);
  }
  if (!pattern && !plan.video && !render.force && Exists(plan.checked.output)) plan.tasks.clear();
  return plan;
}

// What every task's `pantoglide render` takes, before its own frames: the
// options given, each as its row of the option table says.
std::vector<std::string> TaskArgs(const FarmPlan& plan, const FarmOptions& farm) {
  std::vector<std::string> args = {plan.checked.input, plan.frames};
  for (const std::string& a : farm.render_args) {
    const RenderOptionSpec* spec = RenderOptionOf(a);
    const FarmUse use = spec != nullptr ? spec->farm : FarmUse::kEachTask;
    switch (use) {
      case FarmUse::kEachTask:
      case FarmUse::kTasksAndEncode:
        args.push_back(a);
        break;
      case FarmUse::kEachTaskAsPath:
        // A file an option names is found by its absolute path on every node.
        args.push_back(spec->name + "=" + Absolute(a.substr(spec->name.size() + 1)));
        break;
      case FarmUse::kPicturesNotVideo:
        // The frames of a video are files of the render's own depth, holding
        // the rendered values as they are: the encode converts their colour.
        if (!plan.video) args.push_back(a);
        break;
      case FarmUse::kFramesOfTask:  // each task's own, set by its script
      case FarmUse::kEncodeOnly:    // the sound joins the frames in the encode
        break;
    }
  }
  if (plan.video) {
    args.push_back(std::string("--output-type=") +
                   SampleTypeName(SampleTypeFor(plan.outline.depth)));
    args.push_back("--keep-values");
  }
  // A task's frames side by side on the cores Slurm gave it, one thread each.
  if (farm.cpus_per_task > 0 && !Given(farm.render_args, "--threads") &&
      !Given(farm.render_args, "--jobs")) {
    args.push_back("--jobs=" +
                   std::to_string(std::min(farm.cpus_per_task, RenderOptionOf("--jobs")->max)));
    args.push_back("--threads=1");
  }
  return args;
}

// The encode: the frames as the tasks rendered them, into the video with
// the render's settings. Nothing moves them, so the render hands each 8-bit
// or float one on as it is read (AtRest) rather than rendering it again.
std::vector<std::string> EncodeArgs(const FarmPlan& plan, const RenderOptions& render,
                                    const FarmOptions& farm) {
  const RenderOutline& outline = plan.outline;
  std::vector<std::string> args = {
      plan.frames, plan.checked.output,
      "--fps=" + std::to_string(outline.rate.num) + "/" + std::to_string(outline.rate.den),
      "--depth=" + std::to_string(static_cast<int>(outline.depth))};
  for (const std::string& a : farm.render_args) {
    const RenderOptionSpec* spec = RenderOptionOf(a);
    if (spec != nullptr && spec->farm == FarmUse::kTasksAndEncode) args.push_back(a);
  }
  // The colour conversion a local render makes, between the same spaces.
  args.push_back("--input-space=" + outline.input_space);
  if (outline.display.empty()) {
    args.push_back("--output-space=" + outline.output_space);
  } else {
    args.push_back("--display=" + outline.display);
    args.push_back("--view=" + outline.view);
  }
  if (!render.ocio_config.empty()) args.push_back("--ocio-config=" + Absolute(render.ocio_config));
  // The sound a local render carries, from the same moment.
  if (!outline.sound.empty()) {
    char start[32];
    std::snprintf(start, sizeof(start), "%.6f", outline.sound_start);
    args.push_back("--sound=" + Absolute(outline.sound));
    args.push_back(std::string("--sound-start=") + start);
  } else if (plan.video) {
    args.push_back("--sound=none");
  }
  if (render.force) args.push_back("--force");
  return args;
}

// The tasks as sbatch --array takes them: "0-3,7".
std::string ArraySpec(const std::vector<std::int64_t>& tasks) {
  std::string array;
  for (std::size_t i = 0; i < tasks.size();) {
    std::size_t j = i;
    while (j + 1 < tasks.size() && tasks[j + 1] == tasks[j] + 1) ++j;
    if (!array.empty()) array += ',';
    array += std::to_string(tasks[i]);
    if (j > i) array += '-' + std::to_string(tasks[j]);
    i = j + 1;
  }
  return array;
}

std::string RenderScript(const FarmPlan& plan, const std::vector<std::string>& task_args,
                         const std::vector<std::string>& array_submit, bool force) {
  const Chunks& chunks = plan.chunks;
  std::ostringstream script;
  script << ScriptHead("Renders the frames of one array task of\n#   " + plan.checked.output +
                           "\n# Submitted as: sbatch " + CommentText(Joined(array_submit)) +
                           "\n# pantoglide farm submits it again for the frames still missing.",
                       plan.command, plan.module)
         << "\n"
         << kFirstLine << chunks.range.first << "\n"
         << kLastLine << chunks.range.last << "\n"
         << kChunkLine << chunks.chunk << "\n"
         << kFramesLine << plan.frames << "\n"
         << kOutputLine << plan.checked.output << "\n"
         << "first=" << chunks.range.first << "\nlast=" << chunks.range.last
         << "\nchunk=" << chunks.chunk
         << "\na=$(( first + SLURM_ARRAY_TASK_ID * chunk ))\nb=$(( a + chunk - 1 ))\n"
            "if (( b > last )); then b=$last; fi\n"
         << "exec " << RunLine(plan.module) << Joined(task_args) << " --frames \"$a-$b\" "
         << (force ? "--force" : "--resume") << "\n";
  return script.str();
}

std::string EncodeScript(const FarmPlan& plan, const std::vector<std::string>& encode_args) {
  std::ostringstream encode;
  encode << ScriptHead("Encodes\n#   " + plan.checked.output +
                           "\n# from the frames the array job rendered, once all its tasks have "
                           "succeeded,\n# then removes them.",
                       plan.command, plan.module)
         << "\n"
         << kFramesLine << plan.frames << "\n"
         << kOutputLine << plan.checked.output << "\n"
         << RunLine(plan.module) << Joined(encode_args) << " || exit $?\nrm -rf -- "
         << SingleQuoted(plan.folder + "/frames") << "\n";
  return encode.str();
}

// Submits the encode once the array job (if any) has succeeded; the array
// job is cancelled when the encode cannot be submitted.
std::string SubmitEncode(const FarmPlan& plan, const std::string& array_job,
                         const std::vector<std::string>& slurm, const std::string& script) {
  std::vector<std::string> submit = {"--job-name=pantoglide-encode",
                                     "--output=" + LogPattern(plan.folder) + "/logs/encode-%j.log"};
  if (!array_job.empty()) {
    // Only once every task has succeeded; if one fails, Slurm drops it.
    submit.push_back("--dependency=afterok:" + array_job);
    submit.push_back("--kill-on-invalid-dep=yes");
  }
  submit.insert(submit.end(), slurm.begin(), slurm.end());
  submit.push_back(script);
  try {
    return Submit(submit);
  } catch (...) {
    if (!array_job.empty()) RunProgram({"scancel", array_job});
    throw;
  }
}

}  // namespace

int RunFarm(const RenderOptions& render, const FarmOptions& farm) {
  const FarmPlan plan = PlanFarm(render, farm);
  const std::string& output = plan.checked.output;
  const std::string render_script = plan.folder + "/render.sh";
  const std::string encode_script = plan.folder + "/encode.sh";
  const std::vector<std::string> slurm = SlurmOptions(farm);
  std::vector<std::string> array_submit = {
      "--job-name=pantoglide", "--array=" + ArraySpec(plan.tasks),
      "--output=" + LogPattern(plan.folder) + "/logs/task-%A_%a.log"};
  array_submit.insert(array_submit.end(), slurm.begin(), slurm.end());
  array_submit.push_back(render_script);
  const std::string script = RenderScript(plan, TaskArgs(plan, farm), array_submit, render.force);
  const std::string encode = EncodeScript(plan, EncodeArgs(plan, render, farm));

  if (plan.tasks.empty() && !plan.video) {
    std::printf("nothing to submit: all %lld frames of %s are there\n",
                static_cast<long long>(plan.chunks.range.last - plan.chunks.range.first + 1),
                output.c_str());
    return kExitOk;
  }
  if (farm.dry_run) {
    std::printf("# %s\n%s", render_script.c_str(), script.c_str());
    if (!plan.tasks.empty()) std::printf("# sbatch --parsable %s\n", Joined(array_submit).c_str());
    if (plan.video) {
      std::printf("\n# %s\n%s", encode_script.c_str(), encode.c_str());
      std::printf("# sbatch --parsable --dependency=afterok:JOB --kill-on-invalid-dep=yes ... %s\n",
                  SingleQuoted(encode_script).c_str());
    }
    return kExitOk;
  }

  // Folders made for a submission Slurm refuses are taken away again.
  const bool output_folder_was_there = Exists(Directory(output));
  const bool folder_was_there = Exists(plan.folder);
  MakeFolder(Directory(output));  // as every node will write into it
  MakeFolder(plan.folder + "/logs");
  if (plan.video) MakeFolder(plan.folder + "/frames");
  WriteScript(render_script, script);
  if (plan.video) WriteScript(encode_script, encode);

  std::string array_job;
  if (!plan.tasks.empty()) {
    try {
      array_job = Submit(array_submit);
    } catch (...) {
      std::error_code ignored;
      if (!folder_was_there) fs::remove_all(plan.folder, ignored);
      if (!output_folder_was_there) fs::remove(Directory(output), ignored);  // when empty
      throw;
    }
    std::printf(
        "submitted job %s: %zu task%s of up to %d frames, for the frames of %lld to %lld "
        "not yet in %s\n",
        array_job.c_str(), plan.tasks.size(), plan.tasks.size() == 1 ? "" : "s", plan.chunks.chunk,
        static_cast<long long>(plan.chunks.range.first),
        static_cast<long long>(plan.chunks.range.last), plan.frames.c_str());
  }
  if (plan.video) {
    const std::string encode_job = SubmitEncode(plan, array_job, slurm, encode_script);
    std::printf("submitted job %s: encodes %s when %s\n", encode_job.c_str(), output.c_str(),
                array_job.empty() ? "it starts" : ("job " + array_job + " has succeeded").c_str());
  }
  std::printf("follow it with: pantoglide farm status %s\n", SingleQuoted(output).c_str());
  return kExitOk;
}

namespace {

// What a job script says it renders.
struct FarmedRender {
  std::string script;
  Chunks chunks;
  std::string frames, output;
};

FarmedRender ReadScript(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw CliError(path + ": no job script of pantoglide farm there");
  FarmedRender farmed;
  farmed.script = path;
  bool first = false, last = false, chunk = false;
  for (std::string line; std::getline(file, line);) {
    auto value = [&](const char* prefix) -> const char* {
      return line.rfind(prefix, 0) == 0 ? line.c_str() + std::string(prefix).size() : nullptr;
    };
    if (const char* v = value(kFirstLine)) first = true, farmed.chunks.range.first = std::atoll(v);
    if (const char* v = value(kLastLine)) last = true, farmed.chunks.range.last = std::atoll(v);
    if (const char* v = value(kChunkLine)) chunk = true, farmed.chunks.chunk = std::atoi(v);
    if (const char* v = value(kFramesLine)) farmed.frames = v;
    if (const char* v = value(kOutputLine)) farmed.output = v;
  }
  if (!first || !last || !chunk || farmed.chunks.chunk < 1 || farmed.frames.empty()) {
    throw CliError(path + ": not a job script of pantoglide farm");
  }
  return farmed;
}

// A field of one `scontrol show job --oneliner` record; a value runs to the
// next " Key=" (a command's path may hold spaces).
std::string Field(const std::string& record, const std::string& key) {
  std::size_t at = record.rfind(key + "=", 0) == 0 ? 0 : record.find(" " + key + "=");
  if (at == std::string::npos) return "";
  at = record.find('=', at) + 1;
  std::size_t end = at;
  for (;;) {
    end = record.find(' ', end);
    if (end == std::string::npos) return record.substr(at);
    const std::size_t equals = record.find('=', end + 1);
    const std::size_t space = record.find(' ', end + 1);
    if (equals != std::string::npos && (space == std::string::npos || equals < space)) {
      const std::string next = record.substr(end + 1, equals - end - 1);
      if (!next.empty() && std::isupper(static_cast<unsigned char>(next[0])) &&
          next.find('/') == std::string::npos) {
        return record.substr(at, end - at);
      }
    }
    ++end;
  }
}

// "3", "0-3", "1,4-6%2": the task numbers of a record.
std::vector<std::int64_t> TaskNumbers(std::string text) {
  text = text.substr(0, text.find('%'));
  std::vector<std::int64_t> numbers;
  std::istringstream parts(text);
  for (std::string part; std::getline(parts, part, ',');) {
    const std::size_t dash = part.find('-');
    if (part.empty() || part.find_first_not_of("0123456789-") != std::string::npos) continue;
    const std::int64_t a = std::atoll(part.c_str());
    const std::int64_t b = dash == std::string::npos ? a : std::atoll(part.c_str() + dash + 1);
    for (std::int64_t n = a; n <= b && numbers.size() < 1000000; ++n) numbers.push_back(n);
  }
  return numbers;
}

struct TaskState {
  std::int64_t job_number = 0;  // the array job, for the newest submission of a task
  std::string job, state, exit_code;
};

}  // namespace

namespace {

// The job script of a farmed render, found by its OUTPUT or by a job's id.
std::string ScriptOf(const std::string& target) {
  const bool by_job =
      !target.empty() && target.find_first_not_of("0123456789") == std::string::npos;
  if (!by_job) return FarmFolder(Absolute(target)) + "/render.sh";
  const ProgramResult job = RunProgram({"scontrol", "show", "job", "--oneliner", target});
  if (job.exit_status != 0 || job.output.empty()) {
    throw CliError("job " + target + ": Slurm does not know it (" + FirstLine(job.errors) +
                   "); give the render's OUTPUT instead");
  }
  const std::string command = Field(job.output.substr(0, job.output.find('\n')), "Command");
  // An encode job's script sits beside the render's.
  return command.substr(0, command.find_last_of('/')) + "/render.sh";
}

// Slurm's own view of a farmed render: every job it still remembers.
struct SlurmView {
  std::map<std::int64_t, TaskState> tasks;  // the newest submission of each task
  std::string encode_state, encode_job;
};
SlurmView AskSlurm(const std::string& script, const std::string& encode_script) {
  const ProgramResult jobs = RunProgram({"scontrol", "show", "job", "--oneliner"});
  if (!jobs.started || jobs.exit_status != 0) {
    throw CliError("scontrol cannot list the jobs: " + FirstLine(jobs.errors));
  }
  SlurmView view;
  std::istringstream records(jobs.output);
  for (std::string record; std::getline(records, record);) {
    const std::string command = Field(record, "Command");
    if (command == encode_script) {
      view.encode_job = Field(record, "JobId");
      view.encode_state = Field(record, "JobState");
      continue;
    }
    if (command != script) continue;
    const std::string array_job = Field(record, "ArrayJobId");
    const std::int64_t job = std::atoll(array_job.c_str());
    for (std::int64_t t : TaskNumbers(Field(record, "ArrayTaskId"))) {
      const auto known = view.tasks.find(t);
      if (known != view.tasks.end() && known->second.job_number > job) continue;
      view.tasks[t] =
          TaskState{job, array_job, Field(record, "JobState"), Field(record, "ExitCode")};
    }
  }
  return view;
}

// The frames of a farmed render by what became of them.
struct FrameCounts {
  std::int64_t done = 0, running = 0, pending = 0, failed = 0, cancelled = 0, missing = 0;
  std::vector<std::string> failures;  // a line for each task that failed or was cancelled
};
FrameCounts CountFrames(const FarmedRender& farmed, const SlurmView& slurm,
                        const std::string& folder, bool encoded) {
  const std::optional<FramePattern> pattern = FindFramePattern(farmed.frames);
  const std::set<std::int64_t> there = pattern ? FramesOnDisk(*pattern) : std::set<std::int64_t>{};
  const Chunks& chunks = farmed.chunks;
  FrameCounts n;
  for (std::int64_t t = 0; t < chunks.Count(); ++t) {
    const FrameRange r = chunks.Of(t);
    const std::int64_t have = encoded ? r.last - r.first + 1 : FramesThere(there, r);
    n.done += have;
    const std::int64_t left = r.last - r.first + 1 - have;
    const auto task = slurm.tasks.find(t);
    if (left == 0) continue;
    const std::string state = task == slurm.tasks.end() ? "" : task->second.state;
    if (state == "RUNNING" || state == "COMPLETING") {
      n.running += left;
    } else if (state == "PENDING" || state == "CONFIGURING" || state == "REQUEUED") {
      n.pending += left;
    } else if (state.empty() || state == "COMPLETED") {
      n.missing += left;
    } else {
      // Cancelled (scancel, a time limit) is not the render failing. A task
      // cancelled before it started has no log.
      (state.rfind("CANCELLED", 0) == 0 ? n.cancelled : n.failed) += left;
      const std::string log =
          folder + "/logs/task-" + task->second.job + "_" + std::to_string(t) + ".log";
      n.failures.push_back("  task " + std::to_string(t) + " of job " + task->second.job + " " +
                           state + " (exit " + task->second.exit_code + ")" +
                           (Exists(log) ? ": " + log : ", no log"));
    }
  }
  return n;
}

}  // namespace

int RunFarmStatus(const std::string& target) {
  if (!OnPath("scontrol")) {
    throw CliError("scontrol is not on the PATH: farm status asks Slurm about the jobs");
  }
  const std::string script = ScriptOf(target);
  const FarmedRender farmed = ReadScript(script);
  const std::string folder = script.substr(0, script.find_last_of('/'));
  const SlurmView slurm = AskSlurm(script, folder + "/encode.sh");
  const bool video = farmed.frames != farmed.output;
  const bool encoded = video && Exists(farmed.output) && !Exists(folder + "/frames");
  const FrameCounts n = CountFrames(farmed, slurm, folder, encoded);

  const Chunks& chunks = farmed.chunks;
  const std::int64_t total = chunks.range.last - chunks.range.first + 1;
  std::printf("%s: %lld frames (%lld to %lld, %d per task)\n", farmed.output.c_str(),
              static_cast<long long>(total), static_cast<long long>(chunks.range.first),
              static_cast<long long>(chunks.range.last), chunks.chunk);
  std::printf(
      "  done %lld, running %lld, pending %lld, failed %lld, cancelled %lld, missing %lld\n",
      static_cast<long long>(n.done), static_cast<long long>(n.running),
      static_cast<long long>(n.pending), static_cast<long long>(n.failed),
      static_cast<long long>(n.cancelled), static_cast<long long>(n.missing));
  for (const std::string& line : n.failures) std::printf("%s\n", line.c_str());
  if (video) {
    if (encoded) {
      std::printf("  encoded: %s\n", farmed.output.c_str());
    } else if (!slurm.encode_job.empty()) {
      std::printf("  encode: job %s %s\n", slurm.encode_job.c_str(), slurm.encode_state.c_str());
    } else {
      std::printf("  encode: not submitted, or no longer known to Slurm\n");
    }
  }
  if (n.failed > 0 || n.cancelled > 0 || n.missing > 0) {
    std::printf("  submit the same render again to render the missing frames\n");
  }
  return kExitOk;
}

}  // namespace cli

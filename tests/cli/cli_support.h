// What the command-line tests share: running the command, a test folder of
// its own per test, and reading and writing pictures with OpenImageIO.
#pragma once

#include <OpenImageIO/imageio.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace cli_support {

namespace fs = std::filesystem;

struct CommandResult {
  int status = -1;
  std::string output;  // stdout and stderr together
};

inline CommandResult Pantoglide(const std::string& args) {
  const std::string command = std::string(ZQ_PANTOGLIDE) + " " + args + " 2>&1";
  CommandResult run;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) run.output += buffer;
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// What a shell command prints, stdout and stderr together.
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("pantoglide-cli-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

template <typename T>
void WriteRgba(const std::string& path, int width, int height, const std::vector<T>& rgba,
               OIIO::TypeDesc type, int channels = 4) {
  OIIO::ImageSpec spec(width, height, channels, type);
  if (channels == 4) spec.alpha_channel = 3;
  spec.attribute("oiio:UnassociatedAlpha", 1);
  auto out = OIIO::ImageOutput::create(path);
  ASSERT_TRUE(out && out->open(path, spec) && out->write_image(type, rgba.data()) && out->close())
      << path;
}

template <typename T>
std::vector<T> ReadRgba(const std::string& path, OIIO::TypeDesc type, int* width = nullptr,
                        int* height = nullptr) {
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  auto in = OIIO::ImageInput::open(path, &config);
  EXPECT_TRUE(in) << path;
  if (!in) return {};
  const OIIO::ImageSpec& spec = in->spec();
  if (width) *width = spec.width;
  if (height) *height = spec.height;
  std::vector<T> pixels(static_cast<std::size_t>(spec.width) * spec.height * spec.nchannels);
  EXPECT_TRUE(in->read_image(0, 0, 0, spec.nchannels, type, pixels.data()));
  return pixels;
}

inline std::vector<std::uint8_t> Picture8(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const std::size_t p = i / 4;
    rgba[i] = static_cast<std::uint8_t>(p * 7);
    rgba[i + 1] = static_cast<std::uint8_t>(p * 13 + 5);
    rgba[i + 2] = static_cast<std::uint8_t>(255 - p * 3);
    rgba[i + 3] = static_cast<std::uint8_t>(p % 3 == 0 ? 0 : p % 3 == 1 ? 128 : 255);
  }
  return rgba;
}

inline std::vector<char> FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The command started in a process group of its own, as a shell starts a
// job, with its output in a file.
struct Job {
  pid_t pid = 0;
  std::string log;

  Job(const std::vector<std::string>& args, const std::string& log_path) : log(log_path) {
    std::vector<char*> argv = {const_cast<char*>(ZQ_PANTOGLIDE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    EXPECT_EQ(posix_spawn(&pid, ZQ_PANTOGLIDE, &actions, &attributes, argv.data(), environ), 0);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  // Whether the command catches Ctrl-C yet: before that, SIGINT would end
  // it the default way, as it would any program that is still starting.
  bool CatchesInterrupts() const {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigCgt:", 0) == 0) {
        return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1) & 1) != 0;
      }
    }
    return false;
  }
  // Ctrl-C at a terminal: SIGINT to every process of the foreground group.
  void Interrupt() const { ::kill(-pid, SIGINT); }
  // A signal to the command alone (kill PID), as a farm's scheduler sends.
  void Signal(int signal) const { ::kill(pid, signal); }
  // The exit status, or -1 when a signal ended the command.
  int Wait() const {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Shell() const {
    const std::vector<char> bytes = FileBytes(log);
    return std::string(bytes.begin(), bytes.end());
  }
};

inline bool WaitFor(const std::function<bool()>& ready) {
  for (int waited = 0; waited < 1200; ++waited) {  // at most a minute, on a slow machine
    if (ready()) return true;
    ::usleep(50000);
  }
  return false;
}

inline std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// How many unfinished outputs (hidden .NAME.partial-… temporaries) the folder holds.
inline int Partials(const fs::path& dir) {
  int partials = 0;
  for (const std::string& name : Names(dir)) partials += name.find(".partial") != std::string::npos;
  return partials;
}
inline bool AnyPartial(const fs::path& dir) { return Partials(dir) > 0; }

// A configuration with a display of two views and none of the built-in
// names: "Plain" is the sRGB curve, "Square Root" the square root.
inline constexpr const char* kDisplayConfig = R"(ocio_profile_version: 2
roles:
  scene_linear: Scene Light
  color_picking: Screen Codes
  default: Scene Light
displays:
  Screen:
    - !<View> {name: Plain, colorspace: Screen Codes}
    - !<View> {name: Square Root, colorspace: Root Codes}
active_displays: [Screen]
active_views: [Plain, Square Root]
colorspaces:
  - !<ColorSpace>
    name: Scene Light
    family: linear
    isdata: false
  - !<ColorSpace>
    name: Screen Codes
    isdata: false
    from_reference: !<ExponentWithLinearTransform> {gamma: 2.4, offset: 0.055, direction: inverse}
  - !<ColorSpace>
    name: Root Codes
    isdata: false
    from_reference: !<ExponentTransform> {value: 2, direction: inverse}
)";

}  // namespace cli_support

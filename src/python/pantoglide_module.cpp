// The effect as a Python module: pantoglide.render takes a numpy RGBA image
// and returns the frame the effect makes of it, the same bytes the plug-in
// and `pantoglide render` give. The checks here turn bad arguments into
// ValueError and TypeError; the pixels are the core's.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "pantoglide/effect_settings.h"
#include "pantoglide/fraction.h"
#include "pantoglide/image_view.h"
#include "pantoglide/instruction_set.h"
#include "pantoglide/key_syntax.h"
#include "pantoglide/move_tracks.h"
#include "pantoglide/pixel.h"
#include "pantoglide/render_request.h"
#include "pantoglide/shutter.h"
#include "pantoglide/tiling_mode.h"

using namespace pantoglide;

namespace py = pybind11;

namespace {

// The values a render takes once the arguments have been checked.
struct Settings {
  FrameMove move;     // the frame's time
  MoveTracks tracks;  // the controls, constant or keyed
  bool blur = false;
  motion_blur::Shutter shutter;
  Fraction rate{kDefaultFramesPerSecond, 1};
  int threads = 0;
};

std::string Shown(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// The name of an argument's Python type, for messages that never show the
// value itself (an array's repr can be megabytes).
std::string TypeName(const py::handle& value) {
  return py::str(py::type::of(value).attr("__name__")).cast<std::string>();
}

// A real number from any Python number (int, float, numpy scalars).
double Number(const char* name, const py::handle& value) {
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
      !PyNumber_Check(value.ptr())) {
    throw py::type_error(std::string(name) + " must be a number, not " + TypeName(value));
  }
  const double number = PyFloat_AsDouble(value.ptr());
  if (number == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    throw py::type_error(std::string(name) + " must be a real number, not " + TypeName(value));
  }
  return number;
}

double Finite(const char* name, double value) {
  if (!std::isfinite(value)) {
    throw py::value_error(std::string(name) + " must be a finite number, not " + Shown(value));
  }
  return value;
}

// A value of one of the effect's settings, checked as every front end
// checks it.
double Checked(Setting setting, double value) {
  const std::string problem = SettingProblem(setting, value);
  if (!problem.empty()) {
    throw py::value_error(std::string(SettingSpecOf(setting).key) + " " + problem);
  }
  return value;
}

double SettingNumber(Setting setting, const py::handle& value) {
  const char* name = SettingSpecOf(setting).key;
  return Checked(setting, Finite(name, Number(name, value)));
}

// A whole number from any Python integer (a float with a fraction is not one).
int WholeIn(const char* name, const py::handle& value, int low, int high) {
  if (py::isinstance<py::float_>(value)) {
    const double number = value.cast<double>();
    if (number != std::floor(number)) {
      throw py::value_error(std::string(name) + " must be a whole number, not " + Shown(number));
    }
  } else if (!PyIndex_Check(value.ptr())) {
    throw py::type_error(std::string(name) + " must be a whole number, not " + TypeName(value));
  }
  const double number = Number(name, value);
  if (!(number >= low && number <= high)) {
    throw py::value_error(std::string(name) + " " + Shown(number) + " is outside " +
                          std::to_string(low) + " to " + std::to_string(high));
  }
  return static_cast<int>(number);
}

// A whole-numbered setting (the shutter's) from any Python integer.
int WholeSetting(Setting setting, const py::handle& value) {
  const char* name = SettingSpecOf(setting).key;
  if (py::isinstance<py::float_>(value)) {
    return static_cast<int>(Checked(setting, Finite(name, value.cast<double>())));
  }
  if (!PyIndex_Check(value.ptr())) {
    throw py::type_error(std::string(name) + " must be a whole number, not " + TypeName(value));
  }
  return static_cast<int>(Checked(setting, Number(name, value)));
}

// A yes or no: True or False (Python's, or numpy's), never any object
// Python would call true ("False" is a string, and true).
bool Flag(const char* name, const py::handle& value) {
  if (py::isinstance<py::bool_>(value) || TypeName(value) == "bool_" || TypeName(value) == "bool") {
    return py::bool_(py::reinterpret_borrow<py::object>(value));
  }
  throw py::type_error(std::string(name) + " must be True or False, not " + TypeName(value));
}

// A control as a number (Tiling: a name, in any case), or as keys in the
// command's own syntax ("0@0,240@2s:ease"), read and checked as the command
// reads them; times in frames count at `rate`.
Track ControlTrack(Setting setting, const py::handle& value, const Fraction& rate) {
  const char* name = SettingSpecOf(setting).key;
  const bool choice = setting == Setting::kTiling;
  if (!py::isinstance<py::str>(value)) {
    if (choice) {
      throw py::type_error(
          "tiling must be a name such as 'repeat', or keys such as "
          "'off@0,repeat@1s', not " +
          TypeName(value));
    }
    if (!PyNumber_Check(value.ptr())) {
      throw py::type_error(std::string(name) +
                           " must be a number, or keys such as '0@0,240@2s', not " +
                           TypeName(value));
    }
    return Track(SettingNumber(setting, value));
  }
  const std::string text = value.cast<std::string>();
  if (choice && text.find_first_of("@,") == std::string::npos) {
    if (const std::optional<TilingMode> mode = TilingModeNamed(text)) return Track(*mode);
    throw py::value_error("tiling '" + text + "' is not " + TilingNamesText());
  }
  Track track;
  const std::string problem = ParseTrackText(setting, text, rate.value, rate.scale, &track);
  if (!problem.empty()) throw py::value_error(std::string(name) + ": " + problem);
  return track;
}

template <typename Sample>
constexpr SampleDepth kDepthOf = sizeof(Sample) == 1   ? SampleDepth::k8
                                 : sizeof(Sample) == 2 ? SampleDepth::k16
                                                       : SampleDepth::kFloat;

// The layer in the effect's layout that 8- and 16-bit renders convert
// into, kept from call to call: a loop over frames then faults in no new
// memory for it (new pages cost a 4K 16-bit frame about a tenth of its
// time). Only touched with the interpreter held, which orders the calls; a
// render that finds it taken (another thread's render is under way, or a
// fork happened during one) takes a new array instead. Layers larger than
// kMostBytes are not kept.
class KeptLayer {
 public:
  static constexpr std::size_t kMostBytes = std::size_t{256} << 20;

  // Memory for `bytes`, or null where the caller is to take its own.
  void* Take(std::size_t bytes) {
    if (taken_ || bytes > kMostBytes) return nullptr;
    if (bytes > bytes_) {
      memory_.reset();
      bytes_ = 0;
      // Whole huge pages, asked for as numpy asks for its large arrays.
      const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      memory_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, rounded)));
      if (memory_ == nullptr) return nullptr;
#if defined(MADV_HUGEPAGE)
      madvise(memory_.get(), rounded, MADV_HUGEPAGE);
#endif
      bytes_ = rounded;
    }
    taken_ = true;
    return memory_.get();
  }
  void Give() { taken_ = false; }

 private:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t[], Free> memory_;
  std::size_t bytes_ = 0;
  bool taken_ = false;
};

KeptLayer& TheKeptLayer() {
  static KeptLayer kept;
  return kept;
}

// Gives the kept layer back when the render is over, however it ends.
struct KeptLayerLoan {
  void* memory;
  ~KeptLayerLoan() {
    if (memory != nullptr) TheKeptLayer().Give();
  }
};

// Renders without the GIL. A render long enough for Ctrl-C to be pressed
// during it runs on a thread of its own while this one, Python's, looks for
// the signal every tenth of a second: Python handles signals only between
// its own steps, and KeyboardInterrupt would wait for the whole render.
// Shorter ones (a 4K frame unblurred) render here, without a thread's cost.
RenderOutcome RenderAnsweringCtrlC(RenderRequest& request, std::int64_t work) {
  constexpr std::int64_t kWorthWatching = std::int64_t{1} << 24;  // pixels x samples
  if (work < kWorthWatching) {
    py::gil_scoped_release unlocked;
    return RenderFrame(request);
  }
  std::atomic<bool> stop{false};
  request.stop = &stop;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  RenderOutcome outcome = RenderOutcome::kStopped;
  std::thread renderer;
  {
    py::gil_scoped_release unlocked;
    try {
      renderer = std::thread([&] {
        const RenderOutcome rendered = RenderFrame(request);
        const std::lock_guard<std::mutex> lock(mutex);
        outcome = rendered;
        done = true;
        finished.notify_one();
      });
    } catch (const std::system_error&) {
      request.stop = nullptr;  // no thread to spare: rendered here, to its end
      return RenderFrame(request);
    }
  }
  for (;;) {
    bool ended = false;
    {
      py::gil_scoped_release unlocked;
      std::unique_lock<std::mutex> lock(mutex);
      ended = finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
    }
    if (ended) break;
    if (PyErr_CheckSignals() != 0) {
      stop.store(true);
      {
        py::gil_scoped_release unlocked;
        renderer.join();
      }
      throw py::error_already_set();
    }
  }
  {
    py::gil_scoped_release unlocked;
    renderer.join();
  }
  return outcome;
}

// The frame of an RGBA image, into `out` or a new array: numpy's layout
// (RGBA, 16-bit samples from 0 to 65535) is handed to the core as it is.
template <typename Sample>
py::array RenderAs(py::array image, const Settings& settings, const py::object& out) {
  const auto height = static_cast<std::int32_t>(image.shape(0));
  const auto width = static_cast<std::int32_t>(image.shape(1));
  const auto shape = std::vector<py::ssize_t>{height, width, 4};
  if ((image.flags() & py::array::c_style) == 0) {
    image = py::reinterpret_steal<py::array>(
        py::module_::import("numpy").attr("ascontiguousarray")(image).release());
  }
  // The caller's array (checked by Render), or a new one.
  py::array_t<Sample> result =
      out.is_none() ? py::array_t<Sample>(shape) : py::reinterpret_borrow<py::array_t<Sample>>(out);
  // The layer in the effect's layout, which 8 and 16 bits need (float
  // renders in RGBA order as it is): the kept one, or else numpy's own,
  // which asks the kernel for huge pages for large arrays (a 4K frame
  // faults them in many times faster than small pages).
  constexpr bool kFloat = std::is_same_v<Sample, float>;
  const std::size_t layer_bytes =
      kFloat ? 0 : static_cast<std::size_t>(width) * height * 4 * sizeof(Sample);
  const KeptLayerLoan kept{kFloat ? nullptr : TheKeptLayer().Take(layer_bytes)};
  py::array_t<Sample> layer(kFloat || kept.memory != nullptr ? std::vector<py::ssize_t>{0, 0, 4}
                                                             : shape);
  void* const layer_data = kept.memory != nullptr ? kept.memory : layer.mutable_data();

  RenderRequest request;
  request.move = settings.move;
  request.tracks = &settings.tracks;
  if (settings.blur) {
    request.blur = BlurRequest{settings.shutter, settings.rate.value, settings.rate.scale};
  }
  request.layout = PixelLayout{kDepthOf<Sample>, ChannelOrder::kRgba, Range16::kFull};
  const std::int64_t rowbytes = static_cast<std::int64_t>(width) * 4 * sizeof(Sample);
  request.source = ImageView{const_cast<void*>(image.data()), rowbytes, width, height};
  request.output = ImageView{result.mutable_data(), rowbytes, width, height};
  request.threads = settings.threads;
  request.layer_memory = [&](std::size_t bytes) {
    return bytes <= layer_bytes ? layer_data : nullptr;
  };
  const std::int64_t work =
      static_cast<std::int64_t>(width) * height * (settings.blur ? settings.shutter.samples : 1);
  if (RenderAnsweringCtrlC(request, work) != RenderOutcome::kRendered) throw std::bad_alloc();
  return result;
}

// numpy's name of a dtype's kind and size in this machine's byte order:
// '>u2' becomes 'uint16'. Empty for types the effect does not take.
const char* NativeSampleType(const py::dtype& dtype) {
  const char kind = dtype.kind();
  const auto size = dtype.itemsize();
  if (kind == 'u' && size == 1) return "uint8";
  if (kind == 'u' && size == 2) return "uint16";
  if (kind == 'f' && size == 4) return "float32";
  return "";
}

// `out`, when given, receives the frame: numpy's and OpenCV's convention,
// so that a loop over frames touches no new pages. It must be what render
// would return (the image's shape, its sample type in this machine's byte
// order, in one C-ordered piece, writable) and must not overlap the image.
void CheckOut(const py::object& out, const py::array& image, const std::string& sample_type) {
  if (out.is_none()) return;
  if (!py::isinstance<py::array>(out)) {
    throw py::type_error("out must be a numpy array, not " + TypeName(out));
  }
  const auto array = py::reinterpret_borrow<py::array>(out);
  const bool same_shape = array.ndim() == 3 && array.shape(0) == image.shape(0) &&
                          array.shape(1) == image.shape(1) && array.shape(2) == 4;
  if (!same_shape || NativeSampleType(array.dtype()) != sample_type ||
      !array.dtype().attr("isnative").cast<bool>()) {
    throw py::value_error("out must be an array of the image's shape and of dtype " + sample_type);
  }
  if ((array.flags() & py::array::c_style) == 0 || !array.writeable()) {
    throw py::value_error("out must be writable and C-ordered (numpy.empty_like(image) is)");
  }
  // Any overlap of the two buffers, views of one another included.
  const py::object shares = py::module_::import("numpy").attr("may_share_memory")(out, image);
  if (shares.cast<bool>()) {
    throw py::value_error("out must not share memory with image");
  }
}

py::array Render(const py::object& image_object, const py::object& distance,
                 const py::object& direction, const py::object& speed, const py::object& tiling,
                 const py::object& time, const py::object& motion_blur,
                 const py::object& shutter_angle, const py::object& shutter_phase,
                 const py::object& samples, const py::object& fps, const py::object& threads,
                 const py::object& out) {
  if (!py::isinstance<py::array>(image_object)) {
    throw py::type_error("image must be a numpy array, not " + TypeName(image_object));
  }
  auto image = py::reinterpret_borrow<py::array>(image_object);
  const std::string sample_type = NativeSampleType(image.dtype());
  if (sample_type.empty()) {
    throw py::type_error("image must be of dtype uint8, uint16 or float32, not " +
                         py::str(image.dtype().attr("name")).cast<std::string>());
  }
  if (image.ndim() != 3 || image.shape(2) != 4) {
    std::string shape;
    for (py::ssize_t i = 0; i < image.ndim(); ++i) {
      shape += (i > 0 ? ", " : "") + std::to_string(image.shape(i));
    }
    if (image.ndim() == 1) shape += ",";
    throw py::value_error("image must have the shape (height, width, 4) of an RGBA picture, not (" +
                          shape + ")");
  }
  if (image.shape(0) < 1 || image.shape(1) < 1 || image.shape(0) > kLargestSide ||
      image.shape(1) > kLargestSide) {
    throw py::value_error("image must be 1 to " + std::to_string(kLargestSide) +
                          " pixels on each side, not " + std::to_string(image.shape(1)) + " x " +
                          std::to_string(image.shape(0)));
  }

  Settings settings;
  const double rate = Finite("fps", Number("fps", fps));
  if (!(rate > 0.0) || !FractionOf(rate, &settings.rate) || settings.rate.value <= 0) {
    throw py::value_error("fps must be a positive number of frames per second, not " + Shown(rate));
  }
  settings.tracks.distance = ControlTrack(Setting::kDistance, distance, settings.rate);
  settings.tracks.direction_degrees = ControlTrack(Setting::kDirection, direction, settings.rate);
  settings.tracks.speed = ControlTrack(Setting::kSpeed, speed, settings.rate);
  settings.tracks.tiling = ControlTrack(Setting::kTiling, tiling, settings.rate);
  const double seconds = Finite("time", Number("time", time));
  Fraction at{};
  if (!FractionOf(seconds, &at)) {
    throw py::value_error("time " + Shown(seconds) +
                          " is beyond the ±2147483647 seconds the effect holds");
  }
  settings.move.time_value = at.value;
  settings.move.time_scale = at.scale;
  settings.shutter.angle = WholeSetting(Setting::kShutterAngle, shutter_angle);
  settings.shutter.phase = WholeSetting(Setting::kShutterPhase, shutter_phase);
  settings.shutter.samples = WholeSetting(Setting::kSamples, samples);
  settings.threads = WholeIn("threads", threads, 0, std::numeric_limits<int>::max());
  settings.blur = Flag("motion_blur", motion_blur);

  // Samples in another byte order ('>u2' from a big-endian file) are read
  // into this machine's order first; the result is in this machine's order.
  if (!image.dtype().attr("isnative").cast<bool>()) {
    image = py::reinterpret_steal<py::array>(image.attr("astype")(sample_type).release());
  }
  CheckOut(out, image, sample_type);
  if (sample_type == "uint8") return RenderAs<std::uint8_t>(image, settings, out);
  if (sample_type == "uint16") return RenderAs<std::uint16_t>(image, settings, out);
  return RenderAs<float>(image, settings, out);
}

// The defaults are the plug-in's own, so a command line moved into Python
// renders the same frame.
double DefaultOf(Setting setting) { return SettingSpecOf(setting).default_value; }

struct Defaults {
  double distance = DefaultOf(Setting::kDistance);
  double direction = DefaultOf(Setting::kDirection);
  double speed = DefaultOf(Setting::kSpeed);
  const char* tiling =
      TilingModeInfoOf(static_cast<std::int32_t>(DefaultOf(Setting::kTiling))).name;
  double time = 0.0;
  bool motion_blur = false;
  motion_blur::Shutter shutter = motion_blur::kDefaultShutter;
  double fps = kDefaultFramesPerSecond;
  int threads = 0;
};

// render's keywords in its signature's order, each with its default: the
// signature its documentation shows, the names it takes and the values of
// those left out all come from here.
std::vector<std::pair<const char*, py::object>> Keywords() {
  const Defaults d;
  return {{"distance", py::cast(d.distance)},
          {"direction", py::cast(d.direction)},
          {"speed", py::cast(d.speed)},
          {"tiling", py::cast(d.tiling)},
          {"time", py::cast(d.time)},
          {"motion_blur", py::cast(d.motion_blur)},
          {"shutter_angle", py::cast(d.shutter.angle)},
          {"shutter_phase", py::cast(d.shutter.phase)},
          {"samples", py::cast(d.shutter.samples)},
          {"fps", py::cast(d.fps)},
          {"threads", py::cast(d.threads)},
          {"out", py::none()}};
}

// A setting's lines in render's documentation, from the settings table,
// wrapped as the rest of it is.
std::string SettingDoc(Setting setting) {
  const SettingSpec& spec = SettingSpecOf(setting);
  std::string text = spec.help;
  text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  text += "; " + RangeAndDefaultText(setting);
  if (spec.kind == SettingKind::kChoice) text += ", in any case (pantoglide.tiling_modes)";
  std::istringstream words(std::string(spec.key) + ": " + text + ".");
  std::string doc = "   ";
  std::size_t line = doc.size();
  for (std::string word; words >> word;) {
    if (line + 1 + word.size() > 76) {
      doc += "\n       ";
      line = 7;
    }
    doc += " " + word;
    line += 1 + word.size();
  }
  return doc + "\n";
}

// render's documentation (built with the interpreter held). Its first line is the signature in the
// form Python's inspect module reads from a built-in function's documentation.
std::string RenderDoc() {
  std::ostringstream doc;
  doc << "render(image, /, *";
  for (const auto& [name, fallback] : Keywords()) {
    doc << ", " << name << "=" << std::string(py::str(py::repr(fallback)));
  }
  doc << ")\n--\n\n";
  doc << R"(Moves an image as the Pantoglide effect does and returns the new frame.

The image moves by `distance` pixels along `direction` (degrees clockwise
from up), plus `speed` pixels a second times `time`, with alpha-weighted
bilinear resampling; `tiling` fills what the move uncovers. The defaults
are the plug-in's and `pantoglide render`'s.

Args:
    image: a numpy array of shape (height, width, 4): RGBA, straight
        (unpremultiplied) alpha, of dtype uint8, uint16 (0..65535) or
        float32 (0..1, values beyond kept), in either byte order.
)";
  for (Setting setting :
       {Setting::kDistance, Setting::kDirection, Setting::kSpeed, Setting::kTiling}) {
    doc << SettingDoc(setting);
  }
  doc << R"(    Each of the four also takes keys over time, in `pantoglide render`'s
        syntax: 'VALUE@TIME[:linear|hold|ease],...', TIME in seconds ('2'
        or '2s') or in frames at fps ('48f'); distance='0@0:ease,240@2s'
        eases from 0 to 240 pixels over two seconds. Blurred frames take
        each sample's values from the keys.
    time: the frame's time in seconds.
    motion_blur: average the effect over the shutter, as the host does.
)";
  for (Setting setting : {Setting::kShutterAngle, Setting::kShutterPhase, Setting::kSamples}) {
    doc << SettingDoc(setting);
  }
  doc << R"(    fps: frames per second, for the shutter's length.
    threads: threads to render on; 0 takes one per processor.
    out: an array to render into instead of a new one (as numpy's and
        OpenCV's `out`/`dst`): of the image's shape and dtype, C-ordered,
        writable, not sharing memory with the image. A loop over frames
        that reuses it touches no new memory (the module keeps its working
        copy of an 8- or 16-bit image, up to 256 MiB, between calls).

Returns:
    `out`, or a new array of the image's shape and dtype, in this machine's
    byte order. The bytes are those the plug-in and `pantoglide render` give
    for the same frame.

Raises:
    TypeError: the image is not a numpy array of a supported dtype, an
        argument is not a number (a name, for tiling) or keys, motion_blur is
        not True or False, or an argument is not render's (or not by name).
    ValueError: a wrong shape, a value out of range or not finite, an
        unknown tiling name, keys the syntax does not read.
)";
  return doc.str();
}

// The keywords render takes after the image, in the order its signature
// lists them.
// Letters to change to turn one name into another (insertions, deletions,
// substitutions), for the closest keyword to a misspelt one.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// render as Python calls it: the image by position, the rest by name, each
// name checked, so that a wrong one is one line naming it rather than
// every signature pybind11 knows.
py::array RenderCall(const py::args& args, const py::kwargs& kwargs) {
  // The image by name too, as earlier versions took it.
  const bool image_by_name = args.empty() && kwargs.contains("image");
  if (args.size() != 1 && !image_by_name) {
    throw py::type_error(args.empty()
                             ? "render() needs the image"
                             : "render() takes the image alone by position; give the rest by "
                               "name, as render(image, distance=10.5)");
  }
  const std::vector<std::pair<const char*, py::object>> keywords = Keywords();
  std::vector<py::object> values;
  for (const auto& keyword : keywords) values.push_back(keyword.second);
  for (const auto& [key, value] : kwargs) {
    const std::string name = py::str(key).cast<std::string>();
    if (name == "image" && image_by_name) continue;
    const auto known = std::find_if(keywords.begin(), keywords.end(),
                                    [&](const auto& keyword) { return name == keyword.first; });
    if (known == keywords.end()) {
      const auto closest =
          std::min_element(keywords.begin(), keywords.end(), [&](const auto& a, const auto& b) {
            return EditDistance(name, a.first) < EditDistance(name, b.first);
          });
      std::string text = "render() has no argument '" + name + "'";
      if (EditDistance(name, closest->first) <= 2) {
        text += std::string("; did you mean '") + closest->first + "'?";
      }
      throw py::type_error(text);
    }
    values[static_cast<std::size_t>(known - keywords.begin())] =
        py::reinterpret_borrow<py::object>(value);
  }
  const py::object image =
      image_by_name ? py::object(kwargs["image"]) : py::reinterpret_borrow<py::object>(args[0]);
  return Render(image, values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                values[7], values[8], values[9], values[10], values[11]);
}

}  // namespace

PYBIND11_MODULE(pantoglide, module) {
  // An instruction set the processor lacks would not be run: refuse to
  // load rather than measure or test another one.
  if (const std::string problem = pantoglide::InstructionSetProblem(); !problem.empty()) {
    throw std::runtime_error(problem);
  }
  module.attr("instruction_set") = InstructionSetName(InstructionSetInUse());
  module.doc() = "The Pantoglide effect on numpy images: pantoglide.render(image, ...).";
  module.attr("__version__") = ZQ_EFFECT_VERSION;
  py::list names;
  for (const TilingModeInfo& info : kTilingModes) names.append(info.name);
  module.attr("tiling_modes") = py::tuple(names);
  // render's documentation carries its own signature (see RenderDoc).
  py::options options;
  options.disable_function_signatures();
  const std::string doc = RenderDoc();
  module.def("render", &RenderCall, doc.c_str());
}

// The preview's server: one page, its outline, frames and "Copy as" lines,
// on 127.0.0.1 alone, each request carrying the secret token of the
// address printed at the start (as notebook servers do), so that no other
// user of the machine sees the footage. It reads no path but the input
// the command line gave.
#include "preview/preview_command.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "cli_error.h"
#include "core_names.h"
#include "preview/copy_as.h"
#include "preview/preview_frames.h"
#include "preview/preview_page.h"
#include "preview/preview_settings.h"

namespace cli {

namespace {

using nlohmann::json;

// 128 bits from the system's random source, as hex.
std::string NewToken() {
  std::random_device random;
  std::string token;
  constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 4; ++i) {
    // Each draw supplies 32 bits and becomes eight hex digits, so four draws make a token of 32
    // characters.
    const std::uint32_t word = random();
    // The lowest four bits come first, so the word 0x12 is written as 21000000.
    for (int nibble = 0; nibble < 8; ++nibble) token += kHex[(word >> (4 * nibble)) & 15];
  }
  return token;
}

// Compares in the same time whatever the first difference.
bool SameToken(const std::string& given, const std::string& token) {
  // Also keeps given[i] in the loop below within the string.
  if (given.size() != token.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    // Gathers the differing bits of every position instead of leaving at the first mismatch; one
    // wrong character is enough to make the result non-zero.
    differ |= static_cast<unsigned char>(given[i] ^ token[i]);
  }
  return differ == 0;
}

const char* KindName(SettingKind kind) {
  switch (kind) {
    case SettingKind::kNumber:
      return "number";
    case SettingKind::kAngle:
      return "angle";
    case SettingKind::kChoice:
      return "choice";
    case SettingKind::kWhole:
      return "whole";
  }
  // Reached only by a value that none of the cases names.
  return "number";
}

// The settings table as the page builds its controls from it.
json SettingsJson() {
  json settings = json::array();
  for (const SettingSpec& spec : pantoglide::kSettings) {
    json row = {{"key", spec.key},
                {"name", spec.name},
                {"kind", KindName(spec.kind)},
                {"unit", spec.unit},
                {"min", spec.min},
                {"max", spec.max},
                {"slider_min", spec.slider_min},
                {"slider_max", spec.slider_max},
                {"default", DefaultText(spec.setting)},
                {"help", spec.help}};
    // Every choice setting gets the tiling modes as its choices, so a second setting of this kind
    // would need a list of its own. The first push_back turns the absent "choices" entry into an
    // array.
    if (spec.kind == SettingKind::kChoice) {
      for (const TilingModeInfo& mode : kTilingModes) {
        row["choices"].push_back({{"name", mode.name}, {"label", mode.label}});
      }
    }
    settings.push_back(std::move(row));
  }
  return settings;
}

json OutlineJson(const PreviewFrames& frames) {
  const PreviewOutline& outline = frames.outline();
  const PreviewSettings start = StartingSettings(frames.base());
  json views = json::array();
  for (const ColourSpaces::DisplayViews& shown : outline.views) {
    views.push_back({{"display", shown.display}, {"views", shown.views}});
  }
  // The rate goes out as two integers, so that one like 30000/1001 reaches the page unrounded. The
  // starting frame is clamped because the base options may name one outside the range the slider
  // spans; std::clamp needs first to be no greater than last.
  return {{"input", frames.base().input},
          {"width", outline.width},
          {"height", outline.height},
          {"depth", static_cast<int>(outline.depth)},
          {"footage", outline.footage},
          {"first", outline.first},
          {"last", outline.last},
          {"fps_num", outline.rate.num},
          {"fps_den", outline.rate.den},
          {"origin", outline.origin},
          {"settings", SettingsJson()},
          {"start",
           {{"controls", start.controls},
            {"frame", std::clamp(start.frame, outline.first, outline.last)},
            {"motion_blur", start.motion_blur},
            {"loop", frames.base().loop.has_value()}}},
          {"display", outline.display},
          {"view", outline.view},
          {"displays", views},
          {"notes", outline.notes}};
}

// Lines said on the terminal once each, not once a request.
class Said {
 public:
  void Line(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the latest line is remembered, so A, A, B, A is printed as A, B, A. The lock is held
    // through the print because requests are handled on several threads.
    if (line == last_) return;
    last_ = line;
    std::fprintf(Messages(), "pantoglide: preview: %s\n", line.c_str());
  }

 private:
  std::mutex mutex_;
  std::string last_;
};

// The reason travels as JSON under "error", with the status beside it, so every refusal has the
// same shape.
void Refuse(httplib::Response& res, int status, const std::string& line) {
  res.status = status;
  res.set_content(json{{"error", line}}.dump(), "application/json");
}

// The page is this server's alone: it loads nothing from elsewhere and
// sends the token to no other site.
void SetPageHeaders(httplib::Response& res) {
  // Everything is forbidden first, then the few kinds of content needed are let back in.
  // 'unsafe-inline' is what lets the styles and scripts written inside the page itself run.
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; img-src 'self' blob:; connect-src 'self' blob:; "
                 "style-src 'unsafe-inline'; script-src 'unsafe-inline'");
  // The page's address has the token in its query, which a Referer header could otherwise carry
  // along.
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "no-store");
}

// Only registers the handlers; listening starts later, in RunPreview. They hold frames, token and
// said by reference, so all three must outlive the last request.
void Serve(httplib::Server& server, PreviewFrames& frames, const std::string& token, Said& said) {
  // Runs before any route is looked up, so the method and token checks cover each path, including
  // those that do not exist. Handled ends the request with the refusal already in the response.
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    SetPageHeaders(res);
    // HEAD is turned away as well, not only methods that carry a body.
    if (req.method != "GET") {
      Refuse(res, 405, "the preview answers GET alone");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A request without the parameter yields an empty string, which fails on its length and gets
    // the same 403 as a wrong token.
    if (!SameToken(req.get_param_value("token"), token)) {
      Refuse(res, 403, "this preview needs the address with its token, as the command printed it");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(PreviewPage(), "text/html; charset=utf-8");
  });
  server.Get("/outline", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(OutlineJson(frames).dump(), "application/json");
  });
  server.Get("/frame.png", [&](const httplib::Request& req, httplib::Response& res) {
    try {
      const auto started = std::chrono::steady_clock::now();
      const PreviewSettings settings = ParsePreviewQuery(req.params);
      // Blocks this request's thread until the frame is ready. The shared pointer is captured by
      // the content provider below, so the bytes stay alive while they are sent even if the cache
      // drops the frame meanwhile.
      const std::shared_ptr<const std::string> png = frames.Png(settings);
      const auto took =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
              .count();
      // Includes the time spent queued behind other renders, and is close to nothing for a frame
      // found in the cache.
      res.set_header("X-Render-Milliseconds", std::to_string(took));
      res.set_header("Cache-Control", "private, max-age=600");
      // Sent from the kept bytes, not copied.
      res.set_content_provider(
          png->size(), "image/png",
          [png, &said](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // May be called several times, each for a part of the PNG given by offset and length;
            // returning false abandons the response.
            if (sink.write(png->data() + offset, length)) return true;
            said.Line("a page went away before its frame arrived (closed, or the connection lost)");
            return false;
          });
    } catch (const CliError& e) {
      // Faults in the settings or the footage come back as 422. Any other exception passes on to
      // the exception handler further down and becomes a 500.
      said.Line(e.what());
      Refuse(res, 422, e.what());
    }
  });
  server.Get("/copy", [&](const httplib::Request& req, httplib::Response& res) {
    try {
      const PreviewSettings settings = ParsePreviewQuery(req.params);
      // The same merge of base options and page settings that the frame's render uses, so the
      // copied lines describe the picture shown.
      const RenderOptions o = ApplySettings(frames.base(), settings);
      const FrameRate rate = frames.outline().rate;
      // "moved.png" is only a name to put in the lines; no file is written here.
      const CopyAsLines lines =
          CopyAs(o, frames.Seconds(settings.frame),
                 static_cast<double>(rate.num) / static_cast<double>(rate.den), "moved.png");
      res.set_content(json{{"render", lines.render},
                           {"python", lines.python},
                           {"ffmpeg", lines.ffmpeg},
                           {"melt", lines.melt},
                           {"notes", lines.notes}}
                          .dump(),
                      "application/json");
    } catch (const std::exception& e) {
      // Catches more widely than the frame route, so every standard exception is a 422 here, and
      // none of them is printed on the terminal.
      Refuse(res, 422, e.what());
    }
  });
  server.set_exception_handler(
      [&](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
        // Stays as the answer when the thrown object is not a std::exception. Rethrowing is how
        // the text inside an exception_ptr is reached.
        std::string line = "the request failed";
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          line = e.what();
        } catch (...) {
        }
        said.Line(line);
        Refuse(res, 500, line);
      });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // The library also calls this for the refusals made above, whose body must be kept. Only a
    // response with no body yet, such as the 404 of an unknown path, gets this text.
    if (res.body.empty()) Refuse(res, res.status, "the preview has no such page");
  });
}

}  // namespace

int RunPreview(const PreviewOptions& options) {
  // A page closed while a frame is on its way must not end the server.
  std::signal(SIGPIPE, SIG_IGN);
  // Comes before the server so that bad footage or options throw before a port is taken. Being
  // declared first, it is also destroyed after the server whose handlers use it.
  PreviewFrames frames(options.render);
  for (const std::string& note : frames.outline().notes) {
    std::fprintf(Messages(), "note: %s\n", note.c_str());
  }
  const std::string token = NewToken();
  Said said;
  httplib::Server server;
  // The library's default also sets SO_REUSEPORT, with which a second
  // server of the same user would share the port, and half the requests.
  server.set_socket_options([](int socket) {
    // Lets a fixed --port be bound again soon after an earlier run, while its old connections are
    // still timing out.
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  // The handlers must be in place before the listening thread starts.
  Serve(server, frames, token, said);
  constexpr const char* kLoopback = "127.0.0.1";
  int port = options.port;
  // With port 0 the system picks the port, and the number returned is the one to print in the
  // address.
  if (port == 0) {
    port = server.bind_to_any_port(kLoopback);
    if (port < 0) throw CliError("cannot find a free port on 127.0.0.1");
  } else if (!server.bind_to_port(kLoopback, port)) {
    throw CliError("--port " + std::to_string(port) +
                   ": cannot listen there (in use by another program?)");
  }
  // Binding has already succeeded, so the failures above throw while there is no running thread
  // left to join.
  std::thread listening([&] { server.listen_after_bind(); });
  std::printf("preview of %s at http://%s:%d/?token=%s (Ctrl-C stops it)\n",
              options.render.input.c_str(), kLoopback, port, token.c_str());
  // Output to a pipe is held in a buffer, and the loop below lasts until Ctrl-C, so without the
  // flush the address might not appear in time to be used.
  std::fflush(stdout);
  while (!Interrupted().load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Makes listen_after_bind return, which the join waits for. Without the join, destroying the
  // running std::thread would end the program, and handlers could still be using frames.
  server.stop();
  listening.join();
  std::fprintf(Messages(), "pantoglide: preview stopped\n");
  return kExitOk;
}

}  // namespace cli

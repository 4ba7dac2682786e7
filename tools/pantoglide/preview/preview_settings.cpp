/*
 * Carries the preview's state between three forms: query parameters, PreviewSettings and
 * RenderOptions. The command line's options give the starting settings; a query is parsed into new
 * settings, which are then laid over a copy of those same options to describe one frame. Speed
 * needs care throughout, because the render refuses options that hold both a speed and a loop.
 */
#include "preview/preview_settings.h"

#include <charconv>

#include "cli_error.h"
#include "core_names.h"
#include "options/render_help.h"

namespace cli {

namespace {

// Where each control's text lives in the render's options.
std::string* ControlField(RenderOptions& o, Setting setting) {
  switch (setting) {
    case Setting::kDistance:
      return &o.distance;
    case Setting::kDirection:
      return &o.direction;
    case Setting::kSpeed:
      // Asking for the speed creates it, so callers pass a copy and skip the call where an unset
      // speed must stay unset.
      if (!o.speed) o.speed.emplace();
      return &*o.speed;
    case Setting::kTiling:
      return &o.tiling;
    case Setting::kShutterAngle:
      return &o.shutter_angle;
    case Setting::kShutterPhase:
      return &o.shutter_phase;
    case Setting::kSamples:
      return &o.samples;
  }
  return nullptr;
}

const SettingSpec* SettingOfKey(const std::string& key) {
  for (const SettingSpec& spec : pantoglide::kSettings) {
    if (key == spec.key) return &spec;
  }
  return nullptr;
}

std::int64_t WholeNumber(const std::string& name, const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // Parsing stops at the first character that is no digit, so "12px" fails on the end check; empty
  // text fails on the error.
  if (error != std::errc() || at != end) {
    throw CliError(name + ": '" + text + "' is not a whole number");
  }
  return value;
}

}  // namespace

PreviewSettings ParsePreviewQuery(const std::multimap<std::string, std::string>& query) {
  PreviewSettings settings;
  // Equal names come in the order they were inserted, so the last one wins.
  for (const auto& [name, value] : query) {
    if (name == "token") continue;
    if (name == "frame") {
      settings.frame = WholeNumber("frame", value);
    } else if (name == "motion_blur") {
      settings.motion_blur = value == "1" || value == "true";
    } else if (name == "draft") {
      settings.draft = static_cast<int>(WholeNumber("draft", value));
      if (settings.draft != 1 && settings.draft != 2 && settings.draft != 4) {
        throw CliError("draft: '" + value + "' is not 1, 2 or 4");
      }
    } else if (name == "display") {
      settings.display = value;
    } else if (name == "view") {
      settings.view = value;
    } else if (SettingOfKey(name) != nullptr) {
      settings.controls[name] = value;
    } else {
      throw CliError("'" + name + "' is not a setting of the preview");
    }
  }
  return settings;
}

RenderOptions ApplySettings(const RenderOptions& base, const PreviewSettings& settings) {
  RenderOptions o = base;
  for (const auto& [key, text] : settings.controls) {
    // Relies on every key being known, as the parser ensures by refusing others.
    const Setting setting = SettingOfKey(key)->setting;
    // An empty Speed is the one --loop sets; a Speed given takes over.
    if (setting == Setting::kSpeed) {
      // With a loop of 2 on the command line, "" keeps the loop, while "100" drops it and sets the
      // speed.
      if (text.empty() || (!base.speed && !base.loop && text == DefaultText(setting))) continue;
      o.loop.reset();
    }
    *ControlField(o, setting) = text;
  }
  o.frame = settings.frame;
  // A range left here would take precedence over the single frame.
  o.frames.clear();
  o.motion_blur = settings.motion_blur;
  o.downsample = settings.draft == 1 ? base.downsample : std::to_string(settings.draft);
  if (!settings.display.empty()) o.display = settings.display;
  if (!settings.view.empty()) o.view = settings.view;
  return o;
}

PreviewSettings StartingSettings(const RenderOptions& base) {
  PreviewSettings settings;
  // A copy, since looking up an unset speed fills it in.
  RenderOptions o = base;
  for (const SettingSpec& spec : pantoglide::kSettings) {
    settings.controls[spec.key] = *ControlField(o, spec.setting);
  }
  if (!base.speed && !base.loop) settings.controls["speed"] = DefaultText(Setting::kSpeed);
  settings.frame = base.frame.value_or(0);
  settings.motion_blur = base.motion_blur;
  settings.display = base.display;
  settings.view = base.view;
  return settings;
}

std::string CacheKey(const PreviewSettings& settings) {
  std::string key = std::to_string(settings.frame) + "|" + (settings.motion_blur ? "b" : "-") +
                    std::to_string(settings.draft) + "|" + settings.display + "|" + settings.view;
  // The map is sorted, so the query's order does not matter. The base options are not in the key:
  // it tells frames apart only under one command line.
  for (const auto& [name, text] : settings.controls) key += "|" + name + "=" + text;
  return key;
}

}  // namespace cli

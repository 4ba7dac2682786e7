// The preview page: controls made from the server's settings table, frames
// asked for as the controls and the time change (the newest wins), played
// at the footage's rate with a few frames asked for ahead.
"use strict";
(() => {
  const token = new URLSearchParams(location.search).get("token") || "";
  const $ = (id) => document.getElementById(id);
  const state = { controls: {}, frame: 0, motionBlur: false, draft: 1, display: "", view: "" };
  let outline = null;
  let shownQuery = null;      // the query of the frame on screen
  let wanted = null;          // the newest query asked for
  let inFlight = 0;

  const say = (line) => { $("status").textContent = line || ""; };

  async function getJson(path, params) {
    const response = await fetch(path + "?" + params.toString());
    const body = await response.json();
    if (!response.ok) throw new Error(body.error || response.statusText);
    return body;
  }

  // The query of a frame: the token, the frame and every setting.
  function queryOf(frame) {
    const params = new URLSearchParams({ token, frame: String(frame), draft: String(state.draft) });
    for (const [key, text] of Object.entries(state.controls)) params.set(key, text);
    params.set("motion_blur", state.motionBlur ? "1" : "0");
    if (state.display) params.set("display", state.display);
    if (state.view) params.set("view", state.view);
    return params;
  }

  // Loads and decodes the frame in an image of its own; the one on screen
  // then takes it from the browser's cache. A frame that fails is asked
  // for once more, for the server's line that says why.
  async function fetchFrame(params) {
    const url = "frame.png?" + params.toString();
    const preload = new Image();
    preload.src = url;
    try {
      await preload.decode();
    } catch (error) {
      let line;
      try {
        line = (await (await fetch(url)).json()).error || "the frame could not be shown";
      } catch (e) {
        line = "the preview's server does not answer: stopped, or the connection is lost";
      }
      throw new Error(line);
    }
    return { url, preload };
  }

  async function show(frameUrl, query, frame) {
    const img = $("frame");
    img.src = frameUrl;
    try { await img.decode(); } catch (error) { say("the frame could not be shown"); return; }
    shownQuery = query;
    img.dataset.frame = String(frame);
    img.dataset.draft = new URLSearchParams(query).get("draft") || "1";
    applyZoom();
  }

  // Asks for the frame the controls say; while one is on its way, the
  // newest settings wait for it, and only they are asked for next.
  async function refresh() {
    updateTime();
    wanted = queryOf(state.frame).toString();
    updateCopy();
    if (inFlight > 0) return;
    while (wanted !== shownQuery) {
      const query = wanted;
      const frame = state.frame;
      inFlight++;
      try {
        const { url } = await fetchFrame(new URLSearchParams(query));
        if (query === wanted || !playing) await show(url, query, frame);
        say("");
      } catch (error) {
        say(error.message);
        inFlight--;
        shownQuery = null;
        return;
      }
      inFlight--;
      if (query !== wanted) continue;
      break;
    }
  }

  async function updateCopy() {
    try {
      const lines = await getJson("copy", queryOf(state.frame));
      for (const kind of ["render", "python", "ffmpeg", "melt"]) {
        $("copy-" + kind).textContent = lines[kind] || "";
      }
      $("copy-notes").replaceChildren(...lines.notes.map((note) => {
        const li = document.createElement("li");
        li.textContent = note;
        return li;
      }));
    } catch (error) {
      say(error.message);
    }
  }

  // One control from a row of the settings table.
  function buildControl(spec, start) {
    const row = document.createElement("div");
    row.className = "control";
    row.title = spec.help;
    const label = document.createElement("label");
    label.textContent = spec.name;
    label.htmlFor = "control-" + spec.key;
    row.append(label);
    state.controls[spec.key] = start;
    if (spec.kind === "choice") {
      const select = document.createElement("select");
      select.id = "control-" + spec.key;
      for (const choice of spec.choices) select.add(new Option(choice.label, choice.name));
      select.value = start.toLowerCase();
      if (select.value !== start.toLowerCase()) {  // keys: kept as text
        select.add(new Option(start, start));
        select.value = start;
      }
      select.style.gridColumn = "2 / 4";
      select.addEventListener("change", () => { state.controls[spec.key] = select.value; refresh(); });
      row.append(select);
      return row;
    }
    // A slider over the setting's own span (the plug-in's slider where it
    // has one), and the value as text: any number in the range, or keys.
    const slider = document.createElement("input");
    slider.type = "range";
    const [low, high] = spec.slider_max > spec.slider_min ? [spec.slider_min, spec.slider_max]
      : spec.kind === "angle" ? [0, 360] : [spec.min, spec.max];
    slider.min = String(low);
    slider.max = String(high);
    slider.step = spec.kind === "whole" ? "1" : "any";
    slider.setAttribute("aria-label", spec.name);
    const text = document.createElement("input");
    text.type = "text";
    text.id = "control-" + spec.key;
    text.value = start;
    text.placeholder = spec.key === "speed" && outline.start.loop ? "set by --loop" : spec.default;
    const syncSlider = () => {
      const keyed = text.value.includes("@");
      slider.disabled = keyed;
      if (!keyed && text.value !== "") slider.value = text.value;
    };
    syncSlider();
    slider.addEventListener("input", () => {
      text.value = spec.kind === "whole" ? slider.value : String(Math.round(Number(slider.value) * 100) / 100);
      state.controls[spec.key] = text.value;
      refresh();
    });
    text.addEventListener("change", () => {
      // Emptied, a control takes its default (Speed under --loop, the loop's).
      if (text.value.trim() === "" && !(spec.key === "speed" && outline.start.loop)) text.value = spec.default;
      state.controls[spec.key] = text.value.trim();
      syncSlider();
      refresh();
    });
    row.append(slider, text);
    const unit = document.createElement("span");
    unit.className = "unit";
    unit.textContent = spec.unit + (text.value.includes("@") ? " (keys from the command line)" : "");
    row.append(unit);
    return row;
  }

  function buildControls() {
    const box = $("controls");
    const move = document.createElement("fieldset");
    move.append(Object.assign(document.createElement("legend"), { textContent: "Pantoglide" }));
    const blur = document.createElement("fieldset");
    const legend = document.createElement("legend");
    const toggle = document.createElement("input");
    toggle.type = "checkbox";
    toggle.id = "motion-blur";
    toggle.checked = outline.start.motion_blur;
    state.motionBlur = toggle.checked;
    toggle.addEventListener("change", () => { state.motionBlur = toggle.checked; refresh(); });
    legend.append(toggle, " ", Object.assign(document.createElement("label"), { htmlFor: "motion-blur", textContent: "Motion blur" }));
    blur.append(legend);
    for (const spec of outline.settings) {
      const start = outline.start.controls[spec.key] ?? spec.default;
      (spec.key.startsWith("shutter") || spec.key === "samples" ? blur : move).append(buildControl(spec, start));
    }
    box.append(move, blur);
  }

  function buildLook() {
    $("zoom").addEventListener("change", applyZoom);
    $("draft").addEventListener("change", () => { state.draft = Number($("draft").value); refresh(); });
    if (outline.displays.length === 0) return;
    state.display = outline.display;
    state.view = outline.view;
    const displays = $("display");
    for (const shown of outline.displays) displays.add(new Option(shown.display, shown.display));
    displays.value = state.display;
    const fillViews = () => {
      const views = $("view");
      views.replaceChildren();
      const shown = outline.displays.find((d) => d.display === state.display);
      for (const view of shown ? shown.views : []) views.add(new Option(view, view));
      if (!shown || !shown.views.includes(state.view)) state.view = shown && shown.views.length ? shown.views[0] : "";
      views.value = state.view;
    };
    fillViews();
    displays.addEventListener("change", () => { state.display = displays.value; fillViews(); refresh(); });
    $("view").addEventListener("change", () => { state.view = $("view").value; refresh(); });
    $("display-row").hidden = false;
    $("view-row").hidden = false;
  }

  // Fit, or 1:1: a draft's pixels shown at the size of the full frame's.
  function applyZoom() {
    const img = $("frame");
    const one = $("zoom").value === "1";
    $("viewer").className = one ? "one" : "fit";
    const draft = Number(img.dataset.draft || 1);
    img.style.width = one && img.naturalWidth ? img.naturalWidth * draft + "px" : "";
  }

  const fps = () => outline.fps_num / outline.fps_den;

  function updateTime() {
    $("time").value = String(state.frame);
    $("frame-number").value = String(state.frame);
    const seconds = (state.frame - outline.origin) / fps();
    $("seconds").textContent = seconds.toFixed(3) + " s";
  }

  function goTo(frame) {
    state.frame = Math.min(outline.last, Math.max(outline.first, Math.round(frame)));
    refresh();
  }

  // Playback: frames shown at the footage's rate, two asked for ahead; when
  // rendering cannot keep up, each frame is still shown, and the rate
  // reached is said.
  let playing = false;
  // The last playback: frames shown, and seconds from the first to the last.
  const played = { shown: 0, seconds: 0, since: 0 };
  async function play() {
    played.shown = 0;
    played.seconds = 0;
    playing = true;
    $("play").textContent = "⏸";
    const ahead = new Map();
    const ask = (frame) => {
      if (!ahead.has(frame)) ahead.set(frame, fetchFrame(queryOf(frame)).catch((error) => error));
    };
    const next = (frame) => (frame >= outline.last ? outline.first : frame + 1);
    let due = performance.now();
    while (playing) {
      const frame = next(state.frame);
      ask(frame);
      ask(next(frame));
      ask(next(next(frame)));
      const result = await ahead.get(frame);
      ahead.delete(frame);
      if (!playing) break;
      if (result instanceof Error) { say(result.message); break; }
      due += 1000 / fps();
      const wait = due - performance.now();
      if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
      else due = performance.now();
      state.frame = frame;
      const query = queryOf(frame).toString();
      wanted = query;
      await show(result.url, query, frame);
      updateTime();
      // The rate held from the first frame shown on (which waits for its render).
      if (played.shown++ === 0) played.since = performance.now();
      played.seconds = (performance.now() - played.since) / 1000;
      const reached = played.shown > 1 ? (played.shown - 1) / played.seconds : fps();
      $("rate").textContent = reached < fps() * 0.95
        ? reached.toFixed(1) + " of " + fps().toFixed(2) + " fps" : fps().toFixed(2) + " fps";
    }
    playing = false;
    $("play").textContent = "▶";
    updateCopy();
  }
  function togglePlay() {
    if (playing) playing = false;
    else if (outline.last > outline.first) play();
  }

  function buildTime() {
    const time = $("time");
    time.min = String(outline.first);
    time.max = String(outline.last);
    $("frame-number").min = String(outline.first);
    $("frame-number").max = String(outline.last);
    time.addEventListener("input", () => goTo(Number(time.value)));
    $("frame-number").addEventListener("change", () => goTo(Number($("frame-number").value)));
    $("play").addEventListener("click", togglePlay);
    document.addEventListener("keydown", (event) => {
      // A field or a control's slider keeps its own keys; the time's slider
      // and the rest of the page step the time.
      const target = event.target;
      const ownKeys = (target instanceof HTMLInputElement && target.id !== "time") ||
        target instanceof HTMLSelectElement;
      if (ownKeys) return;
      if (event.key === "ArrowRight" || event.key === "ArrowLeft") {
        event.preventDefault();
        playing = false;
        goTo(state.frame + (event.key === "ArrowRight" ? 1 : -1));
      } else if (event.key === " ") {
        event.preventDefault();
        togglePlay();
      }
    });
  }

  function buildCopy() {
    for (const button of document.querySelectorAll("[data-copy]")) {
      button.addEventListener("click", async () => {
        const text = $("copy-" + button.dataset.copy).textContent;
        try {
          await navigator.clipboard.writeText(text);
          say("copied the " + button.dataset.copy + " line");
        } catch (error) {
          // Without the clipboard (a page not focused), the line is selected.
          const range = document.createRange();
          range.selectNodeContents($("copy-" + button.dataset.copy));
          getSelection().removeAllRanges();
          getSelection().addRange(range);
        }
      });
    }
  }

  // For tests and scripts: whether the frame on screen is the one the
  // controls ask for, with nothing on its way.
  window.pantoglidePreview = {
    settled: () => inFlight === 0 && wanted !== null && wanted === shownQuery,
    state,
    played,
    error: () => $("status").textContent,
  };

  (async () => {
    try {
      outline = await getJson("outline", new URLSearchParams({ token }));
    } catch (error) {
      say(error.message);
      return;
    }
    $("input").textContent = outline.input + " · " + outline.width + "×" + outline.height +
      " · " + (outline.depth === 32 ? "float" : outline.depth + "-bit");
    $("notes").textContent = outline.notes.map((note) => "note: " + note).join("\n");
    state.frame = outline.start.frame;
    buildControls();
    buildLook();
    buildTime();
    buildCopy();
    refresh();
  })();
})();

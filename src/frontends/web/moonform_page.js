"use strict";

// The page's side of the moonform show. The show (moonform.js and its
// WebAssembly) runs in one straight flow and sleeps at every frame boundary;
// while it sleeps the page runs these handlers. The show calls the methods of
// `MoonformPage` from its C++ side (web_page.cpp): it takes queued key events,
// puts pictures on the canvas, writes rows of the text screen and starts
// downloads. Nothing here paces the show: its clock is its own.
const MoonformPage = (() => {
  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { alpha: false });
  const picture = context.createImageData(320, 200);
  const text = document.getElementById("text");
  const rows = document.getElementById("rows");
  const cursor = document.getElementById("cursor");
  const bar = document.getElementById("bar");
  const status = document.getElementById("status");
  const saved = document.getElementById("saved");

  const kRows = 25;
  const kKeyDown = 1, kCtrl = 2, kAlt = 4, kShift = 8, kAltGraph = 16, kMeta = 32, kLost = 64;
  // More events than this waiting means the show isn't reading them.
  const kMaxQueued = 256;

  let running = true;
  let colours = [];
  const keys = [];
  // Each row's foreground colours, for the colour of the cursor on it.
  const rowColours = [];

  for (let y = 0; y < kRows; ++y) rows.appendChild(document.createElement("div"));

  function updateBar() {
    bar.hidden = status.textContent === "" && saved.hidden;
  }

  // Keys: the browser's own repeats are dropped (the show makes the PC's
  // repeat itself) and the keys are kept from the browser, so that arrows
  // don't scroll, Backspace doesn't go back and Tab doesn't leave the page.
  // F11, F12 and anything held with the Meta key stay the browser's.
  function browserKey(e) {
    return e.key === "F11" || e.key === "F12" || e.metaKey;
  }

  function modifiers(e) {
    let flags = 0;
    if (e.ctrlKey) flags |= kCtrl;
    if (e.altKey) flags |= kAlt;
    if (e.shiftKey) flags |= kShift;
    if (e.getModifierState && e.getModifierState("AltGraph")) flags |= kAltGraph;
    if (e.metaKey) flags |= kMeta;
    return flags;
  }

  function queue(event) {
    if (keys.length < kMaxQueued) keys.push(event);
  }

  window.addEventListener(
    "keydown",
    (e) => {
      if (!running || browserKey(e)) return;
      e.preventDefault();
      if (e.repeat || e.isComposing) return;
      queue({ flags: kKeyDown | modifiers(e), key: e.key || "", code: e.code || "" });
    },
    true
  );
  window.addEventListener(
    "keyup",
    (e) => {
      if (!running || browserKey(e)) return;
      e.preventDefault();
      queue({ flags: modifiers(e), key: e.key || "", code: e.code || "" });
    },
    true
  );
  window.addEventListener("blur", () => {
    if (running) queue({ flags: kLost, key: "", code: "" });
  });

  // The stage has the focus from the start and takes it back when clicked.
  stage.addEventListener("mousedown", () => stage.focus());
  stage.focus();

  // The text screen is laid out at 80 x 25 cells of a fixed size and scaled
  // to the stage, stretched to its 4:3 like a PC's text mode.
  function fitText() {
    if (text.hidden) return;
    const sx = stage.clientWidth / rows.offsetWidth;
    const sy = stage.clientHeight / rows.offsetHeight;
    text.style.transform = "scale(" + sx + "," + sy + ")";
  }
  window.addEventListener("resize", fitText);
  if (document.fonts) document.fonts.ready.then(fitText);

  function cssColour(c) {
    return colours[c] || "#aaa";
  }

  return {
    takeKey() {
      return keys.shift();
    },

    putPicture(rgba) {
      picture.data.set(rgba);
      context.putImageData(picture, 0, 0);
    },

    showPicture() {
      text.hidden = true;
      canvas.hidden = false;
    },

    showText() {
      canvas.hidden = true;
      text.hidden = false;
      fitText();
    },

    setTextColours(rgb) {
      colours = [];
      for (let i = 0; i < 16; ++i) {
        colours.push("rgb(" + rgb[3 * i] + "," + rgb[3 * i + 1] + "," + rgb[3 * i + 2] + ")");
      }
    },

    // One row: runs of characters of one colour become one span each.
    setTextRow(y, chars, fg) {
      const row = rows.children[y];
      const cells = Array.from(chars);
      rowColours[y] = fg;
      row.textContent = "";
      let start = 0;
      for (let x = 1; x <= cells.length; ++x) {
        if (x < cells.length && fg[x] === fg[start]) continue;
        const span = document.createElement("span");
        span.style.color = cssColour(fg[start]);
        span.textContent = cells.slice(start, x).join("");
        row.appendChild(span);
        start = x;
      }
    },

    // Shape 0 hides the cursor, 1 is the low underline, 2 a tall block.
    setTextCursor(x, y, shape) {
      cursor.hidden = shape === 0;
      cursor.style.left = "calc(" + x + " * 1ch)";
      cursor.style.top = y * 20 + (shape === 1 ? 16 : 2) + "px";
      cursor.style.height = (shape === 1 ? 3 : 16) + "px";
      // The cursor takes the colour of the cell it stands on, as on a PC.
      const fg = rowColours[y];
      cursor.style.color = cssColour(fg ? fg[x] : 7);
    },

    download(name, bytes) {
      const blob = new Blob([bytes], { type: "application/octet-stream" });
      if (saved.href) URL.revokeObjectURL(saved.href);
      saved.href = URL.createObjectURL(blob);
      saved.download = name;
      saved.textContent = "Save " + name + " again";
      saved.hidden = false;
      updateBar();
      saved.click();
    },

    seed() {
      const value = new URLSearchParams(window.location.search).get("seed");
      if (value === null) return -1;
      if (!/^[0-9]{1,10}$/.test(value) || Number(value) > 4294967295) return -2;
      return Number(value);
    },

    timeOfDay() {
      const now = new Date();
      const seconds = (now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds();
      return seconds * 100 + Math.floor(now.getMilliseconds() / 10);
    },

    setStatus(message) {
      status.textContent = message;
      updateBar();
    },

    ended() {
      running = false;
      keys.length = 0;
      document.body.dataset.ended = "yes";
    },
  };
})();

// The Emscripten module's settings: messages to the browser's console, and a
// failure to load or a crash shown on the page.
var Module = {
  print: (line) => console.log(line),
  printErr: (line) => console.warn(line),
  onRuntimeInitialized: () => MoonformPage.setStatus(""),
  onAbort: (what) => {
    MoonformPage.setStatus("moonform stopped: " + what);
    MoonformPage.ended();
  },
};

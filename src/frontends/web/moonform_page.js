// SPDX-License-Identifier: GPL-2.0-or-later
"use strict";

// The page's side of the moonform show. The show (moonform.js and its
// WebAssembly) runs in one straight flow and sleeps at every frame boundary;
// while it sleeps the page runs these handlers. The show calls the methods of
// `MoonformPage` from its C++ side (web_page.cpp): it takes queued key events,
// puts pictures on the canvas, writes rows of the text screen, starts
// downloads and tells what it reads keys for. Nothing here paces the show: its
// clock is its own.
const MoonformPage = (() => {
  const byId = (id) => document.getElementById(id);
  const stage = byId("stage");
  const canvas = byId("screen");
  const context = canvas.getContext("2d", { alpha: false });
  // The show's picture at its own size: 320 x 200 while graphics are on, the
  // 640 x 400 text screen after them.
  const source = document.createElement("canvas");
  const sourceContext = source.getContext("2d", { alpha: false });
  // The picture enlarged by whole factors, each pixel a block.
  const blocks = document.createElement("canvas");
  const blocksContext = blocks.getContext("2d", { alpha: false });
  let picture = null;
  // The text screen's two pictures: the cursor shown, and not (its blink).
  let textPictures = null;
  let textShownSince = 0;
  let blinkShown = null;
  const text = byId("text");
  const rows = byId("rows");
  const hint = byId("hint");
  const keyRow = byId("keys");
  const typing = byId("typing");
  const bar = byId("bar");
  const status = byId("status");
  const saved = byId("saved");
  const again = byId("again");
  const said = byId("said");
  const record = byId("record");

  const kRows = 25;
  const kKeyDown = 1, kCtrl = 2, kAlt = 4, kShift = 8, kAltGraph = 16, kMeta = 32, kLost = 64;
  const kTyped = 128;
  // More events than this waiting means the show isn't reading them. A paste
  // queues one event a character; the show takes them all at its next frame.
  const kMaxQueued = 4096;
  // Lines the live region keeps: more than a whole run says.
  const kMaxSaid = 1000;
  // What the show reads keys for (platform::KeyUse).
  const kUses = ["none", "menu", "answer"];

  // The hint under the picture: for a keyboard, and for the on-screen keys.
  const kHints = {
    menu: [
      "Up and Down arrow keys choose a line, Enter takes it",
      "Tap Up and Down to choose a line, Enter to take it",
    ],
    answer: ["Type your answer, then press Enter", "Type your answer in the field, then tap Enter"],
    none: ["", ""],
  };

  let running = true;
  let started = false;
  let graphics = true;
  let use = "none";
  const keys = [];

  for (let y = 0; y < kRows; ++y) rows.appendChild(document.createElement("div"));

  // The stage as large as the window allows at 4:3, above the hint, the key
  // row and the status bar; the text screen scaled to it. On a touch device
  // held sideways the keys go beside the picture, which so keeps nearly the
  // window's height.
  function fit() {
    const side = !keyRow.hidden && window.innerWidth > window.innerHeight;
    document.body.classList.toggle("side", side);
    hint.style.width = "";
    let below = 0;
    for (const element of side ? [hint, bar] : [hint, keyRow, bar]) {
      if (!element.hidden) below += element.offsetHeight;
    }
    const beside = side ? keyRow.offsetWidth : 0;
    const height = Math.max(60, window.innerHeight - below);
    const width = Math.min(window.innerWidth - beside, Math.floor((height * 4) / 3));
    stage.style.width = width + "px";
    stage.style.height = Math.floor((width * 3) / 4) + "px";
    // Beside the keys the hint keeps to the picture's width.
    if (side) hint.style.width = width + "px";
    fitText();
    present();
  }

  // The picture as the window's CPU path presents it: enlarged by the
  // smallest whole factors that reach the canvas's size (each show pixel a
  // block), then one linear step down to that size, so that every pixel of
  // the show is the same size on the screen and only the edges between
  // pixels blend. The canvas has the stage's size in device pixels. The
  // newest picture is drawn once per refresh of the browser's display.
  let presentPending = false;
  function present() {
    if (presentPending || !picture) return;
    presentPending = true;
    requestAnimationFrame(draw);
  }

  function draw() {
    presentPending = false;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(stage.clientWidth * ratio));
    const height = Math.max(1, Math.round(stage.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const kx = Math.max(1, Math.ceil(width / source.width));
    const ky = Math.max(1, Math.ceil(height / source.height));
    if (blocks.width !== source.width * kx || blocks.height !== source.height * ky) {
      blocks.width = source.width * kx;
      blocks.height = source.height * ky;
    }
    blocksContext.imageSmoothingEnabled = false;
    blocksContext.drawImage(source, 0, 0, blocks.width, blocks.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = "low";
    context.drawImage(blocks, 0, 0, width, height);
  }

  function setSourceSize(width, height) {
    if (source.width !== width || source.height !== height) {
      source.width = width;
      source.height = height;
    }
    if (!picture || picture.width !== width || picture.height !== height) {
      picture = sourceContext.createImageData(width, height);
    }
  }

  // The VGA blinks the cursor by its frame counter, 16 frames of 70.086 Hz
  // shown and 16 not, from the start of text mode.
  const kBlinkMs = (16 * 1000) / 70.086;
  function blinkOn() {
    return Math.floor((performance.now() - textShownSince) / kBlinkMs) % 2 === 0;
  }

  function presentText() {
    if (!textPictures) return;
    blinkShown = blinkOn();
    picture.data.set(blinkShown ? textPictures[0] : textPictures[1]);
    sourceContext.putImageData(picture, 0, 0);
    present();
  }

  // While the text screen shows, the cursor blinks on the page's own clock,
  // also after the show has ended.
  function blink() {
    if (graphics || !textPictures) return;
    if (blinkOn() !== blinkShown) presentText();
    requestAnimationFrame(blink);
  }

  // The text screen's characters lie over its picture as real text, in
  // transparent letters: 80 x 25 cells of a fixed size scaled to the stage,
  // stretched to its 4:3 like a PC's text mode.
  function fitText() {
    if (text.hidden) return;
    const sx = stage.clientWidth / rows.offsetWidth;
    const sy = stage.clientHeight / rows.offsetHeight;
    text.style.transform = "scale(" + sx + "," + sy + ")";
  }

  function updateBar() {
    const recordInBar = !record.hidden && record.parentElement === bar;
    bar.hidden = status.textContent === "" && saved.hidden && again.hidden && !recordInBar;
    fit();
  }

  // Recording: the canvas as the person sees it (captureStream), encoded by
  // the browser (MediaRecorder) as WebM, or MP4 where that is what it
  // writes, from the press of Record (or Ctrl+Alt+R) to the next press or
  // the end of the show; the video is then offered for download. A browser
  // that can't record has no Record button.
  const kVideoTypes = [
    ["video/webm;codecs=vp9", "webm"],
    ["video/webm;codecs=vp8", "webm"],
    ["video/webm", "webm"],
    ["video/mp4", "mp4"],
  ];
  const videoType =
    typeof MediaRecorder === "function" &&
    typeof canvas.captureStream === "function" &&
    kVideoTypes.find(([type]) => MediaRecorder.isTypeSupported(type));
  let recorder = null;
  let recordings = 0;
  let videoUrl = null;

  function startRecording() {
    const stream = canvas.captureStream();
    const chunks = [];
    recorder = new MediaRecorder(stream, { mimeType: videoType[0] });
    recorder.addEventListener("dataavailable", (e) => {
      if (e.data.size > 0) chunks.push(e.data);
    });
    recorder.addEventListener("stop", () => {
      for (const track of stream.getTracks()) track.stop();
      const name = "moonform-" + ++recordings + "." + videoType[1];
      if (videoUrl) URL.revokeObjectURL(videoUrl);
      videoUrl = URL.createObjectURL(new Blob(chunks, { type: videoType[0].split(";")[0] }));
      const link = document.createElement("a");
      link.href = videoUrl;
      link.download = name;
      link.hidden = true;
      document.body.appendChild(link);
      link.click();
      link.remove();
      countOffer();
      MoonformPage.say("Recording saved as " + name);
    });
    recorder.start();
    record.textContent = "Stop recording";
    record.setAttribute("aria-pressed", "true");
    document.body.dataset.recording = "yes";
    MoonformPage.say("Recording");
    present();
  }

  // How many files the page has offered for download (the application file,
  // a recording): whoever follows the page (a test, an embedding page) can
  // wait on it rather than on the browser's download.
  function countOffer() {
    document.body.dataset.offered = String(Number(document.body.dataset.offered || 0) + 1);
  }

  function stopRecording() {
    if (!recorder) return;
    const stopping = recorder;
    recorder = null;
    record.textContent = "Record";
    record.setAttribute("aria-pressed", "false");
    delete document.body.dataset.recording;
    stopping.stop();
  }

  function toggleRecording() {
    if (!videoType) return;
    if (recorder) stopRecording();
    else if (running) startRecording();
  }

  record.hidden = !videoType;
  record.addEventListener("mousedown", (e) => e.preventDefault());
  record.addEventListener("click", () => {
    toggleRecording();
    if (running) stage.focus();
  });

  // Touch devices: the on-screen keys show where no keyboard is to be
  // expected (a coarse pointer, no hover) and from the first touch on.
  const touchMedia = window.matchMedia("(pointer: coarse), (hover: none)");
  let touch = touchMedia.matches;

  function showUse() {
    const onScreen = touch ? 1 : 0;
    hint.textContent = kHints[use][onScreen];
    hint.hidden = !graphics;
    hint.classList.toggle("empty", hint.textContent === "");
    keyRow.dataset.use = use;
    keyRow.hidden = !(touch && graphics) || document.body.dataset.failed === "yes";
    // On a touch device the Record button goes with the on-screen keys.
    const recordHome = touch ? keyRow : bar;
    if (record.parentElement !== recordHome) recordHome.appendChild(record);
    document.body.dataset.keyUse = use;
    if (use !== "answer" && document.activeElement === typing) stage.focus();
    fit();
  }

  function setTouch() {
    if (touch) return;
    touch = true;
    showUse();
  }
  touchMedia.addEventListener("change", () => {
    if (touchMedia.matches) setTouch();
  });
  window.addEventListener("touchstart", setTouch, { capture: true, passive: true });

  function queue(event) {
    if (running && keys.length < kMaxQueued) keys.push(event);
  }

  // A key the page types for the person: a character, or a key value such as
  // "Enter". Characters the show's code page lacks are dropped on its side.
  function typeKey(key) {
    queue({ flags: kTyped, key, code: "" });
  }

  // Text typed in one go (a paste, the phone keyboard's word): each character
  // a key; a line break is Enter and a tab Tab.
  function typeText(value) {
    for (const ch of String(value || "").replace(/\r\n?/g, "\n")) {
      typeKey(ch === "\n" ? "Enter" : ch === "\t" ? "Tab" : ch);
    }
  }

  // Keys: the browser's own repeats are dropped (the show makes the PC's
  // repeat itself) and the keys are kept from the browser, so that arrows
  // don't scroll, Backspace doesn't go back and Tab doesn't leave the page.
  // F11, F12, anything held with the Meta key and the paste keys (Ctrl+V,
  // Shift+Insert) stay the browser's; a phone keyboard's keys without a key
  // value ("Unidentified", or while it composes a word) reach the text field.
  function browserKey(e) {
    const pasteKey =
      (e.ctrlKey && !e.altKey && (e.key === "v" || e.key === "V")) ||
      (e.shiftKey && e.key === "Insert");
    return e.key === "F11" || e.key === "F12" || e.metaKey || pasteKey;
  }

  // Ctrl+Alt+R, not AltGr+R: the PC's keyboard types nothing for it.
  function recordKey(e) {
    return (
      e.ctrlKey &&
      e.altKey &&
      !(e.getModifierState && e.getModifierState("AltGraph")) &&
      (e.key === "r" || e.key === "R" || e.code === "KeyR")
    );
  }

  function fieldKey(e) {
    return e.isComposing || e.key === "Unidentified" || e.key === "Process" || e.keyCode === 229;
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

  window.addEventListener(
    "keydown",
    (e) => {
      if (!running || browserKey(e) || fieldKey(e)) return;
      // A key on a focused button of the page is the button's.
      if (e.target instanceof HTMLButtonElement) return;
      e.preventDefault();
      if (e.repeat) return;
      if (recordKey(e)) {
        toggleRecording();
        return;
      }
      queue({ flags: kKeyDown | modifiers(e), key: e.key || "", code: e.code || "" });
    },
    true
  );
  window.addEventListener(
    "keyup",
    (e) => {
      if (!running || browserKey(e) || fieldKey(e)) return;
      if (e.target instanceof HTMLButtonElement) return;
      e.preventDefault();
      queue({ flags: modifiers(e), key: e.key || "", code: e.code || "" });
    },
    true
  );
  window.addEventListener("blur", () => queue({ flags: kLost, key: "", code: "" }));

  // Pasted text goes to the show as typed keys, at the pace it reads them.
  document.addEventListener("paste", (e) => {
    if (!running || e.target === typing) return;
    e.preventDefault();
    typeText(e.clipboardData ? e.clipboardData.getData("text/plain") : "");
  });

  // The text field of the on-screen keys shows the answer as the show holds
  // it (`setAnswer`): what would change the field goes to the show instead,
  // and the field follows as the show reads it. A word the phone keyboard is
  // still composing shows in it and goes over when it is done.
  let answer = "";
  let composing = false;
  function showAnswer() {
    if (!composing && typing.value !== answer) typing.value = answer;
  }
  typing.addEventListener("compositionstart", () => {
    composing = true;
  });
  typing.addEventListener("beforeinput", (e) => {
    if (!running) return;
    switch (e.inputType) {
      case "insertText":
      case "insertReplacementText":
      case "insertFromPaste":
      case "insertFromDrop":
        e.preventDefault();
        if (e.data !== null) typeText(e.data);
        else if (e.dataTransfer) typeText(e.dataTransfer.getData("text/plain"));
        break;
      case "insertLineBreak":
      case "insertParagraph":
        e.preventDefault();
        typeKey("Enter");
        break;
      case "deleteContentBackward":
        e.preventDefault();
        typeKey("Backspace");
        break;
      case "insertCompositionText":
      case "deleteCompositionText":
      case "insertFromComposition":
        break;
      default:
        e.preventDefault();
    }
  });
  typing.addEventListener("compositionend", (e) => {
    composing = false;
    typeText(e.data);
    typing.value = answer;
  });
  // A browser whose text input can't be held back: what the field holds
  // beyond the answer is taken as typed once no word is being composed.
  typing.addEventListener("input", (e) => {
    if (e.isComposing || composing) return;
    const value = typing.value;
    if (value.startsWith(answer)) typeText(value.slice(answer.length));
    typing.value = answer;
  });

  // The on-screen keys type their key; they don't take the focus, so the
  // system's keyboard stays up for the text field.
  for (const button of keyRow.querySelectorAll("button")) {
    button.addEventListener("pointerdown", (e) => e.preventDefault());
    button.addEventListener("mousedown", (e) => e.preventDefault());
    button.addEventListener("click", () => typeKey(button.dataset.key));
  }

  // The stage has the focus from the start and takes it back when clicked;
  // on a touch device in the answer field a tap on the picture goes to the
  // text field, which brings the system's keyboard up.
  stage.addEventListener("mousedown", (e) => {
    if (touch && use === "answer") {
      e.preventDefault();
      typing.focus();
    } else {
      stage.focus();
    }
  });
  stage.focus();

  window.addEventListener("resize", fit);
  if (document.fonts) document.fonts.ready.then(fitText);

  // The site's index.html opened from disk (the single page has the
  // attribute).
  function siteFromDisk() {
    return (
      location.protocol === "file:" && !document.documentElement.hasAttribute("data-single-page")
    );
  }

  // Where a page that didn't start its show can say what to do.
  function loadFailed(what) {
    if (started) return;
    let message;
    if (typeof WebAssembly !== "object") {
      message = "This browser can't run WebAssembly: open the page in a current browser.";
    } else if (siteFromDisk()) {
      message =
        "The show can't load from disk: open moonform.html, " +
        "or serve this folder (python3 -m http.server).";
    } else {
      const why = what ? " (" + String(what).slice(0, 80) + ")" : "";
      message = "The show didn't load" + why + ": reload the page.";
    }
    status.textContent = message;
    document.body.dataset.failed = "yes";
    showUse();
    updateBar();
  }

  showUse();
  if (typeof WebAssembly !== "object") loadFailed();
  // A site opened from disk: browsers fetch no files from there, and the
  // failed fetch of the WebAssembly reaches no handler of a page from disk.
  // The page says so at once, and the message goes if the show starts after
  // all. Anything else that keeps the show from starting says so in time.
  const kStartTimeoutMs = 20000;
  if (siteFromDisk()) loadFailed();
  setTimeout(() => loadFailed("nothing after " + kStartTimeoutMs / 1000 + " s"), kStartTimeoutMs);

  return {
    takeKey() {
      return keys.shift();
    },

    putPicture(rgba) {
      setSourceSize(320, 200);
      picture.data.set(rgba);
      sourceContext.putImageData(picture, 0, 0);
      present();
    },

    putTextPictures(shown, hidden, width, height) {
      const first = !textPictures;
      textPictures = [new Uint8ClampedArray(shown), new Uint8ClampedArray(hidden)];
      setSourceSize(width, height);
      presentText();
      if (first) requestAnimationFrame(blink);
    },

    // The canvas's picture as the person sees it (for the page's tests).
    canvas() {
      return canvas;
    },

    showPicture() {
      graphics = true;
      text.hidden = true;
      textPictures = null;
      showUse();
    },

    showText() {
      graphics = false;
      text.hidden = false;
      textShownSince = performance.now();
      showUse();
    },

    setKeyUse(n) {
      use = kUses[n] || "none";
      showUse();
      if (use === "answer" && touch) typing.focus();
    },

    // One row's characters; the picture shows their colours, the row keeps
    // them as the cells' colour numbers (hex digits).
    setTextRow(y, chars, fg) {
      const row = rows.children[y];
      row.textContent = chars;
      row.dataset.fg = Array.from(fg, (c) => c.toString(16)).join("");
    },

    // Shape 0 hides the cursor, 1 is the low underline, 2 a tall block; the
    // picture draws it.
    setTextCursor(x, y, shape) {
      text.dataset.cursor = [x, y, shape].join(",");
    },

    // A line for screen readers: the live region keeps the run's lines, the
    // newest last, and speaks each as it comes.
    say(line) {
      if (line === "") return;
      const entry = document.createElement("p");
      entry.textContent = line;
      said.appendChild(entry);
      while (said.childElementCount > kMaxSaid) said.firstElementChild.remove();
    },

    setAnswer(value) {
      answer = value;
      showAnswer();
    },

    download(name, bytes) {
      const blob = new Blob([bytes], { type: "application/octet-stream" });
      if (saved.href) URL.revokeObjectURL(saved.href);
      saved.href = URL.createObjectURL(blob);
      saved.download = name;
      saved.textContent = "Save " + name + " again";
      saved.hidden = false;
      updateBar();
      this.say("Saved " + name);
      saved.click();
      countOffer();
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

    started() {
      started = true;
      delete document.body.dataset.failed;
      this.setStatus("");
    },

    loadFailed,

    // The show crashed, or never started.
    stopped(what) {
      if (started) this.setStatus("moonform stopped: " + what);
      else loadFailed(what);
      this.ended();
    },

    ended() {
      stopRecording();
      // The closing screen's text, line by line.
      if (!text.hidden) {
        for (const row of rows.children) this.say(row.textContent.trim());
      }
      running = false;
      keys.length = 0;
      if (document.activeElement === typing) stage.focus();
      document.body.dataset.ended = "yes";
      document.body.dataset.shows = String(Number(document.body.dataset.shows || 0) + 1);
    },

    // Offers "Play again"; resolves, with the page made ready for a new
    // show, when it is pressed.
    playAgain() {
      again.hidden = false;
      updateBar();
      // Enter or Space on the keyboard presses it too.
      again.focus();
      return new Promise((resolve) => {
        again.addEventListener(
          "click",
          () => {
            again.hidden = true;
            saved.hidden = true;
            status.textContent = "";
            for (const row of rows.children) {
              row.textContent = "";
              delete row.dataset.fg;
            }
            said.textContent = "";
            answer = "";
            typing.value = "";
            delete text.dataset.cursor;
            use = "none";
            delete document.body.dataset.ended;
            running = true;
            updateBar();
            stage.focus();
            resolve();
          },
          { once: true }
        );
      });
    },
  };
})();

// The Emscripten module's settings: messages to the browser's console, and a
// failure to load or a crash shown on the page.
var Module = {
  print: (line) => console.log(line),
  printErr: (line) => console.warn(line),
  onRuntimeInitialized: () => MoonformPage.started(),
  onAbort: (what) => MoonformPage.stopped(String(what)),
};

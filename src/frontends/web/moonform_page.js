// SPDX-License-Identifier: GPL-2.0-or-later
"use strict";

// The page's side of the moonform show. The show (moonform.js and its
// WebAssembly) runs in one straight flow and sleeps at every frame boundary;
// while it sleeps the page runs these handlers. The show calls the methods of
// `MoonformPage` from its C++ side (web_page.cpp): it takes queued key events,
// puts pictures on the canvas, writes rows of the text screen, starts
// downloads and tells what it reads keys for. Nothing here paces the show: its
// clock is its own.
//
// The build joins the page's scripts into one, in this order: the facts
// shared with the C++ side (`PageFacts`, made from its headers), the screen
// (`PageScreen`), the recording (`PageRecording`), the keys (`PageInput`), and
// this file, which lays the page out and answers the show.
const MoonformPage = (() => {
  const byId = (id) => document.getElementById(id);
  const stage = byId("stage");
  const hint = byId("hint");
  const keyRow = byId("keys");
  const typing = byId("typing");
  const bar = byId("bar");
  const status = byId("status");
  const saved = byId("saved");
  const again = byId("again");
  const said = byId("said");
  const record = byId("record");

  // Lines the live region keeps: more than a whole run says.
  const kMaxSaid = 1000;

  // The hint under the picture, by what the show reads keys for: for a
  // keyboard, and for the on-screen keys.
  const kHints = {
    menu: [
      "Up and Down arrow keys choose a line, Enter takes it",
      "Tap Up and Down to choose a line, Enter to take it",
    ],
    answer: ["Type your answer, then press Enter", "Type your answer in the field, then tap Enter"],
    none: ["", ""],
  };

  let started = false;

  // A board that serves this page names, in its meta tag, where finished
  // applications go: the page then plays the board's form (its GET /form)
  // and sends the file there, and downloads it only when that fails.
  // A page hosted anywhere else sends them to the address its form's
  // [submit] names (`sendTo`), where the board answers only the origins it
  // allows.
  const boardTag = document.querySelector("meta[name=\"moonform-board\"]");
  const servedBy = boardTag ? new URL(boardTag.content, location.href) : null;
  let board = servedBy;
  let boardFormBytes = null;

  const screen =
      PageScreen({ stage, canvas: byId("screen"), text: byId("text"), rows: byId("rows") });
  const recording = PageRecording({
    canvas: screen.canvas,
    button: record,
    say,
    offered: countOffer,
    present: screen.present,
  });
  const input = PageInput(
      { stage, typing, keyRow },
      { onTouch: showUse, onRecordKey: () => recording.toggle(input.running()) });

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
    // Beside the keys the hint keeps to the picture's width.
    if (side) hint.style.width = width + "px";
    screen.resize(width, Math.floor((width * 3) / 4));
  }

  function updateBar() {
    const recordInBar = !record.hidden && record.parentElement === bar;
    bar.hidden = status.textContent === "" && saved.hidden && again.hidden && !recordInBar;
    fit();
  }

  // How many files the page has offered for download (the application file,
  // a recording): whoever follows the page (a test, an embedding page) can
  // wait on it rather than on the browser's download.
  function countOffer() {
    document.body.dataset.offered = String(Number(document.body.dataset.offered || 0) + 1);
  }

  // A line for screen readers: the live region keeps the run's lines, the
  // newest last, and speaks each as it comes.
  function say(line) {
    if (line === "") return;
    const entry = document.createElement("p");
    entry.textContent = line;
    said.appendChild(entry);
    while (said.childElementCount > kMaxSaid) said.firstElementChild.remove();
  }

  // Why the board didn't take a file, from its answer.
  async function refusal(reply) {
    if (reply.status === 429) return "too many applications from here: try again later";
    if (reply.status === 413) return "the file is too large for the board";
    try {
      const body = await reply.json();
      if (reply.status === 422 && body.line) return "line " + body.line + ": " + body.expected;
      if (body.error) return String(body.error);
    } catch {
      // No JSON: the status says it.
    }
    return "the board answered " + reply.status;
  }

  // Sends a finished application to the board, under a key made once for
  // it; on any failure the page saves the file as it does without a board,
  // so nothing is lost.
  async function sendToBoard(name, bytes) {
    const key =
        Array
            .from(
                crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, "0"))
            .join("");
    let why;
    try {
      const reply = await fetch(board, {
        method: "POST",
        headers: {
          "Content-Type": "application/octet-stream",
          "Idempotency-Key": key,
          "X-Moonform-Source": "page",
        },
        body: bytes,
      });
      if (reply.ok) {
        status.textContent = name + " was sent to the board";
        say(name + " was sent to the board");
        document.body.dataset.sent = "yes";
        updateBar();
        return;
      }
      why = await refusal(reply);
    } catch {
      // A board elsewhere that doesn't answer for this page's address looks
      // to the page just like one that can't be reached.
      why = board.origin === location.origin ?
          "the board can't be reached" :
          "the board can't be reached, or takes no applications from this page's address";
    }
    status.textContent = name + " was not sent to the board (" + why + "); it is saved instead";
    say(name + " was not sent to the board: " + why);
    document.body.dataset.sent = "no";
    updateBar();
    saved.click();
    countOffer();
  }

  record.addEventListener("mousedown", (e) => e.preventDefault());
  record.addEventListener("click", () => {
    recording.toggle(input.running());
    if (input.running()) stage.focus();
  });

  // The hint, the on-screen keys and the Record button for what the show
  // reads keys for, on this device, while the picture shows.
  function showUse() {
    const use = input.use();
    const touch = input.touch();
    const graphics = screen.graphics();
    hint.textContent = kHints[use][touch ? 1 : 0];
    hint.hidden = !graphics;
    hint.classList.toggle("empty", hint.textContent === "");
    keyRow.dataset.use = use;
    keyRow.hidden = !(touch && graphics) || document.body.dataset.failed === "yes";
    // On a touch device the Record button goes with the on-screen keys.
    const recordHome = touch ? keyRow : bar;
    if (record.parentElement !== recordHome) recordHome.appendChild(record);
    document.body.dataset.keyUse = use;
    fit();
  }

  window.addEventListener("resize", fit);
  if (document.fonts) document.fonts.ready.then(screen.fitText);

  // The site's index.html opened from disk (the single page has the
  // attribute).
  function siteFromDisk() {
    return (
        location.protocol === "file:" &&
        !document.documentElement.hasAttribute("data-single-page"));
  }

  // Where a page that didn't start its show can say what to do.
  function loadFailed(what) {
    if (started) return;
    let message;
    if (typeof WebAssembly !== "object") {
      message = "This browser can't run WebAssembly: open the page in a current browser.";
    } else if (siteFromDisk()) {
      message = "The show can't load from disk: open moonform.html, " +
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
    takeKey: input.takeKey,

    putPicture: screen.putPicture,
    putTextPictures: screen.putTextPictures,

    // The canvas's picture as the person sees it (for the page's tests).
    canvas() {
      return screen.canvas;
    },

    showPicture() {
      screen.showPicture();
      showUse();
    },

    showText() {
      screen.showText();
      showUse();
    },

    // `n` is the show's key use by its number.
    setKeyUse(n) {
      input.setUse(PageFacts.keyUses[n] || "none");
      showUse();
      input.focusField();
    },

    setTextRow: screen.setTextRow,
    setTextCursor: screen.setTextCursor,
    say,
    setAnswer: input.setAnswer,

    sendTo(url) {
      if (servedBy || url === "") return;
      try {
        board = new URL(url);
      } catch {
        board = null;
      }
    },

    download(name, bytes) {
      const blob = new Blob([bytes], { type: "application/octet-stream" });
      if (saved.href) URL.revokeObjectURL(saved.href);
      saved.href = URL.createObjectURL(blob);
      saved.download = name;
      saved.textContent = "Save " + name + " again";
      saved.hidden = false;
      updateBar();
      if (board) {
        sendToBoard(name, bytes);
        return;
      }
      say("Saved " + name);
      saved.click();
      countOffer();
    },

    // The board's form, fetched once before the first show: its size in
    // bytes, 0 when no board serves the page, -1 when its form didn't come.
    async boardForm() {
      if (!servedBy) return 0;
      try {
        const reply = await fetch(new URL("/form", location.href), { cache: "no-cache" });
        if (!reply.ok) return -1;
        boardFormBytes = new Uint8Array(await reply.arrayBuffer());
        return boardFormBytes.length;
      } catch {
        return -1;
      }
    },

    copyBoardForm(to) {
      to.set(boardFormBytes.subarray(0, to.length));
    },

    seed() {
      const value = new URLSearchParams(window.location.search).get("seed");
      if (value === null) return PageFacts.noSeed;
      if (!/^[0-9]{1,10}$/.test(value) || Number(value) > PageFacts.largestSeed) {
        return PageFacts.badSeed;
      }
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
      recording.stop();
      // The closing screen's text, line by line.
      for (const line of screen.textLines()) say(line);
      input.stop();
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
        again.addEventListener("click", () => {
          again.hidden = true;
          saved.hidden = true;
          status.textContent = "";
          delete document.body.dataset.sent;
          screen.clearText();
          said.textContent = "";
          input.restart();
          delete document.body.dataset.ended;
          updateBar();
          stage.focus();
          resolve();
        }, { once: true });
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

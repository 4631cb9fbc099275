// SPDX-License-Identifier: GPL-2.0-or-later
"use strict";

// The show's screen on the page: its picture on the canvas while graphics
// are on, then the text screen, drawn as the VGA draws it (two pictures, the
// cursor's blink shown and not, alternated on the page's own clock), with its
// characters as real text over it. The page lays the stage out
// (`resize`); the screen fills it.
function PageScreen({ stage, canvas, text, rows }) {
  const painter = PagePainter(canvas);
  // The show's picture at its own size, RGBA: the graphics screen's while
  // graphics are on, the text screen's after them.
  let picture = null;
  let pictureWidth = 0;
  let pictureHeight = 0;
  let graphics = true;
  // The text screen's two pictures: the cursor shown, and not (its blink).
  let textPictures = null;
  let textWidth = 0;
  let textHeight = 0;
  let textShownSince = 0;
  let blinkShown = null;

  // The text screen's cells, laid out by the style sheet at a fixed size.
  rows.style.setProperty("--columns", String(PageFacts.textColumns));
  rows.style.setProperty("--rows", String(PageFacts.textRows));
  for (let y = 0; y < PageFacts.textRows; ++y) rows.appendChild(document.createElement("div"));

  // The newest picture is painted once per refresh of the browser's
  // display, onto a canvas of the stage's size in device pixels
  // (page_painter.js).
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
    painter.paint(picture, pictureWidth, pictureHeight, width, height);
  }

  function setPicture(pixels, width, height) {
    if (!picture || picture.length !== pixels.length)
      picture = new Uint8ClampedArray(pixels.length);
    picture.set(pixels);
    pictureWidth = width;
    pictureHeight = height;
  }

  // The VGA blinks the cursor by its frame counter, so many frames shown and
  // as many not, from the start of text mode.
  const kBlinkMs = (PageFacts.blinkFrames * 1000 * PageFacts.frameRateDenominator) /
      PageFacts.frameRateNumerator;
  function blinkOn() {
    return Math.floor((performance.now() - textShownSince) / kBlinkMs) % 2 === 0;
  }

  function presentText() {
    if (!textPictures) return;
    blinkShown = blinkOn();
    setPicture(blinkShown ? textPictures[0] : textPictures[1], textWidth, textHeight);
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
  // transparent letters: its cells of a fixed size scaled to the stage,
  // stretched to its 4:3 like a PC's text mode.
  function fitText() {
    if (text.hidden) return;
    const sx = stage.clientWidth / rows.offsetWidth;
    const sy = stage.clientHeight / rows.offsetHeight;
    text.style.transform = "scale(" + sx + "," + sy + ")";
  }

  return {
    canvas,
    present,
    fitText,

    // True while graphics are on.
    graphics() {
      return graphics;
    },

    // The stage at `width` x `height` CSS pixels, the picture redrawn to it.
    resize(width, height) {
      stage.style.width = width + "px";
      stage.style.height = height + "px";
      fitText();
      present();
    },

    putPicture(rgba) {
      setPicture(rgba, PageFacts.screenWidth, PageFacts.screenHeight);
      present();
    },

    putTextPictures(shown, hidden, width, height) {
      const first = !textPictures;
      textPictures = [new Uint8ClampedArray(shown), new Uint8ClampedArray(hidden)];
      textWidth = width;
      textHeight = height;
      presentText();
      if (first) requestAnimationFrame(blink);
    },

    showPicture() {
      graphics = true;
      text.hidden = true;
      textPictures = null;
    },

    showText() {
      graphics = false;
      text.hidden = false;
      textShownSince = performance.now();
    },

    // One row's characters; the picture shows their colours, the row keeps
    // them as the cells' colour numbers (hex digits).
    setTextRow(y, chars, fg) {
      const row = rows.children[y];
      row.textContent = chars;
      row.dataset.fg = Array.from(fg, (c) => c.toString(16)).join("");
    },

    // The cursor's cell and its shape's number as the show tells it
    // (web_page.h's kCursorHidden, kCursorLow, kCursorTall), kept for
    // whoever reads the page; the picture draws it.
    setTextCursor(x, y, shape) {
      text.dataset.cursor = [x, y, shape].join(",");
    },

    // The text screen's rows as they read, while it shows; none before.
    textLines() {
      if (text.hidden) return [];
      return Array.from(rows.children, (row) => row.textContent.trim());
    },

    // The text screen emptied, for a new show.
    clearText() {
      for (const row of rows.children) {
        row.textContent = "";
        delete row.dataset.fg;
      }
      delete text.dataset.cursor;
    },
  };
}

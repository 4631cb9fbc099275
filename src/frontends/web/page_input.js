// SPDX-License-Identifier: GPL-2.0-or-later
"use strict";

// The page's keys for the show: the browser's key events, pasted text, the
// on-screen keys and their text field, queued for the show to take at its
// frame boundaries (`takeKey`), and what the show reads them for (`setUse`).
// `onTouch` is called when the page learns it is on a touch device,
// `onRecordKey` when Ctrl+Alt+R is pressed.
function PageInput({ stage, typing, keyRow }, { onTouch, onRecordKey }) {
  let running = true;
  let use = "none";
  const keys = [];

  // Touch devices: the on-screen keys show where no keyboard is to be
  // expected (a coarse pointer, no hover) and from the first touch on.
  const touchMedia = window.matchMedia("(pointer: coarse), (hover: none)");
  let touch = touchMedia.matches;
  function setTouch() {
    if (touch) return;
    touch = true;
    onTouch();
  }
  touchMedia.addEventListener("change", () => {
    if (touchMedia.matches) setTouch();
  });
  window.addEventListener("touchstart", setTouch, { capture: true, passive: true });

  // More events than the keyboard lets wait means the show isn't reading
  // them. A paste queues one event a character; the show takes them all at
  // its next frame.
  function queue(event) {
    if (running && keys.length < PageFacts.maxQueuedKeys) keys.push(event);
  }

  // A key the page types for the person: a character, or a key value such as
  // "Enter". Characters the show's code page lacks are dropped on its side.
  function typeKey(key) {
    queue({ flags: PageFacts.keyTyped, key, code: "" });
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
    const pasteKey = (e.ctrlKey && !e.altKey && (e.key === "v" || e.key === "V")) ||
        (e.shiftKey && e.key === "Insert");
    return e.key === "F11" || e.key === "F12" || e.metaKey || pasteKey;
  }

  // Ctrl+Alt+R, not AltGr+R: the PC's keyboard types nothing for it.
  function recordKey(e) {
    return (
        e.ctrlKey && e.altKey && !(e.getModifierState && e.getModifierState("AltGraph")) &&
        (e.key === "r" || e.key === "R" || e.code === "KeyR"));
  }

  function fieldKey(e) {
    return e.isComposing || e.key === "Unidentified" || e.key === "Process" || e.keyCode === 229;
  }

  function modifiers(e) {
    let flags = 0;
    if (e.ctrlKey) flags |= PageFacts.keyCtrl;
    if (e.altKey) flags |= PageFacts.keyAlt;
    if (e.shiftKey) flags |= PageFacts.keyShift;
    if (e.getModifierState && e.getModifierState("AltGraph")) flags |= PageFacts.keyAltGraph;
    if (e.metaKey) flags |= PageFacts.keyMeta;
    return flags;
  }

  window.addEventListener("keydown", (e) => {
    if (!running || browserKey(e) || fieldKey(e)) return;
    // A key on a focused button of the page is the button's.
    if (e.target instanceof HTMLButtonElement) return;
    e.preventDefault();
    if (e.repeat) return;
    if (recordKey(e)) {
      onRecordKey();
      return;
    }
    queue({ flags: PageFacts.keyDown | modifiers(e), key: e.key || "", code: e.code || "" });
  }, true);
  window.addEventListener("keyup", (e) => {
    if (!running || browserKey(e) || fieldKey(e)) return;
    if (e.target instanceof HTMLButtonElement) return;
    e.preventDefault();
    queue({ flags: modifiers(e), key: e.key || "", code: e.code || "" });
  }, true);
  window.addEventListener("blur", () => queue({ flags: PageFacts.keysLost, key: "", code: "" }));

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

  return {
    takeKey() {
      return keys.shift();
    },

    // True while the show takes keys.
    running() {
      return running;
    },

    // True on a touch device: the on-screen keys show.
    touch() {
      return touch;
    },

    // What the show reads keys for: a word of `PageFacts.keyUses`.
    use() {
      return use;
    },

    // The show reads keys for `word` from here on; the text field gives the
    // focus back to the stage when no answer is read.
    setUse(word) {
      use = word;
      if (use !== "answer" && document.activeElement === typing) stage.focus();
    },

    // On a touch device in the answer field the text field takes the focus
    // (once it shows), which brings the system's keyboard up.
    focusField() {
      if (use === "answer" && touch) typing.focus();
    },

    setAnswer(value) {
      answer = value;
      showAnswer();
    },

    // The show is over: no more keys are taken, and the waiting ones go.
    stop() {
      running = false;
      keys.length = 0;
      if (document.activeElement === typing) stage.focus();
    },

    // Ready for a new show.
    restart() {
      answer = "";
      typing.value = "";
      use = "none";
      running = true;
    },
  };
}

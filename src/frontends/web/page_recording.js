// SPDX-License-Identifier: GPL-2.0-or-later
"use strict";

// Recording: the canvas as the person sees it (captureStream), encoded by
// the browser (MediaRecorder) as WebM, or MP4 where that is what it writes,
// from the press of Record (or Ctrl+Alt+R) to the next press or the end of
// the show; the video is then offered for download. A browser that can't
// record has no Record button. `say` takes a line for the live region,
// `offered` counts a file offered for download, `present` draws the picture
// again (so that the video starts with it).
function PageRecording({ canvas, button, say, offered, present }) {
  const kVideoTypes = [
    ["video/webm;codecs=vp9", "webm"],
    ["video/webm;codecs=vp8", "webm"],
    ["video/webm", "webm"],
    ["video/mp4", "mp4"],
  ];
  const videoType = typeof MediaRecorder === "function" &&
      typeof canvas.captureStream === "function" &&
      kVideoTypes.find(([type]) => MediaRecorder.isTypeSupported(type));
  let recorder = null;
  let recordings = 0;
  let videoUrl = null;

  function start() {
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
      offered();
      say("Recording saved as " + name);
    });
    recorder.start();
    button.textContent = "Stop recording";
    button.setAttribute("aria-pressed", "true");
    document.body.dataset.recording = "yes";
    say("Recording");
    present();
  }

  function stop() {
    if (!recorder) return;
    const stopping = recorder;
    recorder = null;
    button.textContent = "Record";
    button.setAttribute("aria-pressed", "false");
    delete document.body.dataset.recording;
    stopping.stop();
  }

  button.hidden = !videoType;

  return {
    stop,

    // Stops a recording, or starts one where `mayStart` (the show runs).
    toggle(mayStart) {
      if (!videoType) return;
      if (recorder) stop();
      else if (mayStart) start();
    },
  };
}

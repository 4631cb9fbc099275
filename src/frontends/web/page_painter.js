// SPDX-License-Identifier: GPL-2.0-or-later
"use strict";

// How the page paints the show's picture onto its canvas, which has the
// stage's size in device pixels: as the window's CPU path presents it,
// enlarged by the smallest whole factors that reach the canvas's size (each
// show pixel a block), then one linear step down to that size, so that every
// pixel of the show is the same size on the screen and only the edges
// between pixels blend.
//
// Where WebGL 2 runs on a graphics processor, that does both steps at once,
// in one pass (`GlPainter`); elsewhere the canvas's 2D context does them one
// after the other (`BlockPainter`). Both give the same picture within a
// blend's rounding. Where the browser lets a worker paint the canvas (and
// still record it), a worker does (`WorkerPainter`), with the same painters:
// the page's own thread, which also runs the show, then only hands it each
// picture, and the canvas's pixels reach the screen from the worker, which
// matters most where the browser composites without a graphics processor
// and reads every picture back. WebKit keeps the 2D context on the page's
// thread (`webKit`).
//
// A painter's `paint(pixels, width, height, canvasWidth, canvasHeight)`
// draws a `width` x `height` RGBA picture onto the whole canvas, which it
// first sizes to `canvasWidth` x `canvasHeight`; its `kind` names it.
function PagePainter(canvas) {
  const inWorker = WorkerPainter(canvas);
  if (inWorker) return inWorker;
  const painter = GlPainter(canvas) || BlockPainter(canvas);
  canvas.dataset.painter = painter.kind;
  return painter;
}

// WebKit names every WebGL renderer "Apple GPU", whatever draws (llvmpipe
// too), and its canvases painted from a worker are said to lose their
// picture when recorded; neither can be asked of it, and under load both
// made its page stop answering. It keeps the 2D context on the page's
// thread.
function webKit() {
  return typeof navigator !== "undefined" && /^Apple/.test(navigator.vendor || "");
}

// The smallest whole factor that enlarges `size` to at least `target`.
function wholeFactor(target, size) {
  return Math.max(1, Math.ceil(target / size));
}

// A canvas to draw on out of sight: an element on the page, an
// OffscreenCanvas in a worker.
function scratchCanvas() {
  return typeof document === "undefined" ? new OffscreenCanvas(1, 1) :
                                           document.createElement("canvas");
}

function sizeCanvas(canvas, width, height) {
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
}

function BlockPainter(canvas) {
  const context = canvas.getContext("2d", { alpha: false });
  // The picture at its own size, and enlarged by whole factors.
  const source = scratchCanvas();
  const sourceContext = source.getContext("2d", { alpha: false });
  const blocks = scratchCanvas();
  const blocksContext = blocks.getContext("2d", { alpha: false });

  return {
    kind: "2d",
    paint(pixels, width, height, canvasWidth, canvasHeight) {
      sizeCanvas(canvas, canvasWidth, canvasHeight);
      sizeCanvas(source, width, height);
      sourceContext.putImageData(new ImageData(pixels, width, height), 0, 0);
      const kx = wholeFactor(canvas.width, width);
      const ky = wholeFactor(canvas.height, height);
      sizeCanvas(blocks, width * kx, height * ky);
      blocksContext.imageSmoothingEnabled = false;
      blocksContext.drawImage(source, 0, 0, blocks.width, blocks.height);
      context.imageSmoothingEnabled = true;
      context.imageSmoothingQuality = "low";
      context.drawImage(blocks, 0, 0, canvas.width, canvas.height);
    },
  };
}

// Each canvas pixel is what the linear step down would make of the enlarged
// picture there: its centre mapped into the enlarged picture, the two
// enlarged pixels on each side of that point (each the colour of the show
// pixel whose block it lies in), blended by the point's distance from them.
// The picture is a texture read by whole texels, so no filtering of the
// graphics processor's own comes between.
const kGlVertexShader = `#version 300 es
in vec2 corner;
void main() {
  gl_Position = vec4(corner, 0.0, 1.0);
}`;

const kGlFragmentShader = `#version 300 es
precision highp float;
precision highp int;
uniform highp sampler2D picture;
uniform vec2 pictureSize;
uniform vec2 factor;
uniform vec2 canvasSize;
out vec4 colour;

void main() {
  vec2 enlarged = pictureSize * factor;
  // The canvas pixel's centre, counted from the top, in the enlarged
  // picture, where enlarged pixel i has its centre at i.
  vec2 centre = vec2(gl_FragCoord.x, canvasSize.y - gl_FragCoord.y);
  vec2 at = centre * enlarged / canvasSize - 0.5;
  vec2 first = floor(at);
  vec2 blend = at - first;
  vec2 last = enlarged - 1.0;
  // The show pixels whose blocks hold the two enlarged pixels on each side
  // (the edges repeated), found from the enlarged pixels' centres.
  ivec2 a = ivec2(floor((clamp(first, vec2(0.0), last) + 0.5) / factor));
  ivec2 b = ivec2(floor((clamp(first + 1.0, vec2(0.0), last) + 0.5) / factor));
  vec4 top = mix(texelFetch(picture, ivec2(a.x, a.y), 0), texelFetch(picture, ivec2(b.x, a.y), 0),
                 blend.x);
  vec4 bottom = mix(texelFetch(picture, ivec2(a.x, b.y), 0),
                    texelFetch(picture, ivec2(b.x, b.y), 0), blend.x);
  colour = vec4(mix(top, bottom, blend.y).rgb, 1.0);
}`;

// True where WebGL 2 runs on a graphics processor. On the processor
// (SwiftShader, llvmpipe, Windows' basic renderer) its pass costs several
// times what the 2D context's two steps do, so there the 2D context paints.
// Asked of a scratch canvas, since a canvas keeps the first kind of context
// it gives.
function webGlOnGraphicsProcessor() {
  if (webKit()) return false;
  const gl = scratchCanvas().getContext("webgl2", { failIfMajorPerformanceCaveat: true });
  if (!gl) return false;
  const info = gl.getExtension("WEBGL_debug_renderer_info");
  const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
  const lose = gl.getExtension("WEBGL_lose_context");
  if (lose) lose.loseContext();
  return !/swiftshader|llvmpipe|softpipe|software|basic render/i.test(renderer);
}

function GlPainter(canvas) {
  if (!webGlOnGraphicsProcessor()) return null;
  // The drawing is kept between frames, so that what is on the canvas can
  // be read back (a screenshot, a recording's frame) at any time.
  const gl = canvas.getContext("webgl2", {
    alpha: false,
    antialias: false,
    depth: false,
    stencil: false,
    premultipliedAlpha: false,
    preserveDrawingBuffer: true,
    powerPreference: "low-power",
    failIfMajorPerformanceCaveat: true,
  });
  if (!gl) return null;
  let parts = null;
  let textureSize = [0, 0];

  function compile(type, text) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, text);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
      throw new Error("the page's shader: " + gl.getShaderInfoLog(shader));
    }
    return shader;
  }

  // The program, a triangle that covers the canvas, and the picture's
  // texture; again after a lost context is restored.
  function setUp() {
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, kGlVertexShader));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, kGlFragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      throw new Error("the page's shader program: " + gl.getProgramInfoLog(program));
    }
    gl.useProgram(program);
    const corners = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, corners);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
    const corner = gl.getAttribLocation(program, "corner");
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    const texture = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    for (const [name, value] of [
             [gl.TEXTURE_MIN_FILTER, gl.NEAREST],
             [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
             [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE],
             [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE],
    ]) {
      gl.texParameteri(gl.TEXTURE_2D, name, value);
    }
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.uniform1i(gl.getUniformLocation(program, "picture"), 0);
    textureSize = [0, 0];
    parts = {
      pictureSize: gl.getUniformLocation(program, "pictureSize"),
      factor: gl.getUniformLocation(program, "factor"),
      canvasSize: gl.getUniformLocation(program, "canvasSize"),
    };
  }

  try {
    setUp();
  } catch (error) {
    console.warn("moonform: " + error.message + "; the picture is drawn without WebGL");
    return null;
  }
  // A lost context comes back when the browser can give it back; the next
  // picture is painted then.
  canvas.addEventListener("webglcontextlost", (event) => {
    event.preventDefault();
    parts = null;
  });
  canvas.addEventListener("webglcontextrestored", setUp);

  return {
    kind: "webgl2",
    paint(pixels, width, height, canvasWidth, canvasHeight) {
      sizeCanvas(canvas, canvasWidth, canvasHeight);
      if (!parts) return;
      const data = new Uint8Array(pixels.buffer, pixels.byteOffset, width * height * 4);
      if (textureSize[0] !== width || textureSize[1] !== height) {
        gl.texImage2D(
            gl.TEXTURE_2D, 0, gl.RGBA8, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, data);
        textureSize = [width, height];
      } else {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, data);
      }
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.uniform2f(parts.pictureSize, width, height);
      gl.uniform2f(
          parts.factor, wholeFactor(canvas.width, width), wholeFactor(canvas.height, height));
      gl.uniform2f(parts.canvasSize, canvas.width, canvas.height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    },
  };
}

// The worker's side: the canvas comes first, in a message of its own; each
// picture after it comes with the canvas's size, and its buffer goes back
// to the page once painted, to be filled again.
function paintingWorker() {
  let painter = null;
  self.postMessage({ hello: true });
  self.onmessage = (event) => {
    const message = event.data;
    if (message.canvas) {
      painter = GlPainter(message.canvas) || BlockPainter(message.canvas);
      self.postMessage({ kind: painter.kind });
      return;
    }
    const { buffer, width, height, canvasWidth, canvasHeight } = message;
    painter.paint(new Uint8ClampedArray(buffer), width, height, canvasWidth, canvasHeight);
    self.postMessage({ buffer }, [buffer]);
  };
}

// The script a painting worker runs: the painters above and its side.
function workerScript() {
  const parts = [
    webKit,
    wholeFactor,
    scratchCanvas,
    sizeCanvas,
    BlockPainter,
    webGlOnGraphicsProcessor,
    GlPainter,
    paintingWorker,
  ];
  return [
    "\"use strict\";",
    "const kGlVertexShader = " + JSON.stringify(kGlVertexShader) + ";",
    "const kGlFragmentShader = " + JSON.stringify(kGlFragmentShader) + ";",
    ...parts.map(String),
    "paintingWorker();",
  ].join("\n");
}

function WorkerPainter(canvas) {
  if (webKit() || typeof Worker !== "function" || typeof OffscreenCanvas !== "function" ||
      typeof canvas.transferControlToOffscreen !== "function") {
    return null;
  }
  // A canvas painted from a worker must still be recorded (captureStream):
  // a browser that can't do that keeps the painting on the page's thread.
  try {
    const probe = document.createElement("canvas");
    probe.transferControlToOffscreen();
    if (typeof probe.captureStream === "function") probe.captureStream();
  } catch {
    return null;
  }
  let worker = null;
  let url = null;
  try {
    url = URL.createObjectURL(new Blob([workerScript()], { type: "text/javascript" }));
    worker = new Worker(url);
  } catch {
    if (url) URL.revokeObjectURL(url);
    return null;
  }
  // The canvas goes to the worker once the worker has said it runs (a page
  // whose rules forbid it never hears that); until then, or if the worker
  // fails first, the picture is painted here.
  let here = null;
  let started = false;
  // One picture on its way at a time; a newer one waits in `waiting`, in
  // place of any older, until the worker gives a buffer back.
  const free = [];
  let busy = true;
  let waiting = null;

  function send(picture) {
    busy = true;
    worker.postMessage(picture, [picture.buffer]);
  }

  function paintHere() {
    if (started || here) return;
    worker.terminate();
    here = GlPainter(canvas) || BlockPainter(canvas);
    canvas.dataset.painter = here.kind;
    if (waiting) {
      const { buffer, width, height, canvasWidth, canvasHeight } = waiting;
      here.paint(new Uint8ClampedArray(buffer), width, height, canvasWidth, canvasHeight);
      waiting = null;
    }
  }

  worker.addEventListener("message", (event) => {
    const { hello, kind, buffer } = event.data;
    if (hello) {
      if (here) return;
      URL.revokeObjectURL(url);
      started = true;
      const offscreen = canvas.transferControlToOffscreen();
      worker.postMessage({ canvas: offscreen }, [offscreen]);
      busy = false;
    } else if (kind) {
      canvas.dataset.painter = kind + " worker";
      return;
    } else {
      free.push(buffer);
      busy = false;
    }
    if (waiting) {
      send(waiting);
      waiting = null;
    }
  });
  worker.addEventListener("error", (event) => {
    console.error("moonform: the painting worker: " + event.message);
    paintHere();
  });
  // A worker that has not said it runs within a few seconds is not waited
  // for longer.
  setTimeout(paintHere, 5000);

  return {
    kind: "worker",
    paint(pixels, width, height, canvasWidth, canvasHeight) {
      if (here) {
        here.paint(pixels, width, height, canvasWidth, canvasHeight);
        return;
      }
      let buffer = waiting ? waiting.buffer : null;
      while (!buffer && free.length > 0) {
        const candidate = free.pop();
        if (candidate.byteLength === pixels.byteLength) buffer = candidate;
      }
      if (!buffer || buffer.byteLength !== pixels.byteLength) {
        buffer = new ArrayBuffer(pixels.byteLength);
      }
      new Uint8ClampedArray(buffer).set(pixels);
      const picture = { buffer, width, height, canvasWidth, canvasHeight };
      if (busy) {
        waiting = picture;
      } else {
        waiting = null;
        send(picture);
      }
    },
  };
}

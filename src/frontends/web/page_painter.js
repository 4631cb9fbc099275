// SPDX-License-Identifier: GPL-2.0-or-later
"use strict";

// How the page paints the show's picture onto its canvas, which has the
// stage's size in device pixels: as the window's CPU path presents it,
// enlarged by the smallest whole factors that reach the canvas's size (each
// show pixel a block), then one linear step down to that size, so that every
// pixel of the show is the same size on the screen and only the edges
// between pixels blend.
//
// Where WebGL 2 is present the graphics processor does both steps at once,
// in one pass (`GlPainter`): the main thread only hands it the picture.
// Elsewhere the canvas's 2D context does them one after the other
// (`BlockPainter`). Both give the same picture within a blend's rounding.
//
// A painter's `paint(pixels, width, height)` draws a `width` x `height`
// RGBA picture onto the whole canvas, at the canvas's size.
function PagePainter(canvas) {
  return GlPainter(canvas) || BlockPainter(canvas);
}

// The smallest whole factor that enlarges `size` to at least `target`.
function wholeFactor(target, size) {
  return Math.max(1, Math.ceil(target / size));
}

function BlockPainter(canvas) {
  const context = canvas.getContext("2d", { alpha: false });
  // The picture at its own size, and enlarged by whole factors.
  const source = document.createElement("canvas");
  const sourceContext = source.getContext("2d", { alpha: false });
  const blocks = document.createElement("canvas");
  const blocksContext = blocks.getContext("2d", { alpha: false });
  let image = null;

  return {
    kind: "2d",
    paint(pixels, width, height) {
      if (source.width !== width || source.height !== height) {
        source.width = width;
        source.height = height;
      }
      if (!image || image.width !== width || image.height !== height) {
        image = sourceContext.createImageData(width, height);
      }
      image.data.set(pixels);
      sourceContext.putImageData(image, 0, 0);
      const kx = wholeFactor(canvas.width, width);
      const ky = wholeFactor(canvas.height, height);
      if (blocks.width !== width * kx || blocks.height !== height * ky) {
        blocks.width = width * kx;
        blocks.height = height * ky;
      }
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

function GlPainter(canvas) {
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
    paint(pixels, width, height) {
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

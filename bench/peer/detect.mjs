// The peer of velt for a detector, as a user would write it with sharp and
// onnxruntime-node: every JPEG of a folder letterboxed to the model's input
// (sharp's resize with fit "contain" and the pad colour), made float32 NCHW
// RGB times the description's scale, run through one session, and the
// YOLOv5 rows turned into boxes (confidence, per-category NMS, back through
// the letterbox), written as one CSV. A few files are in flight at once.
//
//   node detect.mjs --model=M.onnx --threads=T --jobs=J --out=BOXES.csv FOLDER
//
// --threads: the session's intra-op threads; --jobs: files prepared at once
// (each on one of libuv's threads, which the caller sizes with
// UV_THREADPOOL_SIZE; sharp's own threads per image are one). The model's
// description (M.json beside it) gives the input size, pad, scale, the
// categories, the lowest confidence kept and the NMS overlap.
import { readFile, readdir, writeFile } from "node:fs/promises";
import path from "node:path";

import * as ort from "onnxruntime-node";
import sharp from "sharp";

function options(argv) {
  const o = { threads: 1, jobs: 2, out: "peer_boxes.csv", folder: null, model: null };
  for (const a of argv) {
    const m = /^--(\w+)=(.*)$/.exec(a);
    if (!m) o.folder = a;
    else if (m[1] === "threads" || m[1] === "jobs") o[m[1]] = Number.parseInt(m[2], 10);
    else o[m[1]] = m[2];
  }
  if (!o.model || !o.folder) {
    throw new Error("usage: node detect.mjs --model=M.onnx --threads=T --jobs=J --out=CSV FOLDER");
  }
  return o;
}

// The picture's RGB letterboxed into the w x h input, as float32 planes.
async function frameOf(file, input) {
  const bytes = await readFile(file);
  const image = sharp(bytes);
  const { width, height } = await image.metadata();
  const pad = input.pad ?? 114;
  const { data } = await image
    .resize(input.width, input.height, {
      fit: "contain",
      background: { r: pad, g: pad, b: pad },
      kernel: "linear",
    })
    .removeAlpha()
    .raw()
    .toBuffer({ resolveWithObject: true });
  const area = input.width * input.height;
  const planes = new Float32Array(3 * area);
  const scale = input.scale ?? 1 / 255;
  for (let i = 0, j = 0; i < area; ++i, j += 3) {
    planes[i] = data[j] * scale;
    planes[area + i] = data[j + 1] * scale;
    planes[2 * area + i] = data[j + 2] * scale;
  }
  return { planes, width, height };
}

function overlap(a, b) {
  const w = Math.min(a.x2, b.x2) - Math.max(a.x1, b.x1);
  const h = Math.min(a.y2, b.y2) - Math.max(a.y1, b.y1);
  if (w <= 0 || h <= 0) return 0;
  const inter = w * h;
  return inter / ((a.x2 - a.x1) * (a.y2 - a.y1) + (b.x2 - b.x1) * (b.y2 - b.y1) - inter);
}

// YOLOv5 rows (cx, cy, w, h, objectness, class scores) to boxes on the
// width x height picture, normalised, most confident first.
function boxesOf(rows, output, input, width, height) {
  const classes = output.categories.length;
  const stride = 5 + classes;
  const floor = output.min_confidence ?? 0.1;
  const candidates = [];
  for (let r = 0; r + stride <= rows.length; r += stride) {
    const objectness = rows[r + 4];
    if (objectness <= floor) continue;
    let best = 0;
    for (let c = 1; c < classes; ++c) if (rows[r + 5 + c] > rows[r + 5 + best]) best = c;
    const confidence = objectness * rows[r + 5 + best];
    if (confidence <= floor) continue;
    const [cx, cy, w, h] = [rows[r], rows[r + 1], rows[r + 2], rows[r + 3]];
    candidates.push({ category: best, confidence, x1: cx - w / 2, y1: cy - h / 2, x2: cx + w / 2, y2: cy + h / 2 });
  }
  candidates.sort((a, b) => b.confidence - a.confidence);
  const kept = [];
  for (const c of candidates) {
    const limit = output.nms_iou ?? 0.45;
    if (kept.every((k) => k.category !== c.category || overlap(k, c) <= limit)) kept.push(c);
  }
  // sharp's "contain" centres the resized picture in the frame.
  const gain = Math.min(input.width / width, input.height / height);
  const dx = Math.floor((input.width - Math.round(width * gain)) / 2);
  const dy = Math.floor((input.height - Math.round(height * gain)) / 2);
  const clip = (v, top) => Math.min(Math.max(v, 0), top);
  return kept.slice(0, 300).map((k) => {
    const x1 = clip((k.x1 - dx) / gain, width), x2 = clip((k.x2 - dx) / gain, width);
    const y1 = clip((k.y1 - dy) / gain, height), y2 = clip((k.y2 - dy) / gain, height);
    return {
      category: output.categories[k.category],
      confidence: k.confidence,
      x: x1 / width, y: y1 / height, w: (x2 - x1) / width, h: (y2 - y1) / height,
    };
  });
}

async function main() {
  const o = options(process.argv.slice(2));
  const described = JSON.parse(await readFile(o.model.replace(/\.onnx$/, ".json"), "utf8"));
  const { input, output } = described;
  if (output.kind !== "yolov5") throw new Error(`${o.model}: this script decodes YOLOv5 rows only`);
  sharp.concurrency(1);
  sharp.cache(false);
  const session = await ort.InferenceSession.create(o.model, {
    intraOpNumThreads: o.threads,
    interOpNumThreads: 1,
    executionProviders: ["cpu"],
  });
  const inputName = input.tensor ?? session.inputNames[0];
  const outputName = output.tensor ?? session.outputNames[0];

  const files = (await readdir(o.folder))
    .filter((n) => /\.jpe?g$/i.test(n))
    .sort()
    .map((n) => path.join(o.folder, n));
  const lines = ["file,category,confidence,x,y,width,height"];
  let next = 0;
  async function worker() {
    while (next < files.length) {
      const file = files[next++];
      const { planes, width, height } = await frameOf(file, input);
      const tensor = new ort.Tensor("float32", planes, [1, 3, input.height, input.width]);
      const result = await session.run({ [inputName]: tensor });
      for (const b of boxesOf(result[outputName].data, output, input, width, height)) {
        lines.push([path.basename(file), b.category, b.confidence.toFixed(4), b.x.toFixed(6),
          b.y.toFixed(6), b.w.toFixed(6), b.h.toFixed(6)].join(","));
      }
    }
  }
  await Promise.all(Array.from({ length: Math.max(o.jobs, 1) }, worker));
  await writeFile(o.out, lines.join("\n") + "\n");
  await session.release();
  console.log(`${files.length} pictures, ${lines.length - 1} boxes`);
}

main().catch((e) => {
  console.error(`detect.mjs: ${e.message}`);
  process.exit(1);
});

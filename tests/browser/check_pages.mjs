// Opens report pages from file:// in Debian's chromium, headless and off the
// network, and checks what a user opening them from a USB stick would see:
//
//   node check_pages.mjs --card DIR --shots DIR [--report DIR]
//                        [--text TEXT]... [--boxes N] PAGE.html...
//
// For each page: every <img> loaded (complete, naturalWidth > 0); every link
// to a picture leads to an existing file inside the card or the report
// folder (default: the page's own folder), and every other file:// link to
// an existing file; no request left for anything but file: and data: URLs
// (each such request is aborted and reported); no console error and no
// uncaught script error; each --text shows in the page's rendered text.
// A full-page screenshot of each page goes to the shots folder as
// NAME.png, and every box drawn over a thumbnail (an element of class
// "box") shows on it: along the middle of its borders, each point where
// nothing lies on top of the box (a tag, another box's border) has the
// border's colour on the screenshot, and there is such a point; with
// --boxes N, a page must hold at least N boxes. Prints one line per violation, "PAGE: what"; exits 0 when there
// is none, 1 when there are, 2 for an unusable command line or a browser
// that cannot start.
import { chromium } from "playwright-core";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const kPictureExtensions = /\.(jpe?g|png|gif|webp|bmp|tiff?|svg)$/i;
const kLocalSchemes = new Set(["file:", "data:"]);
// How long one page may take to load and show its images.
const kPageTimeoutMs = 30000;

function usage(message) {
  process.stderr.write(
    `check_pages: ${message}\n` +
      "usage: node check_pages.mjs --card DIR --shots DIR [--report DIR] [--text TEXT]... " +
      "[--boxes N] PAGE.html...\n",
  );
  process.exit(2);
}

function parseArguments(argv) {
  const options = { card: null, shots: null, report: null, texts: [], boxes: 0, pages: [] };
  for (let i = 0; i < argv.length; ++i) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) usage(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === "--card") options.card = value();
    else if (arg === "--shots") options.shots = value();
    else if (arg === "--report") options.report = value();
    else if (arg === "--text") options.texts.push(value());
    else if (arg === "--boxes") {
      options.boxes = Number(value());
      if (!Number.isInteger(options.boxes) || options.boxes < 0) usage("--boxes needs a count");
    }
    else if (arg.startsWith("--")) usage(`unknown flag ${arg}`);
    else options.pages.push(arg);
  }
  if (!options.card) usage("--card is required");
  if (!options.shots) usage("--shots is required");
  if (options.pages.length === 0) usage("no pages given");
  return options;
}

// The chromium on PATH, as the setup script installs it.
function findChromium() {
  try {
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  } catch {
    return null;
  }
}

// The real path of p, or null when nothing is there.
function realPath(p) {
  try {
    return fs.realpathSync(p);
  } catch {
    return null;
  }
}

function isInside(file, folder) {
  const rel = path.relative(folder, file);
  return rel !== "" && !rel.startsWith("..") && !path.isAbsolute(rel);
}

// The file a file: URL names, without its query and fragment.
function urlFile(url) {
  const u = new URL(url);
  u.search = "";
  u.hash = "";
  return fileURLToPath(u);
}

// What is wrong with one link of a page, or null.
function checkLink(href, roots) {
  let url;
  try {
    url = new URL(href);
  } catch {
    return `link to an invalid URL: ${href}`;
  }
  const picture = kPictureExtensions.test(url.pathname);
  if (url.protocol !== "file:") {
    return picture ? `link to a picture outside the card: ${href}` : null;
  }
  const file = realPath(urlFile(href));
  if (file === null) return `link to a missing file: ${href}`;
  if (!fs.statSync(file).isFile()) return `link to something not a file: ${href}`;
  if (picture && !roots.some((root) => isInside(file, root))) {
    return `link to a picture outside the card and the report: ${href}`;
  }
  return null;
}

// The screenshot's name for a page: its path under the report folder, with
// "_" for each separator.
function shotName(page, report) {
  const rel = path.relative(report, page);
  const name = rel.startsWith("..") ? path.basename(page) : rel;
  return name.split(path.sep).join("_").replace(/\.html?$/i, "") + ".png";
}

async function checkPage(context, pagePath, options, report) {
  const violations = [];
  const say = (what) => violations.push(what);
  const page = await context.newPage();
  page.on("console", (message) => {
    if (message.type() === "error") say(`console error: ${message.text()}`);
  });
  page.on("pageerror", (error) => say(`script error: ${error.message}`));
  page.on("request", (request) => {
    if (!kLocalSchemes.has(new URL(request.url()).protocol)) {
      say(`network request: ${request.url()}`);
    }
  });
  page.on("websocket", (socket) => say(`network request: ${socket.url()}`));

  try {
    await page.goto(pathToFileURL(pagePath).href, { waitUntil: "load", timeout: kPageTimeoutMs });
  } catch (error) {
    say(`cannot open: ${error.message.split("\n")[0]}`);
    await page.close();
    return violations;
  }

  // Lazy images load only near the viewport: ask for all, then wait until
  // each has loaded or failed.
  const images = await page.evaluate(async (timeoutMs) => {
    const all = [...document.images];
    for (const img of all) img.loading = "eager";
    const settled = (img) =>
      img.complete
        ? Promise.resolve()
        : new Promise((resolve) => {
            img.addEventListener("load", resolve, { once: true });
            img.addEventListener("error", resolve, { once: true });
          });
    await Promise.race([
      Promise.all(all.map(settled)),
      new Promise((resolve) => setTimeout(resolve, timeoutMs)),
    ]);
    return all.map((img) => ({
      src: img.getAttribute("src") ?? "",
      url: img.currentSrc || img.src,
      loaded: img.complete && img.naturalWidth > 0,
    }));
  }, kPageTimeoutMs);
  for (const img of images) {
    if (!img.loaded) say(`image not loaded: ${img.src || "(no src)"}`);
  }

  const roots = [realPath(options.card), realPath(report)].filter((r) => r !== null);
  const links = await page.evaluate(() =>
    [...document.querySelectorAll("a[href]")].map((a) => ({
      attribute: a.getAttribute("href"),
      href: a.href,
    })),
  );
  for (const link of links) {
    if (link.attribute.startsWith("#")) continue;
    const problem = checkLink(link.href, roots);
    if (problem) say(problem);
  }

  const shown = await page.evaluate(() => document.body?.innerText ?? "");
  for (const text of options.texts) {
    if (!shown.includes(text)) say(`text not shown: ${JSON.stringify(text)}`);
  }

  const shot = await page.screenshot({
    path: path.join(options.shots, shotName(pagePath, report)),
    fullPage: true,
  });
  for (const problem of await checkBoxes(page, shot, options.boxes)) say(problem);
  await page.close();
  return violations;
}

// Whether each box of the page shows on its screenshot (a PNG buffer) in
// the colour of its border, read back through a canvas in the page itself.
async function checkBoxes(page, shot, wanted) {
  return page.evaluate(
    async ({ png, wanted }) => {
      const boxes = [...document.querySelectorAll(".box")];
      const problems = [];
      if (boxes.length < wanted) problems.push(`${boxes.length} boxes, wanted at least ${wanted}`);
      if (boxes.length === 0) return problems;
      const img = new Image();
      img.src = `data:image/png;base64,${png}`;
      await img.decode();
      const canvas = document.createElement("canvas");
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const context = canvas.getContext("2d", { willReadFrequently: true });
      context.drawImage(img, 0, 0);
      const scale = img.naturalWidth / document.documentElement.scrollWidth;
      const rgb = (x, y) => {
        const [r, g, b] = context.getImageData(Math.floor(x * scale), Math.floor(y * scale), 1, 1).data;
        return [r, g, b];
      };
      const parse = (css) => css.match(/\d+/g).slice(0, 3).map(Number);
      const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 8);
      // Whether (x, y) lies on the border of element e, not inside it.
      const onBorder = (e, x, y) => {
        const q = e.getBoundingClientRect();
        const c = getComputedStyle(e);
        const inside = (x0, y0, x1, y1) => x >= x0 && x < x1 && y >= y0 && y < y1;
        return (
          inside(q.left, q.top, q.right, q.bottom) &&
          !inside(q.left + parseFloat(c.borderLeftWidth), q.top + parseFloat(c.borderTopWidth),
                  q.right - parseFloat(c.borderRightWidth), q.bottom - parseFloat(c.borderBottomWidth))
        );
      };
      // Points along the middle of each border, at tenths of its length;
      // those where another element (a tag, another box) lies on top are
      // left out, and every other one must show the border's colour.
      boxes.forEach((box, n) => {
        box.scrollIntoView({ block: "center", inline: "center" });
        const rect = box.getBoundingClientRect();
        const style = getComputedStyle(box);
        const l = parseFloat(style.borderLeftWidth) / 2, t = parseFloat(style.borderTopWidth) / 2;
        const r = parseFloat(style.borderRightWidth) / 2, b = parseFloat(style.borderBottomWidth) / 2;
        const points = [];
        for (let i = 1; i < 10; ++i) {
          const fx = rect.left + (rect.width * i) / 10, fy = rect.top + (rect.height * i) / 10;
          points.push(["left", rect.left + l, fy, style.borderLeftColor]);
          points.push(["right", rect.right - r, fy, style.borderRightColor]);
          points.push(["top", fx, rect.top + t, style.borderTopColor]);
          points.push(["bottom", fx, rect.bottom - b, style.borderBottomColor]);
        }
        let shown = 0;
        const wrong = [];
        for (const [edge, px, py, css] of points) {
          const stack = document.elementsFromPoint(px, py);
          const at = stack.indexOf(box);
          if (at < 0 || stack.slice(0, at).some((e) => !e.classList.contains("box") || onBorder(e, px, py))) {
            continue;
          }
          const colour = parse(css);
          const seen = rgb(px + window.scrollX, py + window.scrollY);
          if (near(seen, colour)) ++shown;
          else wrong.push(`its ${edge} edge is rgb(${seen.join(", ")}), its border rgb(${colour.join(", ")})`);
        }
        if (wrong.length > 0 || shown === 0) {
          problems.push(
            `box ${n + 1} (${box.title}) not drawn: ` +
              (wrong.length > 0 ? `on the screenshot ${wrong[0]}` : "no part of its border shows"),
          );
        }
      });
      window.scrollTo(0, 0);
      return problems;
    },
    { png: shot.toString("base64"), wanted },
  );
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  if (!realPath(options.card)) usage(`no card folder ${options.card}`);
  const executablePath = findChromium();
  if (!executablePath) usage("no chromium on PATH: run scripts/setup.sh");
  fs.mkdirSync(options.shots, { recursive: true });

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "check_pages-"));
  let context;
  try {
    // A persistent context is the one way to give chromium our own fresh
    // --user-data-dir; Playwright adds --headless and, as root, --no-sandbox.
    context = await chromium.launchPersistentContext(profile, {
      executablePath,
      headless: true,
      args: [
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    });
  } catch (error) {
    fs.rmSync(profile, { recursive: true, force: true });
    process.stderr.write(`check_pages: cannot start ${executablePath}: ${error.message}\n`);
    process.exit(2);
  }

  let failed = false;
  try {
    // Whatever a page asks of the network is refused here, before it leaves;
    // the page's request listener reports it.
    await context.route(
      (url) => !kLocalSchemes.has(url.protocol),
      (route) => route.abort("blockedbyclient"),
    );
    for (const page of options.pages) {
      const pagePath = path.resolve(page);
      const report = path.resolve(options.report ?? path.dirname(pagePath));
      for (const what of await checkPage(context, pagePath, options, report)) {
        process.stdout.write(`${page}: ${what}\n`);
        failed = true;
      }
    }
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  process.exit(failed ? 1 : 0);
}

await main();

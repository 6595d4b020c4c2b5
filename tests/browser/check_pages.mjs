// Opens report pages from file:// in Debian's chromium, headless and off the
// network, and checks what a user opening them from a USB stick would see:
//
//   node check_pages.mjs --card DIR --shots DIR [--report DIR]
//                        [--text TEXT]... PAGE.html...
//
// For each page: every <img> loaded (complete, naturalWidth > 0); every link
// to a picture leads to an existing file inside the card or the report
// folder (default: the page's own folder), and every other file:// link to
// an existing file; no request left for anything but file: and data: URLs
// (each such request is aborted and reported); no console error and no
// uncaught script error; each --text shows in the page's rendered text.
// A full-page screenshot of each page goes to the shots folder as
// NAME.png. Prints one line per violation, "PAGE: what"; exits 0 when there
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
      "usage: node check_pages.mjs --card DIR --shots DIR [--report DIR] [--text TEXT]... PAGE.html...\n",
  );
  process.exit(2);
}

function parseArguments(argv) {
  const options = { card: null, shots: null, report: null, texts: [], pages: [] };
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

  await page.screenshot({
    path: path.join(options.shots, shotName(pagePath, report)),
    fullPage: true,
  });
  await page.close();
  return violations;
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

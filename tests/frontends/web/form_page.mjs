// SPDX-License-Identifier: GPL-2.0-or-later
// The page built with a form file (`make web FORM=...`), in Chromium: the
// example club's single page from file:// carries the form's title and plays
// one of its roles with the keys of the headless example-form test, and the
// download is byte for byte that test's golden application file.
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { nextOffer } from "./waits.mjs";

// The example form's coder, as the headless test plays it.
const kKeys = "forms/kilobyte-hill-coder.keys";
const kGolden = "forms/kilobyte-hill-coder.KHC";
const kFileName = "Night_Ow.KHC";
const kSeed = 7;

// Key script names the page's keyboard calls otherwise.
const kKeyNames = { Down: "ArrowDown", Up: "ArrowUp" };

// The key script's keys and typed texts, in order (its waits and shots are
// the headless run's own pacing).
function scriptSteps(file) {
  const steps = [];
  for (const line of fs.readFileSync(file, "utf8").split("\n")) {
    const match = /^(key|type) (.*)$/.exec(line);
    if (match) steps.push({ kind: match[1], what: match[2] });
  }
  return steps;
}

// The form file's `title`, as its author wrote it.
function formTitle(file) {
  const match = /^title = "(.*)"$/m.exec(fs.readFileSync(file, "utf8"));
  return match ? match[1] : null;
}

// formPageRun(browser, { page, form, fixtures }, check): `page` is the form
// build's single page, `form` the form file it was built from, `fixtures`
// the tests' fixtures folder; `check(ok, what)` counts each result.
export async function formPageRun(browser, { page: singlePage, form, fixtures }, check) {
  const label = "form";
  const steps = scriptSteps(path.join(fixtures, kKeys));
  const golden = fs.readFileSync(path.join(fixtures, kGolden));
  const context = await browser.newContext({
    acceptDownloads: true,
    viewport: { width: 1024, height: 768 },
  });
  try {
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push(error.message));
    await page.goto(pathToFileURL(singlePage).href + "?seed=" + kSeed);
    const title = await page.title();
    const wanted = formTitle(form);
    check(
      wanted !== null && title === wanted,
      `${label}: the single page has the form's title (${title})`
    );
    // Its link preview names the form's own file and logo, not the
    // built-in show's.
    const preview = await page.evaluate(() => ({
      description: document.querySelector('meta[property="og:description"]')?.content ?? "",
      alt: document.querySelector('meta[property="og:image:alt"]')?.content ?? "",
    }));
    check(
      preview.description.includes(".KHC file") &&
        !preview.description.includes(".APP") &&
        preview.alt.startsWith(`The logo of ${wanted}`),
      `${label}: the link preview names the form's file and logo (${JSON.stringify(preview)})`
    );
    await page.waitForFunction(() => document.body.dataset.keyUse === "menu", null, {
      timeout: 20000,
    });

    // Each key once the show reads keys for it: the menu's until its Enter,
    // then each answer's keys once its question has been said.
    const offer = await nextOffer(page);
    const answers = steps.filter((s) => s.kind === "type").length;
    let answered = -1;
    for (const step of steps) {
      if (step.kind === "type") {
        await page.keyboard.type(step.what, { delay: 20 });
        continue;
      }
      await page.keyboard.press(kKeyNames[step.what] || step.what);
      if (step.what !== "Enter") continue;
      answered += 1;
      if (answered < answers) {
        await page.waitForFunction(
          (n) =>
            document.body.dataset.keyUse === "answer" &&
            Array.from(document.querySelectorAll("#said p")).filter((p) =>
              /\?$/.test(p.textContent)
            ).length >= n,
          answered + 1,
          { timeout: 20000 }
        );
      }
    }
    const saved = await offer.saved();
    const bytes = fs.readFileSync(await saved.path());
    check(
      saved.suggestedFilename() === kFileName && bytes.equals(golden),
      `${label}: the download ${saved.suggestedFilename()} is the example form's golden ` +
        `${kFileName} (${bytes.length} of ${golden.length} bytes, ` +
        `${bytes.equals(golden) ? "equal" : "different"})`
    );
    check(problems.length === 0, label + ": the page raised no script errors " + problems.join("; "));
  } catch (error) {
    check(false, `${label}: the session broke off: ${error.message}`);
  } finally {
    await context.close();
  }
}

// The title of tests/fixtures/forms/hostile-title/form.toml, as the page must
// show it: text, whatever a build step or HTML could make of it.
const kHostileTitle = "@CMAKE_BINARY_DIR@ ${x} a@b@c <b>&amp; \"q\" 's' \u202Eevil\u202C";

// titlePageRun(browser, page, check): `page` is the single page built with the
// hostile-title form; its title, its link preview's title and its heading
// are the form's title as text, and nothing in it became markup.
export async function titlePageRun(browser, singlePage, check) {
  const label = "title";
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(pathToFileURL(singlePage).href);
    const shown = await page.evaluate(() => ({
      title: document.title,
      og: document.querySelector('meta[property="og:title"]')?.content ?? null,
      heading: document.querySelector("header h1")?.textContent ?? null,
      markup: document.querySelectorAll("head b, header b, head img, header img").length,
    }));
    check(
      shown.title === kHostileTitle && shown.og === kHostileTitle && shown.heading === kHostileTitle,
      `${label}: the page's title, link preview and heading are the form's title as text ` +
        `(${JSON.stringify(shown)})`
    );
    check(shown.markup === 0, `${label}: nothing of the title became markup (${shown.markup})`);
  } catch (error) {
    check(false, `${label}: the session broke off: ${error.message}`);
  } finally {
    await context.close();
  }
}

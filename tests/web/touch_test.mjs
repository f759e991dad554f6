// Zwirbel's web page on phones and tablets, in each engine whose automation touches
// (page_driver.mjs): the whole session (session.zws) played by taps alone, the canvas
// equal to the headless machine's pictures; the pad steering the snake in all eight
// directions; the device keyboard's text; and the picture filling the space at 4:3
// with sharp pixels, resized and rotated. The gamepad and the desktop's layout in
// every engine.
//   node touch_test.mjs [--engine=chromium|firefox|webkit] SITE_DIR ZWIRBEL_BINARY WORK_DIR NODE_DIR
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { canvasDifference, checks, connectGamepad, expectPicture, headlessPictures, Lying, openPage, pictureLayout, pointAtPixel,
         setGamepad, settled, sleep, snakeHeading, startBrowser, startRun, tapPixel, Upright, whyNotFilled } from "./page_driver.mjs";

const [siteDir, zwirbel, workDir, nodeDir] = startRun("touch tests", "tests/web/touch_test.mjs", 8);

const here = dirname(fileURLToPath(import.meta.url));
const pictures = headlessPictures(zwirbel, join(here, "session.zws"), join(workDir, "expected"));
// A touch screen's browser, and a desktop's (Firefox's touch screen is its browser's).
const touchScreen = await startBrowser(nodeDir, siteDir, {}, { touch: true });
const desktop = await startBrowser(nodeDir, siteDir);
const { site } = desktop;

const { check, finish } = checks("touch tests");
const expectPictureOf = (page, name) => expectPicture(page, pictures(name), name, workDir);

const Desktop = { width: 1280, height: 800, deviceScaleFactor: 1 };

// The page's controls by their accessible names, as a screen reader finds them.
const control = async (page, name) => {
  const found = await page.control(name);
  if (!found) throw new Error(`no button "${name}"`);
  return found;
};
const tap = async (page, name) => (await control(page, name)).tap();
const Controls = ["oben links", "oben", "oben rechts", "links", "rechts", "unten links", "unten", "unten rechts",
                  "Enter", "Ende (F10)", "Tastatur", "Vollbild"];

// Every control is there, large enough for a thumb, inside the page and off the picture.
async function controlsBesideThePicture(page) {
  const picture = (await pictureLayout(page)).picture;
  picture.x = picture.left;
  picture.y = picture.top;
  const viewport = page.viewport();
  for (const name of Controls) {
    const box = await (await control(page, name)).box();
    if (!box) throw new Error(`"${name}" is not shown`);
    if (box.width < 44 || box.height < 44) throw new Error(`"${name}" is only ${box.width} x ${box.height}`);
    if (box.x < 0 || box.y < 0 || box.x + box.width > viewport.width || box.y + box.height > viewport.height) {
      throw new Error(`"${name}" lies outside the page`);
    }
    const apart = box.x >= picture.x + picture.width || box.x + box.width <= picture.x ||
                  box.y >= picture.y + picture.height || box.y + box.height <= picture.y;
    if (!apart) throw new Error(`"${name}" lies over the picture`);
  }
}

// The playing canvas as the player sees it: every device pixel that lies wholly in
// one screen pixel has that pixel's colour (pixels enlarged by whole factors, then
// scaled smoothly), and some at the edges between pixels blend (a smooth scale).
async function sharpPicture(page, name) {
  const shot = (await page.screenshot()).toString("base64");
  const found = await page.evaluate(async (shot, png) => {
    const decode = async data => {
      const bitmap = await createImageBitmap(await (await fetch("data:image/png;base64," + data)).blob(),
                                             { colorSpaceConversion: "none", premultiplyAlpha: "none" });
      const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const [page, screen] = [await decode(shot), await decode(png)];
    const rect = document.getElementById("canvas").getBoundingClientRect();
    const [left, top] = [Math.round(rect.left * devicePixelRatio), Math.round(rect.top * devicePixelRatio)];
    const [width, height] = [Math.round(rect.width * devicePixelRatio), Math.round(rect.height * devicePixelRatio)];
    let wrong = 0, blended = 0, where = "";
    for (let y = 0; y < height; ++y) {
      const [sy, syEnd] = [y * screen.height / height, (y + 1) * screen.height / height];
      for (let x = 0; x < width; ++x) {
        const [sx, sxEnd] = [x * screen.width / width, (x + 1) * screen.width / width];
        const p = ((top + y) * page.width + left + x) * 4;
        const s = (Math.floor(sy) * screen.width + Math.floor(sx)) * 4;
        const same = [0, 1, 2].every(c => Math.abs(page.data[p + c] - screen.data[s + c]) <= 2);
        const inOne = Math.ceil(sxEnd) - Math.floor(sx) === 1 && Math.ceil(syEnd) - Math.floor(sy) === 1;
        if (inOne && !same) {
          if (!wrong++) where = `(${x}, ${y}) of ${width} x ${height}`;
        } else if (!inOne && !same) {
          ++blended;
        }
      }
    }
    return { wrong, blended, where };
  }, shot, pictures(name));
  if (found.wrong) throw new Error(`${found.wrong} device pixels inside screen pixels differ, the first at ${found.where}`);
  if (!found.blended) throw new Error("no pixel blends: the picture is not scaled smoothly");
}

// The session by taps alone: upright, turned on its side at the main menu.
// Each check by touch needs an engine whose automation touches.
const Touch = ["touch"];
const phone = await openPage(touchScreen, site, { viewport: Upright });
await check("the logo, the picture filling the upright phone at 4:3, the controls beside it", async () => {
  await expectPictureOf(phone, "logo");
  const why = await whyNotFilled(phone);
  if (why) throw new Error(why);
  await controlsBesideThePicture(phone);
}, Touch);
await check("a tap on \"Enter\": the name entry", async () => {
  await tap(phone, "Enter");
  await expectPictureOf(phone, "name-entry");
}, Touch);
await check("\"Tastatur\" brings up the device's keyboard; its text (and a letter taken back) and \"Enter\": the main menu", async () => {
  await tap(phone, "Tastatur");
  if (!await phone.evaluate(() => document.activeElement?.id === "typing")) throw new Error("no text field has the focus");
  await phone.insertText("Jürgenx");
  await phone.evaluate(() => document.execCommand("delete"));  // the device keyboard's Backspace
  await tap(phone, "Enter");
  await expectPictureOf(phone, "main-menu");
}, Touch);
await check("turned on its side while playing: the picture fills the page again, the controls beside it", async () => {
  await phone.setViewport(Lying);
  await expectPictureOf(phone, "main-menu");
  const why = await settled(() => whyNotFilled(phone));
  if (why) throw new Error(why);
  await controlsBesideThePicture(phone);
}, Touch);
await check("a tap on \"Neues Spiel\": the difficulty menu", async () => {
  await tapPixel(phone, 320, 135);
  await expectPictureOf(phone, "difficulty");
}, Touch);
await check("a tap on \"Einfachst\": the game", async () => {
  await tapPixel(phone, 320, 135);
  await expectPictureOf(phone, "game");
}, Touch);
const Directions = [["rechts", 1, 0], ["unten rechts", 1, 1], ["unten", 0, 1], ["unten links", -1, 1],
                    ["links", -1, 0], ["oben links", -1, -1], ["oben", 0, -1], ["oben rechts", 1, -1]];
for (const [index, [name, dx, dy]] of Directions.entries()) {
  await check(`the pad's "${name}" steers the snake that way; "F10" ends the game`, async () => {
    if (index > 0) {
      await tapPixel(phone, 320, 135);
      await expectPictureOf(phone, "difficulty");
      await tapPixel(phone, 320, 135);
      await expectPictureOf(phone, "game");
    }
    await tap(phone, name);
    const heading = await snakeHeading(phone);
    await tap(phone, "Ende (F10)");
    await expectPictureOf(phone, "after-game");
    if (heading.join() !== [dx, dy].join()) throw new Error(`the snake heads (${heading.join(", ")})`);
  }, Touch);
}
await check("a tap on \"Ende\": the farewell; \"Enter\" ends the program", async () => {
  await tapPixel(phone, 320, 455);
  await expectPictureOf(phone, "farewell");
  await tap(phone, "Enter");
  await phone.waitForSelector("#ended:not([hidden])", { timeout: 10000 });
}, Touch);
await phone.close();

// A fresh phone at the name entry with the device keyboard up: type(page) types
// through it, and "Enter" then leads to the main menu with the name "Jürgen".
async function nameOnTheDeviceKeyboard(type) {
  const page = await openPage(touchScreen, site, { viewport: Upright });
  await expectPictureOf(page, "logo");
  await tap(page, "Enter");
  await expectPictureOf(page, "name-entry");
  await tap(page, "Tastatur");
  await type(page);
  await tap(page, "Enter");
  await expectPictureOf(page, "main-menu");
  await page.close();
}

// The device keyboard as an input method types: a composition, then its text committed.
await check("a composition from the device keyboard types a name with an umlaut", () =>
  nameOnTheDeviceKeyboard(page => page.composeText(["J", "Ju", "Jü", "Jür", "Jürg", "Jürge"], "Jürgen")), Touch);

await check("a character the game lacks is refused with a line in the page", () =>
  nameOnTheDeviceKeyboard(async page => {
    await page.insertText("J€ürgen");
    await page.waitFor(() => !document.getElementById("notice").hidden, { timeout: 5000 });
    const line = await page.$eval("#notice", element => element.textContent);
    if (line !== "Das Zeichen „€“ gibt es im Spiel nicht.") throw new Error(`the page says "${line}"`);
  }), Touch);

// A gamepad through the Gamepad API, mapped as in the window.
await check("a gamepad: Start is Enter, A clicks, the d-pad and the left stick steer, Back is F10, the right stick points", async () => {
  const page = await openPage(desktop, site, { viewport: Desktop });
  await expectPictureOf(page, "logo");
  const connect = (id, mapping) => connectGamepad(page, id, mapping);
  const set = change => setGamepad(page, change);
  const press = async button => {
    await set({ buttons: [[button, true]] });
    await set({ buttons: [[button, false]] });
  };
  await connect("Testpad", "standard");
  await press(9);  // Start
  await expectPictureOf(page, "name-entry");
  await page.typeText("Jürgen");
  await page.press("Enter");
  await expectPictureOf(page, "main-menu");
  // The mouse puts the pointer on "Neues Spiel" and "Einfachst"; A clicks there.
  await pointAtPixel(page, 320, 135);
  await press(0);
  await expectPictureOf(page, "difficulty");
  await press(0);
  await expectPictureOf(page, "game");
  await set({ buttons: [[15, true]] });  // the d-pad's right
  let heading = await snakeHeading(page);
  if (heading.join() !== "1,0") throw new Error(`after the d-pad's right the snake heads (${heading.join(", ")})`);
  await set({ buttons: [[15, false]], axes: [[0, 0.7], [1, 0.7]] });  // the left stick down and right
  heading = await snakeHeading(page);
  if (heading.join() !== "1,1") throw new Error(`after the left stick's down right the snake heads (${heading.join(", ")})`);
  await set({ axes: [[0, 0], [1, 0]] });
  await press(8);  // Back
  await expectPictureOf(page, "after-game");
  await set({ axes: [[2, 1]] });  // the right stick to the right
  const until = Date.now() + 20000;
  while (await canvasDifference(page, pictures("after-game")) === 0) {
    if (Date.now() > until) throw new Error("the right stick does not move the pointer");
    await sleep(50);
  }
  await set({ axes: [[2, 0]] });
  await connect("Altes Pad", "");
  await page.waitFor(() => !document.getElementById("notice").hidden, { timeout: 5000 });
  const line = await page.$eval("#notice", element => element.textContent);
  if (line !== "Das Gamepad „Altes Pad“ meldet keine Standardbelegung: seine Tasten können anders liegen.") {
    throw new Error(`the page says "${line}"`);
  }
  await page.close();
});

await check("\"Vollbild\": full screen, the picture filling it, the display kept on while the program runs; again: back", async () => {
  const page = await openPage(desktop, site, { viewport: Lying });
  await expectPictureOf(page, "logo");
  // The browser's wake lock as a stand-in that says what is held.
  await page.evaluate(() => {
    globalThis.screenLocks = [];
    Object.defineProperty(navigator, "wakeLock", { configurable: true, value: { request: async type => {
      const lock = new EventTarget();
      lock.type = type;
      lock.released = false;
      lock.release = async () => { lock.released = true; };
      screenLocks.push(lock);
      return lock;
    } } });
  });
  const state = () => page.evaluate(() => [!!document.fullscreenElement,
    document.getElementById("fullscreen").getAttribute("aria-pressed"),
    screenLocks.filter(lock => lock.type === "screen" && !lock.released).length].join());
  await (await control(page, "Vollbild")).click();
  await page.waitFor(() => !!document.fullscreenElement, { timeout: 5000 });
  const full = await settled(async () => await state() === "true,true,1" ? "" : await state());
  if (full) throw new Error(`in full screen: ${full}`);
  const why = await whyNotFilled(page);
  if (why) throw new Error(why);
  await (await control(page, "Vollbild")).click();
  await page.waitFor(() => !document.fullscreenElement, { timeout: 5000 });
  const back = await settled(async () => await state() === "false,false,0" ? "" : await state());
  if (back) throw new Error(`back: ${back}`);
  await page.close();
});

// Fill and rotate: the logo at 1280 x 800, then on a phone lying and upright.
await check("at 1280 x 800 the picture is as large as fits at 4:3, sharp; no touch controls", async () => {
  const page = await openPage(desktop, site, { viewport: Desktop });
  await expectPictureOf(page, "logo");
  const why = await whyNotFilled(page);
  if (why) throw new Error(why);
  await sharpPicture(page, "logo");
  if (await page.$eval("#pad", element => element.getBoundingClientRect().width) !== 0) {
    throw new Error("the pad shows without a touch screen");
  }
  await page.close();
});
await check("at 844 x 390 and turned to 390 x 844 the picture fills the page at 4:3, sharp", async () => {
  const page = await openPage(desktop, site, { viewport: Lying });
  await expectPictureOf(page, "logo");
  for (const viewport of [Lying, Upright]) {
    await page.setViewport(viewport);
    const why = await settled(() => whyNotFilled(page));
    if (why) throw new Error(`${viewport.width} x ${viewport.height}: ${why}`);
    await sharpPicture(page, "logo");
  }
  await page.close();
});

await touchScreen.close();
await desktop.close();
finish();

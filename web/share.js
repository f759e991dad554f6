// "Teilen": a link that replays the session so far, with nothing on a server. The
// page's recording goes compressed (deflate-raw) and base64url-coded into the link's
// fragment, which the browser never sends; the page opening it reads it back. On a
// phone the link goes through the device's share sheet, elsewhere to the clipboard
// and into a field to copy. A session too long for a link is offered as a .zws file.
import { study } from "./replay.js";

const tag = "#zws1.";            // the fragment of a Zwirbel link, and its format's version
const largestLink = 32 * 1024;   // longer links break in mail programs and chats
const sharedName = "geteilt.zws";

async function squeezed(bytes, stream) {
  return new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(stream)).arrayBuffer());
}

function base64url(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error("no base64url");
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  return Uint8Array.from(binary, character => character.charCodeAt(0));
}

// The link that replays the recording `bytes`.
export async function linkOf(bytes) {
  const address = new URL(location.href);
  address.hash = "";
  return address.href.replace(/#$/, "") + tag + base64url(await squeezed(bytes, new CompressionStream("deflate-raw")));
}

// The recording a link's fragment holds, or null when it holds none of Zwirbel's.
async function recordingOf(fragment) {
  if (!fragment.startsWith(tag)) return null;
  try {
    const bytes = await squeezed(fromBase64url(fragment.slice(tag.length)), new DecompressionStream("deflate-raw"));
    new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    if (!new TextDecoder().decode(bytes.subarray(0, 9)).startsWith("# Zwirbel")) return null;
    return bytes;
  } catch {
    return null;
  }
}

// The script the page's own address holds in its fragment, as { name, bytes, checked, facts },
// read once (at the start, or when a link is pasted into the page); null without one.
// A fragment that is damaged, from another program or a recording the program refuses
// gets a German line (tell), and the page starts (or goes on) as usual. The check is
// the recording's study (off the page's thread), whose facts the replay bar says.
export async function scriptFromLink(tell) {
  const fragment = location.hash;
  if (!fragment) return null;
  history.replaceState(null, "", location.pathname + location.search);  // once: "Neu starten" starts afresh
  const bytes = await recordingOf(fragment);
  const facts = bytes && await study(bytes).catch(() => null);
  if (!facts || facts.exitCode === 2 || facts.exitCode === 70) {
    tell("Der Link ist beschädigt oder nicht von Zwirbel: Zwirbel startet ohne Wiedergabe.");
    return null;
  }
  return { name: sharedName, bytes, checked: true, facts };
}

// A share link pasted into the address of a page already open changes only its
// fragment: it replays (play) as if opened afresh, or gets the line; the run now shown
// goes on then.
export function followPastedLinks(tell, play) {
  addEventListener("hashchange", async () => {
    if (!location.hash.startsWith(tag)) return;
    const script = await scriptFromLink(tell);
    if (script) await play(script);
  });
}

// The button "Teilen" in the bar `tools`; the page's tools (tools.js) give the session
// so far, offer a file, say a line and make the button.
export function addShareButton(tools, { recording, offer, say, makeButton }) {
  const field = document.createElement("input");
  field.id = "share-link";
  field.readOnly = true;
  field.hidden = true;
  field.setAttribute("aria-label", "Link zum Kopieren");
  field.addEventListener("focus", () => field.select());
  // Copied, or the game's next key: the field has done its work.
  const done = () => { field.hidden = true; };
  field.addEventListener("copy", () => setTimeout(done));
  addEventListener("keydown", event => {
    if (event.target !== field) done();
  }, { capture: true });
  const button = makeButton("share", "Teilen", "Teilen", async () => {
    const bytes = recording();
    if (!bytes) return say("Zwirbel läuft nicht: nichts zu teilen");
    const link = await linkOf(bytes);
    field.hidden = true;
    if (link.length > largestLink) {
      offer(bytes, "zwirbel-sitzung.zws", "text/plain");
      return say(`Die Sitzung ist für einen Link zu lang (${Math.ceil(link.length / 1024)} KB, höchstens ` +
                 `${largestLink / 1024} KB): sie kommt als Datei, die „Abspielen…“ wieder abspielt`);
    }
    if (navigator.share && matchMedia("(pointer: coarse)").matches) {
      try {
        await navigator.share({ title: "Zwirbel", url: link });
        return say("");
      } catch (error) {
        if (error && error.name === "AbortError") return say("");
      }
    }
    field.value = link;
    field.hidden = false;
    const copied = await navigator.clipboard?.writeText(link).then(() => true, () => false);
    say(copied ? "Der Link ist kopiert; er steht auch im Feld" : "Den Link aus dem Feld kopieren");
  });
  tools.querySelector("#help").before(button);
  tools.append(field);
}

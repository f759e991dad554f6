// The site kept for play without the network by its service worker (sw.js), and a
// new build taken between games, never in one: the worker registers once the page
// has loaded the program (so that it finds those files in the browser's cache). A new
// build's worker that takes over before the player has pressed anything loads the
// page again at once; later it is only announced, and the page loads the new build
// at its next start, or when the player asks for it.
export class Offline {
  // status: the line that says when the page cannot play offline; update: the line
  // that offers a new build, with its button.
  constructor(status, update) {
    this.status = status;
    this.waiting = false;  // a new build has taken over the page
    this.registered = false;
    this.played = false;  // the player has pressed a key, a button or the screen
    update.querySelector("button").addEventListener("click", () => location.reload());
    if (!("serviceWorker" in navigator)) {
      status.textContent = "Dieser Browser hat keinen Service Worker: Zwirbel spielt hier nur mit Netz";
      return;
    }
    for (const type of ["keydown", "pointerdown", "touchstart"]) {
      addEventListener(type, () => { this.played = true; }, { capture: true, passive: true });
    }
    // The first worker of a first visit takes over the build the page is: no news.
    let controlled = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener("controllerchange", () => {
      if (controlled && !this.played) location.reload();
      if (controlled) {
        this.waiting = true;
        update.hidden = false;
      }
      controlled = true;
    });
  }

  // The program has loaded: the worker may keep the site now.
  keep() {
    if (this.registered || !("serviceWorker" in navigator)) return;
    this.registered = true;
    navigator.serviceWorker.register("sw.js").then(registration => {
      // A page left open looks for a new build when it is shown again, and hourly.
      document.addEventListener("visibilitychange", () => {
        if (document.visibilityState === "visible") registration.update().catch(() => {});
      });
      setInterval(() => registration.update().catch(() => {}), 3600000);
    }, error => {
      this.status.textContent = "Die Seite ist nicht für das Spiel ohne Netz zu halten: " + (error && error.message || error);
    });
  }

  // A new start: false when it is the new build's, by loading the page again.
  startHere() {
    if (!this.waiting) return true;
    location.reload();
    return false;
  }
}

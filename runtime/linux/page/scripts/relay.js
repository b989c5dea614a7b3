// The bridge's own script world, injected only into frames on the local origin. It relays the
// calls of the page-world yfNative to the trusted handler, and native events back, but only when
// the top-level document is local too.
(() => {
  const isLocal = (place) => place.protocol === "yfapp:" && place.host === "localhost";
  let topIsLocal = false;
  try {
    topIsLocal = isLocal(window.top.location);
  } catch {
    // A top-level document of another origin cannot be read: not local.
  }
  if (!topIsLocal || !isLocal(window.location)) return;

  // Filled in by the bridge: the longest call text that it takes.
  const LONGEST_CALL = /*yf:longest-call*/ 0;
  const handler = window.webkit.messageHandlers.yfRelay;
  const documentId = crypto.randomUUID();
  // "<kind>\n<document id>\n<call>": the page's call text is passed on as it is.
  const send = (kind, call = "") => handler.postMessage(`${kind}\n${documentId}\n${call}`);
  const toPage = (type, detail) => document.dispatchEvent(new CustomEvent(type, { detail }));
  const refuse = (id, error) => toPage("yf-native-answer", JSON.stringify({ id, ok: false, error }));

  document.addEventListener("yf-native-call", (event) => {
    if (typeof event.detail !== "string") return;
    event.preventDefault();
    const request = event.detail;
    // yfNative never sends more; a longer text was made by hand and is not even read for its id.
    if (request.length > LONGEST_CALL) {
      refuse(null, `malformed call: larger than ${LONGEST_CALL} characters`);
      return;
    }
    send("call", request).then(
      (answer) => toPage("yf-native-answer", answer),
      (error) => {
        let id = null;
        try {
          id = JSON.parse(request).id;
        } catch {}
        refuse(id, String(error));
      },
    );
    startPolling();
  });

  // A frame that goes lets the native side release what it held at once.
  window.addEventListener("pagehide", (event) => {
    if (!event.persisted) send("gone").catch(() => {});
  });

  // Native events wait in the native side until this page asks again; each answer is a list.
  // Only a page that has called can be addressed by an event (listening is a call), so asking
  // starts with the first call: a page that never calls costs the UI process no message, and
  // with it no script engine of its own.
  let polling = false;
  const poll = () =>
    send("events").then(
      (batch) => {
        poll();
        for (const event of JSON.parse(batch)) toPage("yf-native-event", JSON.stringify(event));
      },
      () => {
        // A refused request does not end the page's events: it asks again after a pause, or at
        // its next call.
        polling = false;
        setTimeout(startPolling, 1000);
      },
    );
  const startPolling = () => {
    if (polling) return;
    polling = true;
    poll();
  };
})();

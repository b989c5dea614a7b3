// Every document: window.yfNative, the one way for a page to call a native command. Calls go to
// the host as web messages; the host decides from the engine's own word on who sent each message,
// so a remote page gets only refusals. Only top-level documents reach the host; a frame's calls
// are refused here. Each document marks its calls with a random token and takes only answers
// that carry it back, so an answer meant for an earlier document is never taken by this one.
(() => {
  if (window.yfNative) return;
  // The longest call text that the host reads, filled in at build time. The host's refusal of a
  // longer one cannot name the call's document, so it is refused here, where its promise is.
  const LONGEST_CALL = /*yf:longest-call*/ 0;
  const channel = window.chrome?.webview;
  const token = crypto.randomUUID();
  const pending = new Map();
  const listeners = new Set();
  let nextId = 1;

  channel?.addEventListener("message", (message) => {
    const data = message.data;
    if (!data || typeof data !== "object" || data.document !== token) return;
    if (typeof data.event === "string") {
      for (const listener of listeners) {
        try {
          listener(data.event, data.payload);
        } catch (error) {
          queueMicrotask(() => {
            throw error;
          });
        }
      }
      return;
    }
    const call = pending.get(data.id);
    if (!call) return;
    pending.delete(data.id);
    if (data.ok) call.resolve(data.value);
    else call.reject(data.error);
  });

  function call(command, args) {
    return new Promise((resolve, reject) => {
      if (!channel || window.top !== window) {
        reject("native commands are not available");
        return;
      }
      const id = nextId++;
      const message = {
        id,
        document: token,
        command: String(command),
        args: args === undefined ? null : args,
      };
      // Arguments too deep or cyclic for JSON fail here too, as the engine would fail them.
      if (JSON.stringify(message).length > LONGEST_CALL) {
        reject(`malformed call: larger than ${LONGEST_CALL} characters`);
        return;
      }
      pending.set(id, { resolve, reject });
      channel.postMessage(message);
    });
  }

  Object.defineProperty(window, "yfNative", {
    value: Object.freeze({
      call,
      // listener(eventName, payload) hears the native events addressed to this page.
      listen: (listener) => void listeners.add(listener),
      unlisten: (listener) => void listeners.delete(listener),
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();

// Page world, every frame of every page: window.yfNative, the one way for a page to call a native
// command. On local pages the bridge's relay (in a script world of its own) takes each call; on
// every other page the call goes to a handler that only ever refuses.
(() => {
  if (window.yfNative) return;
  const CALL = "yf-native-call";
  const ANSWER = "yf-native-answer";
  const EVENT = "yf-native-event";
  const refusingHandler = window.webkit?.messageHandlers?.yfPage;
  const pending = new Map();
  const listeners = new Set();
  let nextId = 1;

  // An answer is JSON text: { id, ok, value } or { id, ok: false, error }.
  const settle = (text) => {
    let answer;
    try {
      answer = JSON.parse(text);
    } catch {
      return;
    }
    const call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (answer.ok) call.resolve(answer.value);
    else call.reject(answer.error);
  };

  document.addEventListener(ANSWER, (event) => {
    if (typeof event.detail === "string") settle(event.detail);
  });
  document.addEventListener(EVENT, (event) => {
    if (typeof event.detail !== "string") return;
    const { event: name, payload } = JSON.parse(event.detail);
    for (const listener of listeners) {
      try {
        listener(name, payload);
      } catch (error) {
        queueMicrotask(() => {
          throw error;
        });
      }
    }
  });

  function call(command, args) {
    const id = nextId++;
    const request = JSON.stringify({
      id,
      command: String(command),
      args: args === undefined ? null : args,
    });
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      const relay = new CustomEvent(CALL, { detail: request, cancelable: true });
      // The relay cancels the event when it has taken the call.
      if (!document.dispatchEvent(relay)) return;
      if (!refusingHandler) {
        pending.delete(id);
        reject("native commands are not available");
        return;
      }
      refusingHandler.postMessage(request).then(settle, (error) => {
        pending.delete(id);
        reject(String(error));
      });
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

// Page world, every frame of every page: window.yfNative, the one way for a page to call a native
// command. On local pages the bridge's relay (in a script world of its own) takes each call. Every
// other page has no channel to native code at all: its calls are refused here, in its own
// process, in the words the native side would use.
(() => {
  if (window.yfNative) return;
  const CALL = "yf-native-call";
  const ANSWER = "yf-native-answer";
  const EVENT = "yf-native-event";
  // Filled in by the bridge when it installs this script: every command name that the native side
  // knows, and the longest call text that it takes.
  const KNOWN_COMMANDS = new Set(/*yf:known-commands*/ []);
  const LONGEST_CALL = /*yf:longest-call*/ 0;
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
    const call = pending.get(answer?.id);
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
    const name = String(command);
    return new Promise((resolve, reject) => {
      // Arguments too deep or cyclic for JSON fail here, in the page.
      const request = JSON.stringify({ id, command: name, args: args === undefined ? null : args });
      if (request.length > LONGEST_CALL) {
        reject(`malformed call: larger than ${LONGEST_CALL} characters`);
        return;
      }
      pending.set(id, { resolve, reject });
      const relay = new CustomEvent(CALL, { detail: request, cancelable: true });
      // The relay cancels the event when it has taken the call.
      if (!document.dispatchEvent(relay)) return;
      pending.delete(id);
      reject(KNOWN_COMMANDS.has(name) ? `Command ${name} not allowed by ACL` : `Command ${name} not found`);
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

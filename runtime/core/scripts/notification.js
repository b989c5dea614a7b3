// Local pages: Notification shows desktop notifications through the notification facility.
(() => {
  const call = window.yfNative.call;
  let permission = "granted";

  const pageState = (state) =>
    state === "prompt" || state === "prompt-with-rationale" ? "default" : state;

  class Notification extends EventTarget {
    #id = null;
    #closed = false;

    constructor(title, options = {}) {
      super();
      if (arguments.length === 0) {
        throw new TypeError("Failed to construct 'Notification': 1 argument required.");
      }
      this.title = String(title);
      this.body = options.body === undefined ? "" : String(options.body);
      this.icon = options.icon === undefined ? "" : String(options.icon);
      this.tag = options.tag === undefined ? "" : String(options.tag);
      this.data = options.data === undefined ? null : options.data;
      this.onshow = null;
      this.onerror = null;
      this.onclick = null;
      this.onclose = null;
      const request = { title: this.title, body: this.body };
      if (this.icon) request.icon = this.icon;
      if (this.tag) request.tag = this.tag;
      call("notification|notify", request).then(
        (id) => {
          this.#id = id;
          if (this.#closed) this.close();
          this.#fire("show");
        },
        () => this.#fire("error"),
      );
    }

    static get permission() {
      return permission;
    }

    static set permission(_value) {
      throw new Error("Readonly property");
    }

    static get maxActions() {
      return 0;
    }

    static async requestPermission(callback) {
      permission = pageState(await call("notification|request_permission"));
      if (typeof callback === "function") callback(permission);
      return permission;
    }

    close() {
      this.#closed = true;
      if (this.#id === null) return;
      const id = this.#id;
      this.#id = null;
      call("notification|remove_active", { ids: [id] }).then(
        () => this.#fire("close"),
        () => {},
      );
    }

    #fire(type) {
      const event = new Event(type);
      const handler = this["on" + type];
      if (typeof handler === "function") handler.call(this, event);
      this.dispatchEvent(event);
    }
  }

  Object.defineProperty(window, "Notification", {
    value: Notification,
    writable: true,
    configurable: true,
  });
})();

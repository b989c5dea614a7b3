// Local pages: a primary click that would open an http, https, mailto or tel link in a new
// window (target "_blank", or Ctrl or Shift held) opens it with the system's default handler.
(() => {
  const call = window.yfNative.call;
  // Filled in at build time: the schemes that open with the system, as URL.protocol gives them.
  const schemes = /*yf:external-schemes*/ [];

  const linkOf = (event) =>
    event
      .composedPath()
      .find((node) => node instanceof HTMLAnchorElement && node.getAttribute("href"));

  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = linkOf(event);
    if (!link) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    call("opener|open_url", { url: url.href }).catch(() => {});
  });
})();

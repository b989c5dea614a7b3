// Local pages: alert and confirm show the native message box of the dialog facility.
(() => {
  const call = window.yfNative.call;
  const text = (message) => (message === undefined ? "" : String(message));

  // Returns at once; the box stays until the user closes it.
  window.alert = function alert(message) {
    call("dialog|message", { message: text(message) }).catch(() => {});
  };

  // A promise instead of a boolean: true exactly when the user chooses OK.
  window.confirm = function confirm(message) {
    return call("dialog|message", { message: text(message), buttons: "ok_cancel" }).then(
      (ok) => ok === true,
    );
  };
})();

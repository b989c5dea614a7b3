/*
 * Keeps a GTK bar in step with the web view it follows. A change of view and each committed load
 * run update(), which hands the address and TLS state to the SiteScope and then either hides the
 * bar or fills and shows it. The labels and the button are null until update() first has something
 * to show. view_ is a GObject weak pointer, so it turns null by itself when the view goes.
 */
#include "window/origin_bar.hpp"

#include <utility>

#include "web/web_view.hpp"

namespace yf::linux_layer {
namespace {

constexpr char kBarStyle[] =
    "box { padding: 2px 8px; border-bottom: 1px solid alpha(black, 0.15); }";

bool connection_is_secure(WebKitWebView* view) {
  GTlsCertificate* certificate = nullptr;
  GTlsCertificateFlags errors{};
  // A certificate alone is not enough: a page loaded despite an expired one has
  // G_TLS_CERTIFICATE_EXPIRED set in errors, and the result is false.
  return webkit_web_view_get_tls_info(view, &certificate, &errors) && certificate && errors == 0;
}

}  // namespace

OriginBar::OriginBar(std::string site_origin) : scope_(std::move(site_origin), kLocalOrigin) {
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  // Sinking the floating reference makes bar_ an owner, so the bar stays valid even after its
  // container lets go of it.
  bar_.reset(GTK_WIDGET(g_object_ref_sink(bar)));
  gtk_widget_set_no_show_all(bar, TRUE);  // showing the window does not show it
}

OriginBar::~OriginBar() {
  // GObject would otherwise clear view_ later, writing into memory this object no longer owns.
  unfollow();
}

void OriginBar::build() {
  // Made when first needed: its labels load the fonts for their text, which a window that stays
  // on the site has no use for.
  GtkWidget* bar = bar_.get();
  auto style = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(style.get(), kBarStyle, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(style.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  security_ = gtk_label_new("");
  origin_ = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(origin_), PANGO_ELLIPSIZE_START);  // the host stays readable
  gtk_label_set_selectable(GTK_LABEL(origin_), TRUE);
  back_ = gtk_button_new_with_label(std::string(kBackToCommunity).c_str());
  gtk_widget_set_focus_on_click(back_, FALSE);
  gtk_box_pack_start(GTK_BOX(bar), security_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), origin_, TRUE, TRUE, 0);
  gtk_widget_set_halign(origin_, GTK_ALIGN_START);
  gtk_box_pack_end(GTK_BOX(bar), back_, FALSE, FALSE, 0);
  // The bar's no-show-all flag keeps gtk_widget_show_all out of its children too, so each is shown
  // here.
  for (GtkWidget* child : {security_, origin_, back_}) gtk_widget_show(child);
  back_clicks_ = SignalConnection(back_, "clicked", G_CALLBACK(on_back), this);
}

void OriginBar::follow(WebKitWebView* view) {
  if (view == view_) return;
  unfollow();
  view_ = view;
  if (view_) {
    g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    view_loads_ = SignalConnection(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  }
  update();
}

void OriginBar::unfollow() {
  // Comes before the null check because view_ may have been cleared already by the view's end.
  view_loads_.disconnect();
  if (!view_) return;
  g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  view_ = nullptr;
}

void OriginBar::update() {
  const char* address = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  const auto foreign =
      scope_.committed(address ? address : "", view_ && connection_is_secure(view_));
  if (!foreign) {
    gtk_widget_hide(bar_.get());
    return;
  }
  if (!back_) build();
  gtk_label_set_text(
      GTK_LABEL(security_),
      std::string(foreign->secure ? kSecureConnection : kInsecureConnection).c_str());
  gtk_label_set_text(GTK_LABEL(origin_), foreign->origin.c_str());
  gtk_widget_show(bar_.get());
}

void OriginBar::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // Earlier load events can name a page that is not on screen yet; at the commit the address and
  // TLS state are those of the page shown.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<OriginBar*>(self)->update();
}

void OriginBar::on_back(GtkButton*, gpointer self) {
  auto* bar = static_cast<OriginBar*>(self);
  if (bar->view_) webkit_web_view_load_uri(bar->view_, bar->scope_.return_address().c_str());
}

}  // namespace yf::linux_layer

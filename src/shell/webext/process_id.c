// Loaded into every web process of the program: tells each page's view which process serves it,
// which WebKitGTK does not say. The host reads that process's main thread to tell a page that is
// busy from one whose thread sleeps for good.
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

static void on_page_created(WebKitWebExtension* extension, WebKitWebPage* page, gpointer data) {
  (void)extension, (void)data;
  WebKitUserMessage* m = webkit_user_message_new("zlm-web-process", g_variant_new_uint32((guint32)getpid()));
  webkit_web_page_send_message_to_view(page, m, NULL, NULL, NULL);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), NULL);
}

// Native dialogs (GtkFileChooserNative, GtkMessageDialog) and opening addresses in the browser.
#include "shell/facilities.h"
#include "shell/gtk/impl.h"
#include "shell/policy/opener.h"

namespace zlm::shell {

namespace {

// Puts the page's dialog and address commands on GTK. A chooser command reads its options, shows a
// native dialog over the calling window and returns at once; its Responder waits in a heap job
// until the response handler answers the page and frees job and dialog. Picked paths are admitted
// at the shell's gate before the page receives them. Opening an address is different: the policy
// decides first, the launch is made in the same call, and the answer is given before the command
// returns.
GtkWindow* parent_of(Shell& s, const std::string& label) {
  auto* w = Shell::Impl::of(s).find(label);
  return w && !w->offscreen ? GTK_WINDOW(w->window) : nullptr;
}

// The dialog options a page passes, read in full before any dialog exists, so a malformed call
// is refused without leaving a dialog behind.
struct DialogOptions {
  std::string title, default_path;
  bool multiple = false, directory = false;
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
};

// A default covers a missing key, not a wrong type: "multiple": "yes" makes the JSON library
// throw, and so does a filter entry that is not an object. An explicit null for the options is
// refused by the object test. Extensions that are not strings are skipped.
DialogOptions read_options(const Invocation& c, bool save) {
  DialogOptions d;
  const json o = c.args.value("options", json::object());
  if (!o.is_object()) throw std::runtime_error("dialog options must be an object");
  d.title = o.value("title", std::string());
  d.default_path = o.value("defaultPath", std::string());
  d.multiple = o.value("multiple", false);
  d.directory = o.value("directory", false);
  // A chooser without a title leaves the user guessing what it is for.
  if (d.title.empty())
    d.title = save ? "حفظ ملف" : d.directory ? "اختيار مجلد" : d.multiple ? "اختيار ملفات" : "اختيار ملف";
  for (const auto& f : o.value("filters", json::array())) {
    std::vector<std::string> exts;
    for (const auto& ext : f.value("extensions", json::array()))
      if (ext.is_string()) exts.push_back(ext.get<std::string>());
    d.filters.emplace_back(f.value("name", std::string()), std::move(exts));
  }
  return d;
}

void add_filters(GtkFileChooser* chooser, const DialogOptions& o) {
  for (const auto& [name, exts] : o.filters) {
    GtkFileFilter* ff = gtk_file_filter_new();
    gtk_file_filter_set_name(ff, name.c_str());
    for (const auto& e : exts) {
      std::string pattern = "*.";
      for (char ch : e) {  // case-insensitive: "*.[jJ][pP][gG]"
        // "mp3" becomes "*.[mM][pP]3". The cast to unsigned char matters because the ctype
        // functions are undefined for negative values, which UTF-8 bytes can be where char is
        // signed.
        if (std::isalpha(static_cast<unsigned char>(ch))) {
          pattern += '[';
          pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
          pattern += ']';
        } else {
          pattern += ch;
        }
      }
      gtk_file_filter_add_pattern(ff, pattern.c_str());
    }
    // The chooser sinks the filter's floating reference, so nothing is released here.
    gtk_file_chooser_add_filter(chooser, ff);
  }
}

// Carries the call's state from the command, which has returned by then, to on_response, which
// deletes it.
struct DialogJob {
  Responder respond;
  bool multiple = false;
  bool save = false;
};

// Answers null when the dialog is dismissed, an array when several files were allowed (even if one
// was picked), and otherwise a single string. A chosen item without a local path also leaves the
// single answer null.
void on_response(GtkNativeDialog* d, gint response, gpointer data) {
  auto* job = static_cast<DialogJob*>(data);
  json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* ch = GTK_FILE_CHOOSER(d);
    if (job->multiple) {
      result = json::array();
      // The caller owns both the list and its strings, hence a free for each item and one for the
      // list.
      GSList* list = gtk_file_chooser_get_filenames(ch);
      for (GSList* l = list; l; l = l->next) {
        std::string p = static_cast<char*>(l->data);
        Shell::instance()->gate().admit_dialog_path(p);
        result.push_back(p);
        g_free(l->data);
      }
      g_slist_free(list);
    } else if (char* f = gtk_file_chooser_get_filename(ch)) {
      Shell::instance()->gate().admit_dialog_path(f);
      result = std::string(f);
      g_free(f);
    }
  }
  job->respond(result);
  delete job;
  // Drops the reference gtk_file_chooser_native_new gave us. It comes last because the chooser is
  // read above.
  g_object_unref(d);
}

class DialogFacility : public TableFacility {
 public:
  DialogFacility() : TableFacility("dialog") {
    add("open", [](Shell& s, Invocation& c, Responder& r) {
      DialogOptions o = read_options(c, false);
      GtkFileChooserNative* d = gtk_file_chooser_native_new(
          o.title.c_str(), parent_of(s, c.label),
          o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
      gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(d), o.multiple);
      add_filters(GTK_FILE_CHOOSER(d), o);
      zlm_connect(d, "response", zlm_cb(on_response), new DialogJob{r, o.multiple, false});
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
    });
    add("save", [](Shell& s, Invocation& c, Responder& r) {
      DialogOptions o = read_options(c, true);
      GtkFileChooserNative* d = gtk_file_chooser_native_new(o.title.c_str(), parent_of(s, c.label),
                                                            GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
      gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(d), TRUE);
      if (!o.default_path.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), o.default_path.c_str());
      add_filters(GTK_FILE_CHOOSER(d), o);
      zlm_connect(d, "response", zlm_cb(on_response), new DialogJob{r, false, true});
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
    });
    add("message", [](Shell& s, Invocation& c, Responder& r) {
      std::string text = arg_string(c, "message");
      std::string title = c.args.value("title", std::string());
      // The page's text goes in as an argument to "%s", so a percent sign in it is shown rather
      // than read as a format.
      GtkWidget* d = gtk_message_dialog_new(parent_of(s, c.label), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                            "%s", text.c_str());
      if (!title.empty()) gtk_window_set_title(GTK_WINDOW(d), title.c_str());
      auto* job = new Responder(r);
      // Closing the box emits a response as well, so the page gets true however the box goes away.
      zlm_connect(d, "response", zlm_cb(+[](GtkDialog* dlg, gint, gpointer p) {
                    auto* resp = static_cast<Responder*>(p);
                    (*resp)(json(true));
                    delete resp;
                    gtk_widget_destroy(GTK_WIDGET(dlg));
                  }),
                  job);
      gtk_widget_show_all(d);
    });
  }
};

class ShellOpenFacility : public TableFacility {
 public:
  ShellOpenFacility() : TableFacility("shell") {
    add("open", [](Shell&, Invocation& c, Responder& r) {
      std::string url = arg_string(c, "path");
      // The decision precedes the launch, so a refused address never reaches the desktop's
      // handlers.
      auto d = policy::decide_open_url(url);
      if (!d) return r(Error{d.error});
      GError* err = nullptr;
      if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
        // The message is copied before the GError that owns it is freed.
        std::string msg = err ? err->message : "cannot open the address";
        if (err) g_error_free(err);
        return r(Error{msg});
      }
      r(json(nullptr));
    });
  }
};

}  // namespace

std::unique_ptr<Facility> make_dialog_facility() { return std::make_unique<DialogFacility>(); }
std::unique_ptr<Facility> make_shell_open_facility() { return std::make_unique<ShellOpenFacility>(); }

}  // namespace zlm::shell

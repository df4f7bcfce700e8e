// The desktop dialogs over GTK 3, built as a module of its own and loaded at the first dialog
// or message box shown on screen (platform/Dialogs.cpp).
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/DesktopDialogs.h"

namespace QOR::Platform {

namespace {

// What the module asks of the program, handed over when it is loaded.
DialogHost g_host{};

bool StartGtk() {
    static const bool started = [] {
        // The program's numbers are formatted in the "C" locale: GTK must not change it.
        gtk_disable_setlocale();
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return started;
}

// Lets GTK finish what a closed dialog left (unmapping), so that it disappears at once.
void Drain() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// A request to quit (a signal, the session ending) closes an open dialog as if it were
// dismissed, so that the program can end instead of waiting for a user who is gone.
gboolean CloseOnQuit(gpointer dialog) {
    if (g_host.isQuitRequested())
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    return G_SOURCE_CONTINUE;
}

gint RunDialog(GtkWidget* dialog) {
    if (g_host.isQuitRequested()) return GTK_RESPONSE_DELETE_EVENT;
    const guint watch = g_timeout_add(100, &CloseOnQuit, dialog);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    g_source_remove(watch);
    return response;
}

// Makes the dialog transient for the program's foreground window, when there is one.
void SetOwner(GtkWidget* dialog) {
    const unsigned long owner = g_host.foregroundWindow();
    if (!owner) return;
    gtk_widget_realize(dialog);
    GdkDisplay* display = gtk_widget_get_display(dialog);
    if (!GDK_IS_X11_DISPLAY(display)) return;
    GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, owner);
    if (!foreign) return;
    gdk_window_set_transient_for(gtk_widget_get_window(dialog), foreign);
    g_object_unref(foreign);
}

// The owner's rectangle on the screen, when there is an owner that can be asked.
bool OwnerRectangle(GtkWidget* dialog, GdkRectangle& rect) {
    const unsigned long owner = g_host.foregroundWindow();
    GdkDisplay* display = gtk_widget_get_display(dialog);
    if (!owner || !GDK_IS_X11_DISPLAY(display)) return false;
    GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, owner);
    if (!foreign) return false;
    gdk_window_get_origin(foreign, &rect.x, &rect.y);
    rect.width = gdk_window_get_width(foreign);
    rect.height = gdk_window_get_height(foreign);
    g_object_unref(foreign);
    return rect.width > 0 && rect.height > 0;
}

// Lets long words (paths, names) break too, so that no line outgrows the box.
void WrapLabels(GtkWidget* widget, gpointer) {
    if (GTK_IS_LABEL(widget)) {
        gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
        gtk_label_set_max_width_chars(GTK_LABEL(widget), 60);
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_foreach(GTK_CONTAINER(widget), &WrapLabels, nullptr);
    }
}

// A message box whose text wraps within the screen, over the program's foreground window.
void RunMessageBox(MessageKind kind, const std::string& caption, const std::string& text) {
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                               kind == MessageKind::Error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO,
                               GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    WrapLabels(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)), nullptr);
    SetOwner(dialog);
    GdkRectangle owner{};
    GtkRequisition size{};
    gtk_widget_show_all(gtk_dialog_get_content_area(GTK_DIALOG(dialog)));
    gtk_widget_get_preferred_size(dialog, nullptr, &size);
    if (OwnerRectangle(dialog, owner)) {
        gtk_window_move(GTK_WINDOW(dialog), owner.x + (owner.width - size.width) / 2,
                        owner.y + (owner.height - size.height) / 2);
    } else {
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    }
    RunDialog(dialog);
    gtk_widget_destroy(dialog);
    Drain();
}

// Yes, No and Cancel over the program's foreground window; closing the box cancels.
QuestionAnswer RunQuestionBox(const std::string& caption, const std::string& text) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Yes", GTK_RESPONSE_YES, "_No", GTK_RESPONSE_NO,
                           "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    WrapLabels(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)), nullptr);
    SetOwner(dialog);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    const gint response = RunDialog(dialog);
    gtk_widget_destroy(dialog);
    Drain();
    // A box closed by a request to quit was answered by nobody.
    if (response == GTK_RESPONSE_DELETE_EVENT && g_host.isQuitRequested())
        return QuestionAnswer::NotShown;
    if (response == GTK_RESPONSE_YES) return QuestionAnswer::Yes;
    if (response == GTK_RESPONSE_NO) return QuestionAnswer::No;
    return QuestionAnswer::Cancel;
}

gboolean PassesFilter(const GtkFileFilterInfo* info, gpointer pattern) {
    const char* name = info->display_name ? info->display_name : info->filename;
    return name && g_host.matchesFilterPattern(static_cast<const char*>(pattern), name);
}

std::string RunFileChooser(bool open, const std::string& title,
                           const std::vector<FileFilter>& filters, const std::string& name) {
    if (!StartGtk()) return std::string();
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title.c_str(), nullptr, open ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SAVE,
        "_Cancel", GTK_RESPONSE_CANCEL, open ? "_Open" : "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (!open) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
    }
    for (const FileFilter& filter : filters) {
        GtkFileFilter* entry = gtk_file_filter_new();
        gtk_file_filter_set_name(entry, (filter.name + " (" + filter.pattern + ")").c_str());
        gtk_file_filter_add_custom(entry, GTK_FILE_FILTER_DISPLAY_NAME, &PassesFilter,
                                   g_strdup(filter.pattern.c_str()), &g_free);
        gtk_file_chooser_add_filter(chooser, entry);
    }
    SetOwner(dialog);
    std::string chosen;
    if (RunDialog(dialog) == GTK_RESPONSE_ACCEPT) {
        if (char* path = gtk_file_chooser_get_filename(chooser)) {
            chosen = path;
            g_free(path);
        }
    }
    gtk_widget_destroy(dialog);
    Drain();
    return chosen;
}

bool RunColorChooser(uint32_t& rgb) {
    if (!StartGtk()) return false;
    GtkWidget* dialog = gtk_color_chooser_dialog_new("Color", nullptr);
    GtkColorChooser* chooser = GTK_COLOR_CHOOSER(dialog);
    // The editor is open from the start, as a fully opened colour dialog is.
    g_object_set(dialog, "show-editor", TRUE, nullptr);
    GdkRGBA color{(rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, ((rgb >> 16) & 0xFF) / 255.0,
                  1.0};
    gtk_color_chooser_set_rgba(chooser, &color);
    SetOwner(dialog);
    bool chosen = false;
    if (RunDialog(dialog) == GTK_RESPONSE_OK) {
        gtk_color_chooser_get_rgba(chooser, &color);
        auto channel = [](double value) {
            return static_cast<uint32_t>(static_cast<int>(value * 255.0 + 0.5)) & 0xFF;
        };
        rgb = channel(color.red) | (channel(color.green) << 8) | (channel(color.blue) << 16);
        chosen = true;
    }
    gtk_widget_destroy(dialog);
    Drain();
    return chosen;
}

}  // namespace

}  // namespace QOR::Platform

extern "C" __attribute__((visibility("default"))) const QOR::Platform::DesktopDialogs*
qor_desktop_dialogs(const QOR::Platform::DialogHost* host) {
    using namespace QOR::Platform;
    static const DesktopDialogs TABLE = {&StartGtk, &RunMessageBox, &RunQuestionBox,
                                         &RunFileChooser, &RunColorChooser};
    if (!host || !host->isQuitRequested || !host->matchesFilterPattern || !host->foregroundWindow)
        return nullptr;
    g_host = *host;
    return &TABLE;
}

// SPDX-License-Identifier: MIT
// For comparison only: the same window as an ordinary GTK 3 program would make it. A drawing area
// holds the form's grey and, once the button was clicked, the line, written pixel by pixel (a
// one-pixel rectangle filled for each of the 680 writes); GTK keeps it and draws it again with
// every repaint, as its drawing model asks. Animations are off, so that a click is one frame.
#include <gtk/gtk.h>

#include <cstdlib>
#include <utility>

namespace {

bool gDrawn = false;

void Line(cairo_t* Cr, int X1, int Y1, int X2, int Y2) {
  if (std::abs(X1 - X2) > 1 || std::abs(Y1 - Y2) > 1) {
    const int mx = (X1 + X2) / 2, my = (Y1 + Y2) / 2;
    Line(Cr, X1, Y1, mx, my);
    Line(Cr, mx, my, X2, Y2);
  } else {
    for (const auto& [x, y] : {std::pair{X1, Y1}, std::pair{X2, Y2}}) {
      cairo_rectangle(Cr, x, y, 1, 1);
      cairo_fill(Cr);
    }
  }
}

gboolean OnDraw(GtkWidget*, cairo_t* Cr, gpointer) {
  cairo_set_source_rgb(Cr, 240 / 255.0, 240 / 255.0, 240 / 255.0);
  cairo_paint(Cr);
  if (gDrawn) {
    cairo_set_source_rgb(Cr, 0, 0, 0);
    Line(Cr, 0, 0, 340, 260);
  }
  return FALSE;
}

void OnClicked(GtkButton*, gpointer Area) {
  gDrawn = true;
  gtk_widget_queue_draw_area(GTK_WIDGET(Area), 0, 0, 341, 261);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Form1");
  gtk_window_set_default_size(GTK_WINDOW(window), 870, 640);
  GtkWidget* fixed = gtk_fixed_new();
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, 870, 640);
  GtkWidget* button = gtk_button_new_with_label("Button1");
  gtk_widget_set_size_request(button, 75, 25);
  gtk_fixed_put(GTK_FIXED(fixed), area, 0, 0);
  gtk_fixed_put(GTK_FIXED(fixed), button, 512, 88);
  gtk_container_add(GTK_CONTAINER(window), fixed);
  g_signal_connect(area, "draw", G_CALLBACK(OnDraw), nullptr);
  g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), area);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

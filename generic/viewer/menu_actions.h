// The handlers of the main and options menus' items (menu_model.h gives the values).
#pragma once

// Notes whether a pop-up menu is shown (menu_in_use), from GLUT's menu status.
void menu_status_cb(int status, int x, int y);
void main_menu_cb(int item);    // Zoom or Pan for the next drag, Exit in replay
void options_menu_cb(int item); // restore, background, spin, roll, clipping, surfaces

// The pop-up menus on the right button, rebuilt by the idle pass when a label changed.
#pragma once
#include "generic/viewer/menu_actions.h"

extern int main_menu;    // GLUT id, 0 when not built
extern int options_menu; // GLUT id, 0 when not built

void attach_menus();
void build_main_menu();
void build_options_menu();
void destroy_menus();

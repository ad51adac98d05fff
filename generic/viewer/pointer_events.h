// The pointer and keyboard callbacks of the window, and the cursor they show.
#pragma once

void ptrbutton(int button, int state, int x, int y); // mouse button pressed or released
void ptrdrag(int x, int y);                          // motion with a button held
void ptrroam(int x, int y);                          // motion with no button held
void keynormal(unsigned char key, int x, int y);     // an ordinary key
void keyspecial(int key, int x, int y);              // a function or arrow key
void set_cursor(int op); // the cursor of an operation value (cursor_for)

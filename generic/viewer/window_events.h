// The display and reshape callbacks. Only cb_refresh draws.
#pragma once

void cb_refresh();
void cb_resize(int width, int height);

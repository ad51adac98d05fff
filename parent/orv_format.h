// Texts of values for labels, and round tick steps.
#pragma once

// Text of a value for labels: the fewest decimals (0 to 6) that show step apart values
// apart, without trailing noise ("7000100", "12.5", "0.25"); out holds size bytes.
void orv_format_value(double value, double step, char *out, int size);
// A round tick step (1, 2 or 5 times a power of ten) giving about target ticks over span;
// 1 for a span that is not above zero.
double orv_tick_step(double span, int target);

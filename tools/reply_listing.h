// The listing of what a viewer wrote on its standard output (view answers and events),
// as orvlist --replies prints it.
#pragma once
#include <cstdio>

// Lists the framed messages read from in on out, one line per message: its place (from
// 0), its sequence number, its code's name and its decoded fields. A last message cut
// short, or a length no message can have, is a line of its own and ends the listing.
// Returns 0 when the stream was listed; 1 when it cannot be read or its first message
// cannot be one (the reason on err, with path naming the stream).
int list_replies(FILE *in, FILE *out, FILE *err, const char *path);

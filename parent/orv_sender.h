// Command-15 messages written to the viewer by a thread of their own while the caller
// builds the next ones: the caller frames each list's messages into one of two buffers,
// the thread writes the other, and they change places whenever the thread has written
// its buffer. The bytes on the wire are exactly those orv_send_ops would write for the
// same lists in the same order.
#pragma once
#include "orv_link.h"

struct orv_sender;

// Framed bytes the caller's buffer holds before it waits for the thread to take it.
constexpr size_t ORV_SENDER_BUFFER_BYTES = 1 << 20;

// Starts the writing thread for link; nullptr when the thread, its buffers or its pipes
// cannot be had (send with orv_send_ops then), when the link takes no sends, or when its
// output is a blocking pipe (orv_spawn's are not; a regular file, as a capture, is fine). From here
// to orv_sender_finish the link's output belongs to the sender: the caller sends nothing
// else on it, and may not share the sender with another thread. The thread takes no
// signals: a signal the program catches comes to the caller, and on an interruptible
// link (orv_set_send_interruptible) it ends a wait of the caller for the thread, and the
// thread's wait for the viewer with it.
orv_sender *orv_sender_start(orv_link *link);
// Frames the list's messages as orv_send_ops parts them, under the link's next numbers,
// for the thread to write; waits only while the buffer is full and the thread is still
// writing the other. 1 while every write so far went out whole; 0 once one failed or a
// wait was ended by a signal: from then on nothing more is written, and each list is
// counted by the link's counter, not framed.
int orv_sender_ops(orv_sender *sender, const orv_ops *ops);
// Waits for every framed message to be written, joins the thread and frees the sender:
// 1 when every message went out whole. Otherwise orv_send_error says why (EINTR when a
// signal ended a wait, and the link then takes no more sends).
int orv_sender_finish(orv_sender *sender);
